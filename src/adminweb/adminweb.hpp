// The staff web view: the server's staff page "/admin/discord" in a child web view
// "admin_web" laid over the centre of the main window, for accounts with the flag
// "discord". It shows pages of the server's staff area only; other web addresses go to the
// system browser, anything else nowhere. The staff member signs in on the page itself: the
// device token never reaches the view.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "grundlage/json.hpp"
#include "kanal/app.hpp"

namespace tarnwick {

struct Kern;
struct Befehl;

inline constexpr std::string_view ADMIN_WEB_LABEL = "admin_web";
inline constexpr std::string_view ADMIN_SEITE = "/admin/discord";
// The widths and heights that a view may take lie below this.
inline constexpr double BEREICH_GRENZE = 20000;

// A `Bereich` argument: an object with the numbers "x", "y", "b" and "h" (other keys
// ignored) or an array of exactly four numbers. Throws JsonFehler with the channel's text.
Bereich bereich_lesen(const json& wert);
// All four finite, 1 <= b < 20000 and 1 <= h < 20000.
bool bereich_gueltig(const Bereich& bereich);

// A device token is held and the cached "konto.json" is an object whose "discord" is true.
bool discord_erlaubt(Kern& kern);

// Whether the view may show `adresse` for the server base `server`, both read as the URL
// standard reads them: no control character, space or backslash in `adresse`; the server on
// https, or on http at 127.0.0.1; same scheme, host and port (defaults counted); no user
// part; the path "/admin" or below "/admin/", without "/../" and not ending in "/..".
bool admin_adresse_erlaubt(std::string_view adresse, std::string_view server);

// The decision for a navigation of the view: allowed addresses and "about:blank" load;
// other http(s) addresses go to the system browser (failures dropped) and are refused;
// anything else is refused.
bool admin_navigation_pruefen(Kern& kern, const std::string& server, const std::string& adresse);

// Shows the view at `bereich`, creating it for the staff page when there is none; its
// handlers keep `kern` (which must outlive the view) and the server base `server`. Throws
// Fehler "unbekannt" (a refused rectangle), "adresse" (the staff page refused), "fenster"
// (no main window, or the shell's text when it refused).
void admin_web_zeigen(App& app, Kern& kern, const std::string& server, const Bereich& bereich);

// Closes the view if there is one; never fails.
void admin_web_zu(App& app);

// Hides the view (no check) or shows it when the account may see it (closing it when not).
// Throws Fehler "kein_admin", "unbekannt" (shown without a rectangle), "intern" or those of
// `admin_web_zeigen`.
void admin_web(App& app, Kern& kern, bool sichtbar, const std::optional<Bereich>& bereich);

// `admin_web` and `admin_web_schliessen`.
std::vector<Befehl> adminweb_befehle();

}  // namespace tarnwick
