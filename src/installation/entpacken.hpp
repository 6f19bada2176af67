// The unpack step: the downloaded package, a ZIP archive, becomes loose files in the job
// folder's "entpackt" ("spiel": game content under its path relative to the game folder,
// "beigaben": extras such as read-me files), each hashed while it is written and listed in
// "entpackt.liste" once complete, so that a later run of the same job unpacks only the rest.
// Entry names that could leave their folder or are no valid Windows names never become files.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/uhr.hpp"
#include "installation/geschuetzt.hpp"
#include "installation/auftraege.hpp"

namespace tarnwick {

// Whether a folder name is one of the 22 top folders of a game installation (maps, vehicles,
// ...), compared in lower case.
bool spielordner(std::string_view name);

// The entry name with empty and "." parts dropped, or none when it is no safe relative name:
// no part left, a part "..", a part with ":" or "\", ending in a space or ".", with a control
// character (below 32, 127 to 159), one of < > " | ? *, or naming a Windows device (CON,
// NUL, COM1, LPT1.txt, ...).
std::optional<std::string> pfad_pruefen(std::string_view name);

enum class Inhaltsart { spiel, beigabe, ungueltig };

struct Einordnung {
    Inhaltsart art = Inhaltsart::ungueltig;
    std::string name;  // game content: relative to the game folder; an extra: the whole name
};

// Where an entry name ("\" already turned into "/") belongs, given the root prefix: below a
// non-empty prefix everything is game content and all else an extra; without one, names
// whose first part is a top game folder are game content, other names with a folder part and
// loose names are extras.
Einordnung pfad_einordnen(std::string_view name, std::string_view praefix);

// The root folder that wraps the game folders ("Stadt/" for Stadt/maps/...), from the names
// of every entry, folders included: the most frequent candidate, the shorter one among
// equals; "" when the game folders stand at the top. None when no entry has a game folder
// among its first four folder parts. Names that fail `pfad_pruefen` have no say.
std::optional<std::string> wurzel_praefix(const std::vector<std::string>& namen);

// The job folder's unpacked files and list.
fs::path entpackt_ordner(const Auftrag& auftrag);  // <job folder>/entpackt
fs::path entpackt_liste(const Auftrag& auftrag);   // <job folder>/entpackt.liste
// Where an unpacked file lies: "spiel" or "beigaben" inside "entpackt", then its name as the
// package spells it (the folder is the launcher's own; only the game folder is matched
// without regard to case).
fs::path entpackt_pfad(const Auftrag& auftrag, bool spiel, std::string_view name);

struct Entpackoptionen {
    // Files unpacked side by side; 0: one per processor core, at most 8.
    unsigned faeden = 0;
};

// Unpacks `paket` for the job (of it: `karte`, `zwischen`, `reparatur`, `vorhanden`,
// `schritt`) and gives every file of the plan, reused or unpacked, in archive order. Reports
// the bytes done within the job's step (the first block at once, then at most every 200 ms of
// `uhr`, and once at the end) and stops at the next block once `abbruch` is set.
//
// Throws Fehler "datei" (the package cannot be opened, folders, files, renames),
// "paket_format" (no ZIP archive, an entry that cannot be opened or read, a failed CRC or an
// entry longer or shorter than the directory says; the package is then deleted, so that it is
// fetched again rather than reused), "paket_inhalt" (nothing of the game in it), the unpack
// list's errors ("datei", "schutz") and "abgebrochen". Files already complete stay listed; a
// file cut short leaves no ".teil" behind.
std::vector<Entpackt> paket_entpacken(const Auftrag& auftrag, const fs::path& paket, const Schutz& schutz,
                                      const std::atomic<bool>& abbruch, const Fortschritt& fortschritt, Uhr& uhr,
                                      Entpackoptionen optionen = {});

}  // namespace tarnwick
