// The file swap of the add-on's in-place update: the staged release checked before the first
// change, each program entry (a top-level entry of the release) moved into the installation
// folder with the present one set aside under a backup name ending in ".old-update", program
// entries of the previous update that the release lacks set aside, the lists
// ".openomsi-files" and ".openomsi-previous" written, the new executable's version checked,
// and everything undone from the journal when a step fails. All moves are renames within the
// installation folder. Blocking; nothing here takes a lock of the core state.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "installation/dateisystem.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/prozesse.hpp"

namespace tarnwick {

// The version an update replaced, its bytes exactly, no line end.
inline constexpr const char* OPENOMSI_VORHER = ".openomsi-previous";
inline constexpr std::string_view SICHERUNG_ENDUNG = ".old-update";

// What the update's blocking steps use of the system: the file changes, the volumes, and the
// processes that run from a folder (the game integration's running check over `prozessdienst`).
// Tests put fakes in.
struct UpdateDienste {
    Dateisystem& ds;
    plattform::Volumen& volumen;
    plattform::Prozesse& prozessdienst;  // the process seam that the running check asks
    // Ids of the processes whose program lies in the folder; none when the list cannot be read.
    std::function<std::optional<std::vector<plattform::Pid>>(std::string_view ordner)> prozesse_im_ordner;
    // `prozesse_im_ordner` empty: the game integration's over `prozessdienst`.
    std::optional<std::vector<plattform::Pid>> prozesse(std::string_view ordner) const;
};

// What a swap did, by the last component of each journal entry's target, in journal order.
struct OpenomsiTausch {
    std::vector<std::string> ersetzt;   // present entries set aside and replaced
    std::vector<std::string> neu;       // entries that were not there
    std::vector<std::string> beiseite;  // entries of the previous update the release lacks

    bool operator==(const OpenomsiTausch&) const = default;
};
// {"ersetzt", "neu", "beiseite"} in this order.
geordnet openomsi_tausch_schreiben(const OpenomsiTausch& tausch);

struct Tauscheintrag {
    std::filesystem::path zielpfad;
    // Where the present entry went; none when there was none.
    std::optional<std::filesystem::path> sicherungspfad;
    // The present entry as it was spelled: the target's name may differ from it in case, and
    // the undo puts it back under its own name.
    std::filesystem::path alter_pfad;
    bool gelegt = false;  // the staged entry lies at `zielpfad`
};

// The journal of one swap, filled as the steps are made.
struct Tauschprotokoll {
    std::vector<Tauscheintrag> tauschschritte;
    bool vorher_geschrieben = false;  // ".openomsi-previous" was opened for writing
    std::optional<std::filesystem::path> liste_sicherung;  // the earlier ".openomsi-files"
    bool liste_geschrieben = false;   // the new ".openomsi-files" was opened for writing
};

// The names that ".openomsi-files" lists: lines split at line feeds (a carriage return before
// one dropped), trimmed; empty lines, ".", ".." and lines with "/" or "\" left out; case and
// order kept. Empty when the file is missing, no regular file, unreadable, not UTF-8 or larger
// than 16 MiB.
std::vector<std::string> programmdateien_lesen(const std::filesystem::path& ordner);
inline constexpr std::size_t PROGRAMMDATEIEN_GRENZE = 16u << 20;

// The backup-name set: the lower-cased names in the folder that end in ".old-update"; empty
// when it cannot be listed.
std::set<std::string> alte_sicherungen(const std::filesystem::path& ordner);

// The backup path for `pfad`: beside it, its name + ".old-update", or + "." + (N + 1) +
// ".old-update" when the set holds that name's backups up to number N (the first counts as
// 1); never a name the set holds. The lower-cased name joins the set.
std::filesystem::path sicherungsname(const std::filesystem::path& pfad, std::set<std::string>& vergeben);

// Removes a folder with everything in it, or a file or link (never what a link points to).
// True when nothing is left at the path (also when there was nothing).
bool pfad_entfernen(const std::filesystem::path& pfad, Dateisystem& ds);

// The name as it stands in `ordner` when an entry matches it without regard to case (the
// file system of the add-on ignores case), else the name itself.
std::string vorhandene_schreibung(const std::filesystem::path& ordner, std::string_view name);

// Throws Fehler "openomsi_offen" (empty text) with {pids: [ids in the order given]} when
// processes run from the folder, with no value when the process list cannot be read.
void openomsi_offen_pruefen(const std::filesystem::path& ordner, const UpdateDienste& dienste);

// The swap's steps, each recorded in `protokoll` as it is made: ".openomsi-previous" written
// with `alt_version`, the earlier list set aside, each staged name (sorted) moved in with the
// present entry of that name (any case) set aside, each obsolete name set aside, the new list
// written. Throws Fehler "openomsi_tausch" ("<name>: <system text>") at the first failure; the
// journal then holds every step made so far.
void dateien_tauschen(const std::filesystem::path& ordner, const std::filesystem::path& staging,
                      const std::vector<std::string>& namen, const std::vector<std::string>& veraltet,
                      std::string_view alt_version, Tauschprotokoll& protokoll, Dateisystem& ds);

// Throws Fehler "openomsi_fassung" (the target version as text) unless the installation's
// executable reports a version equal to `ziel_version`.
void fassung_nach_tausch(const std::filesystem::path& ordner, std::string_view ziel_version);

// Undoes the journal from its last step to its first, then the lists; every step is tried.
// True when all of them succeeded. `vorher` is the earlier content of ".openomsi-previous"
// (none: it did not exist, and goes again).
bool tausch_zuruecknehmen(const Tauschprotokoll& protokoll, const std::filesystem::path& ordner,
                          const std::optional<std::string>& vorher, Dateisystem& ds);

// The staged release put in place of the installation's program entries. Before any change:
// Fehler "openomsi_entpacken" (the staging folder cannot be listed), "openomsi_archiv" ("leer",
// "ohne openomsi.exe", "<product> <version>" of a staged executable that is not the target
// version of openOMSI, "Ordner <name>" for a staged name that would take the place of a folder
// or put a folder in the place of an entry no update put there), "openomsi_offen". After a
// failed step whose changes were all undone: "openomsi_tausch" or "openomsi_fassung"; when
// an undo step failed too: "openomsi_halb" with the failure's text, the backups left.
OpenomsiTausch openomsi_update_uebernehmen(const std::filesystem::path& ordner, const std::filesystem::path& staging,
                                           std::string_view ziel_version, std::string_view alt_version,
                                           const UpdateDienste& dienste);

}  // namespace tarnwick
