#include <gtest/gtest.h>

#include "kanal/befehle.hpp"
#include "demo.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"
#include "hilfe/netz.hpp"
#include "server/katalog.hpp"
#include "server/stand.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::ausgang;
using testhilfe::im_hintergrund;
using testhilfe::TempOrdner;
using testhilfe::warten_bis;

namespace {

struct StandUmgebung {
    TempOrdner ordner;
    studio::Server server;
    KunstUhr uhr;
    std::shared_ptr<Kern> kern;

    explicit StandUmgebung(const std::string& sprache = "de") {
        kern = kern_bauen(ordner.pfad(), server.adresse(), KernDienste{});
        kern->api = api_bauen(server.adresse(), uhr);
        kern->einstellungen->aendern([&](Einstellungen e) {
            e.sprache = sprache;
            return e;
        });
    }

    json befehl(const std::string& name) {
        const Befehl* b = befehlstabelle().finden(name);
        EXPECT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->koerper.kern);
        EXPECT_TRUE(b->koerper.argumente.empty());
        testhilfe::AufnahmeApp app;
        Rueckgabe r = befehl_ausfuehren(*b, kern, app, json::object());
        if (r.art == Rueckgabe::Art::Fehler) throw fehler_lesen(json::parse(r.json));
        EXPECT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
        return json::parse(r.json);
    }

    std::shared_ptr<const OpenomsiSchalter> gemerkt() { return kern->server->openomsi_schalter.kopie(); }
};

}  // namespace

TEST(OpenomsiSchalterLesen, DefaultsAndMalformedKeys) {
    const OpenomsiSchalter standard;
    const std::pair<std::optional<json>, OpenomsiSchalter> faelle[] = {
        {std::nullopt, standard},
        {json::array(), standard},
        {json{{"ok", true}}, standard},
        {json{{"openomsi", nullptr}}, standard},
        {json{{"openomsi", "aus"}}, standard},
        {json{{"openomsi", {{"angebot", false}}}}, {{}, false, true, true}},
        {json{{"openomsi", {{"start", "false"}, {"direkt", 0}, {"angebot", nullptr}}}}, standard},
        {json{{"openomsi", {{"direkt", false}, {"start", false}, {"gesperrt", "1.0"}}}}, {{}, true, false, false}},
        {json{{"openomsi", {{"gesperrt", {" v0.9.1 ", "1.0.0", 3, nullptr, "V2.0", "v", "vv1.2"}}}}},
         {{"0.9.1", "1.0.0", "V2.0", "", "1.2"}, true, true, true}},
    };
    for (const auto& [stand, erwartet] : faelle)
        EXPECT_EQ(openomsi_schalter_lesen(stand), erwartet) << (stand ? stand->dump() : "none");
}

TEST(ServerStand, AnswersTheWholeReplyAndKeepsTheSwitch) {
    StandUmgebung u;
    json stand = {{"ok", true},
                  {"steam", false},
                  {"launcher", {{"version", "0.3.0"}}},
                  {"openomsi", {{"angebot", false}, {"gesperrt", {"v1.1"}}}}};
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::json(stand));
    EXPECT_EQ(u.gemerkt(), nullptr);
    EXPECT_EQ(u.befehl("server_stand"), stand);
    ASSERT_NE(u.gemerkt(), nullptr);
    EXPECT_EQ(*u.gemerkt(), (OpenomsiSchalter{{"1.1"}, false, true, true}));
    auto log = u.server.anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kopf.count("x-launcher-token"), 0u);

    // A reply without "openomsi" makes the kept switch the defaults.
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::ok({{"google", true}}));
    EXPECT_EQ(u.befehl("server_stand"), (json{{"ok", true}, {"google", true}}));
    EXPECT_EQ(*u.gemerkt(), OpenomsiSchalter{});
}

TEST(ServerStand, FailureLeavesTheKeptSwitch) {
    StandUmgebung u;
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::ok({{"openomsi", {{"start", false}}}}));
    u.befehl("server_stand");
    u.server.setze("GET", "/konto/api/stand", studio::Antwort{500, "<h1>Fehler</h1>", "text/html"});
    auto a = ausgang([&] { return u.befehl("server_stand"); });
    ASSERT_TRUE(std::holds_alternative<Fehler>(a));
    EXPECT_EQ(std::get<Fehler>(a), (Fehler{"server", "Status 500", std::nullopt}));
    EXPECT_EQ(*u.gemerkt(), (OpenomsiSchalter{{}, true, false, true}));
}

TEST(ServerStand, EnglishSettingsAskTheEnglishPath) {
    StandUmgebung u("en");
    u.server.setze("GET", "/en/konto/api/stand", studio::Antwort::ok());
    EXPECT_EQ(u.befehl("server_stand"), (json{{"ok", true}}));
    EXPECT_EQ(u.server.anfragen("/en/konto/api/stand").size(), 1u);
}

TEST(StandMitFrist, OutcomeOrder) {
    StandUmgebung u;
    const Api& api = *u.kern->api;
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::ok({{"x", 1}}));
    EXPECT_EQ(stand_mit_frist(api, "de", u.uhr.jetzt() + 8s), (json{{"ok", true}, {"x", 1}}));

    u.server.setze("GET", "/konto/api/stand", studio::Antwort::fehler("anmeldung", "weg", 403));
    auto a = ausgang([&] { return stand_mit_frist(api, "de", u.uhr.jetzt() + 8s); });
    ASSERT_TRUE(std::holds_alternative<Fehler>(a));
    EXPECT_EQ(std::get<Fehler>(a), (Fehler{"anmeldung", "weg", json(403)}));

    // A deadline already passed drops the request at once.
    u.server.setze("GET", "/konto/api/stand", testhilfe::haengende_antwort());
    EXPECT_EQ(stand_mit_frist(api, "de", u.uhr.jetzt()), std::nullopt);

    // The request's own 60 s stay in force below a longer deadline.
    u.server.vergessen();
    auto zukunft = im_hintergrund([&] { return stand_mit_frist(api, "de", u.uhr.jetzt() + 120s); });
    ASSERT_TRUE(warten_bis([&] { return u.server.anfragen().size() == 1; }));
    u.uhr.vorstellen(60s);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready);
    auto b = testhilfe::abwarten(zukunft, "the status fetch");
    ASSERT_TRUE(std::holds_alternative<Fehler>(b));
    EXPECT_EQ(std::get<Fehler>(b).code, "netz");
}

TEST(Demo, AnswersStatusAndCatalogue) {
    StandUmgebung u;
    studio::demo_einrichten(u.server);
    json stand = u.befehl("server_stand");
    EXPECT_EQ(stand["ok"], true);
    EXPECT_TRUE(stand["links"]["de"].contains("registrieren"));
    EXPECT_EQ(*u.gemerkt(), OpenomsiSchalter{});
    json k = u.befehl("katalog");
    EXPECT_EQ(k["ok"], true);
    ASSERT_FALSE(k["katalog"]["produkte"].empty());
    for (const auto& p : k["katalog"]["produkte"]) {
        // Every cover that the catalogue names is served.
        std::string cover = p["cover"];
        HttpAnfrage a;
        a.adresse = u.server.adresse() + "/" + cover;
        EXPECT_EQ(u.kern->api->client->senden(a).status, 200) << cover;
    }
}
