// Where OMSI 2 is installed: the folder check and the search through Steam's keys and library
// files, the uninstall entries and the usual folders on every fixed drive.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/registry.hpp"

namespace tarnwick {

struct Kern;

// Steam's application number of OMSI 2.
inline constexpr const char* omsi_app_nummer = "252530";

// One candidate folder: where it was found is "steam", "registry" or "ordner".
struct Fund {
    std::string pfad;
    std::string quelle;
    bool operator==(const Fund&) const = default;
};

// The configured game folder and the folder check's verdict on it.
struct OmsiOrdner {
    std::optional<std::string> pfad;
    bool gueltig = false;
};

// The folder check: an existing folder (links followed) that holds the file Omsi.exe, or
// the folders maps and Vehicles; the names in any letter case, as the game sees them. Any
// file-system error counts as false, and so does a text that is no path (pfadtext_gueltig).
// Never fails.
bool omsi_ordner_gueltig(std::string_view pfad);

// A text file of Steam's (library list, manifest): none when the text is no path, or the file
// is missing, unreadable or not UTF-8.
std::optional<std::string> text_datei(std::string_view pfad);

// The value of the first line of Steam key-value text whose quoted key equals `schluessel`
// (ASCII case ignored); doubled backslashes in it read as one. A line-based reader that
// knows no nesting.
std::optional<std::string> vdf_wert(std::string_view text, std::string_view schluessel);
// Every "path" value of a library-folder file, in file order.
std::vector<std::string> bibliotheken_lesen(std::string_view text);

// Steam's root folders from its keys in the order HKCU, HKLM 32-bit view, HKLM, each when
// present; on Windows with "/" as "\". No check that they exist, no duplicates removed.
std::vector<std::string> steam_wurzeln(plattform::Registry& registry,
                                       plattform::Pfadstil stil = plattform::pfadstil());

// Takes a candidate into `funde` when it passes the folder check and its key is not in
// `gesehen` yet: the file-system object it names where the platform tells one (Linux), else
// the path without trailing separators in full Unicode lower case.
void fund_aufnehmen(std::set<std::string>& gesehen, std::string_view pfad, const char* quelle,
                    std::vector<Fund>& funde);
// {"pfad", "quelle"} in this order.
geordnet fund_schreiben(const Fund& fund);

// The candidates in the fixed order: Steam libraries, uninstall entries, usual folders on
// each drive in `laufwerke`. Blocking; never fails.
std::vector<Fund> omsi_finden(plattform::Registry& registry, const std::vector<std::string>& laufwerke);

// The setting omsi_pfad (copied under the settings lock) with the check's verdict on the text
// as stored. Never fails.
OmsiOrdner omsi_ordner_stand(Kern& kern);
// {"gueltig", "pfad"}; pfad null when unset.
json omsi_ordner_schreiben(const OmsiOrdner& ordner);

}  // namespace tarnwick
