#include "shop/kasse.hpp"

#include <gtest/gtest.h>

#include "grundlage/json.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/testkern.hpp"
#include "konto/konto.hpp"
#include "demo.hpp"
#include "laden.hpp"
#include "shop/zahlung.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using R = Rueckgabe::Art;
using testhilfe::abgelehnt;
using testhilfe::erfolg;

namespace {

const std::string TOKEN = std::string(32, 'c') + std::string(32, 'D');

struct Umfeld : testhilfe::Testkern {
    explicit Umfeld(bool angemeldet = true, const char* s = "de") : Testkern(kasse_befehle()) {
        sprache(s);
        if (angemeldet) anmelden(TOKEN);
        testhilfe::schreiben(daten("konto.json"), R"({"name":"Ada"})");
        testhilfe::schreiben(daten("bibliothek.json"), "[]");
    }
    std::filesystem::path daten(const std::string& name) const { return t / "daten" / name; }
};
}  // namespace

TEST(KassenwegErlaubt, TheSixFormsAndNothingElse) {
    const std::string liste = "?p=" + std::string(2000, 'a');  // 2003 bytes
    const std::string id219 = "cs_" + std::string(216, 'x');
    struct Fall {
        std::string weg;
        bool erlaubt;
    };
    const Fall faelle[] = {
        {"", true},
        {"bestellungen", true},
        {"Bestellungen", false},
        {"bestellungen/", false},
        {"/bestellungen", false},
        // product lists
        {"?p=", true},
        {"?p=ostwalde,nachtlinien-2,3", true},
        {liste, true},
        {liste + "a", false},
        {"?p=Ostwalde", false},
        {"?p=a b", false},
        {"?p=a%20b", false},
        {"?p=a_b", false},
        {"?p=a&x=1", false},
        {"?q=a", false},
        {"?P=a", false},
        // checkout sessions
        {"sitzung/cs_", true},
        {"sitzung/cs_ab", true},
        {"sitzung/cs_Ab_9", true},
        {"sitzung/cs", false},
        {"sitzung/", false},
        {"sitzung/cx_abc", false},
        {"sitzung/CS_abc", false},
        {"sitzung/cs_a-b", false},
        {"sitzung/cs_a.b", false},
        {"sitzung/" + id219, true},
        {"sitzung/" + id219 + "x", false},
        {"sitzung/cs_abc/", false},
        {"Sitzung/cs_abc", false},
        // orders
        {"bestellung/1", true},
        {"bestellung/000000042", true},
        {"bestellung/123456789", true},
        {"bestellung/1234567890", false},
        {"bestellung/", false},
        {"bestellung", false},
        {"bestellung/12/", false},
        {"bestellung//12", false},
        {"bestellung/1a", false},
        {"bestellung/+1", false},
        {"Bestellung/12", false},
        {"bestellung/12/bestaetigung", true},
        {"bestellung/000000001/bestaetigung", true},
        {"bestellung/12/bestaetigung/", false},
        {"bestellung/12/bestaetigung/x", false},
        {"bestellung/12/Bestaetigung", false},
        {"bestellung/12/rechnung", false},
        {"bestellung/1234567890/bestaetigung", false},
        {"bestellung/12/../bestellungen", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(kassenweg_erlaubt(f.weg), f.erlaubt) << f.weg;
}

TEST(Kasse, RelaysGetAndPostByFelderAndAnswersTheReplyWhole) {
    Umfeld u;
    const json uebersicht = {{"ok", true}, {"posten", json::array({{{"produkt", 1}}})}, {"einmal", "e1"}};
    u.server.setze("GET", "/konto/api/kasse", studio::Antwort::json(uebersicht));
    u.server.setze("POST", "/konto/api/kasse",
                   studio::Antwort::ok({{"adresse", "https://checkout.stripe.com/c/pay/cs_1"}, {"sitzung", "cs_1"}}));
    u.server.setze("POST", "/konto/api/kasse/bestellung/7/bestaetigung", studio::Antwort::ok({{"text", "gesendet"}}));

    EXPECT_EQ(erfolg(u.rufen("kasse", {{"weg", "?p=1,3"}})), uebersicht);
    EXPECT_EQ(erfolg(u.rufen("kasse", {{"weg", "?p=1,3"}, {"felder", nullptr}}))["einmal"], "e1");
    const json antwort = erfolg(u.rufen("kasse", {{"felder", {{"p", "1,3"}, {"stand", "x y"}, {"einmal", "e1"},
                                                              {"verzicht", "1"}}}}));
    EXPECT_EQ(antwort["sitzung"], "cs_1");
    EXPECT_EQ(erfolg(u.rufen("kasse", {{"weg", "bestellung/7/bestaetigung"}, {"felder", json::object()}}))["text"],
              "gesendet");

    auto gets = u.server.anfragen("/konto/api/kasse");
    ASSERT_EQ(gets.size(), 3u);
    EXPECT_EQ(gets[0].methode, "GET");
    EXPECT_EQ(gets[0].ziel, "/konto/api/kasse?p=1,3");
    EXPECT_EQ(gets[0].kopfwert("x-launcher-token"), TOKEN);
    EXPECT_EQ(gets[1].methode, "GET");
    EXPECT_EQ(gets[2].methode, "POST");
    EXPECT_EQ(gets[2].parameterwert("p"), "1,3");
    EXPECT_EQ(gets[2].parameterwert("stand"), "x y");
    EXPECT_EQ(gets[2].parameterwert("einmal"), "e1");
    EXPECT_EQ(gets[2].parameterwert("verzicht"), "1");
    auto bestaetigung = u.server.anfragen("/konto/api/kasse/bestellung/7/bestaetigung");
    ASSERT_EQ(bestaetigung.size(), 1u);
    EXPECT_EQ(bestaetigung[0].methode, "POST");
    EXPECT_EQ(bestaetigung[0].body, "");
}

TEST(Kasse, EnglishGoesBelowEn) {
    Umfeld u(true, "en");
    u.server.setze("GET", "/en/konto/api/kasse/bestellungen", studio::Antwort::ok({{"bestellungen", json::array()}}));
    u.server.setze("GET", "/en/konto/api/kasse/sitzung/cs_abc", studio::Antwort::ok({{"bezahlt", false}}));
    EXPECT_EQ(erfolg(u.rufen("kasse", {{"weg", "bestellungen"}}))["bestellungen"], json::array());
    EXPECT_EQ(erfolg(u.rufen("kasse", {{"weg", "sitzung/cs_abc"}}))["bezahlt"], false);
    EXPECT_EQ(u.server.anfragen().size(), 2u);
}

TEST(Kasse, RefusedPathsAndMissingTokenSendNothing) {
    for (bool angemeldet : {true, false}) {
        Umfeld u(angemeldet);
        // The path is judged before the sign-in.
        for (const char* weg : {"bestellung/1/", "Bestellungen", "admin/nutzer", "?p=A", "../stand"}) {
            Fehler f = abgelehnt(u.rufen("kasse", {{"weg", weg}}));
            EXPECT_EQ(f, fehler_code("unbekannt")) << weg;
        }
        if (!angemeldet) {
            EXPECT_EQ(abgelehnt(u.rufen("kasse", {{"weg", "bestellungen"}})), fehler_code("anmeldung"));
            EXPECT_EQ(abgelehnt(u.rufen("kasse", json::object())), fehler_code("anmeldung"));
            // A token missing here is no expired sign-in: the cached account stays.
            EXPECT_TRUE(std::filesystem::exists(u.daten("konto.json")));
            EXPECT_TRUE(std::filesystem::exists(u.daten("bibliothek.json")));
        }
        EXPECT_TRUE(u.server.anfragen().empty());
    }
}

TEST(Kasse, FelderWithOtherValuesThanTextAreRejectedByTheChannel) {
    Umfeld u;
    for (json felder : {json{{"p", 1}}, json{{"p", {{"a", "b"}}}}, json::array({"p"}), json("p=1")}) {
        Rueckgabe r = u.rufen("kasse", {{"felder", felder}});
        EXPECT_EQ(r.art, R::Text) << felder.dump();
        EXPECT_NE(r.json.find("felder"), std::string::npos) << r.json;
    }
    EXPECT_TRUE(u.server.anfragen().empty());
}

TEST(Kasse, ServerAnmeldungForgetsTheSignInAndIsAnsweredUnchanged) {
    Umfeld u;
    u.server.setze("GET", "/konto/api/kasse/bestellungen", studio::Antwort::fehler("anmeldung", "Bitte anmelden", 401));
    Fehler f = abgelehnt(u.rufen("kasse", {{"weg", "bestellungen"}}));
    EXPECT_EQ(f.code, "anmeldung");
    EXPECT_EQ(f.text, "Bitte anmelden");
    EXPECT_EQ(f.wert, json(401));
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_FALSE(u.bund->lesen("Tarnwick Launcher", "geraetetoken"));
    EXPECT_FALSE(std::filesystem::exists(u.daten("konto.json")));
    EXPECT_FALSE(std::filesystem::exists(u.daten("bibliothek.json")));
}

TEST(Kasse, OtherServerErrorsPassThroughAndKeepTheSignIn) {
    Umfeld u;
    u.server.setze("GET", "/konto/api/kasse", studio::Antwort::fehler("kasse_leer", "Der Warenkorb ist leer.", 422));
    u.server.setze("GET", "/konto/api/kasse/bestellungen", studio::Antwort{.status = 502, .body = "<html>", .typ = "text/html"});
    EXPECT_EQ(abgelehnt(u.rufen("kasse", {{"weg", "?p="}})),
              (Fehler{"kasse_leer", "Der Warenkorb ist leer.", json(422)}));
    EXPECT_EQ(abgelehnt(u.rufen("kasse", {{"weg", "bestellungen"}})), fehler_mit_text("server", "Status 502"));
    EXPECT_EQ(token_lesen(*u.kern), TOKEN);
    EXPECT_TRUE(std::filesystem::exists(u.daten("konto.json")));
    EXPECT_EQ(u.server.anfragen("/konto/api/kasse")[0].ziel, "/konto/api/kasse?p=");
}

TEST(ShopPreise, PublicListWithoutLanguageOrToken) {
    Umfeld u(true, "en");
    const json liste = {{"preise", {{"1", {{"cent", 1999}, {"waehrung", "EUR"}, {"kaufbar", true}}}}}, {"stand", 3}};
    u.server.setze("GET", "/konto/preise", studio::Antwort::json(liste));
    EXPECT_EQ(erfolg(u.rufen("shop_preise", json::object())), liste);
    auto a = u.server.anfragen();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].ziel, "/konto/preise");
    EXPECT_EQ(a[0].methode, "GET");
    EXPECT_EQ(a[0].kopf.count("x-launcher-token"), 0u);
    EXPECT_EQ(a[0].kopfwert("x-launcher"), std::string(PROGRAMMVERSION));
}

TEST(ShopPreise, RepliesThatAreNoPriceList) {
    struct Fall {
        studio::Antwort antwort;
        Fehler erwartet;
    };
    const Fall faelle[] = {
        {studio::Antwort::json({{"preise", json::object()}}, 503), fehler_mit_text("server", "Status 503")},
        {studio::Antwort{.status = 404, .body = "fehlt", .typ = "text/plain"}, fehler_mit_text("server", "Status 404")},
        {studio::Antwort::json({{"preise", json::array()}}), fehler_code("server")},
        {studio::Antwort::json({{"preise", nullptr}}), fehler_code("server")},
        {studio::Antwort::json({{"ok", true}}), fehler_code("server")},
        {studio::Antwort::json(json::array({{{"preise", json::object()}}})), fehler_code("server")},
    };
    for (const auto& f : faelle) {
        Umfeld u;
        u.server.setze("GET", "/konto/preise", f.antwort);
        EXPECT_EQ(abgelehnt(u.rufen("shop_preise", json::object())), f.erwartet) << f.antwort.body;
    }
    // An empty price list is one.
    Umfeld u;
    u.server.setze("GET", "/konto/preise", studio::Antwort::json({{"preise", json::object()}}));
    EXPECT_EQ(erfolg(u.rufen("shop_preise", json::object())), json({{"preise", json::object()}}));
}

TEST(ShopPreise, BodyThatIsNoJsonGivesTheReadersText) {
    Umfeld u;
    u.server.setze("GET", "/konto/preise", studio::Antwort{.status = 200, .body = "{\"preise\": {", .typ = "application/json"});
    Fehler f = abgelehnt(u.rufen("shop_preise", json::object()));
    EXPECT_EQ(f.code, "server");
    EXPECT_FALSE(f.text.empty());
    EXPECT_FALSE(f.wert);
}

TEST(ShopPreise, StalledOrUnreachableServerIsNetz) {
    {
        Umfeld u;
        u.server.setze("GET", "/konto/preise", testhilfe::haengende_antwort());
        auto zukunft = testhilfe::im_hintergrund([&] { return shop_preise(*u.kern); });
        ASSERT_TRUE(testhilfe::warten_bis([&] { return u.server.anfragen("/konto/preise").size() == 1; }));
        u.uhr.vorstellen(29s);
        EXPECT_TRUE(testhilfe::laeuft_noch(zukunft));
        u.uhr.vorstellen(1s);
        auto ausgang = testhilfe::abwarten(zukunft, "the 30 s limit ending the price list's request");
        ASSERT_TRUE(std::holds_alternative<Fehler>(ausgang));
        EXPECT_EQ(std::get<Fehler>(ausgang).code, "netz");
    }
    Umfeld u;
    u.server.stoppen();
    Fehler f = abgelehnt(u.rufen("shop_preise", json::object()));
    EXPECT_EQ(f.code, "netz");
    EXPECT_FALSE(f.text.empty());
}

TEST(KasseFenster, WithoutAWindowNothingHappens) {
    for (const char* aktion : {"zu", "vorn", ""}) {
        Umfeld u;
        EXPECT_EQ(erfolg(u.rufen("kasse_fenster", {{"aktion", aktion}})), json(nullptr));
        EXPECT_TRUE(u.app.ereignisse().empty());
    }
}

TEST(KasseFenster, ZuClosesAnythingElseBringsItForward) {
    Umfeld u;
    u.app.webfenster_oeffnen({.label = "kasse", .zerstoert = [&] { kasse_fensterereignis(u.app); }});
    EXPECT_EQ(erfolg(u.rufen("kasse_fenster", {{"aktion", "vorn"}})), json(nullptr));
    EXPECT_EQ(erfolg(u.rufen("kasse_fenster", {{"aktion", "irgendwas"}})), json(nullptr));
    EXPECT_EQ(u.app.vorgeholt(), (std::vector<std::string>{"kasse", "kasse"}));
    EXPECT_TRUE(u.app.geschlossen().empty());
    EXPECT_EQ(erfolg(u.rufen("kasse_fenster", {{"aktion", "zu"}})), json(nullptr));
    EXPECT_EQ(u.app.geschlossen(), std::vector<std::string>{"kasse"});
    EXPECT_EQ(u.app.ereignisse("kasse_fenster"), std::vector<json>{json({{"zu", true}})});
    EXPECT_EQ(u.rufen("kasse_fenster", json::object()).art, R::Text);
}

// The demo studio of `make run` and the end-to-end tests: one purchase through the relay,
// paid at the provider's stand-in page.
TEST(DemoStudio, APurchaseFromOverviewToOrders) {
    Umfeld u(false);
    studio::demo_einrichten(u.server);
    anmelden(*u.kern, "demo@tarnwick.de", "tarnwick");
    const json preise = shop_preise(*u.kern)["preise"];
    EXPECT_EQ(preise["1"], json({{"cent", 2499}, {"kaufbar", true}, {"waehrung", "EUR"}}));
    EXPECT_EQ(preise["2"]["vorbestellung"], "2027-03-01");
    EXPECT_EQ(preise["6"]["kaufbar"], false);

    json uebersicht = kasse(*u.kern, "?p=1,2,99", std::nullopt);
    EXPECT_EQ(uebersicht["posten"].size(), 2u);
    EXPECT_EQ(uebersicht["p"], "1,2");
    EXPECT_TRUE(uebersicht.contains("verworfen"));
    EXPECT_EQ(uebersicht["summe"], "54,98 \u20ac");
    const Felder formular{{"p", uebersicht["p"]}, {"stand", uebersicht["stand"]}, {"einmal", uebersicht["einmal"]}};
    Felder ohne_haken = formular;
    ohne_haken.emplace_back("verzicht", "");
    EXPECT_EQ(testhilfe::ausgang([&] { return kasse(*u.kern, "", ohne_haken); }).index(), 1u);
    // Each overview serves one submission.
    Felder mit_haken = formular;
    mit_haken.emplace_back("verzicht", "1");
    EXPECT_EQ(std::get<Fehler>(testhilfe::ausgang([&] { return kasse(*u.kern, "", mit_haken); })).code, "kasse_abgelaufen");
    uebersicht = kasse(*u.kern, "?p=1,2", std::nullopt);
    mit_haken = {{"p", uebersicht["p"]}, {"stand", uebersicht["stand"]}, {"einmal", uebersicht["einmal"]}, {"verzicht", "1"}};
    const json zahlung = kasse(*u.kern, "", mit_haken);
    const std::string sitzung = zahlung["sitzung"];
    EXPECT_TRUE(sitzung_gueltig(sitzung)) << sitzung;
    EXPECT_EQ(zahlung["adresse"], u.server.adresse() + studio::ANBIETER_PFAD + sitzung);
    EXPECT_TRUE(kassenadresse_erlaubt(zahlung["adresse"].get<std::string>(), u.kern->api->adresse));
    EXPECT_EQ(kasse(*u.kern, "sitzung/" + sitzung, std::nullopt)["bezahlt"], false);

    // The provider's page pays and sends the browser to the return address.
    HttpAnfrage bezahlen{.methode = "POST", .adresse = zahlung["adresse"].get<std::string>() + "/bezahlen", .koerper = ""};
    HttpAntwort weiter = u.kern->api->client->senden(bezahlen);
    EXPECT_EQ(weiter.status, 303);
    auto rueckkehr = rueckkehr_lesen(weiter.kopfwert("location").value_or(""), u.kern->api->adresse);
    ASSERT_TRUE(rueckkehr);
    EXPECT_EQ(rueckkehr->sitzung, sitzung);
    EXPECT_FALSE(rueckkehr->abbruch);

    const json bezahlt = kasse(*u.kern, "sitzung/" + sitzung, std::nullopt);
    EXPECT_EQ(bezahlt["bezahlt"], true);
    ASSERT_EQ(bezahlt["bestellungen"].size(), 2u);
    const int id = bezahlt["bestellungen"][0]["id"];
    EXPECT_EQ(bezahlt["bestellungen"][0]["weitere"].size(), 1u);
    EXPECT_EQ(kasse(*u.kern, "bestellungen", std::nullopt)["bestellungen"].size(), 2u);
    EXPECT_EQ(kasse(*u.kern, "bestellung/" + std::to_string(id), std::nullopt)["bestellung"]["id"], id);
    const json erneut = kasse(*u.kern, "bestellung/" + std::to_string(id) + "/bestaetigung", Felder{});
    EXPECT_EQ(erneut["bestellung"]["id"], id);
    EXPECT_FALSE(erneut["text"].get<std::string>().empty());
    // Once only: the order no longer offers it, and a second request is refused.
    EXPECT_FALSE(erneut["bestellung"]["bestaetigung"].contains("erneut"));
    EXPECT_EQ(std::get<Fehler>(testhilfe::ausgang([&] {
                  return kasse(*u.kern, "bestellung/" + std::to_string(id) + "/bestaetigung", Felder{});
              })).code,
              "bestaetigung");
}
