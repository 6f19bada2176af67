#include "konto/browseranmeldung.hpp"

#include <algorithm>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <vector>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "grundlage/dateien.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "konto/tresor.hpp"
#include "server/api.hpp"

namespace tarnwick {
namespace {

std::string base64url(const unsigned char* daten, std::size_t laenge) {
    std::string aus(4 * ((laenge + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(aus.data()), daten, static_cast<int>(laenge));
    aus.resize(static_cast<std::size_t>(n));
    for (char& c : aus) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!aus.empty() && aus.back() == '=') aus.pop_back();
    return aus;
}

void antworten(plattform::Verbindung& v, const char* status, const std::string& inhalt) {
    v.senden(std::string("HTTP/1.1 ") + status +
             "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(inhalt.size()) +
             "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n" + inhalt);
}

// A connection of the browser while its first line comes in. Connections are read side by
// side without waiting, so an idle spare connection never holds up the real return.
struct Eingang {
    std::unique_ptr<plattform::Verbindung> verbindung;
    std::string gelesen;
    Zeitpunkt seit;
};

// The first line of what came in, once it is there, the connection closed, 4096 bytes came
// or the read limit passed; none while it is still coming.
std::optional<std::string> erste_zeile(Eingang& e, Zeitpunkt jetzt, Dauer grenze, bool& gearbeitet) {
    auto neu = e.verbindung->lesen();
    if (neu && !neu->empty()) {
        gearbeitet = true;
        e.gelesen += *neu;
    }
    const bool fertig = !neu || e.gelesen.find("\r\n") != std::string::npos || e.gelesen.size() >= 4096 ||
                        jetzt - e.seit >= grenze;
    if (!fertig) return std::nullopt;
    std::string text = e.gelesen.substr(0, 4096);
    // Invalid UTF-8 only matters for comparison; the state and the code are ASCII.
    auto lf = text.find('\n');
    std::string zeile = text.substr(0, lf);
    if (lf != std::string::npos && !zeile.empty() && zeile.back() == '\r') zeile.pop_back();
    return zeile;
}

// Waits for a valid return; answers other requests on the way. Gives the connection of the
// valid return, still open, and its code.
std::pair<std::unique_ptr<plattform::Verbindung>, std::string> rueckkehr_warten(
    const BrowserAnmeldung& a, const std::atomic<bool>& abbruch, Uhr& uhr, const std::string& sprache,
    const BrowserGrenzen& grenzen) {
    auto beginn = uhr.jetzt();
    std::vector<Eingang> offen;
    while (!abbruch.load()) {
        const Zeitpunkt jetzt = uhr.jetzt();
        if (jetzt - beginn > grenzen.warten) throw fehler_code("browser_zeit");
        bool gearbeitet = false;
        while (auto v = a.lauscher->annehmen()) {
            gearbeitet = true;
            offen.push_back({std::move(v), {}, jetzt});
        }
        for (auto it = offen.begin(); it != offen.end();) {
            auto zeile = erste_zeile(*it, jetzt, grenzen.lesen, gearbeitet);
            if (!zeile) {
                ++it;
                continue;
            }
            gearbeitet = true;
            std::string ziel;
            if (auto z = zeile->find(' '); z != std::string::npos) ziel = zeile->substr(z + 1, zeile->find(' ', z + 1) - z - 1);
            auto verbindung = std::move(it->verbindung);
            it = offen.erase(it);
            constexpr std::string_view praefix = "/rueckkehr?";
            if (ziel.size() < praefix.size() || ziel.compare(0, praefix.size(), praefix) != 0) {
                antworten(*verbindung, "404 Not Found", "");
                continue;
            }
            std::string abfrage = ziel.substr(praefix.size());
            std::string code = abfrage_wert(abfrage, "code").value_or("");
            if (abfrage_wert(abfrage, "einmal") == a.einmal && token_form_gueltig(code))
                return {std::move(verbindung), code};
            antworten(*verbindung, "400 Bad Request", browser_seite(false, sprache));
        }
        if (!gearbeitet) uhr.schlafen(grenzen.takt, &abbruch);
    }
    throw fehler_code("abgebrochen");
}

}  // namespace

std::string pruefwert(std::string_view schluessel) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(schluessel.data()), schluessel.size(), digest);
    return base64url(digest, sizeof digest);
}

std::string browser_seite(bool erfolg, const std::string& sprache) {
    bool en = sprache == "en";
    const char* titel = erfolg ? (en ? "You are signed in" : "Du bist angemeldet")
                               : (en ? "That did not work" : "Das hat nicht geklappt");
    const char* text = erfolg ? (en ? "You can close this window and return to the Tarnwick Launcher."
                                    : "Du kannst dieses Fenster schließen und zum Tarnwick Launcher zurückkehren.")
                              : (en ? "Please start signing in from the Tarnwick Launcher again."
                                    : "Bitte starte die Anmeldung im Tarnwick Launcher noch einmal.");
    return std::string("<!doctype html><html lang=\"") + (en ? "en" : "de") +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Tarnwick Launcher</title><style>body{margin:0;min-height:100vh;display:grid;place-items:center;"
           "background:#EE8C33;font:17px/1.6 system-ui,'Segoe UI',Arial,sans-serif;color:#1C1C1C}main{background:#fff;"
           "border-radius:22px;padding:40px 48px;max-width:520px;margin:24px}h1{margin:0 0 12px;font-size:1.7rem;"
           "color:#0F0F0F}p{margin:0}</style></head><body><main><h1>" +
           titel + "</h1><p>" + text + "</p></main></body></html>";
}

BrowserAnmeldung browser_anmeldung_starten(plattform::Netz& netz, const std::string& server, const std::string& sprache,
                                           const std::string& weg) {
    BrowserAnmeldung a;
    try {
        a.lauscher = netz.lauschen();
    } catch (const std::system_error& e) {
        throw fehler_mit_text("browser", e.what());
    }
    a.port = a.lauscher->port();

    unsigned char zufall[48];
    if (RAND_bytes(zufall, sizeof zufall) != 1) throw fehler_mit_text("browser", "no random source");
    a.schluessel = base64url(zufall, sizeof zufall);
    a.einmal = zufall_hex(16);
    a.adresse = server + (sprache == "en" ? "/en" : "") + "/konto/api/browser/start?weg=" +
                (weg == "google" ? "google" : "steam") + "&pruefwert=" + pruefwert(a.schluessel) +
                "&port=" + std::to_string(a.port) + "&einmal=" + a.einmal;
    return a;
}

json anmelden_browser(Kern& kern, App& app, const std::string& weg, const BrowserGrenzen& grenzen) {
    std::string sprache = sprache_lesen(kern);
    BrowserAnmeldung a = browser_anmeldung_starten(*kern.plattform.netz, kern.api->adresse, sprache, weg);
    Abbruch abbruch = neuer_abbruch();
    if (Abbruch alt = kern.konto->browser_abbruch.mit([&](Abbruch& f) { return std::exchange(f, abbruch); })) alt->store(true);
    // The end of the run ends the waiting too.
    std::stop_callback ende(kern.laufzeit->stopp(), [abbruch] { abbruch->store(true); });
    try {
        system_oeffnen(kern, a.adresse);
    } catch (const std::exception& e) {
        throw fehler_aus("browser", e);
    }

    auto [verbindung, code] = rueckkehr_warten(a, *abbruch, *kern.uhr, sprache, grenzen);
    // The browser learns of success only once the sign-in is complete.
    try {
        json antwort = api_anfrage(*kern.api, sprache, "browser/token", std::nullopt,
                                   Felder{{"code", code}, {"schluessel", a.schluessel}});
        json konto = anmeldung_abschliessen(kern, antwort);
        antworten(*verbindung, "200 OK", browser_seite(true, sprache));
        app.fenster_vorholen("main");
        return konto;
    } catch (...) {
        antworten(*verbindung, "400 Bad Request", browser_seite(false, sprache));
        throw;
    }
}

void anmelden_abbrechen(Kern& kern) {
    if (Abbruch f = kern.konto->browser_abbruch.mit([](Abbruch& a) { return std::exchange(a, nullptr); })) f->store(true);
}

namespace {

struct BrowserArgumente {
    std::string weg;
    static constexpr auto felder() { return std::tuple{feld("weg", &BrowserArgumente::weg)}; }
};

}  // namespace

std::vector<Befehl> browseranmeldung_befehle() {
    return {
        {.name = "anmelden_browser",
         .koerper = koerper([](Kern& k, App& app, const BrowserArgumente& a) { return anmelden_browser(k, app, a.weg); })},
        {.name = "anmelden_abbrechen", .koerper = koerper([](Kern& k) { anmelden_abbrechen(k); })},
    };
}

}  // namespace tarnwick
