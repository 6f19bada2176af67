// The shop's requests: the public price list, and the relay of checkout and order requests
// to the server's checkout API, which the core hands back unread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/laufzeit.hpp"
#include "server/api.hpp"

namespace tarnwick {

struct Kern;
class App;
struct Befehl;

inline constexpr Dauer PREISE_ZEITLIMIT = std::chrono::seconds(30);
// The longest product-list request path, "?p=" included.
inline constexpr std::size_t PRODUKTLISTE_LAENGE = 2003;

// A checkout session id: 3 to 219 bytes of A to Z, a to z, 0 to 9 and "_" that begin
// with "cs_".
bool sitzung_gueltig(std::string_view sitzung);

// Whether `weg` is one of the checkout API's request paths: empty, "bestellungen",
// "?p=" and a product list (a to z, 0 to 9, "," and "-", the whole at most 2003 bytes),
// "sitzung/" and a session id, "bestellung/" and 1 to 9 digits, optionally followed by
// "/bestaetigung". Nothing else, in no other case.
bool kassenweg_erlaubt(std::string_view weg);

// The server's price list, whole: "{server}/konto/preise" without language, API path or
// token, 30 s. Throws Fehler "netz" (not sent, time limit), "server" with "Status <n>" (not
// 2xx), "server" with the reader's text (no JSON), "server" without text (no object
// "preise").
json shop_preise(Kern& kern);

// One checkout or order request, its reply object whole. GET without `felder`, POST of the
// form with them (also when empty). Throws Fehler "unbekannt" (a refused path, checked
// first; nothing sent), "anmeldung" (no token; nothing sent), or the request's Fehler; on
// the server's "anmeldung" the sign-in is forgotten first.
json kasse(Kern& kern, const std::string& weg, const std::optional<Felder>& felder);

// "zu" closes the payment window; anything else brings it to the front. Nothing when it
// is not there; never fails.
void kasse_fenster(App& app, const std::string& aktion);

// `shop_preise`, `kasse` and `kasse_fenster`.
std::vector<Befehl> kasse_befehle();

}  // namespace tarnwick
