#include "support/anhang.hpp"

#include <algorithm>

#include "grundlage/base64.hpp"
#include "grundlage/json.hpp"
#include "grundlage/text.hpp"
#include "kern/kern.hpp"
#include "kern/zwischenordner.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"

namespace tarnwick {

bool anhang_kennung_gueltig(std::string_view kennung) {
    return kennung.size() == 32 && std::all_of(kennung.begin(), kennung.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

void anhang_laden(Kern& kern, std::string_view kennung, const Anhanganfrage& anfrage,
                  std::span<const std::string_view> erlaubt) {
    if (!anhang_kennung_gueltig(kennung)) throw fehler_code("unbekannt");
    auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    const std::string sprache = sprache_lesen(kern);
    json antwort = mit_anmeldung(kern, *token, [&] { return anfrage(sprache, *token, kennung); });

    const std::string art = ascii_klein(text_oder_leer(antwort, "endung"));
    if (std::find(erlaubt.begin(), erlaubt.end(), art) == erlaubt.end()) throw fehler_code("unbekannt");
    auto bytes = base64_lesen(text_oder_leer(antwort, "daten"));
    if (!bytes) throw fehler_code("server");

    zwischendatei_oeffnen(kern, ANHANG_ORDNER, std::string(kennung) + "." + (art == "log" ? "txt" : art), *bytes);
}

void support_anhang(Kern& kern, const std::string& kennung) {
    anhang_laden(
        kern, kennung,
        [&](std::string_view sprache, const std::string& token, std::string_view k) {
            return api_support(*kern.api, sprache, token, "anhang/" + std::string(k));
        },
        ANHANG_ENDUNGEN);
}

namespace {

struct AnhangArgumente {
    std::string kennung;
    static constexpr auto felder() { return std::tuple{feld("kennung", &AnhangArgumente::kennung)}; }
};

}  // namespace

std::vector<Befehl> anhang_befehle() {
    return {
        {.name = "support_anhang",
         .koerper = koerper([](Kern& k, const AnhangArgumente& a) { support_anhang(k, a.kennung); })},
    };
}

}  // namespace tarnwick
