// Where openOMSI is installed: the search places (the chosen folder, the uninstall entry, the
// set-up's target folder, the OMSI 2 folder's subfolders and its siblings), the test that a
// folder holds the add-on, the choice of the active installation, and the folders of a new
// installation and of the user. Plain blocking functions without state; nothing here fails.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/json.hpp"
#include "openomsi/exe_fassung.hpp"
#include "plattform/registry.hpp"
#include "spielstart/openomsi_puffer.hpp"

namespace tarnwick {

struct Kern;

inline constexpr const char* OPENOMSI_EXE = "openomsi.exe";
// Written into an installation by the launcher's in-place update.
inline constexpr const char* OPENOMSI_MARKE = ".openomsi-files";
// Compared without regard to ASCII case.
inline constexpr std::string_view OPENOMSI_PRODUKT = "openOMSI";
// Below HKEY_CURRENT_USER.
inline constexpr const char* OPENOMSI_DEINSTALLATION = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\openOMSI";
// Entries looked at per listed folder.
inline constexpr std::size_t UNTERORDNER_GRENZE = 3000;

struct OpenomsiSuchorte {
    std::optional<std::string> deinstallation;  // uninstall key below HKEY_CURRENT_USER
    std::filesystem::path ziel;                 // the set-up's target folder
    std::optional<std::string> omsi;            // the setting omsi_pfad
    std::optional<std::string> gewaehlt;        // the setting openomsi_pfad
};

// The places for the two settings as copied: a folder that is missing or blank is none, any
// other is kept as given. In test mode LAUNCHER_OPENOMSI_REGISTRY names the uninstall key
// ("-": none).
OpenomsiSuchorte openomsi_suchorte(const std::optional<std::string>& omsi_pfad,
                                   const std::optional<std::string>& openomsi_pfad);

// Every installation in the order found: the chosen folder ("gewaehlt"), the uninstall
// entry's "InstallLocation" and the target folder ("setup"), the game folder's subfolders
// ("omsi") and the other subfolders of its parent ("daneben"); never the game folder itself.
// The first place that yields a folder decides its source. A find's folder is the candidate
// without separators at its end, down to its root.
std::vector<OpenomsiFund> openomsi_suchen(const OpenomsiSuchorte& orte,
                                          plattform::Registry& registry);

// Appends the candidate when it holds the add-on and its comparison form is neither empty nor
// in `vergeben` (which then takes it); a candidate without the add-on is not remembered.
void openomsi_fund_aufnehmen(std::set<std::string>& vergeben, std::string_view kandidat, const char* quelle,
                             std::vector<OpenomsiFund>& liste);

// The find whose folder matches the chosen one in comparison form, else the first; none for
// an empty list.
std::optional<OpenomsiFund> openomsi_aktiv_waehlen(const std::vector<OpenomsiFund>& liste,
                                                   const std::optional<std::string>& gewaehlt);

// The add-on in a folder: its version when found.
struct OpenomsiExe {
    std::optional<std::string> version;
};
using Fassungsleser = ExeFassung (*)(const std::filesystem::path&);
// Found when "openomsi.exe" in `ordner` is a file itself (links are not followed) whose product
// name is "openOMSI" in any letter case, or whose folder holds the marker file as a file. A
// text that can name no file (pfadtext_gueltig) holds nothing.
std::optional<OpenomsiExe> openomsi_exe_finden(std::string_view ordner, Fassungsleser leser = exe_fassung_lesen);

// Whether "openomsi.exe" in `ordner` is a file (links are not followed) built for ARM64 by its
// PE header's machine field. Never fails; a missing or unreadable file gives false.
bool openomsi_ist_arm64(std::string_view ordner);

// The subfolders of `ordner` (links are not followed) among the first 3000 entries listed,
// as full paths sorted byte by byte; empty when it cannot be listed.
std::vector<std::string> unterordner_lesen(std::string_view ordner);

// The set-up's target folder: LAUNCHER_OPENOMSI_ZIEL in test mode, else "Programs\openOMSI"
// in the local application data folder (the temporary folder when there is none).
std::filesystem::path openomsi_ziel();

// The user's folder: in test mode LAUNCHER_OPENOMSI_HOME or none; else HOME, else USERPROFILE
// (an empty value counts as none), else none.
std::optional<std::filesystem::path> openomsi_heim();

// {"ordner", "version" (null for none), "quelle"}.
geordnet openomsi_fund_schreiben(const OpenomsiFund& fund);

// The discovery and its choice for the folder settings as copied, with the core state's
// registry: what the cached state of the game integration runs.
std::optional<OpenomsiFund> openomsi_aktiv_finden(Kern& kern, const std::optional<std::string>& omsi_pfad,
                                                  const std::optional<std::string>& openomsi_pfad);
// The same for the two settings as they are now (never the cached answer).
std::optional<OpenomsiFund> openomsi_aktiv_frisch(Kern& kern);

}  // namespace tarnwick
