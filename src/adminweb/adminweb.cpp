#include "adminweb/adminweb.hpp"

#include <cmath>

#include "grundlage/text.hpp"
#include "grundlage/url.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"
#include "shop/zahlung.hpp"

namespace tarnwick {
namespace {

double zahl_lesen(const json& w) {
    if (!w.is_number()) throw JsonFehler{std::string("invalid type: ") + w.type_name() + ", expected a number"};
    return w.get<double>();
}

std::uint16_t port_von(const Url& u) { return u.port.value_or(standardport(u.schema)); }

}  // namespace

Bereich bereich_lesen(const json& wert) {
    if (wert.is_array()) {
        if (wert.size() != 4)
            throw JsonFehler{"invalid length " + std::to_string(wert.size()) + ", expected an array of four numbers"};
        return {zahl_lesen(wert[0]), zahl_lesen(wert[1]), zahl_lesen(wert[2]), zahl_lesen(wert[3])};
    }
    if (!wert.is_object())
        throw JsonFehler{std::string("invalid type: ") + wert.type_name() + ", expected a map or an array"};
    Bereich b;
    for (auto [name, ziel] : {std::pair{"x", &b.x}, {"y", &b.y}, {"b", &b.b}, {"h", &b.h}}) {
        auto it = wert.find(name);
        if (it == wert.end()) throw JsonFehler{std::string("missing field `") + name + "`"};
        *ziel = zahl_lesen(*it);
    }
    return b;
}

bool bereich_gueltig(const Bereich& b) {
    for (double v : {b.x, b.y, b.b, b.h})
        if (!std::isfinite(v)) return false;
    return b.b >= 1 && b.b < BEREICH_GRENZE && b.h >= 1 && b.h < BEREICH_GRENZE;
}

bool discord_erlaubt(Kern& kern) {
    if (!token_lesen(kern)) return false;
    auto konto = json_lesen(kern.daten / "konto.json");
    if (!konto || !konto->is_object()) return false;
    auto it = konto->find("discord");
    return it != konto->end() && it->is_boolean() && it->get<bool>();
}

bool admin_adresse_erlaubt(std::string_view adresse, std::string_view server) {
    if (!ohne_steuerzeichen(adresse) || adresse.find('\\') != std::string_view::npos) return false;
    auto a = url_lesen(adresse);
    auto s = url_lesen(server);
    if (!a || !s) return false;
    if (s->schema != "https" && !(s->schema == "http" && s->host == "127.0.0.1")) return false;
    if (a->schema != s->schema || a->host.empty() || a->host != s->host || port_von(*a) != port_von(*s)) return false;
    if (!a->benutzer.empty() || !a->passwort.empty()) return false;
    if (a->pfad != "/admin" && !a->pfad.starts_with("/admin/")) return false;
    return a->pfad.find("/../") == std::string::npos && !a->pfad.ends_with("/..");
}

bool admin_navigation_pruefen(Kern& kern, const std::string& server, const std::string& adresse) {
    if (admin_adresse_erlaubt(adresse, server) || adresse == "about:blank") return true;
    if (adresse.starts_with("https://") || adresse.starts_with("http://")) {
        try {
            im_browser_oeffnen(kern, adresse);
        } catch (const Fehler&) {
            // refused either way
        }
    }
    return false;
}

void admin_web_zeigen(App& app, Kern& kern, const std::string& server, const Bereich& bereich) {
    if (!bereich_gueltig(bereich)) throw fehler_code("unbekannt");
    const std::string label(ADMIN_WEB_LABEL);
    try {
        if (app.kindansicht_da(label)) {
            // Moved and shown; the page is neither reloaded nor judged again.
            app.kindansicht_zeigen(label, bereich);
            return;
        }
    } catch (const std::runtime_error& e) {
        throw fehler_aus("fenster", e);
    }
    const std::string seite = server + std::string(ADMIN_SEITE);
    if (!admin_adresse_erlaubt(seite, server)) throw fehler_code("adresse");
    bool haupt_da = true;
    try {
        haupt_da = app.fenster_handle("main").has_value();
    } catch (const std::runtime_error&) {
        // the window is there, without a native handle on this display
    }
    if (!haupt_da) throw fehler_code("fenster");
    Kindansicht k;
    k.label = label;
    k.adresse = seite;
    k.fenster = "main";
    k.bereich = bereich;
    // The handlers keep the server base of this creation.
    k.navigation = [&kern, server](const std::string& a) {
        return admin_navigation_pruefen(kern, server, a) ? Navigation::erlauben : Navigation::verweigern;
    };
    k.neues_fenster = [&app, &kern, server, label](const std::string& a) {
        // An allowed page loads in the view itself; no window ever opens.
        if (admin_adresse_erlaubt(a, server)) app.kindansicht_laden(label, a);
        else admin_navigation_pruefen(kern, server, a);
    };
    try {
        app.kindansicht_anlegen(std::move(k));
    } catch (const std::runtime_error& e) {
        throw fehler_aus("fenster", e);
    }
}

void admin_web_zu(App& app) {
    try {
        app.kindansicht_schliessen(std::string(ADMIN_WEB_LABEL));
    } catch (const std::exception&) {
        // gone or not, the caller goes on
    }
}

void admin_web(App& app, Kern& kern, bool sichtbar, const std::optional<Bereich>& bereich) {
    if (!sichtbar) {
        try {
            app.kindansicht_verbergen(std::string(ADMIN_WEB_LABEL));
        } catch (const std::exception&) {
            // hiding never fails
        }
        return;
    }
    if (!discord_erlaubt(kern)) {
        admin_web_zu(app);
        throw fehler_code("kein_admin");
    }
    if (!bereich) throw fehler_code("unbekannt");
    try {
        admin_web_zeigen(app, kern, kern.api->adresse, *bereich);
    } catch (const Fehler&) {
        throw;
    } catch (const std::exception& e) {
        throw fehler_aus("intern", e);
    }
}

namespace {

struct AdminWebArgumente {
    bool sichtbar = false;
    std::optional<Bereich> bereich;
    static constexpr auto felder() {
        return std::tuple{feld("sichtbar", &AdminWebArgumente::sichtbar),
                          feld("bereich", &AdminWebArgumente::bereich, bereich_lesen)};
    }
};

}  // namespace

std::vector<Befehl> adminweb_befehle() {
    return {
        {.name = "admin_web",
         .koerper = koerper([](App& app, Kern& k, const AdminWebArgumente& a) { admin_web(app, k, a.sichtbar, a.bereich); })},
        {.name = "admin_web_schliessen", .koerper = koerper([](App& app) { admin_web_zu(app); })},
    };
}

}  // namespace tarnwick
