#include "shop/kasse.hpp"

#include <algorithm>

#include "grundlage/json.hpp"
#include "grundlage/kodierung.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "shop/zahlung.hpp"

namespace tarnwick {
namespace {

bool ziffern(std::string_view s, std::size_t von, std::size_t bis) {
    return s.size() >= von && s.size() <= bis &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool produktlistenzeichen(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ',' || c == '-'; }

}  // namespace

bool sitzung_gueltig(std::string_view sitzung) {
    return sitzung.size() >= 3 && sitzung.size() <= 219 && sitzung.starts_with("cs_") &&
           std::all_of(sitzung.begin(), sitzung.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
           });
}

bool kassenweg_erlaubt(std::string_view weg) {
    if (weg.empty() || weg == "bestellungen") return true;
    if (weg.starts_with("?p="))
        return weg.size() <= PRODUKTLISTE_LAENGE && std::all_of(weg.begin() + 3, weg.end(), produktlistenzeichen);
    if (weg.starts_with("sitzung/")) return sitzung_gueltig(weg.substr(8));
    // "bestellung/<n>" or "bestellung/<n>/bestaetigung", split at every "/".
    std::vector<std::string_view> stuecke;
    for (std::size_t anfang = 0;;) {
        std::size_t ende = weg.find('/', anfang);
        stuecke.push_back(weg.substr(anfang, ende == std::string_view::npos ? ende : ende - anfang));
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
    if (stuecke.size() < 2 || stuecke.size() > 3 || stuecke[0] != "bestellung" || !ziffern(stuecke[1], 1, 9))
        return false;
    return stuecke.size() == 2 || stuecke[2] == "bestaetigung";
}

json shop_preise(Kern& kern) {
    // Outside the API: no language, no token; the client's own headers go with it.
    HttpAnfrage anfrage;
    anfrage.adresse = kern.api->adresse + "/konto/preise";
    anfrage.zeitlimit = PREISE_ZEITLIMIT;
    HttpAntwort antwort = kern.api->client->senden(anfrage);
    if (antwort.status < 200 || antwort.status > 299)
        throw fehler_mit_text("server", "Status " + std::to_string(antwort.status));
    if (antwort.zu_gross) throw fehler_mit_text("server", "the price list is larger than the client keeps");
    json wert;
    try {
        wert = json_parsen(antworttext(antwort.koerper, antwort.kopfwert("content-type")));
    } catch (const JsonFehler& f) {
        throw fehler_mit_text("server", fehler_aus_json(f).text);
    }
    auto preise = wert.is_object() ? wert.find("preise") : wert.end();
    if (!wert.is_object() || preise == wert.end() || !preise->is_object()) throw fehler_code("server");
    return wert;
}

json kasse(Kern& kern, const std::string& weg, const std::optional<Felder>& felder) {
    if (!kassenweg_erlaubt(weg)) throw fehler_code("unbekannt");
    return angemeldet_anfragen(kern, [&](const std::string& sprache, const std::string& token) {
        return api_kasse(*kern.api, sprache, token, weg, felder);
    });
}

void kasse_fenster(App& app, const std::string& aktion) {
    try {
        if (aktion == "zu") app.webfenster_schliessen(std::string(KASSE_LABEL));
        else app.fenster_vorholen(std::string(KASSE_LABEL));
    } catch (const std::exception&) {
        // the window stays as it is
    }
}

namespace {

struct KasseArgumente {
    std::optional<std::string> weg;
    std::optional<Felder> formular;  // the argument "felder"
    static constexpr auto felder() {
        return std::tuple{feld("weg", &KasseArgumente::weg), feld("felder", &KasseArgumente::formular, formular_lesen)};
    }
};

struct FensterArgumente {
    std::string aktion;
    static constexpr auto felder() { return std::tuple{feld("aktion", &FensterArgumente::aktion)}; }
};

}  // namespace

std::vector<Befehl> kasse_befehle() {
    return {
        {.name = "shop_preise", .koerper = koerper([](Kern& k) { return shop_preise(k); })},
        {.name = "kasse",
         .koerper = koerper([](Kern& k, const KasseArgumente& a) { return kasse(k, a.weg.value_or(""), a.formular); })},
        {.name = "kasse_fenster",
         .koerper = koerper([](App& app, const FensterArgumente& a) { kasse_fenster(app, a.aktion); })},
    };
}

}  // namespace tarnwick
