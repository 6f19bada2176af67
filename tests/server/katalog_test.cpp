#include <gtest/gtest.h>

#include "grundlage/dateien.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"
#include "grundlage/json.hpp"
#include "server/katalog.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"
#include "studio.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;

namespace {

const json LEER = {{"katalog", {{"produkte", json::array()}}}};

struct KatalogUmgebung {
    TempOrdner ordner;
    std::unique_ptr<studio::Server> server = std::make_unique<studio::Server>();
    std::shared_ptr<Kern> kern = [this] {
        KernDienste d;
        d.plattform.schluesselbund = std::make_shared<testhilfe::SpeicherSchluesselbund>();
        return kern_bauen(ordner.pfad(), server->adresse(), d);
    }();

    fs::path datei() const { return ordner / "katalog.json"; }
    // The server goes away; a fresh client (no kept connection) still asks its address.
    void offline() {
        kern->api = api_bauen(server->adresse());
        server.reset();
    }
};

}  // namespace

TEST(Katalog, OnlineReplyIsStoredAndAnswered) {
    KatalogUmgebung u;
    json antwort = {{"ok", true},
                    {"launcher", {{"version", "0.2.16"}}},
                    {"katalog", {{"produkte", {{{"id", 1}, {"titel", {{"de", "Ostwalde"}, {"en", "Ostwalde"}}}}}},
                                 {"wurzel", "https://bilder.example/"}}}};
    u.server->setze("GET", "/konto/api/katalog", studio::Antwort::json(antwort));
    // English settings and a sign-in change nothing: German, without the token.
    u.kern->einstellungen->aendern([](Einstellungen e) {
        e.sprache = "en";
        return e;
    });
    u.kern->konto->anmelden(std::string(64, 'a'), [] {});

    EXPECT_EQ(katalog(*u.kern), antwort);
    EXPECT_EQ(testhilfe::lesen(u.datei()), json_text(antwort));
    auto log = u.server->anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].pfad, "/konto/api/katalog");
    EXPECT_EQ(log[0].kopf.count("x-launcher-token"), 0u);

    // Later without the server: the stored reply, "ok" and "launcher" included.
    u.offline();
    EXPECT_EQ(katalog(*u.kern), antwort);
}

TEST(Katalog, OfflineFromTheFileWhateverItHolds) {
    const std::pair<const char*, json> faelle[] = {
        {"[1,2]", json::array({1, 2})},
        {"7", json(7)},
        {"{\"katalog\":{\"produkte\":[{\"id\":3}]}}", json{{"katalog", {{"produkte", {{{"id", 3}}}}}}}},
        {"{kaputt", LEER},
        {"", LEER},
    };
    for (const auto& [inhalt, erwartet] : faelle) {
        KatalogUmgebung u;
        testhilfe::schreiben(u.datei(), inhalt);
        u.offline();
        EXPECT_EQ(katalog(*u.kern), erwartet) << inhalt;
    }
}

TEST(Katalog, AStoredCopyBeyondTheReplyBoundCountsAsAbsent) {
    KatalogUmgebung u;
    u.offline();
    // The value 7 padded with blanks to exactly the bound of a server reply, then one more.
    std::string inhalt = "7" + std::string(ANTWORT_GRENZE - 1, ' ');
    testhilfe::schreiben(u.datei(), inhalt);
    EXPECT_EQ(katalog(*u.kern), json(7));
    inhalt += ' ';
    testhilfe::schreiben(u.datei(), inhalt);
    EXPECT_EQ(katalog(*u.kern), LEER);
}

TEST(Katalog, FirstStartOfflineIsEmptyAndWritesNothing) {
    KatalogUmgebung u;
    u.offline();
    EXPECT_EQ(katalog(*u.kern), LEER);
    EXPECT_FALSE(fs::exists(u.datei()));
}

TEST(Katalog, ServerRefusalFallsBackToTheFile) {
    KatalogUmgebung u;
    testhilfe::schreiben(u.datei(), "{\"alt\":true}");
    u.server->setze("GET", "/konto/api/katalog", studio::Antwort::fehler("wartung", "Gleich zurück", 503));
    EXPECT_EQ(katalog(*u.kern), (json{{"alt", true}}));
    EXPECT_EQ(testhilfe::lesen(u.datei()), "{\"alt\":true}");
}

TEST(Katalog, UnwritableCopyStillAnswers) {
    KatalogUmgebung u;
    // A non-empty folder where the file belongs: the rename over it fails.
    fs::create_directories(u.datei() / "drin");
    u.server->setze("GET", "/konto/api/katalog", studio::Antwort::ok({{"katalog", {{"produkte", json::array()}}}}));
    EXPECT_EQ(katalog(*u.kern), (json{{"ok", true}, {"katalog", {{"produkte", json::array()}}}}));
    EXPECT_TRUE(fs::is_directory(u.datei()));
}
