// The record folders of the data folder: "auftraege" (job records "{karte}.dat" and copy
// journals "{karte}.liste"), "installiert" (installed-content records "{karte}.dat"),
// "sicherung/{karte}" (backups) and "beigaben/{karte}" (extras). Forming a path creates
// nothing. Nothing is cached: every read opens the files again.
//
// A record counts only under its own name: a "5.dat" that holds the record of 7 is no record
// of 5 and is not listed either, so one content never shows twice and a save (which writes
// "7.dat") leaves no second record of it behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "installation/auftraege.hpp"
#include "installation/geschuetzt.hpp"

namespace tarnwick {

struct Kern;  // kern/kern.hpp

// The data folder with what its records are protected with.
struct Ablage {
    fs::path daten;
    Schutz schutz;
};

// The core state's: its data folder, data protection and the installation's file system.
Ablage ablage(const Kern& kern);

fs::path auftrag_pfad(const fs::path& daten, std::uint64_t karte);       // auftraege/{}.dat
fs::path kopierjournal_pfad(const fs::path& daten, std::uint64_t karte);  // auftraege/{}.liste
fs::path manifest_pfad(const fs::path& daten, std::uint64_t karte);      // installiert/{}.dat
fs::path sicherung_ordner(const fs::path& daten, std::uint64_t karte);   // sicherung/{}
fs::path beigaben_ordner(const fs::path& daten, std::uint64_t karte);    // beigaben/{}

// Saves the job under its own `karte`. Throws the store's Fehler ("datei", "schutz",
// "daten"); the earlier record then stays.
void auftrag_speichern(const Ablage& ablage, const Auftrag& auftrag);
// The record of `karte`; none when it is missing, unreadable or another content's.
std::optional<Auftrag> auftrag_lesen(const Ablage& ablage, std::uint64_t karte);
std::optional<Manifest> manifest_lesen(const Ablage& ablage, std::uint64_t karte);

// Every readable record of the folder, in the order the file system lists them; files that
// are no record of their name are skipped and stay. Never fails: a missing folder lists none.
std::vector<Auftrag> auftraege_lesen(const Ablage& ablage);
std::vector<Manifest> manifeste_lesen(const Ablage& ablage);

// The saved jobs as the start-up pauses them (auftraege_anhalten).
GespeicherteAuftraege gespeicherte_auftraege(const Ablage& ablage);

}  // namespace tarnwick
