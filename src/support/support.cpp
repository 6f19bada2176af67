#include "support/support.hpp"

#include <algorithm>
#include <system_error>

#include "grundlage/dateien.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"
#include "support/anhang.hpp"
#include "support/stand.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

geordnet anhang_wahl_schreiben(const AnhangWahl& wahl) {
    geordnet w = geordnet::object();
    w["kennung"] = wahl.kennung ? geordnet(*wahl.kennung) : geordnet(nullptr);
    w["name"] = wahl.name;
    w["groesse"] = wahl.groesse;
    w["ok"] = wahl.ok;
    w["fehler"] = wahl.fehler ? geordnet(*wahl.fehler) : geordnet(nullptr);
    return w;
}

std::vector<fs::path> anhang_dialog(App& app) {
    Dateifilter filter{"Anhang", {}};
    for (std::string_view e : ANHANG_ENDUNGEN) filter.endungen.emplace_back(e);
    return app.dateien_dialog(filter, true);
}

namespace {

// The last component as text, or the empty text.
std::string dateiname(const fs::path& pfad) { return pfad_text(pfad.filename()); }

// After the last dot, or the whole name without one; lower case.
std::string endung(std::string_view name) {
    auto punkt = name.rfind('.');
    return ascii_klein(punkt == std::string_view::npos ? name : name.substr(punkt + 1));
}

bool erlaubt(std::string_view art) {
    return std::find(std::begin(ANHANG_ENDUNGEN), std::end(ANHANG_ENDUNGEN), art) != std::end(ANHANG_ENDUNGEN);
}

}  // namespace

std::vector<AnhangWahl> anhaenge_pruefen(Anhangtabelle& tabelle, const std::vector<fs::path>& pfade) {
    return tabelle.mit([&](Anhangtabelle::Eintraege& eintraege) {
        std::vector<AnhangWahl> aus;
        for (const auto& pfad : pfade) {
            AnhangWahl w;
            std::error_code ec;
            const auto groesse = fs::file_size(pfad, ec);
            w.groesse = ec ? 0 : groesse;
            w.name = dateiname(pfad);
            std::string kennung = zufall_hex(12);
            const bool art_ok = erlaubt(endung(w.name));
            w.ok = art_ok && w.groesse >= 1 && w.groesse <= ANHANG_GRENZE;
            if (w.ok) {
                eintraege.insert_or_assign(kennung, pfad);
                w.kennung = std::move(kennung);
            } else {
                w.fehler = !art_ok ? "typ" : w.groesse != 0 ? "gross" : "leer";
            }
            aus.push_back(std::move(w));
        }
        return aus;
    });
}

std::vector<AnhangWahl> support_dateien_waehlen(App& app, Kern& kern) {
    std::vector<fs::path> pfade;
    try {
        pfade = anhang_dialog(app);
    } catch (const std::exception& e) {
        throw fehler_aus("intern", e);
    }
    return anhaenge_pruefen(kern.support->anhaenge, pfade);
}

bool support_weg_gueltig(std::string_view weg) {
    return weg.size() <= 9 && std::all_of(weg.begin(), weg.end(), [](char c) { return c >= '0' && c <= '9'; });
}

json support(Kern& kern, const std::optional<std::string>& weg) {
    const std::string ref = weg.value_or("");
    if (!support_weg_gueltig(ref)) throw fehler_code("unbekannt");
    auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    const std::string sprache = sprache_lesen(kern);
    return mit_anmeldung(kern, *token, [&] { return api_support(*kern.api, sprache, *token, ref); });
}

json support_senden(Kern& kern, const Supportnachricht& n) {
    auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    const std::vector<std::string> kennungen = n.dateien.value_or(std::vector<std::string>{});

    std::vector<Teil> teile;
    teile.push_back({"text", n.text, std::nullopt});
    std::string pfad;
    if (n.ticket) {
        pfad = "support/" + std::to_string(*n.ticket) + "/antworten";
    } else {
        pfad = "support/neu";
        teile.push_back({"betreff", n.betreff.value_or(""), std::nullopt});
        if (n.inhalt) teile.push_back({"inhalt", std::to_string(*n.inhalt), std::nullopt});
    }

    kern.support->anhaenge.mit([&](Anhangtabelle::Eintraege& eintraege) {
        for (const auto& kennung : kennungen) {
            auto it = eintraege.find(kennung);
            if (it == eintraege.end()) throw fehler_code("anhang_weg");
            auto inhalt = datei_lesen(it->second);
            if (!inhalt) throw fehler_code("anhang_weg");
            std::string name = dateiname(it->second);
            teile.push_back({"dateien[]", std::move(*inhalt), name.empty() ? "datei" : std::move(name)});
        }
    });

    const std::string sprache = sprache_lesen(kern);
    json antwort = mit_anmeldung(kern, *token, [&] { return api_mehrteilig_teile(*kern.api, sprache, *token, pfad, teile); });
    kern.support->anhaenge.mit([&](Anhangtabelle::Eintraege& eintraege) {
        for (const auto& kennung : kennungen) eintraege.erase(kennung);
    });
    return antwort;
}

namespace {

struct WegArgumente {
    std::optional<std::string> weg;
    static constexpr auto felder() { return std::tuple{feld("weg", &WegArgumente::weg)}; }
};

}  // namespace

std::vector<Befehl> support_befehle() {
    return {
        {.name = "support_dateien_waehlen",
         .koerper = koerper([](App& app, Kern& k) {
             geordnet aus = geordnet::array();
             for (const auto& w : support_dateien_waehlen(app, k)) aus.push_back(anhang_wahl_schreiben(w));
             return aus;
         })},
        {.name = "support", .koerper = koerper([](Kern& k, const WegArgumente& a) { return support(k, a.weg); })},
        {.name = "support_senden",
         .koerper = koerper([](Kern& k, const Supportnachricht& n) { return support_senden(k, n); })},
    };
}

}  // namespace tarnwick
