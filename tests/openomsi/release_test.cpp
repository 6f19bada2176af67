#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "feed.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "kern/kern.hpp"
#include "openomsi/stand.hpp"
#include "programm/kern_bauen.hpp"
#include "openomsi/fassung.hpp"
#include "openomsi/release.hpp"
#include "server/api.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::Ausgang;
using testhilfe::ausgang;
using testhilfe::im_hintergrund;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
using testhilfe::warten_bis;

namespace {

const std::string PRAEFIX = "https://github.com/openOMSI-org/openOMSI/releases/download/";
const std::string HEX = std::string(32, 'a') + std::string(32, '0');

json asset(const std::string& tag, const std::string& name, std::uint64_t groesse = 1000) {
    return {{"name", name},
            {"browser_download_url", PRAEFIX + tag + "/" + name},
            {"digest", "sha256:" + HEX},
            {"size", groesse},
            {"state", "uploaded"}};
}

const std::string SETUP = "openOMSI-0.9.3-windows-x64-setup.exe";
const std::string ZIP = "openOMSI-0.9.3-windows-x64.zip";

json gut() { return feed::Feed::release_record("v0.9.3", {asset("v0.9.3", SETUP), asset("v0.9.3", ZIP)}); }

OpenomsiDatei datei(const std::string& tag, const std::string& name, std::uint64_t groesse = 1000) {
    return {name, PRAEFIX + tag + "/" + name, HEX, groesse};
}

const OpenomsiRelease BEIDE{"0.9.3", datei("v0.9.3", SETUP), datei("v0.9.3", ZIP)};

Fehler fehler_von(const Ausgang<ReleaseErgebnis>& a) {
    if (auto* f = std::get_if<Fehler>(&a)) return *f;
    ADD_FAILURE() << "success: " << std::get<ReleaseErgebnis>(a).release.version;
    return {};
}

struct FeedUmgebung {
    TempOrdner ordner;
    feed::Feed f;
    KunstUhr uhr;
    Umgebung daten{"LAUNCHER_DATEN", ordner.pfad().c_str()};
    Umgebung quelle{"LAUNCHER_OPENOMSI_QUELLE", f.basis().c_str()};
    Umgebung lokal{"LAUNCHER_OPENOMSI_DATEN", (ordner / "oo").c_str()};
    std::shared_ptr<Kern> kern;
    json setup_asset, zip_asset;

    FeedUmgebung() {
        KernDienste dienste;
        dienste.uhr = &uhr;
        kern = kern_bauen(ordner / "daten", "http://127.0.0.1:1", dienste);
        veroeffentlichen("0.9.3");
    }

    // A true release of `version` with both files served by the feed.
    OpenomsiRelease veroeffentlichen(const std::string& version) {
        const std::string tag = "v" + version;
        setup_asset = f.datei(tag, setup_name(version), "setup " + version);
        zip_asset = f.datei(tag, zip_name(version), "zip " + version);
        f.release(feed::Feed::release_record(tag, {setup_asset, zip_asset}));
        return erwartet(version);
    }

    OpenomsiRelease erwartet(const std::string& version) const {
        auto d = [&](const json& a) {
            return OpenomsiDatei{a["name"], a["browser_download_url"], std::string(a["digest"]).substr(7), a["size"]};
        };
        return {version, d(setup_asset), d(zip_asset)};
    }

    void lokale_liste(const std::string& inhalt) { testhilfe::schreiben(ordner / "oo" / "guard" / "bad-versions", inhalt); }

    Ausgang<ReleaseErgebnis> holen(bool frisch) {
        return ausgang([&] { return openomsi_release_holen(*kern, frisch); });
    }

    std::size_t release_anfragen() const { return f.anfragen(feed::RELEASE_PFAD).size(); }
    std::size_t health_anfragen() const { return f.anfragen(feed::HEALTH_PFAD).size(); }
    std::vector<std::string> health_fassungen() { return kern->openomsi->health_fassungen.kopie(); }
    std::shared_ptr<const OpenomsiReleasePuffer> puffer() { return kern->openomsi->release_puffer.kopie(); }
};

}  // namespace

TEST(OpenomsiReleaseLesen, Checks) {
    using Aendern = std::function<void(json&)>;
    auto setup_feld = [](const char* feld, json wert) -> Aendern {
        return [=](json& r) { r["assets"][0][feld] = wert; };
    };
    struct Fall {
        const char* was;
        Aendern aendern;
        std::optional<OpenomsiRelease> erwartet;  // none: "openomsi_release"
    };
    const OpenomsiRelease nur_zip{"0.9.3", std::nullopt, datei("v0.9.3", ZIP)};
    const OpenomsiRelease nur_setup{"0.9.3", datei("v0.9.3", SETUP), std::nullopt};
    const std::uint64_t mib400 = 400ull << 20, gib = 1ull << 30;
    const Fall faelle[] = {
        {"both files", [](json&) {}, BEIDE},
        {"draft missing", [](json& r) { r.erase("draft"); }, std::nullopt},
        {"draft true", [](json& r) { r["draft"] = true; }, std::nullopt},
        {"draft as text", [](json& r) { r["draft"] = "false"; }, std::nullopt},
        {"prerelease missing", [](json& r) { r.erase("prerelease"); }, std::nullopt},
        {"prerelease true", [](json& r) { r["prerelease"] = true; }, std::nullopt},
        {"tag without v",
         [](json& r) { r = feed::Feed::release_record("0.9.3", {asset("0.9.3", SETUP)}); },
         OpenomsiRelease{"0.9.3", datei("0.9.3", SETUP), std::nullopt}},
        {"tag V0.9.3", [](json& r) { r["tag_name"] = "V0.9.3"; }, std::nullopt},
        {"tag vv0.9.3", [](json& r) { r["tag_name"] = "vv0.9.3"; }, std::nullopt},
        {"tag 0.9.3-beta", [](json& r) { r = feed::Feed::release_record("0.9.3-beta", {asset("0.9.3-beta", "openOMSI-0.9.3-beta-windows-x64.zip")}); }, std::nullopt},
        {"tag a number", [](json& r) { r["tag_name"] = 93; }, std::nullopt},
        {"assets missing", [](json& r) { r.erase("assets"); }, std::nullopt},
        {"assets an object", [](json& r) { r["assets"] = json::object(); }, std::nullopt},
        {"no assets", [](json& r) { r["assets"] = json::array(); }, std::nullopt},
        {"only the archive", [](json& r) { r["assets"].erase(0); }, nur_zip},
        {"only the set-up", [](json& r) { r["assets"].erase(1); }, nur_setup},
        {"neither file", [](json& r) { r["assets"] = {asset("v0.9.3", "openOMSI-0.9.3-linux.tar.gz")}; }, std::nullopt},
        {"odd elements before",
         [](json& r) {
             json vorne = {1, nullptr, json::object(), {{"name", 7}}, asset("v0.9.3", "openOMSI-0.9.3-windows-x64-SETUP.exe")};
             for (auto& a : r["assets"]) vorne.push_back(a);
             r["assets"] = vorne;
         },
         BEIDE},
        {"a wrong first set-up before a right one",
         [](json& r) {
             json falsch = asset("v0.9.3", SETUP);
             falsch["browser_download_url"] = "https://github.com/evil/x/releases/download/v0.9.3/" + SETUP;
             r["assets"].insert(r["assets"].begin(), falsch);
         },
         std::nullopt},
        {"address with the version as folder", setup_feld("browser_download_url", PRAEFIX + "0.9.3/" + SETUP), std::nullopt},
        {"address missing", [](json& r) { r["assets"][0].erase("browser_download_url"); }, std::nullopt},
        {"digest in upper case", setup_feld("digest", "sha256:" + std::string(32, 'A') + std::string(32, '0')), BEIDE},
        {"digest of sha512", setup_feld("digest", "sha512:" + HEX), std::nullopt},
        {"digest SHA256:", setup_feld("digest", "SHA256:" + HEX), std::nullopt},
        {"digest of 63 digits", setup_feld("digest", "sha256:" + HEX.substr(1)), std::nullopt},
        {"digest of 65 digits", setup_feld("digest", "sha256:" + HEX + "0"), std::nullopt},
        {"digest not hex", setup_feld("digest", "sha256:" + HEX.substr(1) + "g"), std::nullopt},
        {"digest missing", [](json& r) { r["assets"][0].erase("digest"); }, std::nullopt},
        {"size 0", setup_feld("size", 0), std::nullopt},
        {"size negative", setup_feld("size", -1), std::nullopt},
        {"size fractional", setup_feld("size", 1000.5), std::nullopt},
        {"size as float", setup_feld("size", 1000.0), std::nullopt},
        {"size as text", setup_feld("size", "1000"), std::nullopt},
        {"size missing", [](json& r) { r["assets"][0].erase("size"); }, std::nullopt},
        {"size 1", setup_feld("size", 1),
         OpenomsiRelease{"0.9.3", datei("v0.9.3", SETUP, 1), datei("v0.9.3", ZIP)}},
        {"set-up of exactly 400 MiB", setup_feld("size", mib400),
         OpenomsiRelease{"0.9.3", datei("v0.9.3", SETUP, mib400), datei("v0.9.3", ZIP)}},
        {"set-up one byte more", setup_feld("size", mib400 + 1), std::nullopt},
        {"archive of exactly 1 GiB", [=](json& r) { r["assets"][1]["size"] = gib; },
         OpenomsiRelease{"0.9.3", datei("v0.9.3", SETUP), datei("v0.9.3", ZIP, gib)}},
        {"archive one byte more", [=](json& r) { r["assets"][1]["size"] = gib + 1; }, std::nullopt},
        {"state failed", setup_feld("state", "failed"), std::nullopt},
        {"state empty", setup_feld("state", ""), std::nullopt},
        {"state null", setup_feld("state", nullptr), BEIDE},
        {"state a number", setup_feld("state", 1), BEIDE},
        {"state missing", [](json& r) { r["assets"][0].erase("state"); }, BEIDE},
        {"not an object", [](json& r) { r = json::array({r}); }, std::nullopt},
    };
    for (const auto& f : faelle) {
        json r = gut();
        f.aendern(r);
        auto a = ausgang([&] { return openomsi_release_lesen(r, PRAEFIX); });
        if (f.erwartet) {
            ASSERT_TRUE(std::holds_alternative<OpenomsiRelease>(a)) << f.was;
            EXPECT_EQ(std::get<OpenomsiRelease>(a), *f.erwartet) << f.was;
        } else {
            ASSERT_TRUE(std::holds_alternative<Fehler>(a)) << f.was;
            EXPECT_EQ(std::get<Fehler>(a), fehler_code("openomsi_release")) << f.was;
        }
    }
}

TEST(Health, MatchAndList) {
    json viele = json::array();
    for (int i = 0; i < 250; ++i) viele.push_back("1." + std::to_string(i));
    struct Fall {
        json health;
        bool enthaelt;  // 0.9.3
        std::vector<std::string> liste;
    };
    std::vector<std::string> erste200;
    for (int i = 0; i < 200; ++i) erste200.push_back("1." + std::to_string(i));
    const Fall faelle[] = {
        {{{"bad", json::array()}}, false, {}},
        {{{"bad", {" v0.9.3 "}}}, true, {"0.9.3"}},
        {{{"bad", {"V0.9.3"}}}, false, {"0.9.3"}},
        {{{"bad", {"vv0.9.3"}}}, true, {"0.9.3"}},
        {{{"bad", {"0.9.3.0", "0.9"}}}, false, {"0.9.3.0", "0.9"}},
        {{{"bad", {1, nullptr, "", "  v ", "0.9.2", {{"v", "0.9.3"}}}}}, false, {"0.9.2"}},
        {{{"bad", "0.9.3"}}, false, {}},
        {json::object(), false, {}},
        {json::array({"0.9.3"}), false, {}},
        {{{"bad", viele}}, false, erste200},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(health_enthaelt(f.health, "0.9.3"), f.enthaelt) << f.health.dump();
        EXPECT_EQ(health_liste(f.health), f.liste) << f.health.dump();
    }
    // The match has no limit of entries.
    EXPECT_TRUE(health_enthaelt({{"bad", viele}}, "1.230"));
}

TEST(SchlechteFassungen, LocalList) {
    TempOrdner ordner;
    Umgebung daten("LAUNCHER_DATEN", ordner.pfad().c_str());
    Umgebung lokal("LAUNCHER_OPENOMSI_DATEN", (ordner / "oo").c_str());
    const auto datei = ordner / "oo" / "guard" / "bad-versions";
    EXPECT_TRUE(schlechte_fassungen_lesen().empty()) << "no file";

    std::string hundert;
    for (int i = 0; i < 100; ++i) hundert += "1." + std::to_string(i) + "\n";
    std::vector<std::string> erste100;
    for (int i = 0; i < 100; ++i) erste100.push_back("1." + std::to_string(i));
    std::string leer_hundert(99, '\n');
    struct Fall {
        std::string inhalt;
        std::vector<std::string> liste;
    };
    const Fall faelle[] = {
        {"0.9.1\n v0.9.2 \r\nV0.9.3\r\n\n  \nvv1.0", {"0.9.1", "0.9.2", "0.9.3", "1.0"}},
        {"0.9.3-hotfix\n", {"0.9.3-hotfix"}},
        {hundert + "0.9.3\n", erste100},
        {leer_hundert + "0.9.3\n0.9.4", {"0.9.3"}},  // empty lines count as lines
        {"0.9.3\n\xff\xfe\n", {}},
        {"", {}},
    };
    for (const auto& f : faelle) {
        testhilfe::schreiben(datei, f.inhalt);
        EXPECT_EQ(schlechte_fassungen_lesen(), f.liste) << testhilfe::lesen(datei);
    }

    // Outside test mode the folder is ".openomsi" in the home folder, whatever the variable says.
    TempOrdner heim;
    testhilfe::schreiben(heim / ".openomsi" / "guard" / "bad-versions", "v2.0\n");
    Umgebung home("HOME", heim.pfad().c_str());
    testhilfe::schreiben(datei, "0.9.9");
    EXPECT_EQ(schlechte_fassungen_lesen(), std::vector<std::string>{"0.9.9"}) << "test mode";
    {
        Umgebung ohne("LAUNCHER_DATEN", nullptr);
        EXPECT_EQ(schlechte_fassungen_lesen(), std::vector<std::string>{"2.0"});
        Umgebung kein_heim("HOME", nullptr);
        EXPECT_TRUE(schlechte_fassungen_lesen().empty());
    }
    {
        Umgebung blank("LAUNCHER_OPENOMSI_DATEN", " ");
        EXPECT_EQ(schlechte_fassungen_lesen(), std::vector<std::string>{"2.0"}) << "a blank variable counts as none";
    }
}

TEST(OpenomsiReleaseHolen, ReadsReleaseAndHealthAndStoresThem) {
    FeedUmgebung u;
    u.f.health({{"bad", {"0.9.1", "V0.9.3"}}});
    auto a = u.holen(false);
    ASSERT_TRUE(std::holds_alternative<ReleaseErgebnis>(a)) << fehler_von(a).text;
    const ReleaseErgebnis erwartet{u.erwartet("0.9.3"), false};
    EXPECT_EQ(std::get<ReleaseErgebnis>(a), erwartet);
    ASSERT_NE(u.puffer(), nullptr);
    EXPECT_EQ(u.puffer()->ergebnis, erwartet);
    EXPECT_EQ(u.health_fassungen(), (std::vector<std::string>{"0.9.1", "0.9.3"}));

    auto release = u.f.anfragen(feed::RELEASE_PFAD);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_EQ(release[0].kopfwert("accept"), "application/vnd.github+json");
    EXPECT_EQ(release[0].kopfwert("x-github-api-version"), "2022-11-28");
    auto health = u.f.anfragen(feed::HEALTH_PFAD);
    ASSERT_EQ(health.size(), 1u);
    EXPECT_EQ(health[0].kopf.count("x-github-api-version"), 0u);
    EXPECT_EQ(health[0].kopfwert("user-agent"), "TarnwickLauncher/" + std::string(PROGRAMMVERSION));
}

// Which list marks the release 0.9.3 as faulty, and what is stored of "health.json".
TEST(OpenomsiReleaseHolen, FaultyVersions) {
    struct Fall {
        const char* was;
        std::optional<json> health;  // none: 404
        std::string lokal;
        bool kaputt;
        std::vector<std::string> gespeichert;
    };
    const Fall faelle[] = {
        {"404, no local list", std::nullopt, "", false, {}},
        {"404, local 0.9.3-hotfix", std::nullopt, "0.9.1\n0.9.3-hotfix\n", true, {}},
        {"404, local 0.9", std::nullopt, "0.9", false, {}},
        {"404, local v0.9.3.0", std::nullopt, "v0.9.3.0", true, {}},
        {"empty bad", json{{"bad", json::array()}}, "", false, {}},
        {"bad v0.9.3 with blanks", json{{"bad", {" v0.9.3 "}}}, "", true, {"0.9.3"}},
        {"bad V0.9.3", json{{"bad", {"V0.9.3"}}}, "", false, {"0.9.3"}},
        {"bad 0.9.3.0 is no match", json{{"bad", {"0.9.3.0"}}}, "", false, {"0.9.3.0"}},
        {"bad V0.9.3, local 0.9.3", json{{"bad", {"V0.9.3"}}}, "0.9.3", true, {"0.9.3"}},
    };
    for (const auto& f : faelle) {
        FeedUmgebung u;
        if (f.health) u.f.health(*f.health);
        u.lokale_liste(f.lokal);
        u.kern->openomsi->health_fassungen.setzen({"alt"});
        auto a = u.holen(true);
        ASSERT_TRUE(std::holds_alternative<ReleaseErgebnis>(a)) << f.was << ": " << fehler_von(a).text;
        EXPECT_EQ(std::get<ReleaseErgebnis>(a).kaputt, f.kaputt) << f.was;
        EXPECT_EQ(u.puffer()->ergebnis.kaputt, f.kaputt) << f.was;
        EXPECT_EQ(u.health_fassungen(), f.gespeichert) << f.was;
    }
}

// Every bad form of the feed fails the lookup with its code and text, and leaves the stored
// release and health list as they were.
TEST(OpenomsiReleaseHolen, FeedFailures) {
    feed::Feed fremd;
    const std::string neun_mib(9u << 20, ' ');
    struct Fall {
        const char* was;
        std::function<void(FeedUmgebung&)> stellen;
        Fehler fehler;  // an empty text: any text but the empty one
    };
    auto release = [](studio::Antwort a) { return [a](FeedUmgebung& u) { u.f.release_antwort(a); }; };
    auto health = [](studio::Antwort a) { return [a](FeedUmgebung& u) { u.f.health_antwort(a); }; };
    const Fall faelle[] = {
        {"release 404", release(studio::Antwort::json({{"message", "Not Found"}}, 404)),
         fehler_mit_text("openomsi_github", "Status 404")},
        {"release 500 with a good body", [](FeedUmgebung& u) { u.f.release_antwort(studio::Antwort::json(gut(), 500)); },
         fehler_mit_text("openomsi_github", "Status 500")},
        {"release not JSON", release(studio::Antwort{200, "<html>", "text/html"}), fehler_code("openomsi_github")},
        {"release over 8 MiB", [&](FeedUmgebung& u) { u.f.release_antwort(studio::Antwort{200, gut().dump() + neun_mib}); },
         fehler_mit_text("openomsi_github", "Antwort größer als 8 MiB")},
        {"release a draft",
         [](FeedUmgebung& u) {
             json r = feed::Feed::release_record("v0.9.3", {u.setup_asset});
             r["draft"] = true;
             u.f.release(r);
         },
         fehler_code("openomsi_release")},
        {"release redirected to another port",
         [&](FeedUmgebung& u) { u.f.weiterleitung(feed::RELEASE_PFAD, fremd.basis() + feed::RELEASE_PFAD); },
         fehler_mit_text("openomsi_github", "Weiterleitung nicht erlaubt")},
        {"release redirected to the service",
         [](FeedUmgebung& u) { u.f.weiterleitung(feed::RELEASE_PFAD, "https://api.github.com" + feed::RELEASE_PFAD); },
         fehler_mit_text("openomsi_github", "Weiterleitung nicht erlaubt")},
        {"health 500", health(studio::Antwort::json({{"bad", json::array()}}, 500)),
         fehler_mit_text("openomsi_github", "health.json Status 500")},
        {"health 403", health(studio::Antwort::json({{"message", "rate limit"}}, 403)),
         fehler_mit_text("openomsi_github", "health.json Status 403")},
        {"health not JSON", health(studio::Antwort{200, "bad: []", "text/plain"}), fehler_code("openomsi_github")},
        {"health bad as a text", health(studio::Antwort::json({{"bad", "0.9.3"}})),
         fehler_mit_text("openomsi_github", "health.json ohne Liste")},
        {"health without bad", health(studio::Antwort::json({{"good", json::array()}})),
         fehler_mit_text("openomsi_github", "health.json ohne Liste")},
        {"health an array", health(studio::Antwort::json(json::array({"0.9.3"}))),
         fehler_mit_text("openomsi_github", "health.json ohne Liste")},
        {"health over 8 MiB", [&](FeedUmgebung& u) { u.f.health_antwort(studio::Antwort{200, "{\"bad\":[]}" + neun_mib}); },
         fehler_mit_text("openomsi_github", "health.json größer als 8 MiB")},
        {"health redirected to another port",
         [&](FeedUmgebung& u) { u.f.weiterleitung(feed::HEALTH_PFAD, fremd.basis() + feed::HEALTH_PFAD); },
         fehler_mit_text("openomsi_github", "Weiterleitung nicht erlaubt")},
    };
    for (const auto& f : faelle) {
        FeedUmgebung u;
        u.f.health({{"bad", {"0.9.1"}}});
        ASSERT_TRUE(std::holds_alternative<ReleaseErgebnis>(u.holen(true))) << f.was;
        auto vorher = u.puffer();
        u.veroeffentlichen("0.9.4");
        u.f.health({{"bad", {"0.9.2"}}});
        f.stellen(u);
        Fehler fehler = fehler_von(u.holen(true));
        EXPECT_EQ(fehler.code, f.fehler.code) << f.was;
        if (f.fehler.text.empty() && f.fehler.code == "openomsi_github") EXPECT_FALSE(fehler.text.empty()) << f.was;
        else EXPECT_EQ(fehler.text, f.fehler.text) << f.was;
        EXPECT_EQ(u.puffer(), vorher) << f.was;
        EXPECT_EQ(u.health_fassungen(), std::vector<std::string>{"0.9.1"}) << f.was;
    }
    EXPECT_TRUE(fremd.anfragen(feed::RELEASE_PFAD).empty());
    EXPECT_TRUE(fremd.anfragen(feed::HEALTH_PFAD).empty());
}

TEST(OpenomsiReleaseHolen, ExactlyEightMiBIsRead) {
    FeedUmgebung u;
    std::string text = feed::Feed::release_record("v0.9.3", {u.setup_asset, u.zip_asset}).dump();
    text.resize(8u << 20, ' ');
    u.f.release_antwort(studio::Antwort{200, text});
    auto a = u.holen(true);
    ASSERT_TRUE(std::holds_alternative<ReleaseErgebnis>(a)) << fehler_von(a).text;
    EXPECT_EQ(std::get<ReleaseErgebnis>(a).release, u.erwartet("0.9.3"));
}

TEST(OpenomsiReleaseHolen, UnreachableFeedIsGithubWithTheTransportText) {
    FeedUmgebung u;
    u.f.server().stoppen();
    Fehler f = fehler_von(u.holen(true));
    EXPECT_EQ(f.code, "openomsi_github");
    EXPECT_FALSE(f.text.empty());
    EXPECT_EQ(u.puffer(), nullptr);
}

TEST(OpenomsiReleaseHolen, RequestsAreLimitedToThirtyAndTwentySeconds) {
    FeedUmgebung u;
    u.f.release_antwort(testhilfe::haengende_antwort());
    auto zukunft = im_hintergrund([&] { return openomsi_release_holen(*u.kern, true); });
    ASSERT_TRUE(warten_bis([&] { return u.release_anfragen() == 1; }));
    u.uhr.vorstellen(29900ms);
    EXPECT_TRUE(testhilfe::laeuft_noch(zukunft));
    u.uhr.vorstellen(100ms);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready) << "the release request outlived 30 s";
    EXPECT_EQ(fehler_von(zukunft.get()),
              fehler_mit_text("openomsi_github", "Operation timed out after 30000 milliseconds"));

    u.veroeffentlichen("0.9.3");
    u.f.health_antwort(testhilfe::haengende_antwort());
    zukunft = im_hintergrund([&] { return openomsi_release_holen(*u.kern, true); });
    ASSERT_TRUE(warten_bis([&] { return u.health_anfragen() == 1; }));
    u.uhr.vorstellen(20s);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready) << "the health request outlived 20 s";
    EXPECT_EQ(fehler_von(zukunft.get()),
              fehler_mit_text("openomsi_github", "Operation timed out after 20000 milliseconds"));
}

// A result serves callers without `frisch` for less than 600 s; `frisch` always asks and
// refreshes the stored result.
TEST(OpenomsiReleaseHolen, CacheOfSixHundredSeconds) {
    FeedUmgebung u;
    auto version = [&](bool frisch) {
        auto a = u.holen(frisch);
        return std::holds_alternative<ReleaseErgebnis>(a) ? std::get<ReleaseErgebnis>(a).release.version : "-";
    };
    EXPECT_EQ(version(false), "0.9.3");
    EXPECT_EQ(u.release_anfragen(), 1u);
    EXPECT_EQ(u.health_anfragen(), 1u);
    u.veroeffentlichen("0.9.4");
    u.uhr.vorstellen(599s);
    EXPECT_EQ(version(false), "0.9.3");
    EXPECT_EQ(u.release_anfragen(), 1u);
    EXPECT_EQ(u.health_anfragen(), 1u);
    u.uhr.vorstellen(1s);
    EXPECT_EQ(version(false), "0.9.4");
    EXPECT_EQ(u.release_anfragen(), 2u);

    u.veroeffentlichen("0.9.5");
    EXPECT_EQ(version(true), "0.9.5");
    EXPECT_EQ(u.release_anfragen(), 3u);
    EXPECT_EQ(version(false), "0.9.5");
    EXPECT_EQ(u.release_anfragen(), 3u);

    // A failed lookup stores nothing: the next caller without `frisch` gets the old result.
    u.f.release_antwort(studio::Antwort::json({}, 502));
    EXPECT_EQ(fehler_von(u.holen(true)), fehler_mit_text("openomsi_github", "Status 502"));
    EXPECT_EQ(version(false), "0.9.5");
    EXPECT_EQ(u.release_anfragen(), 4u);
}

// Two lookups at once without `frisch`: the second waits for the first and takes its result.
TEST(OpenomsiReleaseHolen, TwoAtOnceMakeOnePairOfRequests) {
    FeedUmgebung u;
    json record = feed::Feed::release_record("v0.9.3", {u.setup_asset, u.zip_asset});
    std::atomic<bool> weiter{false};
    u.f.server().setze("GET", feed::RELEASE_PFAD, [&](const studio::Anfrage&) {
        warten_bis([&] { return weiter.load(); });
        return studio::Antwort::json(record);
    });
    auto erste = im_hintergrund([&] { return openomsi_release_holen(*u.kern, false); });
    ASSERT_TRUE(warten_bis([&] { return u.release_anfragen() == 1; }));
    auto zweite = im_hintergrund([&] { return openomsi_release_holen(*u.kern, false); });
    ASSERT_TRUE(warten_bis([&] { return u.kern->openomsi->release_sperre.wartende() == 1; })) << "the second did not wait";
    weiter = true;
    ASSERT_EQ(erste.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(zweite.wait_for(10s), std::future_status::ready);
    auto a = erste.get(), b = zweite.get();
    ASSERT_TRUE(std::holds_alternative<ReleaseErgebnis>(a));
    ASSERT_TRUE(std::holds_alternative<ReleaseErgebnis>(b));
    EXPECT_EQ(std::get<ReleaseErgebnis>(a), std::get<ReleaseErgebnis>(b));
    EXPECT_EQ(u.release_anfragen(), 1u);
    EXPECT_EQ(u.health_anfragen(), 1u);
}
