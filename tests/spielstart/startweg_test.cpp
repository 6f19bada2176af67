#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "hilfe/spiel_umfeld.hpp"

using namespace tarnwick;
using testhilfe::SpielUmfeld;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

const char* const MANIFEST = "\"AppState\"\n{\n\t\"appid\"\t\t\"252530\"\n\t\"installdir\"\t\t\"%s\"\n}\n";

std::string manifest(const std::string& installdir, const std::string& appid = "252530") {
    std::string text = MANIFEST;
    text.replace(text.find("%s"), 2, installdir);
    text.replace(text.find("252530"), 6, appid);
    return text;
}

// A game folder inside a Steam library: <lib>/<steamapps>/<common>/OMSI 2, with the library's
// manifest of the game.
fs::path steam_spiel(SpielUmfeld& u, const std::string& steamapps, const std::string& common,
                     const std::string& text, const std::string& programm = testhilfe::SPIEL_ENDET_GUT) {
    const fs::path ordner = u.spiel(programm, "lib/" + steamapps + "/" + common + "/OMSI 2");
    testhilfe::schreiben(u.t / "lib" / steamapps / "appmanifest_252530.acf", text);
    return ordner;
}

json fehler(const std::string& code, const std::string& text = "") {
    return {{"code", code}, {"text", text}, {"wert", nullptr}};
}

json exe_weg(const fs::path& ordner, const std::string& name = "Omsi.exe") {
    return {{"art", "exe"}, {"exe", (ordner / name).string()}, {"ordner", ordner.string()}};
}

const json STEAM_WEG = {{"art", "steam"}, {"adresse", "steam://rungameid/252530"}};

struct Fall {
    const char* was;
    // Lays out the case (the folder chosen) and gives the expected answer.
    std::function<json(SpielUmfeld&)> legen;
    bool steam_protokoll = true;  // LAUNCHER_STEAM_PROTOKOLL names a file
    bool startet = false;         // a helper game is started through the process seam
};

}  // namespace

TEST(OmsiStarten, EveryCaseOfTheRoute) {
    const std::vector<Fall> faelle = {
        {"Steam: installdir in another case and with a trailing blank",
         [](SpielUmfeld& u) {
             steam_spiel(u, "steamapps", "common", manifest("omsi 2 "));
             return json{{"weg", STEAM_WEG}, {"pid", nullptr}};
         }},
        {"Steam: STEAMAPPS and Common",
         [](SpielUmfeld& u) {
             steam_spiel(u, "STEAMAPPS", "Common", manifest("OMSI 2"));
             return json{{"weg", STEAM_WEG}, {"pid", nullptr}};
         }},
        {"Steam: the folder reached through a link",
         [](SpielUmfeld& u) {
             const fs::path echt = steam_spiel(u, "steamapps", "common", manifest("OMSI 2"));
             fs::create_directory_symlink(echt, u.t / "verknuepft");
             u.waehlen((u.t / "verknuepft").string());
             return json{{"weg", STEAM_WEG}, {"pid", nullptr}};
         }},
        {"Steam not asked: no handler (no protocol file in test mode)",
         [](SpielUmfeld& u) {
             return json{{"weg", exe_weg(steam_spiel(u, "steamapps", "common", manifest("OMSI 2")))}};
         },
         false, true},
        {"another installdir",
         [](SpielUmfeld& u) {
             return json{{"weg", exe_weg(steam_spiel(u, "steamapps", "common", manifest("OMSI 2 Demo")))}};
         },
         true, true},
        {"another appid",
         [](SpielUmfeld& u) {
             return json{{"weg", exe_weg(steam_spiel(u, "steamapps", "common", manifest("OMSI 2", "252531")))}};
         },
         true, true},
        {"no common folder",
         [](SpielUmfeld& u) {
             return json{{"weg", exe_weg(steam_spiel(u, "steamapps", "spiele", manifest("OMSI 2")))}};
         },
         true, true},
        {"no manifest",
         [](SpielUmfeld& u) {
             const fs::path ordner = steam_spiel(u, "steamapps", "common", manifest("OMSI 2"));
             fs::remove(u.t / "lib" / "steamapps" / "appmanifest_252530.acf");
             return json{{"weg", exe_weg(ordner)}};
         },
         true, true},
        {"a folder text with a trailing separator",
         [](SpielUmfeld& u) {
             const fs::path ordner = u.spiel(testhilfe::SPIEL_ENDET_GUT);
             u.waehlen(ordner.string() + "/");
             return json{{"weg", exe_weg(ordner)}};
         },
         true, true},
        {"Omsi.exe in another case, as the game sees its folder",
         [](SpielUmfeld& u) {
             const fs::path ordner = u.spiel("");
             testhilfe::schreiben(ordner / "omsi.EXE", testhilfe::SPIEL_ENDET_GUT);
             fs::permissions(ordner / "omsi.EXE", fs::perms::owner_all);
             return json{{"weg", exe_weg(ordner, "omsi.EXE")}};
         },
         true, true},
        {"no Omsi.exe",
         [](SpielUmfeld& u) {
             u.spiel("");
             return fehler("omsi_exe");
         }},
        {"Omsi.exe is a folder",
         [](SpielUmfeld& u) {
             fs::create_directories(u.spiel("") / "Omsi.exe");
             return fehler("omsi_exe");
         }},
        {"no folder set",
         [](SpielUmfeld& u) {
             u.waehlen(std::nullopt);
             return fehler("omsi_pfad");
         }},
        {"a folder that fails the check",
         [](SpielUmfeld& u) {
             fs::remove_all(u.spiel("") / "maps");
             return fehler("omsi_pfad");
         }},
        {"OMSI 2 runs already",
         [](SpielUmfeld& u) {
             u.spiel();
             ::setenv("LAUNCHER_OMSI_LAEUFT", "1", 1);
             return json{{"laeuft", true}};
         }},
        {"a content job comes before everything, also a running game",
         [](SpielUmfeld& u) {
             u.waehlen(std::nullopt);
             ::setenv("LAUNCHER_OMSI_LAEUFT", "1", 1);
             u.auftrag();
             return fehler("laeuft_noch");
         }},
        {"openOMSI runs from the active installation",
         [](SpielUmfeld& u) {
             u.spiel();
             const fs::path oo = u.openomsi();
             u.oo_helfer = std::make_unique<testhilfe::Helfer>(
                 testhilfe::programm_kopie(oo / "bin" / "openomsi-helfer"), std::vector<std::string>{"30"});
             u.sicht.zeigen(u.oo_helfer->pid());
             return fehler("oo_laeuft_schon");
         }},
        {"a Windows program without Wine",
         [](SpielUmfeld& u) {
             u.spiel(testhilfe::pe_bild("").bytes);
             ::setenv("PATH", (u.t / "leer").c_str(), 1);
             return fehler("omsi_start", "Wine ist nicht installiert");
         }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        SpielUmfeld u;
        Umgebung laeuft("LAUNCHER_OMSI_LAEUFT", nullptr);
        Umgebung path("PATH", std::getenv("PATH"));
        Umgebung protokoll("LAUNCHER_STEAM_PROTOKOLL", fall.steam_protokoll ? (u.t / "steam.log").c_str() : nullptr);
        const json erwartet = fall.legen(u);
        json antwort = u.antwort("omsi_starten");
        if (fall.startet) {
            ASSERT_TRUE(antwort["pid"].is_number()) << antwort.dump();
            const auto befehle = u.prozesse->befehle();
            ASSERT_EQ(befehle.size(), 1u);
            EXPECT_EQ(befehle[0].programm.string(), antwort["weg"]["exe"]);
            EXPECT_EQ(befehle[0].arbeitsordner.value_or("").string(), antwort["weg"]["ordner"]);
            EXPECT_TRUE(befehle[0].argumente.empty());
            EXPECT_EQ(u.prozesse->pids(), std::vector<Pid>{antwort["pid"].get<Pid>()});
            antwort.erase("pid");
        } else {
            EXPECT_TRUE(u.prozesse->befehle().empty());
        }
        EXPECT_EQ(antwort, erwartet);
        // Steam is never opened: a Steam start writes its one line, nothing else does.
        EXPECT_TRUE(u.oeffner.ziele().empty());
        const bool steam = erwartet.contains("weg") && erwartet["weg"]["art"] == "steam";
        EXPECT_EQ(fs::exists(u.t / "steam.log") ? testhilfe::lesen(u.t / "steam.log") : "",
                  steam ? "{\"adresse\":\"steam://rungameid/252530\"}\n" : "");
    }
}

TEST(OmsiStarten, AWindowsProgramRunsThroughWine) {
    SpielUmfeld u;
    const fs::path ordner = u.spiel(testhilfe::pe_bild("").bytes);
    // A stand-in for Wine that ends at once.
    testhilfe::schreiben(u.t / "bin" / "wine", testhilfe::SPIEL_ENDET_GUT);
    fs::permissions(u.t / "bin" / "wine", fs::perms::owner_all);
    Umgebung path("PATH", (u.t / "bin").c_str());
    const json antwort = u.antwort("omsi_starten");
    EXPECT_EQ(antwort["weg"], exe_weg(ordner)) << antwort.dump();
    const auto befehle = u.prozesse->befehle();
    ASSERT_EQ(befehle.size(), 1u);
    EXPECT_EQ(befehle[0].programm, u.t / "bin" / "wine");
    EXPECT_EQ(befehle[0].argumente, std::vector<std::string>{(ordner / "Omsi.exe").string()});
    EXPECT_EQ(befehle[0].arbeitsordner, ordner);
}

TEST(OmsiStarten, TheTestModeGateHoldsOnlyForOmsiExe) {
    SpielUmfeld u;
    const fs::path ordner = u.spiel(testhilfe::SPIEL_ENDET_GUT);
    fs::create_directories(u.t / "anderswo");
    // The game folder now lies outside the temporary folder.
    Umgebung tmp("TMPDIR", (u.t / "anderswo").c_str());
    EXPECT_EQ(u.antwort("omsi_starten"), fehler("omsi_start", "Prüfbetrieb"));
    EXPECT_TRUE(u.prozesse->befehle().empty());
    // The refused start spent its mark: with the folder allowed, the next press starts.
    {
        Umgebung erlaubt("LAUNCHER_START_ORDNER", u.t.pfad().c_str());
        EXPECT_EQ(u.antwort("omsi_starten")["weg"], exe_weg(ordner));
    }
    // The Steam route is not subject to the gate.
    u.uhr.vorstellen(fenster_omsi_exe);
    steam_spiel(u, "steamapps", "common", manifest("OMSI 2"));
    Umgebung protokoll("LAUNCHER_STEAM_PROTOKOLL", (u.t / "steam.log").c_str());
    EXPECT_EQ(u.antwort("omsi_starten")["weg"], STEAM_WEG);
}

TEST(OmsiStarten, TwoPressesAtOnceGiveOneStart) {
    SpielUmfeld u;
    const fs::path ordner = u.spiel();
    testhilfe::schreiben(ordner / "laufen", "");
    std::promise<void> los;
    std::shared_future<void> los_f = los.get_future().share();
    auto druecken = [&] {
        return std::async(std::launch::async, [&u, los_f] {
            los_f.wait();
            return u.antwort("omsi_starten");
        });
    };
    auto a = druecken();
    auto b = druecken();
    los.set_value();
    std::vector<json> antworten{testhilfe::abwarten(a, "first press"), testhilfe::abwarten(b, "second press")};
    EXPECT_EQ(u.prozesse->befehle().size(), 1u);
    const int schon = std::count(antworten.begin(), antworten.end(), json{{"schon", true}});
    EXPECT_EQ(schon, 1) << antworten[0].dump() << " " << antworten[1].dump();
    fs::remove(ordner / "laufen");
}

TEST(OmsiStarten, MarksOfTheSteamRouteAndAnEarlyExit) {
    SpielUmfeld u;
    Umgebung protokoll("LAUNCHER_STEAM_PROTOKOLL", (u.t / "steam.log").c_str());
    steam_spiel(u, "steamapps", "common", manifest("OMSI 2"));
    EXPECT_EQ(u.antwort("omsi_starten")["weg"], STEAM_WEG);
    // Within 45 s the game has not come up: the second press starts nothing.
    u.uhr.vorstellen(fenster_steam - std::chrono::seconds(1));
    EXPECT_EQ(u.antwort("omsi_starten"), json({{"schon", true}}));
    // The game seen running by the buttons, then ended: a press starts again at once.
    {
        Umgebung laeuft("LAUNCHER_OMSI_LAEUFT", "1");
        EXPECT_EQ(u.antwort("spiel_stand")["omsi"]["knopf"]["zustand"], "laeuft");
    }
    EXPECT_EQ(u.antwort("omsi_starten")["weg"], STEAM_WEG);
    EXPECT_EQ(testhilfe::lesen(u.t / "steam.log"), "{\"adresse\":\"steam://rungameid/252530\"}\n"
                                                         "{\"adresse\":\"steam://rungameid/252530\"}\n");

    // Omsi.exe that fails at once: its code as "omsi_ende", the mark seen.
    SpielUmfeld v;
    v.spiel(testhilfe::SPIEL_ENDET_MIT_3);
    ASSERT_TRUE(v.antwort("omsi_starten")["pid"].is_number());
    testhilfe::warten_bis([&] { return !v.app.ereignisse("omsi_ende").empty(); }, "the omsi_ende event");
    EXPECT_EQ(v.app.ereignisse("omsi_ende"), std::vector<json>{json({{"code", 3}})});
    EXPECT_EQ(v.antwort("spiel_stand")["omsi"]["knopf"]["zustand"], "bereit");
}

TEST(OmsiStarten, AProtocolFileThatCannotBeWrittenStartsNothing) {
    SpielUmfeld u;
    steam_spiel(u, "steamapps", "common", manifest("OMSI 2"));
    fs::create_directories(u.t / "steam.log");  // a folder in the file's place
    Umgebung protokoll("LAUNCHER_STEAM_PROTOKOLL", (u.t / "steam.log").c_str());
    const json antwort = u.antwort("omsi_starten");
    EXPECT_EQ(antwort["code"], "datei") << antwort.dump();
    EXPECT_NE(antwort["text"], "");
    EXPECT_TRUE(u.oeffner.ziele().empty());
    // The mark is spent: with the file writable the next press starts through Steam.
    fs::remove(u.t / "steam.log");
    EXPECT_EQ(u.antwort("omsi_starten")["weg"], STEAM_WEG);
}

TEST(OmsiStarten, ARefusedElevationSpendsTheMark) {
    SpielUmfeld u;
    u.spiel(testhilfe::SPIEL_ENDET_GUT);
    u.prozesse->start_fehler = std::error_code(plattform::ERHOEHUNG_NOETIG, std::system_category());
    EXPECT_EQ(u.antwort("omsi_starten"), fehler("omsi_admin"));
    u.prozesse->start_fehler = std::error_code(ENOEXEC, std::system_category());
    EXPECT_EQ(u.antwort("omsi_starten"), fehler("omsi_start", std::error_code(ENOEXEC, std::system_category()).message()));
    u.prozesse->start_fehler.reset();
    EXPECT_TRUE(u.antwort("omsi_starten")["pid"].is_number());
    EXPECT_EQ(u.prozesse->befehle().size(), 3u);
}

TEST(Startweg, ManifestRules) {
    EXPECT_TRUE(installdir_gleich("OMSI 2", " omsi 2\t"));
    EXPECT_FALSE(installdir_gleich("OMSI 2", "OMSI  2"));
    EXPECT_FALSE(installdir_gleich("Ömsi", "ömsi"));  // only ASCII letters fold
    EXPECT_FALSE(appmanifest_passt("OMSI 2"));
    EXPECT_FALSE(appmanifest_passt("common/OMSI 2"));
    EXPECT_FALSE(appmanifest_passt(""));
}
