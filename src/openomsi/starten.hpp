// Starting openOMSI: the process command for its executable, the start rule that the plain
// start and the direct start share, and the command `openomsi_starten`.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/json.hpp"
#include "grundlage/uhr.hpp"
#include "plattform/prozesse.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {

class App;
struct Kern;
struct OpenomsiSchalter;  // server/stand.hpp

// After a start that went ahead, further starts answer "schon" for this long.
inline constexpr Dauer OPENOMSI_SPERRZEIT = std::chrono::seconds(4);

// The executable in an installation folder.
std::filesystem::path openomsi_exe_pfad(const std::filesystem::path& ordner);

// The start of `exe` with the launcher's environment plus OMSI_ROOT (the game folder as the
// setting holds it), the executable's folder as working folder, and, after the program, each
// of `argumente` as one argument in order. Its own session and null streams come with every
// start (plattform::prozess_starten); a Windows executable runs as this system runs one.
// Throws Fehler "openomsi_start" "Wine ist nicht installiert" when it needs Wine and there is
// none.
plattform::Prozessbefehl openomsi_befehl_mit_argumenten(const std::filesystem::path& exe, std::string_view omsi_ordner,
                                                        const std::vector<std::string>& argumente);
plattform::Prozessbefehl openomsi_befehl(const std::filesystem::path& exe, std::string_view omsi_ordner);

// What the checks before a start found.
struct OpenomsiVorstart {
    std::string omsi;  // the game folder as the setting holds it
    std::string ordner;  // the active installation's folder
    std::optional<std::string> version;
    std::filesystem::path exe;
    // openOMSI runs from the folder; nothing after that was checked.
    bool laeuft = false;
};

// The checks before an add-on start, in this order: no content job and no add-on job
// ("openomsi_laeuft"), the game folder ("omsi_pfad"), the server's switch asked afresh
// ("openomsi_aus"), then `nach_schalter` with the switch, a fresh discovery ("openomsi_fehlt"),
// whether openOMSI runs from the folder (then `laeuft`) or OMSI 2 runs, the version against
// the switch's, the health list's and the local list's blocked versions
// ("openomsi_gesperrt" {version}), OMSI 2 ("omsi_laeuft"), openomsi.exe a file, links followed
// ("openomsi_fehlt"), and the test-mode gate ("openomsi_start" "Prüfbetrieb"). Changes nothing
// in the core state.
OpenomsiVorstart openomsi_vorstart(Kern& kern,
                                   const std::function<void(const OpenomsiSchalter&)>& nach_schalter = {});

// {schluessel: true, "version": the version or null}.
geordnet openomsi_kurzantwort(const char* schluessel, const std::optional<std::string>& version);

// The start rule: under the lock of `openomsi_letzter_start`, and within it the lock of the
// marks, false ("schon") when the mark "openomsi" still counts as starting or the last start
// went ahead less than 4 whole seconds ago; else the instant is now and `merker` is the mark
// "openomsi", and true.
bool openomsi_start_eintragen(Kern& kern, std::shared_ptr<const Startmerker> merker);

// Runs `starten` (the program's start with its watcher) and answers the process id. A start
// that fails (the system's error, or any Fehler on the way) sets the mark seen; the system's
// error is Fehler "openomsi_start" with its text.
Pid openomsi_mit_merker_starten(const Startmerker& merker, const std::function<Startergebnis()>& starten);

// The command: {"laeuft": true, "version"}, {"schon": true, "version"}, or {"pid", "version",
// "ordner"}; version null when the installation has none. Throws Fehler "openomsi_laeuft",
// "omsi_pfad", "openomsi_aus", "intern", "openomsi_fehlt", "openomsi_gesperrt" {version},
// "omsi_laeuft" or "openomsi_start" (text "Prüfbetrieb" or the system's). The started
// program is watched for 20 s; a non-zero exit inside them is the event "openomsi_ende".
geordnet openomsi_starten(App& app, Kern& kern);

}  // namespace tarnwick
