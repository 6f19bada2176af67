// Verification and repair: every file that an installed content's record lists is looked for
// in its game folder and compared with the recorded size and checksum; the paths found
// missing or changed become the content's repair list, which `reparieren` turns into a job
// that downloads the package again and copies only those files.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "grundlage/json.hpp"
#include "grundlage/uhr.hpp"
#include "installation/ablage.hpp"

namespace tarnwick {

class App;
struct Kern;

struct Pruefbefund {
    std::uint64_t dateien = 0;            // the record's files
    std::vector<std::string> fehlend;     // in record order
    std::vector<std::string> veraendert;  // in record order
};

// At most one report per this much time, and always a last one of 100.
inline constexpr Dauer PRUEF_TAKT = std::chrono::milliseconds(150);

// Checks the installed content `karte` on `faeden` threads (0: one per core): a file whose
// metadata cannot be read is missing, one of another size or checksum (or unreadable) is
// changed; only files of the right size are read, and a large one is split across the
// threads. Reports the recorded bytes done as a percentage (the first at once, then at most
// every PRUEF_TAKT of `uhr`, and 100 at the end) from any of its threads, one at a time.
// Throws "nicht_installiert" (no readable record) and "abgebrochen" (the flag was set before
// the check was done).
Pruefbefund inhalt_pruefen(const Ablage& ablage, std::uint64_t karte, const std::atomic<bool>& abbruch,
                           const std::function<void(double)>& melden, Uhr& uhr, unsigned faeden = 0);

// The command `pruefen`: checks with a cancel flag of its own, emits "pruefung" {karte,
// prozent}, keeps the missing and then the changed paths as the content's repair list, and
// answers {"dateien", "fehlend", "veraendert"} (counts). A failed check keeps the old list.
geordnet pruefen(App& app, Kern& kern, std::uint64_t karte);
// Sets the cancel flag of the running check of `karte`; nothing when none runs.
void pruefen_abbrechen(Kern& kern, std::uint64_t karte);
// Takes the repair list of `karte` and starts a repair job for it; nothing without a list or
// with an empty one. Throws "omsi_laeuft" while the game runs (the list stays) and what
// building the job throws (the list is gone).
void reparieren(App& app, Kern& kern, std::uint64_t karte);

}  // namespace tarnwick
