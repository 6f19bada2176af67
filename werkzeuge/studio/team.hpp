// The demo studio's staff area: the staff interface below "/konto/api/admin/" (accounts and
// support tickets, in both languages) and the staff panel's page "/admin/discord" that the
// launcher shows in its staff web view.
#pragma once

#include <functional>
#include <string>

#include "studio.hpp"

namespace studio {

// The staff page and the pages below it. "/admin/discord" holds a counter that a reload
// resets (#zaehler, raised by #zaehlen), a value in the page's local storage (#speicher),
// links inside "/admin" (#innen), to the server outside it (#aussen) and to a mail address
// (#mail), and a button that opens a page inside "/admin" in a new window by script
// (#fenster).
inline constexpr const char* TEAM_SEITE = "/admin/discord";

// `angemeldet` tells a valid device token, `team` one of a staff account; other tokens
// get "kein_admin", none "anmeldung".
void team_einrichten(Server& server, std::function<bool(const std::string& token)> angemeldet,
                     std::function<bool(const std::string& token)> team);

}  // namespace studio
