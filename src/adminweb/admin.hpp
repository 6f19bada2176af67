// The staff relay: requests passed through to the server's staff interface below "admin/"
// with the signed-in device token; the server decides who is staff and checks each request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "server/api.hpp"

namespace tarnwick {

struct Kern;
struct Befehl;

inline constexpr std::size_t ADMINWEG_LAENGE = 300;

// Whether `weg` may follow "admin/": 1 to 300 bytes, not beginning with "/", without ".."
// anywhere and without the code points 0 to 32, "#" and 127 to 159. "?", "&", "=", "%" and
// letters outside ASCII are allowed.
bool adminweg_erlaubt(std::string_view weg);

// One staff request, its reply object whole. GET without `felder`, POST of the form with
// them (also when empty). Throws Fehler "unbekannt" (a refused path, checked first; nothing
// sent), "anmeldung" (no token; nothing sent), or the request's Fehler unchanged ("kein_admin"
// among them); on the server's "anmeldung" the sign-in is forgotten first.
json admin(Kern& kern, const std::string& weg, const std::optional<Felder>& felder);

// `admin`.
std::vector<Befehl> admin_befehle();

}  // namespace tarnwick
