// The add-on's jobs: the one slot that an installation or an update holds, the event
// "openomsi" with its phase and download progress, the download that a cancel ends, the
// free-space check, and the installation of openOMSI through its set-up program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "grundlage/laufzeit.hpp"
#include "grundlage/uhr.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {

class App;
struct Kern;
struct OpenomsiDatei;  // openomsi/release.hpp

// The add-on job slot, held from the job's registration to its clean-up.
class OpenomsiAuftrag {
public:
    // Registers a fresh cancel flag, then the kind ("installieren", "aktualisieren"). Throws
    // Fehler "laeuft_noch" when a job holds the slot; nothing is touched then.
    OpenomsiAuftrag(Kern& kern, std::string art);
    // The clean-up, in this order: the kind goes, the slot is emptied, the cached add-on
    // state is forgotten (the next reader discovers afresh).
    ~OpenomsiAuftrag();
    OpenomsiAuftrag(const OpenomsiAuftrag&) = delete;
    OpenomsiAuftrag& operator=(const OpenomsiAuftrag&) = delete;

    const Abbruch& abbruch() const { return abbruch_; }
    bool abgebrochen() const { return abbruch_->load(); }

private:
    Kern& kern_;
    Abbruch abbruch_;
};

// Sets the running job's cancel flag; nothing when none runs. Never fails.
void openomsi_abbrechen(Kern& kern);

// Emits "openomsi" {phase, geladen, gesamt}.
void openomsi_phase_melden(App& app, std::string_view phase, std::uint64_t geladen, std::uint64_t gesamt);

// One download's progress throttle: the time of the last event and its whole percent.
class Fortschrittsbremse {
public:
    // The last time is now, no percent yet.
    explicit Fortschrittsbremse(Uhr& uhr);

private:
    friend void openomsi_fortschritt_melden(Fortschrittsbremse&, App&, std::uint64_t, std::uint64_t);
    Uhr& uhr_;
    std::mutex m_;
    Zeitpunkt letzte_;
    std::optional<std::uint64_t> prozent_;
};

// The progress call of a download: emits "openomsi" with the phase "laden" when the whole
// percent differs from the last one reported or 250 ms have passed since the last event.
void openomsi_fortschritt_melden(Fortschrittsbremse& bremse, App& app, std::uint64_t geladen, std::uint64_t gesamt);
// Events come at least this far apart unless the percent moved.
inline constexpr std::chrono::nanoseconds FORTSCHRITT_ABSTAND = std::chrono::milliseconds(250);

enum class Ladeausgang { fertig, abgebrochen };
// Runs a download that takes the cancel flag into its transfer (datei_laden's
// Ladegrenzen::abbruch, seen within a few milliseconds, the file removed). `abgebrochen` when
// the flag was set before it began or ended it; any other Fehler is thrown on.
Ladeausgang laden_mit_abbruch(const Abbruch& abbruch, const std::function<void(const Abbruch&)>& laden);

// Throws Fehler "platz" (empty text, wert {noetig, frei, ordner}) when the free space of the
// volume of the folder's nearest existing part is known and smaller than `noetig`; `ordner`
// is that volume's root as the user names it (Linux: its mount point). Unknown space passes.
void openomsi_platz_pruefen(const std::filesystem::path& ordner, std::uint64_t noetig,
                            plattform::Volumen& volumen);

// Sums and products of byte counts, saturating at the largest value.
std::uint64_t openomsi_summe(std::uint64_t a, std::uint64_t b);
std::uint64_t openomsi_mal(std::uint64_t a, std::uint64_t b);

// Where a release file is downloaded to: the add-on's temporary folder and the asset's name.
std::filesystem::path openomsi_ladepfad(const OpenomsiDatei& datei);

// Emits the phase "laden" (0, size) and downloads the release file to its path with the add-on's
// client, its progress throttled, the job's cancel flag watched, size and checksum checked.
// Returns the path. On any failure the file is gone and the Fehler is "abgebrochen",
// "openomsi_pruefsumme" (size or checksum) or "openomsi_github" with the download's text.
std::filesystem::path openomsi_datei_laden(App& app, Kern& kern, const OpenomsiAuftrag& auftrag,
                                           const OpenomsiDatei& datei);

// The command `openomsi_installieren`: the newest release's set-up program downloaded and
// checked into the add-on's temporary folder, run silently into the add-on's target folder,
// and the new installation {"installation": {ordner, version, quelle "setup"}}. Throws Fehler
// "laeuft_noch", "openomsi_aus", "openomsi_github", "openomsi_release", "openomsi_kaputt"
// {version}, "abgebrochen", "platz", "openomsi_pruefsumme", "openomsi_setup", "openomsi_admin"
// or "intern".
geordnet openomsi_installieren(App& app, Kern& kern);

}  // namespace tarnwick
