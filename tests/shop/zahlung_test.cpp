#include "shop/zahlung.hpp"

#include <gtest/gtest.h>

#include "grundlage/adresse.hpp"
#include "grundlage/json.hpp"
#include "hilfe/testkern.hpp"
#include "server/api.hpp"

using namespace tarnwick;
using testhilfe::Umgebung;
using R = Rueckgabe::Art;
using testhilfe::abgelehnt;
using testhilfe::erfolg;

namespace {

const std::string LOOP = "http://127.0.0.1:4711";

// A core state in test mode with the browser hook in a file of the test's own folder.
struct Umfeld : testhilfe::Testkern {
    Umgebung datei{"LAUNCHER_BROWSER_DATEI", (t / "browser.txt").c_str()};
    explicit Umfeld(const char* s = "de") : Testkern(zahlung_befehle()) { sprache(s); }
    std::string zeilen() { return std::filesystem::exists(t / "browser.txt") ? testhilfe::lesen(t / "browser.txt") : ""; }
};
}  // namespace

TEST(Kassenadresse, ProviderPagesAndTheLoopbackStandIn) {
    const std::string oeffentlich = eingebauter_server();
    struct Fall {
        std::string adresse;
        bool oeffentlich, loopback;
    };
    const Fall faelle[] = {
        {"https://checkout.stripe.com/", true, true},
        {"https://checkout.stripe.com/c/pay/cs_test_a1#fidkdWxOYHwnPyd1blpxYHZxWjA0", true, true},
        {"https://checkout.stripe.com/@example.org", true, true},
        {"https://checkout.stripe.com/c/pay/\xc3\xbc\xc2\xa0", true, true},  // U+00FC, U+00A0
        {"https://checkout.stripe.com", false, false},
        {"https://checkout.stripe.com.example.org/", false, false},
        {"https://checkout.stripe.com:443/", false, false},
        {"https://checkout.stripe.com?x", false, false},
        {"http://checkout.stripe.com/", false, false},
        {"HTTPS://checkout.stripe.com/", false, false},
        {"https://CHECKOUT.stripe.com/", false, false},
        {"https://stripe.com/", false, false},
        {"https://checkout.stripe.com/a b", false, false},
        {"https://checkout.stripe.com/a\tb", false, false},
        {"https://checkout.stripe.com/a\\b", false, false},
        {"https://checkout.stripe.com/a\x7f", false, false},
        {"https://checkout.stripe.com/a\xc2\x85", false, false},  // U+0085
        {"https://checkout.stripe.com/a\xc2\x9f", false, false},  // U+009F
        {"https://checkout.stripe.com/\xff", false, false},       // not UTF-8
        {"https://checkout.stripe.com/a\n", false, false},
        {" https://checkout.stripe.com/", false, false},
        // The loopback stand-in, only while the server itself is on the loopback address.
        {LOOP + "/stripe/kasse/cs_1", false, true},
        {"http://127.0.0.1:9/", false, true},
        {"http://127.0.0.1:1@example.org/", false, false},
        {"http://127.0.0.1:4711@127.0.0.1:4711/", false, false},
        {"http://127.0.0.1:x/", false, false},
        {"http://127.0.0.1.example.org:80/", false, false},
        {"http://localhost:4711/", false, false},
        {"https://127.0.0.1:4711/", false, false},
        {LOOP + "/a b", false, false},
        {"about:blank", false, false},
        {"", false, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(kassenadresse_erlaubt(f.adresse, oeffentlich), f.oeffentlich) << f.adresse;
        EXPECT_EQ(kassenadresse_erlaubt(f.adresse, LOOP), f.loopback) << f.adresse;
    }
}

TEST(Abfrageparameter, FirstPieceWithNameAndEquals) {
    struct Fall {
        std::string abfrage, name;
        std::optional<std::string> wert;
    };
    const Fall faelle[] = {
        {"sitzung=cs_1&abbruch=1", "sitzung", "cs_1"},
        {"sitzung=cs_1&abbruch=1", "abbruch", "1"},
        {"a=1&sitzung=x&sitzung=y", "sitzung", "x"},
        {"sitzung&sitzung=2", "sitzung", "2"},
        {"sitzung", "sitzung", std::nullopt},
        {"sitzungen=1", "sitzung", std::nullopt},
        {"xsitzung=1", "sitzung", std::nullopt},
        {"sitzung=", "sitzung", ""},
        {"sitzung=a%20b=c", "sitzung", "a%20b=c"},
        {"&&sitzung=1&", "sitzung", "1"},
        {"", "sitzung", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(abfrage_wert(f.abfrage, f.name), f.wert) << f.abfrage;
}

TEST(Rueckkehr, ReturnAddressInBothLanguages) {
    const std::string de = LOOP + "/konto/api/kasse/zurueck";
    const std::string en = LOOP + "/en/konto/api/kasse/zurueck";
    const std::string id219 = "cs_" + std::string(216, 'A');
    struct Fall {
        std::string adresse;
        std::optional<Rueckkehr> erwartet;
    };
    const Fall faelle[] = {
        {de, Rueckkehr{}},
        {de + "?", Rueckkehr{}},
        {de + "??sitzung=cs_123&abbruch=1", Rueckkehr{"cs_123", true}},
        {de + "?sitzung=cs_123", Rueckkehr{"cs_123", false}},
        {de + "?abbruch=1&sitzung=" + id219, Rueckkehr{id219, true}},
        {de + "?sitzung=cs_123&abbruch=true", Rueckkehr{"cs_123", false}},
        {de + "?sitzung=cs_123&abbruch=01", Rueckkehr{"cs_123", false}},
        {de + "?sitzung=cs_123&abbruch=", Rueckkehr{"cs_123", false}},
        {de + "#sitzung=cs_123&abbruch=1", Rueckkehr{}},
        {de + "?sitzung=cs_123#&abbruch=1", Rueckkehr{"cs_123", false}},
        {de + "?sitzung=cs%5F123", Rueckkehr{}},
        {de + "?sitzung=cs_1-2&abbruch=1", Rueckkehr{std::nullopt, true}},
        {de + "?sitzung=cs", Rueckkehr{}},
        {de + "?sitzung=" + id219 + "A", Rueckkehr{}},
        {en + "?sitzung=cs_9", Rueckkehr{"cs_9", false}},
        {en, Rueckkehr{}},
        // Not the return address.
        {de + "/", std::nullopt},
        {de + "x?sitzung=cs_1", std::nullopt},
        {de + "2", std::nullopt},
        {LOOP + "/konto/api/kasse/zurue", std::nullopt},
        {"http://127.0.0.1:47110/konto/api/kasse/zurueck", std::nullopt},
        {LOOP + "/de/konto/api/kasse/zurueck", std::nullopt},
        {"https://checkout.stripe.com/konto/api/kasse/zurueck", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(rueckkehr_lesen(f.adresse, LOOP), f.erwartet) << f.adresse;
}

TEST(KasseNavigation, ReturnAllowedPagesAndEverythingElse) {
    const std::string oeffentlich = eingebauter_server();
    struct Fall {
        std::string server, adresse;
        Navigation erwartet;
        std::string ereignis;   // empty: none
        std::string im_browser; // the line in the hook file, empty: none
    };
    const Fall faelle[] = {
        {LOOP, LOOP + "/konto/api/kasse/zurueck?sitzung=cs_1&abbruch=1", Navigation::schliessen,
         R"(kasse_zurueck {"abbruch":true,"sitzung":"cs_1"})", ""},
        {oeffentlich, oeffentlich + "/en/konto/api/kasse/zurueck", Navigation::schliessen,
         R"(kasse_zurueck {"abbruch":false,"sitzung":null})", ""},
        {oeffentlich, "https://checkout.stripe.com/c/pay/cs_1", Navigation::erlauben, "", ""},
        {LOOP, LOOP + "/stripe/kasse", Navigation::erlauben, "", ""},
        {oeffentlich, "about:blank", Navigation::erlauben, "", ""},
        {oeffentlich, "https://example.org/hilfe", Navigation::verweigern, "kasse_extern {}", "https://example.org/hilfe"},
        {oeffentlich, "http://example.org/a\\b", Navigation::verweigern, "kasse_extern {}", "http://example.org/a\\b"},
        // After "zurueck" a slash makes it an ordinary address of the server.
        {oeffentlich, oeffentlich + "/konto/api/kasse/zurueck/", Navigation::verweigern, "kasse_extern {}",
         oeffentlich + "/konto/api/kasse/zurueck/"},
        {oeffentlich, LOOP + "/stripe/kasse", Navigation::verweigern, "kasse_extern {}", LOOP + "/stripe/kasse"},
        // Nothing opens, and the page still learns that it left.
        {oeffentlich, "mailto:hilfe@example.org", Navigation::verweigern, "kasse_extern {}", ""},
        {oeffentlich, "javascript:alert(1)", Navigation::verweigern, "kasse_extern {}", ""},
        {oeffentlich, "HTTPS://example.org/", Navigation::verweigern, "kasse_extern {}", ""},
        {oeffentlich, "https://example.org/a b", Navigation::verweigern, "kasse_extern {}", ""},
        {oeffentlich, "https://example.org/\xc2\x80", Navigation::verweigern, "kasse_extern {}", ""},
        {oeffentlich, "data:text/html,x", Navigation::verweigern, "kasse_extern {}", ""},
    };
    for (const auto& f : faelle) {
        Umfeld h;
        testhilfe::AufnahmeApp app;
        EXPECT_EQ(kasse_navigation(app, *h.kern, f.server, f.adresse), f.erwartet) << f.adresse;
        auto ereignisse = app.ereignisse();
        if (f.ereignis.empty()) {
            EXPECT_TRUE(ereignisse.empty()) << f.adresse;
        } else {
            ASSERT_EQ(ereignisse.size(), 1u) << f.adresse;
            EXPECT_EQ(ereignisse[0].first + " " + ereignisse[0].second, f.ereignis) << f.adresse;
        }
        EXPECT_EQ(h.zeilen(), f.im_browser.empty() ? "" : f.im_browser + "\n") << f.adresse;
    }
}

TEST(KasseNeuesFenster, NeverOpensOneAndTellsThePage) {
    Umfeld h;
    testhilfe::AufnahmeApp app;
    kasse_neues_fenster(app, *h.kern, "https://checkout.stripe.com/hilfe");
    kasse_neues_fenster(app, *h.kern, "mailto:a@example.org");
    kasse_neues_fenster(app, *h.kern, "");
    EXPECT_EQ(app.ereignisse("kasse_extern"), std::vector<json>(3, json::object()));
    EXPECT_EQ(h.zeilen(), "https://checkout.stripe.com/hilfe\n");
}

TEST(ImBrowserOeffnen, HookFileOnlyWithBothVariables) {
    {
        Umfeld h;
        im_browser_oeffnen(*h.kern, "https://example.org/1");
        im_browser_oeffnen(*h.kern, "https://example.org/2");
        EXPECT_EQ(h.zeilen(), "https://example.org/1\nhttps://example.org/2\n");
        EXPECT_TRUE(h.oeffner.ziele().empty());
    }
    {
        // Without LAUNCHER_DATEN the hook is off and the system's opener gets the address.
        Umfeld h;
        Umgebung daten("LAUNCHER_DATEN", nullptr);
        im_browser_oeffnen(*h.kern, "https://example.org/3");
        EXPECT_EQ(h.oeffner.ziele(), std::vector<std::string>{"https://example.org/3"});
        EXPECT_EQ(h.zeilen(), "");
        h.oeffner.scheitern("no opener");
        try {
            im_browser_oeffnen(*h.kern, "https://example.org/4");
            ADD_FAILURE() << "no error";
        } catch (const Fehler& f) {
            EXPECT_EQ(f, fehler_mit_text("browser", "no opener"));
        }
    }
    {
        Umfeld h;
        std::filesystem::create_directories(h.t / "browser.txt");  // a folder in the file's place
        try {
            im_browser_oeffnen(*h.kern, "https://example.org/5");
            ADD_FAILURE() << "no error";
        } catch (const Fehler& f) {
            EXPECT_EQ(f.code, "datei");
            EXPECT_FALSE(f.text.empty());
        }
    }
}

TEST(KasseBezahlen, OpensTheWindowAsTheLanguageAndPlaceSay) {
    for (const char* sprache : {"de", "en"}) {
        for (bool ort : {false, true}) {
            Umfeld u(sprache);
            // Counts without test mode and whatever its value.
            Umgebung daten("LAUNCHER_DATEN", nullptr);
            Umgebung fenster_ort("LAUNCHER_FENSTER_ORT", ort ? "" : nullptr);
            const std::string adresse = u.server.adresse() + "/stripe/kasse/cs_1";
            EXPECT_EQ(u.rufen("kasse_bezahlen", {{"adresse", adresse}}).json, "null");
            auto offen = u.app.webfenster("kasse");
            ASSERT_TRUE(offen);
            EXPECT_EQ(offen->adresse, adresse);
            EXPECT_EQ(offen->titel, std::string(sprache) == "en" ? "Payment with Stripe, Tarnwick Launcher"
                                                                 : "Zahlung bei Stripe, Tarnwick Launcher");
            EXPECT_EQ(std::tie(offen->breite, offen->hoehe, offen->min_breite, offen->min_hoehe),
                      std::make_tuple(1040, 820, 480, 560));
            EXPECT_EQ(offen->besitzer, "main");
            EXPECT_EQ(offen->versatz, ort ? std::optional(std::pair(40, 40)) : std::nullopt);
            ASSERT_TRUE(offen->navigation && offen->neues_fenster && offen->zerstoert);
        }
    }
}

TEST(KasseBezahlen, HandlersKeepTheServerAndASecondWindowReplacesTheFirst) {
    Umfeld u;
    const std::string s = u.server.adresse();
    ASSERT_EQ(u.rufen("kasse_bezahlen", {{"adresse", s + "/stripe/kasse/cs_1"}}).art, R::Erfolg);
    auto erstes = u.app.webfenster("kasse");
    ASSERT_TRUE(erstes);
    EXPECT_EQ(erstes->navigation(s + "/konto/api/kasse/zurueck?sitzung=cs_1"), Navigation::schliessen);
    EXPECT_EQ(erstes->navigation("https://example.org/"), Navigation::verweigern);
    erstes->neues_fenster("https://example.org/neu");
    EXPECT_EQ(u.zeilen(), "https://example.org/\nhttps://example.org/neu\n");

    ASSERT_EQ(u.rufen("kasse_bezahlen", {{"adresse", "https://checkout.stripe.com/c/pay/cs_2"}}).art, R::Erfolg);
    EXPECT_EQ(u.app.geoeffnet().size(), 2u);
    EXPECT_EQ(u.app.webfenster("kasse")->adresse, "https://checkout.stripe.com/c/pay/cs_2");
    EXPECT_EQ(u.app.ereignisse("kasse_fenster"), std::vector<json>{json({{"zu", true}})});
    EXPECT_EQ(u.app.ereignisse("kasse_zurueck"), (std::vector<json>{{{"abbruch", false}, {"sitzung", "cs_1"}}}));
    EXPECT_EQ(u.app.ereignisse("kasse_extern").size(), 2u);
}

TEST(KasseBezahlen, RefusedAddressOrNoWindow) {
    Umfeld u;
    for (const char* adresse : {"https://example.org/", "https://checkout.stripe.com", "https://checkout.stripe.com/ x",
                                "http://127.0.0.1:1@example.org/", ""}) {
        EXPECT_EQ(abgelehnt(u.rufen("kasse_bezahlen", {{"adresse", adresse}})), fehler_code("adresse")) << adresse;
    }
    EXPECT_TRUE(u.app.geoeffnet().empty());
    u.app.webfenster_fehler("no display");
    EXPECT_EQ(abgelehnt(u.rufen("kasse_bezahlen", {{"adresse", "https://checkout.stripe.com/c/pay/cs_3"}})),
              fehler_mit_text("fenster", "no display"));
    EXPECT_EQ(u.rufen("kasse_bezahlen", json::object()).art, R::Text);
    EXPECT_TRUE(u.app.ereignisse().empty());
}

TEST(KasseImBrowser, OpensThePageThenClosesTheWindow) {
    Umfeld u;
    const std::string adresse = "https://checkout.stripe.com/c/pay/cs_4";
    ASSERT_EQ(u.rufen("kasse_bezahlen", {{"adresse", adresse}}).art, R::Erfolg);
    EXPECT_EQ(abgelehnt(u.rufen("kasse_im_browser", {{"adresse", "https://example.org/"}})), fehler_code("adresse"));
    EXPECT_TRUE(u.app.geschlossen().empty());
    EXPECT_EQ(u.zeilen(), "");

    EXPECT_EQ(u.rufen("kasse_im_browser", {{"adresse", adresse}}).json, "null");
    EXPECT_EQ(u.zeilen(), adresse + "\n");
    EXPECT_EQ(u.app.geschlossen(), std::vector<std::string>{"kasse"});
    EXPECT_EQ(u.app.ereignisse("kasse_fenster").size(), 1u);
    // Without a window only the browser opens.
    EXPECT_EQ(u.rufen("kasse_im_browser", {{"adresse", adresse}}).json, "null");
    EXPECT_EQ(u.app.ereignisse("kasse_fenster").size(), 1u);
}

TEST(KasseImBrowser, ABrowserThatFailsLeavesTheWindow) {
    Umfeld u;
    Umgebung daten("LAUNCHER_DATEN", nullptr);
    u.oeffner.scheitern("xdg-open: not found");
    const std::string adresse = "https://checkout.stripe.com/c/pay/cs_5";
    ASSERT_EQ(u.rufen("kasse_bezahlen", {{"adresse", adresse}}).art, R::Erfolg);
    EXPECT_EQ(abgelehnt(u.rufen("kasse_im_browser", {{"adresse", adresse}})),
              fehler_mit_text("browser", "xdg-open: not found"));
    EXPECT_TRUE(u.app.geschlossen().empty());
    EXPECT_TRUE(u.app.webfenster("kasse"));
}
