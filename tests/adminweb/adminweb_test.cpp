#include "adminweb/adminweb.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "adminweb/admin.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/testkern.hpp"
#include "konto/konto.hpp"

using namespace tarnwick;
using R = Rueckgabe::Art;
using testhilfe::abgelehnt;
using testhilfe::erfolg;

namespace {

const std::string TOKEN = std::string(64, 'd');
const std::string TARNWICK = "https://www.tarnwick.de";

std::vector<Befehl> befehle() {
    auto b = adminweb_befehle();
    for (auto& k : konto_befehle()) b.push_back(std::move(k));
    return b;
}

struct Umfeld : testhilfe::Testkern {
    testhilfe::Umgebung browser{"LAUNCHER_BROWSER_DATEI", (t / "browser.txt").c_str()};

    explicit Umfeld(bool discord = true) : Testkern(befehle()) {
        app.fenster_setzen("main", std::uint64_t{1});
        if (discord) {
            anmelden(TOKEN);
            testhilfe::schreiben(t / "daten" / "konto.json", R"({"name":"Team","discord":true})");
        }
    }
    json zeigen(json bereich) { return antwort("admin_web", {{"sichtbar", true}, {"bereich", std::move(bereich)}}); }
    std::vector<std::string> im_browser() {
        std::vector<std::string> zeilen;
        if (!std::filesystem::exists(t / "browser.txt")) return zeilen;
        std::string inhalt = testhilfe::lesen(t / "browser.txt");
        for (std::size_t a = 0, e; (e = inhalt.find('\n', a)) != std::string::npos; a = e + 1)
            zeilen.push_back(inhalt.substr(a, e - a));
        return zeilen;
    }
    std::optional<testhilfe::AufnahmeApp::Kindstand> ansicht() { return app.kindansicht("admin_web"); }
};

}  // namespace

TEST(Bereich, ReadAsObjectOrArrayOfFourNumbers) {
    EXPECT_EQ(bereich_lesen(json{{"x", 10}, {"y", 20.5}, {"b", 300}, {"h", 200}, {"z", "egal"}}),
              (Bereich{10, 20.5, 300, 200}));
    EXPECT_EQ(bereich_lesen(json::array({-10, 0, 19999.5, 1})), (Bereich{-10, 0, 19999.5, 1}));
    Umfeld u;
    for (json falsch : {json("10,20,30,40"), json(5), json::array({1, 2, 3}), json::array({1, 2, 3, 4, 5}),
                        json::array({1, 2, "3", 4}), json{{"x", 1}, {"y", 2}, {"b", 3}}, json{{"x", 1}, {"y", 2}, {"b", 3}, {"h", true}}}) {
        EXPECT_EQ(u.rufen("admin_web", {{"sichtbar", true}, {"bereich", falsch}}).art, R::Text) << falsch.dump();
    }
    EXPECT_EQ(u.rufen("admin_web", {{"sichtbar", "ja"}}).art, R::Text);
    EXPECT_EQ(u.rufen("admin_web", json::object()).art, R::Text);
    EXPECT_TRUE(u.app.kindlog().empty());
}

TEST(Bereich, ValidOnlyWithFiniteValuesAndSizesFromOneBelowTwentyThousand) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Fall {
        Bereich b;
        bool gueltig;
    };
    const Fall faelle[] = {
        {{0, 0, 19999.5, 100}, true}, {{0, 0, 20000, 100}, false}, {{0, 0, 100, 0.5}, false},
        {{-10, -5, 100, 100}, true},  {{0, 0, 1, 1}, true},        {{0, 0, 0.99, 1}, false},
        {{0, 0, 100, 19999.99}, true}, {{0, 0, 100, 20000}, false}, {{inf, 0, 100, 100}, false},
        {{0, nan, 100, 100}, false},  {{0, 0, inf, 100}, false},   {{0, 0, 100, nan}, false},
        {{1e300, -1e300, 5, 5}, true},
    };
    for (const auto& f : faelle) EXPECT_EQ(bereich_gueltig(f.b), f.gueltig) << f.b.x << " " << f.b.y << " " << f.b.b << " " << f.b.h;
    // A rectangle that is not finite never reaches the shell.
    Umfeld u;
    EXPECT_EQ(std::get<Fehler>(testhilfe::ausgang([&] {
                  admin_web_zeigen(u.app, *u.kern, u.kern->api->adresse, {nan, 0, 10, 10});
                  return 0;
              })),
              fehler_code("unbekannt"));
    EXPECT_EQ(u.zeigen({0, 0, 20000, 10}), testhilfe::fehler_wert("unbekannt"));
    EXPECT_EQ(u.zeigen({0, 0, 10, 0.5}), testhilfe::fehler_wert("unbekannt"));
    EXPECT_FALSE(u.ansicht());
}

TEST(DiscordErlaubt, TokenAndTheCachedFlagTrue) {
    struct Fall {
        bool token;
        std::optional<std::string> datei;
        bool erlaubt;
    };
    const Fall faelle[] = {
        {true, R"({"discord":true})", true},
        {true, R"({"discord":true,"admin":false})", true},
        {false, R"({"discord":true})", false},
        {true, std::nullopt, false},
        {true, R"({"discord":true)", false},
        {true, R"([{"discord":true}])", false},
        {true, R"({"admin":true})", false},
        {true, R"({"discord":"true"})", false},
        {true, R"({"discord":1})", false},
        {true, R"({"discord":false})", false},
        {true, R"({"discord":null})", false},
    };
    for (const auto& f : faelle) {
        Umfeld u(false);
        if (f.token) u.anmelden(TOKEN);
        if (f.datei) testhilfe::schreiben(u.t / "daten" / "konto.json", *f.datei);
        EXPECT_EQ(discord_erlaubt(*u.kern), f.erlaubt) << f.token << " " << f.datei.value_or("(none)");
    }
}

TEST(AdminAdresseErlaubt, WithTheStudiosHttpsBase) {
    struct Fall {
        std::string adresse;
        bool erlaubt;
    };
    const Fall faelle[] = {
        {TARNWICK + "/admin/discord", true},
        {TARNWICK + "/admin", true},
        {TARNWICK + "/admin/", true},
        {TARNWICK + "/admin/tickets/40?x=1#oben", true},
        {TARNWICK + "/administrator", false},
        {TARNWICK + "/adminx/discord", false},
        {TARNWICK + "/Admin/discord", false},
        {TARNWICK + "/", false},
        {TARNWICK, false},
        {TARNWICK + "/konto/profil", false},
        {"https://www.tarnwick.de:443/admin/discord", true},
        {"https://www.tarnwick.de:8443/admin/discord", false},
        {"https://www.tarnwick.de:80/admin/discord", false},
        {"http://www.tarnwick.de/admin/discord", false},
        {"https://ada@www.tarnwick.de/admin/discord", false},
        {"https://ada:geheim@www.tarnwick.de/admin/discord", false},
        {"https://:geheim@www.tarnwick.de/admin/discord", false},
        {"HTTPS://WWW.TARNWICK.DE/admin/discord", true},
        {"https://www.tarnwick.de./admin/discord", false},
        {"https://www.tarnwick.de.example.org/admin/discord", false},
        {"https://www.tarnwick.de@example.org/admin/discord", false},
        {"https://example.org/admin/discord", false},
        {TARNWICK + "/admin/../konto", false},
        {TARNWICK + "/admin/%2e%2e/konto", false},
        {TARNWICK + "/admin/.%2E/admin/x", true},  // climbs out and back in
        {TARNWICK + "/admin/a/../b", true},
        {TARNWICK + "/admin/./discord", true},
        {TARNWICK + "/admin/%2e%2e", false},
        {TARNWICK + "/admin/..", false},
        {TARNWICK + "/admin/..%2f", true},  // an encoded slash is no segment
        {TARNWICK + "/admin/dis cord", false},
        {TARNWICK + "\\admin\\discord", false},
        {TARNWICK + "/admin/\x01", false},
        {TARNWICK + "/admin/\xc2\x85", false},
        {TARNWICK + "/admin/\x7f", false},
        {"\t" + TARNWICK + "/admin/discord", false},
        {"mailto:team@tarnwick.de", false},
        {"about:blank", false},
        {"/admin/discord", false},
        {"", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(admin_adresse_erlaubt(f.adresse, TARNWICK), f.erlaubt) << f.adresse;
    EXPECT_TRUE(admin_adresse_erlaubt(TARNWICK + "/admin/discord", TARNWICK + "/"));
    EXPECT_TRUE(admin_adresse_erlaubt(TARNWICK + ":443/admin/discord", TARNWICK + ":443"));
    EXPECT_FALSE(admin_adresse_erlaubt(TARNWICK + "/admin/discord", "ftp://www.tarnwick.de"));
    EXPECT_FALSE(admin_adresse_erlaubt(TARNWICK + "/admin/discord", "kein server"));
}

TEST(AdminAdresseErlaubt, WithTheLoopbackBaseOnlyOnItsPort) {
    const std::string s = "http://127.0.0.1:4711";
    struct Fall {
        std::string adresse;
        bool erlaubt;
    };
    const Fall faelle[] = {
        {s + "/admin/discord", true},
        {s + "/admin/discord/zweite", true},
        {s + "/admin", true},
        {"http://127.0.0.1:4712/admin/discord", false},
        {"http://127.0.0.1/admin/discord", false},
        {"http://127.0.0.1:80/admin/discord", false},
        {"https://127.0.0.1:4711/admin/discord", false},
        {"http://localhost:4711/admin/discord", false},
        {"http://127.0.0.2:4711/admin/discord", false},
        {"http://2130706433:4711/admin/discord", true},  // the same host, as the standard reads it
        {"http://127.1:4711/admin/discord", true},
        {"http://127.0.0.1:4711@example.org/admin/discord", false},
        {s + "/konto/profil", false},
    };
    for (const auto& f : faelle) EXPECT_EQ(admin_adresse_erlaubt(f.adresse, s), f.erlaubt) << f.adresse;
    // A plain http base anywhere else allows nothing at all.
    for (const char* server : {"http://10.0.0.1:4711", "http://localhost:4711", "http://www.tarnwick.de",
                               "http://127.0.0.1:1@example.org"}) {
        const std::string seite = std::string(server) + "/admin/discord";
        EXPECT_FALSE(admin_adresse_erlaubt(seite, server)) << server;
    }
}

TEST(AdminNavigation, AllowedPagesLoadOtherWebAddressesGoToTheBrowser) {
    Umfeld u;
    const std::string s = u.kern->api->adresse;
    struct Fall {
        std::string adresse;
        bool erlaubt;
        bool browser;
    };
    const Fall faelle[] = {
        {s + "/admin/discord", true, false},
        {s + "/admin/tickets/40", true, false},
        {"about:blank", true, false},
        {s + "/konto/profil", false, true},
        {s + "/administrator", false, true},
        {"https://discord.com/channels/1", false, true},
        {"http://example.org/", false, true},
        {"mailto:team@tarnwick.de", false, false},
        {"file:///etc/passwd", false, false},
        {"data:text/html,hallo", false, false},
        {"javascript:alert(1)", false, false},
        {"about:srcdoc", false, false},
        {"HTTPS://example.org/", false, false},  // only "https://" and "http://" as written
    };
    std::vector<std::string> erwartet;
    for (const auto& f : faelle) {
        EXPECT_EQ(admin_navigation_pruefen(*u.kern, s, f.adresse), f.erlaubt) << f.adresse;
        if (f.browser) erwartet.push_back(f.adresse);
    }
    EXPECT_EQ(u.im_browser(), erwartet);
}

TEST(AdminWeb, CreatedOnceThenMovedHiddenAndShownWithoutReload) {
    Umfeld u;
    const std::string s = u.kern->api->adresse;
    // Hiding needs no view and no right.
    EXPECT_EQ(u.antwort("admin_web", {{"sichtbar", false}}), nullptr);
    EXPECT_EQ(u.zeigen({{"x", 240.5}, {"y", 64}, {"b", 1000}, {"h", 700}}), nullptr);
    auto a = u.ansicht();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->ansicht.adresse, s + "/admin/discord");
    EXPECT_EQ(a->ansicht.fenster, "main");
    EXPECT_EQ(a->ansicht.bereich, (Bereich{240.5, 64, 1000, 700}));
    EXPECT_EQ(u.zeigen(json::array({-10, 64, 19999.5, 700})), nullptr);
    EXPECT_EQ(u.ansicht()->ansicht.bereich, (Bereich{-10, 64, 19999.5, 700}));
    EXPECT_EQ(u.antwort("admin_web", {{"sichtbar", false}, {"bereich", nullptr}}), nullptr);
    EXPECT_FALSE(u.ansicht()->sichtbar);
    EXPECT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);
    EXPECT_TRUE(u.ansicht()->sichtbar);
    EXPECT_EQ(u.app.kindlog(), (std::vector<std::string>{"verbergen admin_web", "anlegen admin_web", "zeigen admin_web",
                                                         "verbergen admin_web", "zeigen admin_web"}));
    EXPECT_TRUE(u.im_browser().empty());
}

TEST(AdminWeb, RefusalsOfTheRightTheRectangleTheWindowAndTheShell) {
    {
        // Without the flag the view closes.
        Umfeld u;
        EXPECT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);
        testhilfe::schreiben(u.t / "daten" / "konto.json", R"({"discord":false})");
        EXPECT_EQ(u.zeigen({0, 0, 10, 10}), testhilfe::fehler_wert("kein_admin"));
        EXPECT_FALSE(u.ansicht());
        EXPECT_EQ(u.app.kindlog().back(), "schliessen admin_web");
        EXPECT_EQ(u.antwort("admin_web", {{"sichtbar", true}}), testhilfe::fehler_wert("kein_admin"));
    }
    {
        Umfeld u;
        EXPECT_EQ(u.antwort("admin_web", {{"sichtbar", true}}), testhilfe::fehler_wert("unbekannt"));
        EXPECT_EQ(u.antwort("admin_web", {{"sichtbar", true}, {"bereich", nullptr}}), testhilfe::fehler_wert("unbekannt"));
        u.app.kindansicht_fehler("the view cannot be made");
        EXPECT_EQ(u.zeigen({0, 0, 10, 10}), testhilfe::fehler_wert("fenster", "the view cannot be made"));
        u.app.kindansicht_fehler(std::nullopt);
        EXPECT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);
        u.app.kindansicht_fehler("no bounds");
        EXPECT_EQ(u.zeigen({0, 0, 20, 10}), testhilfe::fehler_wert("fenster", "no bounds"));
    }
    {
        Umfeld u;
        u.app.fenster_setzen("main", std::string("no native handle on this display"));
        EXPECT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);  // the window is there all the same
    }
    Umfeld u;
    testhilfe::AufnahmeApp ohne_fenster;
    auto zeigen = [&](App& app, const std::string& server) {
        return std::get<Fehler>(testhilfe::ausgang([&] {
            admin_web_zeigen(app, *u.kern, server, {0, 0, 10, 10});
            return 0;
        }));
    };
    EXPECT_EQ(zeigen(ohne_fenster, u.kern->api->adresse), fehler_code("fenster"));
    for (const char* server : {"http://10.0.0.1:4711", "http://localhost:4711", "http://127.0.0.1:1@example.org"})
        EXPECT_EQ(zeigen(u.app, server), fehler_code("adresse")) << server;
    EXPECT_TRUE(u.app.kindlog().empty());
}

TEST(AdminWeb, TheViewsHandlersKeepItOnTheStaffPages) {
    Umfeld u;
    const std::string s = u.kern->api->adresse;
    ASSERT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);
    auto k = u.ansicht()->ansicht;
    EXPECT_EQ(k.navigation(s + "/admin/discord"), Navigation::erlauben);
    EXPECT_EQ(k.navigation(s + "/konto/profil"), Navigation::verweigern);
    EXPECT_EQ(k.navigation("mailto:team@tarnwick.de"), Navigation::verweigern);
    // A new window never opens: an allowed page loads in the view, a web address goes to the
    // browser, anything else nowhere.
    k.neues_fenster(s + "/admin/discord/zweite");
    k.neues_fenster("https://discord.com/");
    k.neues_fenster("mailto:team@tarnwick.de");
    EXPECT_EQ(u.im_browser(), (std::vector<std::string>{s + "/konto/profil", "https://discord.com/"}));
    auto log = u.app.kindlog();
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& z) { return z.starts_with("laden"); }), 1);
    EXPECT_EQ(log.back(), "laden admin_web " + s + "/admin/discord/zweite");
}

TEST(AdminWebSchliessen, ClosesAndNeverFails) {
    Umfeld u;
    EXPECT_EQ(u.antwort("admin_web_schliessen"), nullptr);
    ASSERT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);
    EXPECT_EQ(u.antwort("admin_web_schliessen"), nullptr);
    EXPECT_FALSE(u.ansicht());
    // The next showing loads the page afresh.
    ASSERT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);
    auto log = u.app.kindlog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "anlegen admin_web"), 2);
}

TEST(Abmelden, ClosesTheStaffViewBeforeItSignsOut) {
    Umfeld u;
    ASSERT_EQ(u.zeigen({0, 0, 10, 10}), nullptr);
    std::optional<bool> ansicht_beim_abmelden;
    u.server.setze("POST", "/konto/api/abmelden", [&](const studio::Anfrage&) {
        ansicht_beim_abmelden = u.app.kindansicht_da("admin_web");
        return studio::Antwort::ok();
    });
    EXPECT_EQ(u.antwort("abmelden"), nullptr);
    EXPECT_EQ(ansicht_beim_abmelden, false);
    EXPECT_FALSE(token_lesen(*u.kern));
    // Signed out already: the view closes all the same.
    Umfeld v(false);
    v.app.kindansicht_anlegen({.label = "admin_web"});
    EXPECT_EQ(v.antwort("abmelden"), nullptr);
    EXPECT_FALSE(v.app.kindansicht_da("admin_web"));
}
