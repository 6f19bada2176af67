// The installation's jobs as the core state holds them: the single job slot, the registered
// jobs with their cancel flags and the last report of each job; the report `AuftragStand`
// with the percentage bands of the steps, its events, and the saved jobs as the start-up sees
// them.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/laufzeit.hpp"
#include "grundlage/uhr.hpp"
#include "installation/datensaetze.hpp"

namespace tarnwick {

class App;
struct Kern;
class Auftragsschritte;  // installation/auftrag.hpp

// The progress report of one job: the payload of "auftrag" and `lokal.auftrag` of the library.
struct AuftragStand {
    std::uint64_t karte = 0;
    Zustand zustand = Zustand::wartet;
    Schritt schritt = Schritt::vorbereiten;
    double prozent = 0;
    std::uint64_t geladen = 0;  // done in the current step: bytes, or files while copying
    std::uint64_t gesamt = 0;   // the total of that; the package size outside a working step
    double rate = 0;            // download speed in bytes per second
    bool reparatur = false;
    std::optional<Fehler> fehler;

    bool operator==(const AuftragStand&) const = default;
};

// {"karte","zustand","schritt","prozent","geladen","gesamt","rate","reparatur","fehler"}.
geordnet stand_json(const AuftragStand& stand);

// What a job asks of the game integration, which lies above the installation: whether the
// game runs (the content operations' check) and whether a folder is a game folder.
struct Spielpruefung {
    std::function<bool()> spiel_laeuft;
    std::function<bool(std::string_view)> ordner_gueltig;
};

// The core state's part of the jobs. `laufende` and `staende` each have their own lock and
// are never held together.
class Auftraege {
public:
    FaireSperre slot;                              // one job works at a time, in the order they began to wait
    Geschuetzt<KartenMap<Abbruch>> laufende;        // registered jobs (waiting or working) and their cancel flags
    Geschuetzt<KartenMap<AuftragStand>> staende;    // the last report of each job
    std::shared_ptr<Auftragsschritte> schritte;     // the steps the job task runs
    Spielpruefung spiel;
    Geschuetzt<KartenMap<Abbruch>> pruefungen;      // the cancel flag of each running check
    // The paths that the last successful check of each content found missing or changed.
    Geschuetzt<KartenMap<std::vector<std::string>>> reparaturen;

    // Registers `karte` with a new cancel flag; null when it is registered already.
    Abbruch registrieren(std::uint64_t karte);
    void austragen(std::uint64_t karte);
    // Sets the cancel flag of a registered job and wakes the jobs that wait for the slot.
    void abbrechen(std::uint64_t karte);
    // Whether any job is registered (the game start and others refuse then).
    bool jemand_registriert() const;
    std::optional<AuftragStand> stand(std::uint64_t karte) const;
};

// Holds a content in the table of registered jobs while an uninstall or a discard works on
// its files, so that no job of it starts meanwhile (`installieren` then does nothing) and no
// second removal runs over the same files. Throws Fehler "laeuft_noch" when it is registered.
class Kartensperre {
public:
    Kartensperre(Auftraege& auftraege, std::uint64_t karte);
    ~Kartensperre();
    Kartensperre(const Kartensperre&) = delete;
    Kartensperre& operator=(const Kartensperre&) = delete;

private:
    Auftraege& auftraege_;
    std::uint64_t karte_;
};

// The overall percentage of `schritt` at `anteil` (clamped to 0..1) of its band: vorbereiten
// 0+4, laden 4+66, entpacken 70+20, entfernen 90+2, kopieren 92+8, fertig always 100.
double gesamt_prozent(Schritt schritt, double anteil);

// The report of a working job: state, step, error and repair flag from the record, the
// percentage of its step at `anteil`.
AuftragStand auftrag_stand(const Auftrag& auftrag, double anteil, std::uint64_t geladen, std::uint64_t gesamt,
                           double rate);
// The report of a job that does not work now: the record's percentage, the bytes of its part
// file as `geladen` (0 when unreadable), its package size as `gesamt`.
AuftragStand auftrag_stand_gespeichert(const Auftrag& auftrag);

// Keeps the report as the job's last one and emits "auftrag" with it; never fails.
void auftrag_melden(App& app, Auftraege& auftraege, const AuftragStand& stand);

// The reporter that the pipeline hands its steps; safe on any thread.
using Fortschritt = std::function<void(const AuftragStand&)>;
Fortschritt auftrag_fortschritt(App& app, const std::shared_ptr<Auftraege>& auftraege);

// Throws Fehler "abgebrochen" when the flag is set.
void abbruch_pruefen(const std::atomic<bool>& abbruch);

// The steps' rule for progress reports: one at once, then at most one per `abstand`. The
// threads of one step may share it.
class Meldetakt {
public:
    explicit Meldetakt(Uhr& uhr, Dauer abstand = std::chrono::milliseconds(200));
    // True when a report is due now; it then counts as made.
    bool faellig();

private:
    Uhr& uhr_;
    Dauer abstand_;
    std::mutex m_;
    std::optional<Zeitpunkt> letzte_;
};

// The command `abbrechen`: pauses the registered job of `karte`; nothing for any other.
void auftrag_abbrechen(Kern& kern, std::uint64_t karte);

// A job read from the data folder: its state, and how it is saved again.
class GespeicherterAuftrag {
public:
    virtual ~GespeicherterAuftrag() = default;
    virtual std::string zustand() const = 0;
    // Saves the job with the state `zustand`; throws on failure.
    virtual void speichern_als(const std::string& zustand) = 0;
};

using GespeicherteAuftraege = std::vector<std::unique_ptr<GespeicherterAuftrag>>;

// A job that was waiting or running when the launcher last ended is saved as paused
// ("angehalten"); a failed save is ignored, the job shows paused at the next start anyway.
void auftraege_anhalten(const GespeicherteAuftraege& auftraege);

}  // namespace tarnwick
