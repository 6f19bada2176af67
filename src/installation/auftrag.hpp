// The job start, the job task and the installation pipeline. A job is registered once, saved
// as waiting and run as one task that waits for the single slot, takes what it needs of the
// core state, and carries the content from the server into the game folder through the steps
// of `Auftragsschritte`; at its end it saves and reports its final state.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installation/ablage.hpp"
#include "installation/auftraege.hpp"

namespace tarnwick {

struct Api;  // server/api.hpp

// What one run of a job takes of the core state, once.
struct AuftragUmgebung {
    std::string token;
    std::string sprache;
    Ablage ablage;
    std::shared_ptr<const Api> api;
    bool paket_behalten = false;
    Uhr* uhr = nullptr;
    std::shared_ptr<Auftragsschritte> schritte;
    Spielpruefung spiel;
};

// The pipeline's steps that other modules do. The pipeline calls them in its order; each
// throws the Fehler that ends the job (anything else becomes "intern"). Steps that take the
// cancel flag look at it themselves; those with a reporter report within their band.
class Auftragsschritte {
public:
    virtual ~Auftragsschritte() = default;
    // Has the server prepare the package, reporting its percentage; its download address.
    virtual std::string vorbereiten(Auftrag& auftrag, const AuftragUmgebung& umgebung,
                                    const std::atomic<bool>& abbruch, const Fortschritt& fortschritt) = 0;
    // Reads the remote archive's directory, setting `gesamt_zip` and `entpackt_gesamt`; the
    // pipeline drops its failures.
    virtual void verzeichnis_lesen(Auftrag& auftrag, const AuftragUmgebung& umgebung, const std::string& adresse,
                                   const std::atomic<bool>& abbruch) = 0;
    // Throws "platz" when a drive lacks room; `bereits` bytes of the package are on disk.
    virtual void platz_pruefen(const Auftrag& auftrag, std::uint64_t bereits) = 0;
    // Downloads into "paket.zip.teil" of the job folder and renames it to "paket.zip"; saves
    // the record when it learns the package's size or entity tag.
    virtual void laden(Auftrag& auftrag, const AuftragUmgebung& umgebung, const std::string& adresse,
                       const std::atomic<bool>& abbruch, const Fortschritt& fortschritt) = 0;
    // Unpacks the package into the job folder; the unpack list.
    virtual std::vector<Entpackt> entpacken(const Auftrag& auftrag, const AuftragUmgebung& umgebung,
                                            const std::filesystem::path& paket, const std::atomic<bool>& abbruch,
                                            const Fortschritt& fortschritt) = 0;
    // Uninstalls the installed contents that the job replaces.
    virtual void ersetzte_entfernen(const AuftragUmgebung& umgebung, const std::vector<std::uint64_t>& ersetzt) = 0;
    // Copies the unpacked files into the game folder; the new installed-content record.
    virtual Manifest kopieren(const Auftrag& auftrag, const AuftragUmgebung& umgebung,
                              const std::vector<Entpackt>& entpackt, const std::atomic<bool>& abbruch,
                              const Fortschritt& fortschritt) = 0;
};

// The program's steps.
std::shared_ptr<Auftragsschritte> standard_schritte();

// Registers the job and starts its task; nothing when `karte` is registered already. The
// record is saved as waiting (its error cleared) and reported before the task starts. Throws
// the save's Fehler, and then nothing is registered. Never waits for the slot. The task keeps
// the core state (built by kern_bauen) alive.
void auftrag_starten(App& app, Kern& kern, Auftrag auftrag);

// The job task's body: waits for the slot, runs the pipeline, and saves and reports the end
// state before the job leaves the table of registered jobs. Never throws.
void auftrag_laufen(App& app, const std::shared_ptr<Kern>& kern, Auftrag auftrag, Abbruch abbruch);

// Throws Fehler "anmeldung" when no device token is held.
AuftragUmgebung auftrag_umgebung(Kern& kern);

// The pipeline; changes the record as it goes and saves it at each step. The new record of
// the installed content, or the Fehler that ended it.
Manifest auftrag_ausfuehren(Auftrag& auftrag, const AuftragUmgebung& umgebung, const std::atomic<bool>& abbruch,
                            const Fortschritt& fortschritt);

// Deletes the job's files: the unpacked files and their list, the part file, the package
// (unless kept) with the then empty job folder, the copy journal and the job record. Errors
// are ignored.
void auftrag_aufraeumen(const Auftrag& auftrag, const Ablage& ablage, bool paket_behalten);

}  // namespace tarnwick
