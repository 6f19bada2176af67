// Taking installed game files out of a game folder again, careful about whose they are: a
// file that was there before the content (`fremd`) or that another installed content of the
// same game folder lists stays; a file the content replaced comes back from its backup; the
// folders that become empty go, never the game's top folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "grundlage/json.hpp"
#include "installation/ablage.hpp"
#include "installation/datensaetze.hpp"
#include "installation/dateisystem.hpp"
#include "installation/pfade.hpp"

namespace tarnwick {

struct Kern;

struct Entfernergebnis {
    std::uint64_t geloescht = 0;      // installed files deleted
    std::uint64_t behalten = 0;       // kept: foreign, or listed by another content
    std::uint64_t zurueckgelegt = 0;  // backups moved back

    bool operator==(const Entfernergebnis&) const = default;
};

// Whether two game folder texts name the same folder as records see it: equal but for ASCII
// case.
bool gleicher_spielordner(std::string_view a, std::string_view b);

// Whether `datensatz` lies in the game folder `omsi` and lists the path whose full lower case
// is `klein`.
bool manifest_enthaelt(const Manifest& datensatz, std::string_view omsi, std::string_view klein);

// The paths (in lower case) that the records of the same game folder list, for lookups in
// constant time, with the first record (and its file) that lists each.
class Besitz {
public:
    Besitz(const std::vector<Manifest>& datensaetze, std::string_view omsi);
    bool listet(std::string_view klein) const { return pfade_.contains(std::string(klein)); }
    // Indices into the records given and that record's files.
    std::optional<std::pair<std::size_t, std::size_t>> erster(std::string_view klein) const;

private:
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> pfade_;
};

// One removal of files from the game folder `omsi`: the content's backups lie in `sicherung`,
// `andere` are the records of the other contents. File operations that fail only show in the
// counts.
//
// A file kept because another content of the same game folder lists it may have replaced a
// game file whose original this content backed up. That content took the file over, so the
// original is handed to it: the backup moves into its backup folder and its record marks the
// file as replaced (`uebergaben_schreiben`), and the original comes back whichever of the two
// is removed last.
class Entfernlauf {
public:
    Entfernlauf(const Ablage& ablage, std::string omsi, std::vector<Manifest> andere, fs::path sicherung);

    // Removes one installed file by the keep rules and puts its backup back; notes the
    // folders between the game folder and it.
    void datei_entfernen(const Datei& datei);
    // Writes the records of the contents that were handed backups. Throws "datei" when a
    // backup could not be moved (it is still in this content's backup folder) and the store's
    // Fehler when a record cannot be written; a run again repeats what is missing.
    void uebergaben_schreiben();
    // Removes the noted folders that are empty now, deepest first, except the top folders.
    void leere_ordner_entfernen();

    const Entfernergebnis& ergebnis() const { return ergebnis_; }

private:
    void uebergeben(const Datei& datei, std::pair<std::size_t, std::size_t> besitzer);

    const Ablage& ablage_;
    std::string omsi_;
    fs::path spiel_;
    std::vector<Manifest> andere_;
    Besitz besitz_;
    fs::path sicherung_;
    Dateisystem& ds_;
    Namensindex index_;
    Entfernergebnis ergebnis_;
    std::set<fs::path> notiert_;
    std::map<std::size_t, std::set<std::string>> uebergeben_;  // record -> paths in lower case
    std::error_code uebergabe_fehler_;
};

// Takes the installed content `karte` out of its game folder: each file by the keep rules,
// the folders left empty, the backup and extras folders, and the record last, so an
// interrupted run can simply be run again. Throws "nicht_installiert" (no readable record)
// and "datei" (the record cannot be deleted; all else is done).
Entfernergebnis inhalt_deinstallieren(const Ablage& ablage, std::uint64_t karte);

// The guarded entry: "nicht_installiert" without a record, "omsi_laeuft" while `spiel_laeuft`
// says so (nothing touched), else inhalt_deinstallieren.
Entfernergebnis inhalt_entfernen(const Ablage& ablage, std::uint64_t karte, const std::function<bool()>& spiel_laeuft);

// The job's step "entfernen": each listed content that has a record, in order; the first
// failure ends it and the rest stay installed. The caller has checked the game.
void ersetzte_entfernen(const Ablage& ablage, const std::vector<std::uint64_t>& ersetzt);

// The command `deinstallieren`: "laeuft_noch" while a job of `karte` is registered; holds the
// content like a job while it works (Kartensperre), then inhalt_entfernen with the game check.
Entfernergebnis deinstallieren(Kern& kern, std::uint64_t karte);
// {"geloescht", "behalten", "zurueckgelegt"}.
geordnet entfernergebnis_json(const Entfernergebnis& e);

// For the uninstaller: every installed content of the data folder through inhalt_entfernen,
// one after the other; every failure is dropped.
void inhalte_entfernen(const Ablage& ablage, const std::function<bool()>& spiel_laeuft);

}  // namespace tarnwick
