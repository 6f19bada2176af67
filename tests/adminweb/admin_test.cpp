#include "adminweb/admin.hpp"

#include <gtest/gtest.h>

#include "demo.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/testkern.hpp"
#include "konto/konto.hpp"

using namespace tarnwick;
using R = Rueckgabe::Art;
using testhilfe::abgelehnt;
using testhilfe::erfolg;

namespace {

const std::string TOKEN = std::string(32, 'e') + std::string(32, 'F');

struct Umfeld : testhilfe::Testkern {
    explicit Umfeld(bool angemeldet = true) : Testkern(admin_befehle()) {
        if (angemeldet) anmelden(TOKEN);
        testhilfe::schreiben(daten("konto.json"), R"({"name":"Ada","admin":true})");
        testhilfe::schreiben(daten("bibliothek.json"), "[]");
    }
    std::filesystem::path daten(const std::string& name) const { return t / "daten" / name; }
};

}  // namespace

TEST(AdminwegErlaubt, LengthLeadingSlashDotsAndCharacters) {
    const std::string ae = "\xc3\xa4";  // ä, two bytes
    std::string umlaute;
    for (int i = 0; i < 150; ++i) umlaute += ae;
    struct Fall {
        std::string weg;
        bool erlaubt;
    };
    const Fall faelle[] = {
        {"kontenliste?q=", true},
        {"konten/12/launcher_ab", true},
        {"tickets?status=offen&q=M%C3%BCller", true},
        {"tickets?q=" + ae, true},
        {std::string(300, 'a'), true},
        {std::string(301, 'a'), false},
        {umlaute, true},  // 300 bytes
        {umlaute + "a", false},
        {"", false},
        {"/kontenliste", false},
        {"../stand", false},
        {"konten/../../stand", false},
        {"konten/..", false},
        {"..", false},
        {"a..b", false},
        {"konten/./1", true},
        {"tickets?q=a b", false},
        {"tickets?q=a\tb", false},
        {"tickets\n", false},
        {"tickets\r", false},
        {"tickets#oben", false},
        {std::string("tickets\0", 8), false},
        {"tickets\x7f", false},
        {"tickets\xc2\x85", false},  // U+0085, a C1 control
        {"tickets\xc2\x9f", false},
        {"tickets\xc2\xa0", true},  // U+00A0 is no control
        {"tickets?q=%23&x=1", true},
        {"Tickets", true},
    };
    for (const auto& f : faelle) EXPECT_EQ(adminweg_erlaubt(f.weg), f.erlaubt) << f.weg;
}

TEST(Admin, GetWithoutFelderPostWithThemAndTheQueryAsSent) {
    Umfeld u;
    u.server.setze("GET", "/konto/api/admin/tickets", studio::Antwort::ok({{"tickets", json::array()}, {"ich", "Ada"}}));
    u.server.setze("POST", "/konto/api/admin/konten/7/launcher_ab", studio::Antwort::ok());
    const json liste = erfolg(u.rufen("admin", {{"weg", "tickets?status=offen&q=M%C3%BCller%20%26%20S%C3%B6hne"}}));
    EXPECT_EQ(liste, json({{"ok", true}, {"tickets", json::array()}, {"ich", "Ada"}}));
    EXPECT_EQ(erfolg(u.rufen("admin", {{"weg", "konten/7/launcher_ab"}, {"felder", {{"geraet", "3"}}}})),
              json({{"ok", true}}));
    EXPECT_EQ(erfolg(u.rufen("admin", {{"weg", "konten/7/launcher_ab"}, {"felder", json::object()}})),
              json({{"ok", true}}));
    u.server.setze("GET", "/konto/api/admin/konten/7/launcher_ab", studio::Antwort::ok({{"get", true}}));
    EXPECT_EQ(erfolg(u.rufen("admin", {{"weg", "konten/7/launcher_ab"}, {"felder", nullptr}}))["get"], true);

    auto a = u.server.anfragen();
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].methode, "GET");
    EXPECT_EQ(a[0].pfad, "/konto/api/admin/tickets");
    EXPECT_EQ(a[0].ziel, "/konto/api/admin/tickets?status=offen&q=M%C3%BCller%20%26%20S%C3%B6hne");
    EXPECT_EQ(a[0].parameterwert("q"), "M\xc3\xbcller & S\xc3\xb6hne");
    EXPECT_EQ(a[0].body, "");
    EXPECT_EQ(a[0].kopfwert("x-launcher-token"), TOKEN);
    EXPECT_EQ(a[1].methode, "POST");
    EXPECT_EQ(a[1].body, "geraet=3");
    EXPECT_EQ(a[2].methode, "POST");
    EXPECT_EQ(a[2].body, "");
    EXPECT_EQ(a[3].methode, "GET");
}

TEST(Admin, AnUmlautAndThreeHundredBytesAreSentInEnglishBelowEn) {
    Umfeld u;
    u.sprache("en");
    const std::string lang = "konten/" + std::string(293, '1');
    ASSERT_EQ(lang.size(), 300u);
    u.server.setze_praefix("GET", "/en/konto/api/admin/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    EXPECT_EQ(erfolg(u.rufen("admin", {{"weg", lang}})), json({{"ok", true}}));
    EXPECT_EQ(erfolg(u.rufen("admin", {{"weg", "kontenliste?q=J\xc3\xbcrgen"}})), json({{"ok", true}}));
    auto a = u.server.anfragen();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].pfad, "/en/konto/api/admin/" + lang);
    EXPECT_EQ(a[1].parameterwert("q"), "J\xc3\xbcrgen");
    EXPECT_EQ(abgelehnt(u.rufen("admin", {{"weg", lang + "1"}})), fehler_code("unbekannt"));
    EXPECT_EQ(u.server.anfragen().size(), 2u);
}

TEST(Admin, RefusedPathsAndMissingTokenSendNothingAndDeleteNothing) {
    for (bool angemeldet : {true, false}) {
        Umfeld u(angemeldet);
        // The path is judged before the sign-in.
        for (const char* weg : {"", "/konten", "../stand", "konten/../stand", "tickets?q=a b", "tickets#x"})
            EXPECT_EQ(abgelehnt(u.rufen("admin", {{"weg", weg}})), fehler_code("unbekannt")) << weg;
        if (!angemeldet) {
            EXPECT_EQ(abgelehnt(u.rufen("admin", {{"weg", "kontenliste?q="}})), fehler_code("anmeldung"));
            EXPECT_TRUE(std::filesystem::exists(u.daten("konto.json")));
            EXPECT_TRUE(std::filesystem::exists(u.daten("bibliothek.json")));
        }
        EXPECT_TRUE(u.server.anfragen().empty());
    }
    // `weg` is required, `felder` holds texts only: the channel refuses before the body runs.
    Umfeld u;
    for (json args : {json::object(), json{{"weg", 1}}, json{{"weg", "tickets"}, {"felder", {{"a", 1}}}},
                      json{{"weg", "tickets"}, {"felder", {{"a", true}}}}, json{{"weg", "tickets"}, {"felder", "a=1"}}}) {
        EXPECT_EQ(u.rufen("admin", args).art, R::Text) << args.dump();
    }
    EXPECT_TRUE(u.server.anfragen().empty());
}

TEST(Admin, KeinAdminPassesThroughAnmeldungForgetsTheSignIn) {
    Umfeld u;
    u.server.setze("GET", "/konto/api/admin/kontenliste", studio::Antwort::fehler("kein_admin", "", 403));
    EXPECT_EQ(abgelehnt(u.rufen("admin", {{"weg", "kontenliste?q="}})), (Fehler{"kein_admin", "", json(403)}));
    EXPECT_EQ(token_lesen(*u.kern), TOKEN);
    EXPECT_TRUE(std::filesystem::exists(u.daten("konto.json")));

    u.server.setze("GET", "/konto/api/admin/tickets", studio::Antwort{.status = 500, .body = "oops", .typ = "text/plain"});
    EXPECT_EQ(abgelehnt(u.rufen("admin", {{"weg", "tickets"}})), fehler_mit_text("server", "Status 500"));
    EXPECT_EQ(token_lesen(*u.kern), TOKEN);

    u.server.setze("GET", "/konto/api/admin/tickets", studio::Antwort::fehler("anmeldung", "Abgelaufen", 401));
    EXPECT_EQ(abgelehnt(u.rufen("admin", {{"weg", "tickets"}})), (Fehler{"anmeldung", "Abgelaufen", json(401)}));
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_FALSE(u.bund->lesen("Tarnwick Launcher", "geraetetoken"));
    EXPECT_FALSE(std::filesystem::exists(u.daten("konto.json")));
    EXPECT_FALSE(std::filesystem::exists(u.daten("bibliothek.json")));
}

TEST(Admin, UnreachableServerIsNetz) {
    Umfeld u;
    u.server.stoppen();
    EXPECT_EQ(abgelehnt(u.rufen("admin", {{"weg", "tickets"}})).code, "netz");
    EXPECT_EQ(token_lesen(*u.kern), TOKEN);
}

// The demo studio of `make run` and the end-to-end tests: the staff account reaches the staff
// interface, the customer's account is refused.
TEST(DemoStudio, TheStaffAccountWorksOnATicketTheCustomerIsRefused) {
    Umfeld u(false);
    studio::demo_einrichten(u.server);
    anmelden(*u.kern, "demo@tarnwick.de", "tarnwick");
    EXPECT_EQ(std::get<Fehler>(testhilfe::ausgang([&] { return admin(*u.kern, "tickets", std::nullopt); })).code,
              "kein_admin");
    abmelden(*u.kern, u.app);

    const json konto = anmelden(*u.kern, "team@tarnwick.de", "tarnwick");
    EXPECT_EQ(konto["admin"], true);
    EXPECT_EQ(konto["discord"], true);
    EXPECT_EQ(admin(*u.kern, "kontenliste?q=demo", std::nullopt)["konten"].size(), 1u);
    EXPECT_EQ(admin(*u.kern, "konten/1", std::nullopt)["launcher"].size(), 1u);
    admin(*u.kern, "konten/1/launcher_ab", Felder{{"geraet", "7"}});
    EXPECT_EQ(admin(*u.kern, "konten/1", std::nullopt)["launcher"].size(), 0u);
    const json liste = admin(*u.kern, "tickets?status=offen&q=", std::nullopt);
    ASSERT_EQ(liste["tickets"].size(), 1u);
    const std::string id = std::to_string(liste["tickets"][0]["id"].get<int>());
    json t = admin(*u.kern, "tickets/" + id + "/aktion", Felder{{"aktion", "uebernehmen"}, {"sprache", "de"}});
    EXPECT_EQ(t["ticket"]["meins"], true);
    t = admin(*u.kern, "tickets/" + id + "/aktion", Felder{{"aktion", "antworten"}, {"text", "Schau mal nach."}});
    EXPECT_EQ(t["eintraege"].back()["text"], "Schau mal nach.");
    EXPECT_EQ(admin(*u.kern, "tickets?status=meine&q=", std::nullopt)["tickets"].size(), 1u);
}
