#include "rahmen/oeffnen.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"
#include "programm/kern_bauen.hpp"
#include "hilfe/netz.hpp"
#include "grundlage/json.hpp"
#include "hilfe/oeffner_fake.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
using R = Rueckgabe::Art;
namespace fs = std::filesystem;

namespace {

using Oeffner = testhilfe::AufnahmeOeffner;

Befehlstabelle tabelle() {
    Befehlstabelle t;
    t.hinzufuegen(oeffnen_befehle());
    return t;
}

Rueckgabe rufen(const std::shared_ptr<Kern>& kern, const std::string& name, json argumente) {
    testhilfe::AufnahmeApp app;
    return testhilfe::aufrufen(tabelle(), kern, app, name, std::move(argumente));
}

std::string fehler_text(const std::string& code, const std::string& text = "") {
    return json_kompakt(fehler_json(fehler_mit_text(code, text)));
}

std::string pdf(std::size_t groesse) {
    std::string inhalt = "%PDF-1.7\n";
    inhalt.resize(groesse, 'x');
    return inhalt.substr(0, groesse);
}

studio::Antwort antwort(int status, std::string body, std::string typ = "application/pdf") {
    return {.status = status, .body = std::move(body), .typ = std::move(typ)};
}

// A data folder in test mode, so the temporary folders lie in its "zwischen".
struct Umfeld {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", (t / "daten").c_str()};
    studio::Server server;
    KunstUhr uhr;
    Oeffner oeffner;
    std::shared_ptr<Kern> kern = [this] {
        KernDienste d;
        d.uhr = &uhr;
        d.plattform.schluesselbund = std::make_shared<testhilfe::SpeicherSchluesselbund>();
        d.plattform.oeffner = oeffner.schnittstelle();
        return kern_bauen(t / "daten", server.adresse(), d);
    }();
};

}  // namespace

TEST(AdresseOeffnen, OnlyKnownPlacesAsParsedAddresses) {
    const std::string server = "http://127.0.0.1:4711";
    const std::string studio = eingebauter_server();
    const std::string quelle(OPENOMSI_QUELLE);
    const std::string seite(OPENOMSI_SEITE);
    struct Fall {
        std::string adresse;
        bool erlaubt;
    };
    const Fall faelle[] = {
        // Stripe's site root alone.
        {"https://stripe.com", true},
        {"https://stripe.com/", true},
        {"https://stripe.com//", false},
        {"https://stripe.com/de/pricing", false},
        {"https://stripe.com?x=1", false},
        {"https://stripe.com#x", false},
        {"http://stripe.com", false},
        {"https://stripe.com.evil.example", false},
        {"https://stripe.com@evil.example", false},
        // The server base in use and the studio site, each followed by "/".
        {server + "/", true},
        {server + "/konto/bestellungen?nr=5#oben", true},
        {server, false},
        {server + "?x", false},
        {server + "0/x", false},                       // a longer port
        {server + "@evil.example/x", false},           // the base as a user part
        {"http://nutzer@127.0.0.1:4711/x", false},     // a user part before the host
        {studio + "/produkte/ostwalde", true},         // still open while the base is loopback
        {studio, false},
        {studio + ".evil.example/x", false},           // a longer host
        {studio + "x/", false},
        {studio + "@evil.example/", false},
        {studio + ":443/x", false},
        {studio + "\\@evil.example/", false},
        {"https://nutzer:geheim@www.tarnwick.de/x", false},
        {"https://evil.example/" + studio + "/", false},
        {"HTTPS://www.tarnwick.de/x", false},         // compared byte for byte
        {"https://WWW.tarnwick.de/x", false},
        {studio + "/a\\b", true},                      // a backslash in the path is a character
        {studio + "/Stra\xC3\x9F" "e", true},
        {studio + "/a\xC2\xA0" "b", true},             // U+00A0 is no control character
        // The add-on's site with any path.
        {seite, true},
        {seite + "anleitung/start", true},
        {seite.substr(0, seite.size() - 1), false},
        {seite.substr(0, seite.size() - 1) + ".evil.example/", false},
        // The add-on's repository and paths below it, not a longer repository name.
        {quelle, true},
        {quelle + "/releases", true},
        {quelle + "?tab=readme", true},
        {quelle + "#lizenz", true},
        {quelle + "-fork", false},
        {quelle + ".git", false},
        {quelle + "x/releases", false},
        {quelle + "@evil.example", false},
        {"https://github.com/openOMSI-org", false},
        {"https://nutzer@github.com/openOMSI-org/openOMSI", false},
        // Characters.
        {studio + "/a b", false},
        {studio + "/a\tb", false},
        {studio + "/a\nb", false},
        {studio + "/a\x01" "b", false},
        {studio + "/a\x7F" "b", false},
        {studio + "/a\xC2\x80" "b", false},
        {studio + "/a\xC2\x85" "b", false},
        {studio + "/a\xC2\x9F" "b", false},
        {studio + "/a\xFF" "b", false},                // not Unicode
        // Two dots anywhere, also with a dot written as %2e.
        {studio + "/../x", false},
        {studio + "/a?weiter=..", false},
        {studio + "/a#..", false},
        {quelle + "/%2e%2e/%2E%2e/evil", false},
        {quelle + "/.%2e/evil", false},
        {quelle + "/v1.2/datei.txt", true},
        // No address at all.
        {"", false},
        {"www.tarnwick.de/x", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"://www.tarnwick.de/", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(adresse_erlaubt(f.adresse, server), f.erlaubt) << f.adresse;
}

TEST(AdresseOeffnen, OpensWhatIsAllowedAndNothingElse) {
    TempOrdner t;
    studio::Server server;
    Oeffner oeffner;
    KernDienste d;
    d.plattform.oeffner = oeffner.schnittstelle();
    auto kern = kern_bauen(t / "daten", server.adresse(), d);

    EXPECT_EQ(rufen(kern, "adresse_oeffnen", {{"adresse", server.adresse() + "/konto"}}).json, "null");
    EXPECT_EQ(rufen(kern, "adresse_oeffnen", {{"adresse", std::string(OPENOMSI_QUELLE)}}).json, "null");
    Rueckgabe r = rufen(kern, "adresse_oeffnen", {{"adresse", server.adresse()}});
    EXPECT_EQ(r.art, R::Fehler);
    EXPECT_EQ(r.json, fehler_text("adresse"));
    EXPECT_EQ(oeffner.ziele(), (std::vector<std::string>{server.adresse() + "/konto", std::string(OPENOMSI_QUELLE)}));

    oeffner.scheitern("kein Browser");
    r = rufen(kern, "adresse_oeffnen", {{"adresse", "https://stripe.com/"}});
    EXPECT_EQ(r.art, R::Fehler);
    EXPECT_EQ(r.json, fehler_text("oeffnen", "kein Browser"));
    EXPECT_TRUE(server.anfragen().empty());  // nothing is fetched by the core
    EXPECT_TRUE(befehlstabelle().finden("adresse_oeffnen"));
}

TEST(DokumentOeffnen, PathRules) {
    const std::string p(DOKUMENT_PRAEFIX);
    const std::string lang = p + std::string(115, 'a') + ".pdf";  // 136 bytes
    ASSERT_EQ(lang.size(), 136u);
    struct Fall {
        std::string pfad;
        std::optional<std::string> name;
    };
    const Fall faelle[] = {
        {p + "Handbuch.pdf", "Handbuch.pdf"},
        {p + "Karte_1-a.v2.PDF", "Karte_1-a.v2.PDF"},
        {p + "x.Pdf", "x.Pdf"},
        {p + ".pdf", ".pdf"},
        {lang, lang.substr(p.size())},
        {p + std::string(116, 'a') + ".pdf", std::nullopt},  // 137 bytes
        {p + "abc", std::nullopt},
        {p + "pdf", std::nullopt},
        {p + "a.pdf.txt", std::nullopt},
        {p + "a/b.pdf", std::nullopt},
        {p + "a\\b.pdf", std::nullopt},
        {p + "a b.pdf", std::nullopt},
        {p + "\xC3\xA4.pdf", std::nullopt},
        {p + "a%2Fb.pdf", std::nullopt},
        {p + "a.pdf?x=1", std::nullopt},
        {p + "..pdf", std::nullopt},
        {p + "a..b.pdf", std::nullopt},
        {p, std::nullopt},
        {"Assets/dokumente/a.pdf", std::nullopt},
        {"assets/Dokumente/a.pdf", std::nullopt},
        {"/assets/dokumente/a.pdf", std::nullopt},
        {"assets/dokumente/../konto/api/konto.pdf", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(dokument_name(f.pfad), f.name) << f.pfad;

    // A refused path makes no request.
    Umfeld u;
    for (const auto& f : faelle) {
        if (f.name) continue;
        Rueckgabe r = rufen(u.kern, "dokument_oeffnen", {{"pfad", f.pfad}});
        EXPECT_EQ(r.json, fehler_text("unbekannt")) << f.pfad;
    }
    EXPECT_TRUE(u.server.anfragen().empty());
    EXPECT_TRUE(u.oeffner.ziele().empty());
}

TEST(DokumentOeffnen, TheOpenerGetsTheStoredFileInTheDocumentsFolder) {
    Umfeld u;
    u.kern->konto->anmelden(std::string(64, 'a'), [] {});
    u.kern->einstellungen->aendern([](Einstellungen e) {
        e.sprache = "en";
        return e;
    });
    u.server.setze("GET", "/assets/dokumente/Handbuch.PDF", antwort(200, pdf(1000), "text/plain"));

    Rueckgabe r = rufen(u.kern, "dokument_oeffnen", {{"pfad", "assets/dokumente/Handbuch.PDF"}});
    ASSERT_EQ(r.art, R::Erfolg) << r.json;
    EXPECT_EQ(r.json, "null");
    auto ziele = u.oeffner.ziele();
    ASSERT_EQ(ziele.size(), 1u);
    const fs::path datei(ziele[0]);
    EXPECT_EQ(datei.filename(), "Handbuch.PDF");  // the name's letter case kept
    EXPECT_EQ(testhilfe::lesen(datei), pdf(1000));
    EXPECT_EQ(datei.parent_path(), u.t / "daten" / "zwischen" / "Tarnwick Launcher Dokumente");

    // The request: the server base and the path, the client's headers, but neither the
    // language prefix nor the device token.
    auto anfragen = u.server.anfragen();
    ASSERT_EQ(anfragen.size(), 1u);
    EXPECT_EQ(anfragen[0].methode, "GET");
    EXPECT_EQ(anfragen[0].ziel, "/assets/dokumente/Handbuch.PDF");
    EXPECT_EQ(anfragen[0].kopfwert("x-launcher"), TARNWICK_VERSION);
    EXPECT_EQ(anfragen[0].kopf.count("x-launcher-token"), 0u);

    // Opening it again downloads it again and replaces the stored file in the same folder.
    u.server.setze("GET", "/assets/dokumente/Handbuch.PDF", antwort(200, "%PDF neu"));
    ASSERT_EQ(rufen(u.kern, "dokument_oeffnen", {{"pfad", "assets/dokumente/Handbuch.PDF"}}).json, "null");
    EXPECT_EQ(u.oeffner.ziele().back(), ziele[0]);
    EXPECT_EQ(testhilfe::lesen(datei), "%PDF neu");
    EXPECT_EQ(u.server.anfragen().size(), 2u);
    EXPECT_TRUE(befehlstabelle().finden("dokument_oeffnen"));
}

TEST(DokumentOeffnen, WhatTheServerAnswers) {
    Umfeld u;
    u.kern->konto->anmelden(std::string(64, 'a'), [] {});
    struct Fall {
        const char* was;
        studio::Antwort antwort;
        bool geoeffnet;
    };
    const Fall faelle[] = {
        {"404", antwort(404, pdf(100)), false},
        {"500", antwort(500, pdf(100)), false},
        {"an HTML page", antwort(200, "<!doctype html><title>Tarnwick</title>", "text/html"), false},
        // A JSON error is no API reply here: "anmeldung" signs nobody out.
        {"a JSON error", antwort(200, R"({"ok":false,"fehler":"anmeldung"})", "application/json"), false},
        {"three bytes", antwort(200, "%PD"), false},
        {"nothing", antwort(200, ""), false},
        {"lower case mark", antwort(200, "%pdf-1.7"), false},
        {"the four bytes alone", antwort(200, "%PDF"), true},
        {"exactly the limit", antwort(200, pdf(DOKUMENT_GRENZE)), true},
        {"one byte more", antwort(200, pdf(DOKUMENT_GRENZE + 1)), false},
        {"204 without a body", antwort(204, ""), false},
    };
    std::size_t geoeffnet = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        u.server.setze("GET", "/assets/dokumente/d.pdf", f.antwort);
        Rueckgabe r = rufen(u.kern, "dokument_oeffnen", {{"pfad", "assets/dokumente/d.pdf"}});
        if (!f.geoeffnet) {
            EXPECT_EQ(r.json, fehler_text("dokument"));
            EXPECT_EQ(u.oeffner.ziele().size(), geoeffnet);
            continue;
        }
        ASSERT_EQ(r.json, "null");
        ASSERT_EQ(u.oeffner.ziele().size(), ++geoeffnet);
        EXPECT_EQ(fs::file_size(u.oeffner.ziele().back()), f.antwort.body.size());
        EXPECT_EQ(testhilfe::lesen(u.oeffner.ziele().back()) == f.antwort.body, true);
    }
    EXPECT_EQ(u.kern->konto->token(), std::string(64, 'a'));
}

TEST(DokumentOeffnen, NetworkFileAndOpenerFailures) {
    Umfeld u;
    // The server does not answer: the 60 s limit on the core's clock ends the request.
    u.server.setze("GET", "/assets/dokumente/haengt.pdf", testhilfe::haengende_antwort());
    auto zukunft = std::async(std::launch::async, [&] {
        return rufen(u.kern, "dokument_oeffnen", {{"pfad", "assets/dokumente/haengt.pdf"}});
    });
    ASSERT_TRUE(testhilfe::warten_bis([&] { return u.server.anfragen("/assets/dokumente/haengt.pdf").size() == 1; }));
    u.uhr.vorstellen(59s);
    EXPECT_EQ(zukunft.wait_for(150ms), std::future_status::timeout);
    u.uhr.vorstellen(1s);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready);
    geordnet f = geordnet::parse(testhilfe::abwarten(zukunft, "the document command").json);
    EXPECT_EQ(f["code"], "netz");
    EXPECT_NE(f["text"].get<std::string>().find("60000"), std::string::npos) << f.dump();
    EXPECT_EQ(f["wert"], nullptr);

    // The stored file cannot be written: a folder stands where it would go.
    u.server.setze("GET", "/assets/dokumente/d.pdf", antwort(200, "%PDF"));
    ASSERT_EQ(rufen(u.kern, "dokument_oeffnen", {{"pfad", "assets/dokumente/d.pdf"}}).json, "null");
    const fs::path ordner = fs::path(u.oeffner.ziele().back()).parent_path();
    fs::create_directories(ordner / "e.pdf" / "x");
    u.server.setze("GET", "/assets/dokumente/e.pdf", antwort(200, "%PDF"));
    geordnet datei = geordnet::parse(rufen(u.kern, "dokument_oeffnen", {{"pfad", "assets/dokumente/e.pdf"}}).json);
    EXPECT_EQ(datei["code"], "datei");
    EXPECT_FALSE(datei["text"].get<std::string>().empty());

    // The opener fails.
    u.oeffner.scheitern("kein PDF-Programm");
    EXPECT_EQ(rufen(u.kern, "dokument_oeffnen", {{"pfad", "assets/dokumente/d.pdf"}}).json,
              fehler_text("oeffnen", "kein PDF-Programm"));

    // Nobody listens at the server's address.
    auto ohne_server = kern_bauen(u.t / "daten", "http://127.0.0.1:1", KernDienste{});
    geordnet netz = geordnet::parse(rufen(ohne_server, "dokument_oeffnen", {{"pfad", "assets/dokumente/d.pdf"}}).json);
    EXPECT_EQ(netz["code"], "netz");
    EXPECT_FALSE(netz["text"].get<std::string>().empty());
}

