#include "demo.hpp"

#include "erkennung.hpp"
#include "laden.hpp"
#include "pakete.hpp"
#include "team.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace studio {
namespace {

using nlohmann::json;

std::string sha256_hex(const std::string& daten) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), d);
    static const char* z = "0123456789abcdef";
    std::string aus;
    for (unsigned char b : d) {
        aus += z[b >> 4];
        aus += z[b & 15];
    }
    return aus;
}

std::string base64(const std::string& daten) {
    std::string aus(4 * ((daten.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(aus.data()),
                            reinterpret_cast<const unsigned char*>(daten.data()), static_cast<int>(daten.size()));
    aus.resize(static_cast<std::size_t>(n));
    return aus;
}

// The launcher's installer, its record for "stand" and, when it is signed, the feed of the
// signed route.
json launcher(Server& server, const Launcherstand& stand) {
    const std::string adresse = server.adresse() + "/launcher/" + setup_dateiname(stand.version);
    Antwort setup;
    setup.typ = "application/octet-stream";
    // Sent over about three seconds in thirty pieces, so that the update's bar can be watched.
    const std::uint64_t rate = std::max<std::uint64_t>(1, stand.setup.size() / 3);
    setup.quelle = Quelle::gedrosselt(Quelle::aus_text(stand.setup), rate,
                                      std::max<std::size_t>(1024, stand.setup.size() / 30));
    setup.laenge = stand.setup.size();
    server.setze("GET", "/launcher/" + setup_dateiname(stand.version), setup);
    if (!stand.signatur.empty()) {
        json feed = {{"version", stand.version},
                     {"notes", stand.hinweise.dump()},
                     {"pub_date", "2026-01-01T00:00:00Z"},
                     {"platforms", {{"linux-x86_64", {{"url", adresse}, {"signature", base64(stand.signatur)}}}}}};
        server.setze("GET", "/launcher/aktuell.json", Antwort::json(feed));
    }
    return {{"version", stand.version},
            {"adresse", adresse},
            {"sha256", sha256_hex(stand.setup)},
            {"groesse", stand.setup.size()},
            {"hinweise", stand.hinweise}};
}

// The public status: account pages, both browser sign-in ways, an add-on switch that
// allows everything and the launcher record.
void stand(Server& server, const json& launcher_satz) {
    std::string basis = server.adresse();
    json links = {
        {"de", {{"profil", basis + "/konto/profil"}, {"passwort", basis + "/konto/passwort"},
                {"registrieren", basis + "/konto/registrieren"}}},
        {"en", {{"profil", basis + "/en/konto/profil"}, {"passwort", basis + "/en/konto/passwort"},
                {"registrieren", basis + "/en/konto/registrieren"}}},
    };
    json antwort = {
        {"links", links},
        {"steam", true},
        {"google", true},
        {"openomsi", {{"gesperrt", json::array()}, {"angebot", true}, {"start", true}, {"direkt", true}}},
        {"launcher", launcher_satz},
    };
    server.setze("GET", "/konto/api/stand", Antwort::ok(antwort));
    server.setze("GET", "/en/konto/api/stand", Antwort::ok(antwort));
}

// A small cover picture per product, drawn in the product's colour.
std::string titelbild(const std::string& farbe, const std::string& text) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"360\" viewBox=\"0 0 640 360\">"
           "<rect width=\"640\" height=\"360\" fill=\"" + farbe + "\"/>"
           "<text x=\"320\" y=\"190\" font-family=\"sans-serif\" font-size=\"40\" fill=\"#fff\" "
           "text-anchor=\"middle\">" + text + "</text></svg>";
}

json produkt(Server& server, int id, const std::string& art, const std::string& status, const json& titel,
             const std::string& farbe) {
    std::string bild = "assets/katalog/" + std::to_string(id) + ".svg";
    Antwort svg;
    svg.body = titelbild(farbe, titel["de"].get<std::string>());
    svg.typ = "image/svg+xml";
    server.setze("GET", "/" + bild, svg);
    return {
        {"id", id},
        {"art", art},
        {"status", status},
        {"titel", titel},
        {"kurz", {{"de", "Ein Demo-Produkt des Studios."}, {"en", "A demo product of the studio."}}},
        {"einstieg", {{"de", "Zum Ausprobieren des Launchers."}, {"en", "For trying out the launcher."}}},
        {"rubrik", art == "karte"         ? json{{"de", "Karte"}, {"en", "Map"}}
                   : art == "erweiterung" ? json{{"de", "Erweiterung"}, {"en", "Extension"}}
                                          : json{{"de", "Sound"}, {"en", "Sound"}}},
        {"cover", bild},
        {"bilder", json::array({{{"klein", bild}, {"gross", bild}, {"alt", titel}}})},
        {"seite", server.adresse() + "/produkte/" + std::to_string(id)},
        {"teile", json::array({{{"titel", {{"de", "Überblick"}, {"en", "Overview"}}},
                                {"text", {{"de", "Straßen, Linien und Fahrpläne."},
                                          {"en", "Streets, lines and timetables."}}}}})},
        {"features", json::array({{{"de", "Drei Linien"}, {"en", "Three lines"}}})},
        {"aufEinenBlick", json::array({{{"de", "Tag und Nacht"}, {"en", "Day and night"}}})},
        {"installation", {{"de", "Starte OMSI 2 und wähle die Karte."}, {"en", "Start OMSI 2 and choose the map."}}},
        {"anforderungen", json::array({{{"name", "RAM"}, {"minimum", "8 GB"}, {"empfohlen", "16 GB"}}})},
        {"anforderungenHinweis", {{"de", "OMSI 2 wird benötigt."}, {"en", "OMSI 2 is required."}}},
        {"daten", json::array({{{"name", {{"de", "Größe"}, {"en", "Size"}}}, {"wert", "1,2 GB"}}})},
        {"dokumente", json::array()},
    };
}

void katalog(Server& server) {
    json produkte = json::array({
        produkt(server, 1, "karte", "erhaeltlich", {{"de", "Ostwalde"}, {"en", "Ostwalde"}}, "#2f6f5e"),
        produkt(server, 2, "karte", "vorbestellung", {{"de", "Hafenstadt Brinkum"}, {"en", "Brinkum Harbour"}},
                "#35598f"),
        produkt(server, 3, "erweiterung", "erhaeltlich", {{"de", "Nachtlinien"}, {"en", "Night lines"}}, "#6b3f8f"),
        produkt(server, 4, "erweiterung", "erhaeltlich", {{"de", "Gelenkbus GN 18"}, {"en", "Articulated bus GN 18"}},
                "#8f5a35"),
        produkt(server, 5, "sound", "erhaeltlich", {{"de", "Haltestellenansagen"}, {"en", "Stop announcements"}},
                "#3f7f8f"),
        produkt(server, 6, "karte", "vorbestellung", {{"de", "Kellerfeld"}, {"en", "Kellerfeld"}}, "#6f6f6f"),
    });
    // Brinkum can be preordered; Kellerfeld is announced but not for sale yet.
    produkte[1]["erscheint"] = "2027-03-01";
    produkte[5]["erscheint"] = "2027-09-01";
    produkte[0]["dokumente"] = json::array({{{"pdf", "assets/dokumente/Ostwalde-Handbuch.pdf"}, {"art", "handbuch"},
                                             {"sprache", "de"}}});
    json antwort = {{"katalog", {{"produkte", produkte}, {"wurzel", server.adresse() + "/"}}}};
    server.setze("GET", "/konto/api/katalog", Antwort::ok(antwort));
}

// The demo account: sign in with "demo@tarnwick.de" and "tarnwick", or through the browser.
struct Konten {
    std::mutex m;
    std::set<std::string> token;
    std::set<std::string> team;  // the tokens of the staff account
    std::map<std::string, std::string> codes;  // one-time code -> challenge
    std::mt19937_64 zufall{std::random_device{}()};

    std::string hex(std::size_t n) {
        static const char z[] = "0123456789abcdef";
        std::string aus;
        for (std::size_t i = 0; i < n; ++i) aus += z[zufall() % 16];
        return aus;
    }
    std::string neues_token(bool von_team = false) {
        std::lock_guard l(m);
        std::string t = hex(64);
        token.insert(t);
        if (von_team) team.insert(t);
        return t;
    }
    bool gueltig(const std::string& t) {
        std::lock_guard l(m);
        return token.count(t) > 0;
    }
    bool ist_team(const std::string& t) {
        std::lock_guard l(m);
        return team.count(t) > 0;
    }
};

json demo_konto(const std::string& basis) {
    json links = {
        {"de", {{"profil", basis + "/konto/profil"}, {"passwort", basis + "/konto/passwort"},
                {"registrieren", basis + "/konto/registrieren"}}},
        {"en", {{"profil", basis + "/en/konto/profil"}, {"passwort", basis + "/en/konto/passwort"},
                {"registrieren", basis + "/en/konto/registrieren"}}},
    };
    return {{"name", "Demo"}, {"vorname", "Dana"}, {"mail", "demo@tarnwick.de"}, {"admin", false},
            {"discord", false}, {"support", true}, {"beta", true}, {"links", links}};
}

// The staff account "team@tarnwick.de" (password "tarnwick"): the staff area and its web page.
json team_konto(const std::string& basis) {
    json k = demo_konto(basis);
    k.update({{"name", "Team"}, {"vorname", "Tarnwick"}, {"mail", "team@tarnwick.de"}, {"admin", true}, {"discord", true}});
    return k;
}

std::string challenge(const std::string& schluessel) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(schluessel.data()), schluessel.size(), d);
    unsigned char b[64];
    int n = EVP_EncodeBlock(b, d, sizeof d);
    std::string aus(reinterpret_cast<char*>(b), static_cast<std::size_t>(n));
    for (char& c : aus) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!aus.empty() && aus.back() == '=') aus.pop_back();
    return aus;
}

std::shared_ptr<Konten> konto(Server& server) {
    auto konten = std::make_shared<Konten>();
    std::string basis = server.adresse();
    for (std::string sprache : {"", "/en"}) {
        bool en = !sprache.empty();
        server.setze("POST", sprache + "/konto/api/anmelden", [konten, basis, en](const Anfrage& a) {
            const std::string mail = a.parameterwert("mail");
            const bool team = mail == "team@tarnwick.de";
            if ((mail != "demo@tarnwick.de" && !team) || a.parameterwert("passwort") != "tarnwick")
                return Antwort::fehler("falsch",
                                       en ? "Mail address or password is wrong." : "Mail oder Passwort stimmen nicht.",
                                       401);
            return Antwort::ok({{"token", konten->neues_token(team)}, {"konto", team ? team_konto(basis) : demo_konto(basis)}});
        });
        // The start page of the browser sign-in: one button that returns to the launcher.
        server.setze("GET", sprache + "/konto/api/browser/start", [konten, en](const Anfrage& a) {
            std::string code;
            {
                std::lock_guard l(konten->m);
                code = konten->hex(64);
                konten->codes[code] = a.parameterwert("pruefwert");
            }
            std::string ziel = "http://127.0.0.1:" + a.parameterwert("port") + "/rueckkehr?code=" + code +
                               "&einmal=" + a.parameterwert("einmal");
            Antwort seite;
            seite.typ = "text/html; charset=utf-8";
            seite.body = std::string("<!doctype html><meta charset=utf-8><title>Tarnwick</title><h1>") +
                         (en ? "Demo sign-in with " : "Demo-Anmeldung mit ") + a.parameterwert("weg") +
                         "</h1><p><a href=\"" + ziel + "\">" + (en ? "Sign in" : "Anmelden") + "</a></p>";
            return seite;
        });
        server.setze("POST", sprache + "/konto/api/browser/token", [konten, basis](const Anfrage& a) {
            std::string pruefwert;
            {
                std::lock_guard l(konten->m);
                auto it = konten->codes.find(a.parameterwert("code"));
                if (it == konten->codes.end()) return Antwort::fehler("code", "", 400);
                pruefwert = it->second;
                konten->codes.erase(it);
            }
            if (challenge(a.parameterwert("schluessel")) != pruefwert) return Antwort::fehler("code", "", 400);
            return Antwort::ok({{"token", konten->neues_token()}, {"konto", demo_konto(basis)}});
        });
    }
    server.setze("GET", "/konto/api/konto", [konten, basis](const Anfrage& a) {
        const std::string token = a.kopfwert("x-launcher-token");
        if (!konten->gueltig(token)) return Antwort::fehler("anmeldung", "", 401);
        return Antwort::ok({{"konto", konten->ist_team(token) ? team_konto(basis) : demo_konto(basis)},
                            {"launcher", {{"version", "0.2.16"}}}});
    });
    server.setze("POST", "/konto/api/abmelden", [konten](const Anfrage& a) {
        std::lock_guard l(konten->m);
        konten->token.erase(a.kopfwert("x-launcher-token"));
        konten->team.erase(a.kopfwert("x-launcher-token"));
        return Antwort::ok();
    });
    return konten;
}

}  // namespace

// A one-page PDF with a line of text; the cross-reference table holds the real offsets.
std::string demo_pdf(const std::string& zeile) {
    const std::string inhalt = "BT /F1 24 Tf 72 720 Td (" + zeile + ") Tj ET";
    const std::string objekte[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R"
        " /Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(inhalt.size()) + " >>\nstream\n" + inhalt + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> stellen;
    for (std::size_t i = 0; i < std::size(objekte); ++i) {
        stellen.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objekte[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(stellen.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t s : stellen) {
        std::string zahl = std::to_string(s);
        pdf += std::string(10 - zahl.size(), '0') + zahl + " 00000 n \n";
    }
    pdf += "trailer\n<< /Size " + std::to_string(stellen.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

namespace {

void dokumente(Server& server) {
    Antwort a;
    a.body = demo_pdf("Ostwalde: Handbuch der Demo-Karte");
    a.typ = "application/pdf";
    server.setze("GET", "/assets/dokumente/Ostwalde-Handbuch.pdf", a);
}

// Order documents and ticket attachments as the launcher fetches them: Base64 in JSON.
void belege_und_anhaenge(Server& server, const std::shared_ptr<Konten>& konten) {
    for (std::string sprache : {"", "/en"}) {
        const std::string api = sprache + "/konto/api/";
        server.setze_praefix("GET", api + "kasse/bestellung/", [konten, api](const Anfrage& a) {
            if (!konten->gueltig(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            // bestellung/<kauf>/rechnung/<nr> or bestellung/<kauf>/vertrag
            std::string rest = a.pfad.substr((api + "kasse/bestellung/").size());
            auto strich = rest.find('/');
            std::string kauf = rest.substr(0, strich);
            std::string art = strich == std::string::npos ? "" : rest.substr(strich + 1);
            std::string name;
            if (art.rfind("rechnung/", 0) == 0) name = "Rechnung_" + kauf + "_" + art.substr(9) + ".pdf";
            else if (art == "vertrag") name = "Vertrag_" + kauf + ".pdf";
            else return Antwort::fehler("unbekannt", "", 404);
            return Antwort::ok({{"daten", base64(demo_pdf(name))}, {"name", name}});
        });
        auto anhang = [konten](const Anfrage& a) {
            if (!konten->gueltig(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::string kennung = a.pfad.substr(a.pfad.rfind('/') + 1);
            return Antwort::ok({{"endung", "pdf"}, {"daten", base64(demo_pdf("Anhang " + kennung))}});
        };
        server.setze_praefix("GET", api + "support/anhang/", anhang);
        server.setze_praefix("GET", api + "admin/tickets/anhang/", anhang);
    }
}

// The demo account's library: two versions of the map Ostwalde and the night lines, with packages.
json bibliothekseintrag(int karte, int kauf, int produkt, const std::string& schluessel, const json& titel,
                        const std::string& version, const std::string& bereich, std::uint64_t groesse) {
    const std::string bild = "assets/katalog/" + std::to_string(produkt) + ".svg";
    return {{"karte", karte},       {"kauf", kauf},         {"produkt", std::to_string(produkt)},
            {"schluessel", schluessel}, {"titel", titel},   {"version", version},
            {"versionsname", version},  {"feste_version", false}, {"bild", bild},
            {"cover", bild},        {"bereich", bereich},   {"katalog", nullptr},
            {"groesse", groesse},   {"verfuegbar", true}};
}

// A demo package's files: a few small ones and some larger ones of fixed random bytes, so that
// the download has something to show; with `fahrplan` also the files of its direct start.
Spieldateien demo_dateien(const std::string& ordner, const std::string& version, std::size_t gross,
                          bool fahrplan = false) {
    std::mt19937 zufall(static_cast<std::uint32_t>(std::hash<std::string>{}(ordner + version)));
    Spieldateien dateien = {
        {ordner + "/global.cfg", "[name]\n" + ordner + "\n[version]\n" + version + "\n"},
        {ordner + "/liesmich.txt", "Demo " + version + "\n"},
    };
    if (fahrplan)
        for (auto& datei : demo_fahrplan_dateien(ordner)) dateien.push_back(std::move(datei));
    for (std::size_t i = 0; i < gross; ++i) {
        std::string daten(1 << 20, '\0');
        for (auto& c : daten) c = static_cast<char>(zufall());
        dateien.emplace_back(ordner + "/texture/kachel_" + std::to_string(i) + ".dds", std::move(daten));
    }
    return dateien;
}

void bibliothek(Server& server, const std::shared_ptr<Konten>& konten, const Demowahl& wahl) {
    // Each version is a purchase of its own here, so each has its own package. The packages
    // live as long as the routes that list them.
    auto pakete = std::make_shared<Pakete>(server);
    pakete->drosseln(3 << 19);
    const std::vector<double> vorbereitung = {20, 45, 70, 90};
    struct Demo { int karte, kauf, produkt; std::string schluessel; json titel; std::string version, bereich, ordner; std::size_t gross; };
    const json ostwalde = {{"de", "Ostwalde"}, {"en", "Ostwalde"}};
    const std::vector<Demo> demos = {
        {101, 5001, 1, "ostwalde", ostwalde, "1.0", "karte", "maps/Ostwalde", 4},
        {102, 5003, 1, "ostwalde", ostwalde, "1.1", "karte", "maps/Ostwalde", 5},
        {301, 5002, 3, "nachtlinien", {{"de", "Nachtlinien"}, {"en", "Night lines"}}, "2.0", "erweiterung",
         "maps/Ostwalde/Nachtlinien", 3},
    };
    json inhalte = json::array();
    std::map<std::uint64_t, Spieldateien> erkennung;
    for (const auto& d : demos) {
        const std::string name = d.schluessel + "-" + d.version + ".zip";
        // Both versions of the map offer the direct start: its description and its timetable.
        const bool direkt = d.schluessel == "ostwalde";
        Spieldateien dateien = demo_dateien(d.ordner, d.version, d.gross, direkt);
        std::string paket = zip_gespeichert(dateien, wahl.riesenpaket && d.karte == 301 ? 1ull << 50 : 0);
        erkennung[static_cast<std::uint64_t>(d.karte)] = std::move(dateien);
        const std::uint64_t groesse = paket.size();
        pakete->anbieten(name, std::move(paket));
        pakete->vorbereitung(static_cast<std::uint64_t>(d.kauf), name, vorbereitung, true);
        // Enough stalls for every retry of a test's job.
        if (wahl.pakete_haengen)
            pakete->stoeren(name, std::vector<Paketstoerung>(100, Paketstoerung{.haengen_nach = 0}));
        inhalte.push_back(bibliothekseintrag(d.karte, d.kauf, d.produkt, d.schluessel, d.titel, d.version, d.bereich,
                                             groesse));
        if (direkt) inhalte.back()["direktstart"] = demo_direktstart();
    }
    for (std::string sprache : {"", "/en"}) {
        server.setze("GET", sprache + "/konto/api/bibliothek", [konten, inhalte, pakete](const Anfrage& a) {
            if (!konten->gueltig(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            return Antwort::ok({{"inhalte", inhalte}});
        });
    }
    // For the end-to-end tests, which copy a version into a game folder by hand: its files
    // as [{pfad, daten (base64)}].
    server.setze_praefix("GET", "/studio/dateien/", [erkennung](const Anfrage& a) {
        std::uint64_t karte = 0;
        try {
            karte = std::stoull(a.pfad.substr(std::string("/studio/dateien/").size()));
        } catch (...) {
            return Antwort::fehler("unbekannt", "", 404);
        }
        const auto it = erkennung.find(karte);
        if (it == erkennung.end()) return Antwort::fehler("unbekannt", "", 404);
        json liste = json::array();
        for (const auto& [pfad, daten] : it->second) liste.push_back({{"pfad", pfad}, {"daten", base64(daten)}});
        return Antwort::json(liste);
    });
    erkennung_einrichten(server, std::move(erkennung),
                         [konten](const std::string& token) { return konten->gueltig(token); });
}

}  // namespace

std::string setup_dateiname(const std::string& version) { return "Tarnwick-Launcher-Setup-" + version + ".exe"; }

void demo_einrichten(Server& server, const Launcherstand& launcher_stand, const Demowahl& wahl) {
    stand(server, launcher(server, launcher_stand));
    katalog(server);
    auto konten = konto(server);
    belege_und_anhaenge(server, konten);
    bibliothek(server, konten, wahl);
    support_einrichten(server, [konten](const std::string& token) { return konten->gueltig(token); });
    team_einrichten(
        server, [konten](const std::string& token) { return konten->gueltig(token); },
        [konten](const std::string& token) { return konten->ist_team(token); });
    laden_einrichten(
        server, [konten](const std::string& token) { return konten->gueltig(token); },
        {{1, {{"de", "Ostwalde"}, {"en", "Ostwalde"}}, 2499, true, false},
         {2, {{"de", "Hafenstadt Brinkum"}, {"en", "Brinkum Harbour"}}, 2999, true, true, "2027-03-01"},
         {3, {{"de", "Nachtlinien"}, {"en", "Night lines"}}, 999, true, false},
         {4, {{"de", "Gelenkbus GN 18"}, {"en", "Articulated bus GN 18"}}, 1499, true, false},
         {5, {{"de", "Haltestellenansagen"}, {"en", "Stop announcements"}}, 499, true, false},
         {6, {{"de", "Kellerfeld"}, {"en", "Kellerfeld"}}, 3499, false, false}},
        "demo@tarnwick.de");
    beta_einrichten(server, [konten](const std::string& token) { return konten->gueltig(token); });
    dokumente(server);
}

}  // namespace studio
