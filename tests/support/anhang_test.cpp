#include "support/anhang.hpp"

#include <gtest/gtest.h>

#include "adminweb/admin_anhang.hpp"
#include "grundlage/base64.hpp"
#include "hilfe/testkern.hpp"

using namespace tarnwick;
using testhilfe::fehler_wert;
using testhilfe::Testkern;
namespace fs = std::filesystem;

namespace {

const std::string KENNUNG = "0123456789abcdef0123456789ABCDEF";

struct Umfeld : Testkern {
    Umfeld() : Testkern([] {
        auto b = anhang_befehle();
        for (auto& x : admin_anhang_befehle()) b.push_back(std::move(x));
        return b;
    }()) {
        anmelden();
    }
    // The reply of both members for one kennung.
    void bieten(const std::string& kennung, const json& antwort) {
        server.setze("GET", "/konto/api/support/anhang/" + kennung, studio::Antwort::ok(antwort));
        server.setze("GET", "/konto/api/admin/tickets/anhang/" + kennung, studio::Antwort::ok(antwort));
    }
    json laden(const char* befehl, const std::string& kennung) { return antwort(befehl, {{"kennung", kennung}}); }
};

TEST(SupportAnhang, StoresUnderTheKennungAndOpens) {
    Umfeld u;
    u.bieten(KENNUNG, {{"endung", "PDF"}, {"daten", base64_schreiben("%PDF-1.4 anhang")}});
    EXPECT_EQ(u.laden("support_anhang", KENNUNG), nullptr);
    const fs::path datei = u.zwischen("Tarnwick Launcher Anhang") / (KENNUNG + ".pdf");
    EXPECT_EQ(fs::path(u.oeffner.warten()), datei);  // upper-case digits kept in the name
    EXPECT_EQ(testhilfe::lesen(datei), "%PDF-1.4 anhang");
    auto a = u.server.anfragen();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].ziel, "/konto/api/support/anhang/" + KENNUNG);
    EXPECT_EQ(a[0].kopfwert("x-launcher-token"), std::string(64, 'a'));

    // LOG is stored as ".txt"; an empty daten gives an empty file; again overwrites.
    u.bieten(KENNUNG, {{"endung", "LOG"}, {"daten", ""}});
    EXPECT_EQ(u.laden("support_anhang", KENNUNG), nullptr);
    EXPECT_EQ(fs::path(u.oeffner.warten(2)).filename(), KENNUNG + ".txt");
    EXPECT_EQ(fs::file_size(u.zwischen("Tarnwick Launcher Anhang") / (KENNUNG + ".txt")), 0u);
}

TEST(SupportAnhang, AKennungOf32HexDigitsOrNoRequest) {
    Umfeld u;
    for (const std::string& k : {KENNUNG.substr(1), KENNUNG + "0", KENNUNG.substr(1) + "g", std::string(),
                                KENNUNG.substr(1) + "/", "../" + KENNUNG.substr(3)}) {
        EXPECT_EQ(u.laden("support_anhang", k), fehler_wert("unbekannt")) << k;
        EXPECT_EQ(u.laden("admin_anhang", k), fehler_wert("unbekannt")) << k;
    }
    EXPECT_TRUE(u.server.anfragen().empty());
}

// The kinds each member takes; every refusal writes nothing.
TEST(SupportAnhang, TheKindsOfEachMember) {
    Umfeld u;
    for (std::string_view art : ANHANG_ENDUNGEN) {
        const std::string k = std::string(32, 'a');
        u.bieten(k, {{"endung", art}, {"daten", base64_schreiben("x")}});
        EXPECT_EQ(u.laden("support_anhang", k), nullptr) << art;
        bool admin = std::find(std::begin(ADMIN_ANHANG_ENDUNGEN), std::end(ADMIN_ANHANG_ENDUNGEN), art) !=
                     std::end(ADMIN_ANHANG_ENDUNGEN);
        EXPECT_EQ(u.laden("admin_anhang", k), admin ? json(nullptr) : fehler_wert("unbekannt")) << art;
    }
    for (const json& art : {json("exe"), json(""), json(nullptr), json(5), json(".pdf")}) {
        u.bieten(std::string(32, 'c'), {{"endung", art}, {"daten", base64_schreiben("x")}});
        EXPECT_EQ(u.laden("support_anhang", std::string(32, 'c')), fehler_wert("unbekannt")) << art;
    }
    u.bieten(std::string(32, 'd'), {{"daten", base64_schreiben("x")}});
    EXPECT_EQ(u.laden("support_anhang", std::string(32, 'd')), fehler_wert("unbekannt"));
    for (const char* k : {"cccc", "dddd"})
        for (const auto& e : fs::directory_iterator(u.zwischen("Tarnwick Launcher Anhang")))
            EXPECT_FALSE(e.path().filename().string().starts_with(k)) << e.path();
    EXPECT_EQ(u.server.anfragen("/konto/api/admin/tickets/anhang/" + std::string(32, 'a')).size(), std::size(ANHANG_ENDUNGEN));
}

TEST(SupportAnhang, BadBase64AndTheServersSignOut) {
    Umfeld u;
    for (const char* daten : {"eA", "eA==\n", "e A==", "eB=="}) {
        u.bieten(KENNUNG, {{"endung", "txt"}, {"daten", daten}});
        EXPECT_EQ(u.laden("support_anhang", KENNUNG), fehler_wert("server")) << daten;
    }
    EXPECT_FALSE(fs::exists(u.zwischen("Tarnwick Launcher Anhang") / (KENNUNG + ".txt")));

    for (const char* befehl : {"support_anhang", "admin_anhang"}) {
        Umfeld v;
        v.server.setze_praefix("GET", "/konto/api/", [](const studio::Anfrage&) {
            return studio::Antwort::fehler("anmeldung", "", 401);
        });
        EXPECT_EQ(v.laden(befehl, KENNUNG)["code"], "anmeldung") << befehl;
        EXPECT_FALSE(token_lesen(*v.kern)) << befehl;
        EXPECT_EQ(v.laden(befehl, KENNUNG), fehler_wert("anmeldung")) << befehl;
        EXPECT_EQ(v.server.anfragen().size(), 1u) << befehl;
    }
}


}  // namespace
