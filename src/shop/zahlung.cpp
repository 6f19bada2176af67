#include "shop/zahlung.hpp"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "grundlage/adresse.hpp"
#include "grundlage/text.hpp"
#include "kanal/befehle.hpp"
#include "kern/einstellungen.hpp"
#include "kern/kern.hpp"
#include "plattform/system.hpp"
#include "server/adressteile.hpp"
#include "server/api.hpp"
#include "shop/kasse.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view LOOPBACK = "http://127.0.0.1:";

bool zeichen_erlaubt(std::string_view adresse, bool rueckstrich) {
    return ohne_steuerzeichen(adresse) && (rueckstrich || adresse.find('\\') == std::string_view::npos);
}

const char* titel(const std::string& sprache) {
    return sprache == "en" ? "Payment with Stripe, Tarnwick Launcher" : "Zahlung bei Stripe, Tarnwick Launcher";
}

}  // namespace

bool kassenadresse_erlaubt(std::string_view adresse, std::string_view server) {
    if (!zeichen_erlaubt(adresse, false)) return false;
    if (adresse.starts_with("https://" + std::string(KASSE_HOST) + "/")) return true;
    // A test server on the loopback address stands in for the provider, on any port: but
    // only an address that really goes there, so "http://127.0.0.1:1@example.org/" does not.
    if (!server.starts_with(LOOPBACK) || !adresse.starts_with(LOOPBACK)) return false;
    auto teile = adresse_zerlegen(adresse);
    return teile && teile->host == "127.0.0.1" && !teile->benutzerteil;
}

std::optional<Rueckkehr> rueckkehr_lesen(std::string_view adresse, std::string_view server) {
    for (const char* sprache : {"", "/en"}) {
        const std::string praefix = std::string(server) + sprache + "/konto/api/kasse/zurueck";
        if (!adresse.starts_with(praefix)) continue;
        std::string_view rest = adresse.substr(praefix.size());
        // A longer path that merely begins with the prefix is another address.
        if (!rest.empty() && rest.front() != '?' && rest.front() != '#') return std::nullopt;
        while (!rest.empty() && rest.front() == '?') rest.remove_prefix(1);
        std::string_view abfrage = rest.substr(0, rest.find('#'));
        Rueckkehr r;
        if (auto sitzung = abfrage_wert(abfrage, "sitzung"); sitzung && sitzung_gueltig(*sitzung))
            r.sitzung = std::move(sitzung);
        r.abbruch = abfrage_wert(abfrage, "abbruch") == "1";
        return r;
    }
    return std::nullopt;
}

void im_browser_oeffnen(Kern& kern, const std::string& adresse) {
    if (testmodus())
        if (auto datei = plattform::umgebung_text("LAUNCHER_BROWSER_DATEI")) {
            // One line per address, also from the window's handlers and several tasks at once.
            static std::mutex m;
            std::lock_guard l(m);
            std::FILE* f = std::fopen(datei->c_str(), "ab");
            if (!f) throw fehler_aus("datei", std::error_code(errno, std::generic_category()));
            const std::string zeile = adresse + "\n";
            const bool geschrieben = std::fwrite(zeile.data(), 1, zeile.size(), f) == zeile.size();
            const int fehlernummer = errno;
            if (std::fclose(f) != 0 || !geschrieben)
                throw fehler_aus("datei", std::error_code(geschrieben ? errno : fehlernummer, std::generic_category()));
            return;
        }
    try {
        system_oeffnen(kern, adresse);
    } catch (const std::exception& e) {
        throw fehler_aus("browser", e);
    }
}

void extern_oeffnen(Kern& kern, const std::string& adresse) {
    if (!adresse.starts_with("https://") && !adresse.starts_with("http://")) return;
    if (!zeichen_erlaubt(adresse, true)) return;
    try {
        im_browser_oeffnen(kern, adresse);
    } catch (const Fehler&) {
        // nothing opened; the window's handler goes on
    }
}

Navigation kasse_navigation(App& app, Kern& kern, const std::string& server, const std::string& adresse) {
    if (auto r = rueckkehr_lesen(adresse, server)) {
        ereignis_senden(app, "kasse_zurueck",
                        json{{"sitzung", r->sitzung ? json(*r->sitzung) : json(nullptr)}, {"abbruch", r->abbruch}});
        // The return page is never shown; the window closes after the handler has answered.
        return Navigation::schliessen;
    }
    if (kassenadresse_erlaubt(adresse, server) || adresse == "about:blank") return Navigation::erlauben;
    extern_oeffnen(kern, adresse);
    ereignis_senden(app, "kasse_extern", json::object());
    return Navigation::verweigern;
}

void kasse_neues_fenster(App& app, Kern& kern, const std::string& adresse) {
    extern_oeffnen(kern, adresse);
    ereignis_senden(app, "kasse_extern", json::object());
}

void kasse_fensterereignis(App& app) { ereignis_senden(app, "kasse_fenster", json{{"zu", true}}); }

void kassenfenster_oeffnen(App& app, Kern& kern, const std::string& server, const std::string& adresse,
                           const std::string& sprache) {
    if (!kassenadresse_erlaubt(adresse, server) || !adresse_zerlegen(adresse)) throw fehler_code("adresse");
    Webfenster f;
    f.label = KASSE_LABEL;
    f.adresse = adresse;
    f.titel = titel(sprache);
    f.breite = KASSE_BREITE;
    f.hoehe = KASSE_HOEHE;
    f.min_breite = KASSE_MIN_BREITE;
    f.min_hoehe = KASSE_MIN_HOEHE;
    f.besitzer = "main";
    // Counts also outside test mode; its value is the main window's business.
    if (plattform::umgebung_gesetzt("LAUNCHER_FENSTER_ORT")) f.versatz = {{KASSE_VERSATZ, KASSE_VERSATZ}};
    // The handlers keep the server base of this opening.
    f.navigation = [&app, &kern, server](const std::string& a) { return kasse_navigation(app, kern, server, a); };
    f.neues_fenster = [&app, &kern](const std::string& a) { kasse_neues_fenster(app, kern, a); };
    f.zerstoert = [&app] { kasse_fensterereignis(app); };
    try {
        app.webfenster_oeffnen(std::move(f));
    } catch (const std::exception& e) {
        throw fehler_aus("fenster", e);
    }
}

void zahlung_im_browser(App& app, Kern& kern, const std::string& server, const std::string& adresse) {
    if (!kassenadresse_erlaubt(adresse, server)) throw fehler_code("adresse");
    im_browser_oeffnen(kern, adresse);
    try {
        app.webfenster_schliessen(std::string(KASSE_LABEL));
    } catch (const std::exception&) {
        // the payment goes on in the browser either way
    }
}

namespace {

struct AdresseArgumente {
    std::string adresse;
    static constexpr auto felder() { return std::tuple{feld("adresse", &AdresseArgumente::adresse)}; }
};

}  // namespace

std::vector<Befehl> zahlung_befehle() {
    return {
        {.name = "kasse_bezahlen",
         .koerper = koerper([](App& app, Kern& k, const AdresseArgumente& a) {
             kassenfenster_oeffnen(app, k, k.api->adresse, a.adresse, sprache_lesen(k));
         })},
        {.name = "kasse_im_browser",
         .koerper = koerper([](App& app, Kern& k, const AdresseArgumente& a) {
             zahlung_im_browser(app, k, k.api->adresse, a.adresse);
         })},
    };
}

}  // namespace tarnwick
