#include "huelle/updater.hpp"

#include <gtest/gtest.h>

#include "demo.hpp"
#include "grundlage/base64.hpp"
#include "hilfe/minisign.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/testkern.hpp"
#include "selbst_update/selbst_update.hpp"
#include "server/api.hpp"

using namespace tarnwick;
using testhilfe::MinisignPaar;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

struct Umfeld {
    MinisignPaar paar;
    TempOrdner t;
    studio::Server server;
    KunstUhr uhr;
    std::shared_ptr<HttpKlient> client = std::make_shared<HttpKlient>(uhr);
    const fs::path aufruf = t / "setup-aufruf.txt";
    Umgebung protokoll{"STUDIO_SETUP_PROTOKOLL", aufruf.c_str()};
    const std::string setup = testhilfe::lesen(testhilfe::im_build("studio-setup"));
    const std::string feed = server.adresse() + "/launcher/aktuell.json";

    // The signature file's text of `bytes`, by `signierer`.
    std::string signatur(const std::string& bytes, const MinisignPaar& signierer, bool alt = false) const {
        testhilfe::schreiben(t / "zu-signieren", bytes);
        return signierer.signieren(t / "zu-signieren", alt);
    }
    // The feed offers `version`, its installer `bytes` with the signature text `sig`.
    void bieten(const std::string& version, const std::string& bytes, const std::string& sig,
                studio::Antwort download = {}) {
        json f = {{"version", version},
                  {"notes", "Neu: alles"},
                  {"pub_date", "2026-01-01T00:00:00Z"},
                  {"platforms",
                   {{"linux-x86_64", {{"url", server.adresse() + "/launcher/setup"}, {"signature", base64_schreiben(sig)}}}}}};
        server.setze("GET", "/launcher/aktuell.json", studio::Antwort::json(f));
        download.body = bytes;
        download.typ = "application/octet-stream";
        server.setze("GET", "/launcher/setup", download);
    }
    std::unique_ptr<Updater> updater(std::optional<MinisignSchluessel> schluessel = std::nullopt) {
        Updaterumfeld u;
        u.schluessel = schluessel ? schluessel : minisign_schluessel_lesen(paar.pub_text());
        u.version = "0.2.16";
        u.client = client;
        u.ablage = [this] {
            fs::create_directories(t / "ablage");
            return t / "ablage";
        };
        return signierter_updater(u, {feed});
    }
    bool lief() const { return fs::exists(aufruf); }
};

std::string fehlertext(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(SigniertUpdater, FindsChecksAndInstalls) {
    for (bool alt : {false, true}) {
        Umfeld u;
        u.bieten("0.3.0", u.setup, u.signatur(u.setup, u.paar, alt));
        auto up = u.updater();
        auto fund = up->pruefen();
        ASSERT_TRUE(fund);
        EXPECT_EQ(fund->version, "0.3.0");
        EXPECT_EQ(fund->hinweise, "Neu: alles");
        std::uint64_t summe = 0;
        std::vector<std::optional<std::uint64_t>> gesamt;
        up->installieren([&](std::uint64_t n, std::optional<std::uint64_t> g) {
            summe += n;
            gesamt.push_back(g);
        });
        EXPECT_EQ(summe, u.setup.size());
        for (auto g : gesamt) EXPECT_EQ(g, u.setup.size());
        ASSERT_TRUE(u.lief());
        const fs::path datei = u.t / "ablage" / "Tarnwick-Launcher-Setup-0.3.0.exe";
        EXPECT_EQ(testhilfe::lesen(u.aufruf), datei.string() + "\n/P\n/UPDATE\n");
    }
}

TEST(SigniertUpdater, NothingNewerIsNoUpdate) {
    Umfeld u;
    for (const char* version : {"0.2.16", "0.2.15", "0.2.16-beta"}) {
        u.bieten(version, u.setup, u.signatur(u.setup, u.paar));
        EXPECT_FALSE(u.updater()->pruefen()) << version;
    }
}

// Every refused signature runs nothing and leaves no installer behind.
TEST(SigniertUpdater, ARefusedSignatureRunsNothing) {
    MinisignPaar anderes;
    struct Fall {
        const char* name;
        std::function<void(Umfeld&)> bieten;
    };
    const Fall faelle[] = {
        {"another key's signature", [&](Umfeld& u) { u.bieten("0.3.0", u.setup, u.signatur(u.setup, anderes)); }},
        {"a changed byte",
         [](Umfeld& u) {
             std::string geaendert = u.setup;
             geaendert[geaendert.size() / 2] ^= 1;
             u.bieten("0.3.0", geaendert, u.signatur(u.setup, u.paar));
         }},
        {"a changed byte, legacy form",
         [](Umfeld& u) { u.bieten("0.3.0", u.setup + "x", u.signatur(u.setup, u.paar, true)); }},
        {"a wrong key id",
         [](Umfeld& u) {
             std::string sig = u.signatur(u.setup, u.paar);
             auto anfang = sig.find('\n') + 1, ende = sig.find('\n', anfang);
             std::string zeile = *base64_lesen(sig.substr(anfang, ende - anfang));
             zeile[3] ^= 1;
             u.bieten("0.3.0", u.setup, sig.substr(0, anfang) + base64_schreiben(zeile) + sig.substr(ende));
         }},
        {"a changed trusted comment",
         [](Umfeld& u) {
             std::string sig = u.signatur(u.setup, u.paar);
             sig.insert(sig.find("\ntrusted comment: ") + 18, "x");
             u.bieten("0.3.0", u.setup, sig);
         }},
    };
    for (const auto& f : faelle) {
        Umfeld u;
        f.bieten(u);
        auto up = u.updater();
        ASSERT_TRUE(up->pruefen()) << f.name;
        EXPECT_FALSE(fehlertext([&] { up->installieren([](auto, auto) {}); }).empty()) << f.name;
        EXPECT_FALSE(u.lief()) << f.name;
        EXPECT_FALSE(fs::exists(u.t / "ablage" / "Tarnwick-Launcher-Setup-0.3.0.exe")) << f.name;
    }
    // A truncated signature line, or none at all: refused by the check already.
    Umfeld u;
    std::string sig = u.signatur(u.setup, u.paar);
    u.bieten("0.3.0", u.setup, sig.substr(0, sig.find('\n', sig.find('\n') + 1) - 3) + "\n" +
                                   sig.substr(sig.find('\n', sig.find('\n') + 1) + 1));
    EXPECT_FALSE(fehlertext([&] { u.updater()->pruefen(); }).empty());
    // Without a key nothing is installed.
    u.bieten("0.3.0", u.setup, sig);
    Updaterumfeld ohne;
    ohne.version = "0.2.16";
    ohne.client = u.client;
    ohne.ablage = [&] { return u.t.pfad(); };
    auto up = signierter_updater(ohne, {u.feed});
    ASSERT_TRUE(up->pruefen());
    EXPECT_FALSE(fehlertext([&] { up->installieren([](auto, auto) {}); }).empty());
    EXPECT_FALSE(u.lief());
}

TEST(SigniertUpdater, LengthsAddressesAndTheInstallersEnd) {
    {
        Umfeld u;  // no announced length
        studio::Antwort stuecke;
        stuecke.ohne_laenge = true;
        u.bieten("0.3.0", u.setup, u.signatur(u.setup, u.paar), stuecke);
        auto up = u.updater();
        ASSERT_TRUE(up->pruefen());
        std::vector<std::optional<std::uint64_t>> gesamt;
        up->installieren([&](std::uint64_t, std::optional<std::uint64_t> g) { gesamt.push_back(g); });
        ASSERT_FALSE(gesamt.empty());
        for (auto g : gesamt) EXPECT_FALSE(g);
    }
    {
        Umfeld u;  // the installer fails
        Umgebung code{"STUDIO_SETUP_CODE", "3"};
        u.bieten("0.3.0", u.setup, u.signatur(u.setup, u.paar));
        auto up = u.updater();
        ASSERT_TRUE(up->pruefen());
        EXPECT_EQ(fehlertext([&] { up->installieren([](auto, auto) {}); }), "the installer ended with 3");
        EXPECT_TRUE(u.lief());
    }
    {
        Umfeld u;  // a download elsewhere than https or this loopback server
        u.bieten("0.3.0", u.setup, u.signatur(u.setup, u.paar));
        for (const char* url : {"http://example.org/setup", "ftp://127.0.0.1:1/setup", "file:///tmp/setup"}) {
            json feed = {{"version", "0.3.0"},
                         {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", base64_schreiben("x")}}}}}};
            u.server.setze("GET", "/launcher/aktuell.json", studio::Antwort::json(feed));
            EXPECT_NE(fehlertext([&] { u.updater()->pruefen(); }).find("not allowed"), std::string::npos) << url;
        }
        u.server.setze("GET", "/launcher/aktuell.json", studio::Antwort::fehler("weg", "", 404));
        EXPECT_EQ(fehlertext([&] { u.updater()->pruefen(); }), "the update feed answered with status 404");
    }
    Updaterumfeld leer;
    EXPECT_THROW(signierter_updater(leer, {"http://www.tarnwick.de/launcher/aktuell.json"}), std::invalid_argument);
    EXPECT_THROW(signierter_updater(leer, {"nichts"}), std::invalid_argument);
    EXPECT_THROW(signierter_updater(leer, {}), std::runtime_error);
    EXPECT_NO_THROW(signierter_updater(leer, {"https://www.tarnwick.de/launcher/aktuell.json"}));
}

// The core's commands with this updater: the check, the download's events and the restart.
TEST(SigniertUpdater, ThroughTheCommands) {
    Umfeld u;
    u.bieten("0.3.0", u.setup, u.signatur(u.setup, u.paar));
    testhilfe::Testkern k(selbst_update_befehle(), base64_schreiben(u.paar.pub_text()));
    k.app.updater_fabrik = [&](const std::vector<std::string>& feeds) {
        Updaterumfeld x;
        x.schluessel = minisign_schluessel_aus_base64(k.kern->update_schluessel);
        x.version = "0.2.16";
        x.client = k.kern->api->client;
        x.ablage = [&] {
            fs::create_directories(u.t / "ablage");
            return u.t / "ablage";
        };
        EXPECT_EQ(feeds, std::vector<std::string>{k.server.adresse() + "/launcher/aktuell.json"});
        return signierter_updater(x, {u.feed});
    };
    EXPECT_EQ(k.antwort("update_pruefen"),
              (json{{"bereit", true}, {"weg", "signiert"}, {"version", "0.3.0"}, {"hinweise", "Neu: alles"}}));
    EXPECT_EQ(k.antwort("update_installieren", {{"weg", "signiert"}}), nullptr);
    EXPECT_TRUE(u.lief());
    EXPECT_EQ(k.app.neustarts(), 1);
    auto schritte = k.app.ereignisse("update");
    ASSERT_FALSE(schritte.empty());
    EXPECT_EQ(schritte.back(), (json{{"geladen", u.setup.size()}, {"gesamt", u.setup.size()}}));
}

}  // namespace
