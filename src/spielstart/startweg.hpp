// How the game is started: through the Steam client, when the game folder is Steam's own
// installation of OMSI 2 and a handler for steam: addresses is registered, or by running
// Omsi.exe from the game folder; and the command `omsi_starten`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "plattform/prozesse.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {

struct Kern;
class App;

// The address that starts OMSI 2 through Steam, and the beginning every accepted address has.
inline constexpr const char* STEAM_ADRESSE = "steam://rungameid/252530";
inline constexpr std::string_view STEAM_ADRESSE_ANFANG = "steam://rungameid/";

// The start route. Steam: `adresse`; Omsi.exe: `exe`, the game's executable as found in the
// folder, and `ordner`, the folder text without trailing separators.
struct Startweg {
    bool steam = false;
    std::string adresse;
    std::string exe;
    std::string ordner;

    bool operator==(const Startweg&) const = default;
};

// None when the folder holds no Omsi.exe that is a file (links followed; the name in any case,
// as the game sees its folder). Else Steam when `steam_erlaubt` and the folder is Steam's
// installation of the game, otherwise Omsi.exe.
std::optional<Startweg> start_weg(std::string_view ordner, bool steam_erlaubt);

// Whether Steam can be asked to start the game: in test mode exactly when
// LAUNCHER_STEAM_PROTOKOLL names a file; else whether the system names a handler for steam:
// addresses.
bool steam_protokoll_da(Kern& kern);

// The folder (trailing separators removed) is a Steam library's steamapps/common/<name> whose
// manifest of the game names it; also when only its real location, links resolved, is.
bool ist_steam_installation(std::string_view ordner);
// The folder's parent is "common" and its grandparent "steamapps" (ASCII case ignored), and
// the grandparent's appmanifest_252530.acf holds the appid 252530 and an installdir that names
// the folder.
bool appmanifest_passt(std::string_view pfad);
// The installdir, white space trimmed at both ends, equals the folder's name ignoring ASCII
// case.
bool installdir_gleich(std::string_view name, std::string_view wert);

// {"art": "steam", "adresse"} or {"art": "exe", "exe", "ordner"}.
geordnet startweg_schreiben(const Startweg& weg);

// Opens a steam://rungameid/<digits> address with the system's opener. In test mode it opens
// nothing and appends the line {"adresse": ...} to LAUNCHER_STEAM_PROTOKOLL instead. Throws
// Fehler "steam" (an address of another form, the opener's failure, "Prüfbetrieb ohne
// Protokoll") or "datei" (the protocol file cannot be written).
void steam_starten(std::string_view adresse, Kern& kern);

// The start of Omsi.exe in its folder with no arguments, as this system runs a Windows program.
// Throws Fehler "omsi_start" "Wine ist nicht installiert" when it needs Wine and there is none.
plattform::Prozessbefehl omsi_befehl(std::string_view exe, std::string_view ordner);

// The process id, or Fehler "omsi_admin" (the program demands administrator rights) or
// "omsi_start" with the system's text.
Pid omsi_startfehler(const Startergebnis& ergebnis);

struct Startlage {
    std::optional<Startweg> weg;
    bool omsi_laeuft = false;
    bool openomsi_laeuft = false;
};

// In this order: whether openOMSI runs from `openomsi_ordner` (none: it does not), the route,
// whether OMSI 2 runs. Blocking.
Startlage omsi_startlage(Kern& kern, std::string_view ordner, const std::optional<std::string>& openomsi_ordner);

// The command: {"laeuft": true}, {"schon": true}, or {"weg", "pid"} (pid null for Steam).
// Throws Fehler "laeuft_noch", "omsi_pfad", "intern", "omsi_exe", "oo_laeuft_schon" and those
// of the start itself; a failed start spends its mark.
geordnet omsi_starten(App& app, Kern& kern);

}  // namespace tarnwick
