#include <gtest/gtest.h>

#include "hilfe/spiel_umfeld.hpp"

using namespace tarnwick;
using testhilfe::SpielUmfeld;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

Knopf k(const char* zustand, const char* grund = nullptr) {
    return {zustand, grund ? std::optional<std::string>(grund) : std::nullopt};
}

// Ready for both buttons: folder, route, an active installation, nothing runs.
Knopflage bereit() {
    Knopflage l;
    l.ordner_gueltig = true;
    l.weg = true;
    l.openomsi_aktiv = true;
    return l;
}

}  // namespace

TEST(KnoepfeBestimmen, FirstRuleWinsForEachButton) {
    struct Fall {
        const char* was;
        std::function<void(Knopflage&)> aendern;
        Knopf omsi, openomsi;
    };
    const std::vector<Fall> faelle = {
        {"all ready", [](Knopflage&) {}, k("bereit"), k("bereit")},
        {"no folder", [](Knopflage& l) { l.ordner_gueltig = false, l.weg = false; }, k("grau", "omsi_fehlt"),
         k("grau", "omsi_fehlt")},
        {"no Omsi.exe", [](Knopflage& l) { l.weg = false; }, k("grau", "omsi_exe"), k("bereit")},
        {"OMSI 2 runs", [](Knopflage& l) { l.omsi_laeuft = true; }, k("laeuft"), k("grau", "omsi_laeuft")},
        {"OMSI 2 runs, also during a content job",
         [](Knopflage& l) { l.omsi_laeuft = true, l.auftrag = true; }, k("laeuft"), k("grau", "omsi_laeuft")},
        {"openOMSI runs, blocked and switched off",
         [](Knopflage& l) { l.openomsi_laeuft = true, l.gesperrt = true, l.start_erlaubt = false; },
         k("grau", "oo_laeuft"), k("laeuft")},
        {"a content job", [](Knopflage& l) { l.auftrag = true; }, k("grau", "installation"),
         k("grau", "installation")},
        {"starting", [](Knopflage& l) { l.omsi_startet = true, l.openomsi_startet = true; }, k("startet"),
         k("startet")},
        {"a content job while starting", [](Knopflage& l) { l.auftrag = true, l.omsi_startet = true; },
         k("grau", "installation"), k("grau", "installation")},
        {"an add-on update without an installation",
         [](Knopflage& l) { l.openomsi_auftrag = "aktualisieren", l.openomsi_aktiv = false; }, k("bereit"),
         k("grau", "oo_aktualisieren")},
        {"an add-on installation", [](Knopflage& l) { l.openomsi_auftrag = "installieren"; }, k("bereit"),
         k("grau", "oo_installieren")},
        {"an add-on job of another kind", [](Knopflage& l) { l.openomsi_auftrag = "Aktualisieren"; }, k("bereit"),
         k("grau", "oo_installieren")},
        {"no add-on", [](Knopflage& l) { l.openomsi_aktiv = false, l.gesperrt = true; }, k("bereit"),
         k("grau", "oo_fehlt")},
        {"blocked before switched off", [](Knopflage& l) { l.gesperrt = true, l.start_erlaubt = false; },
         k("bereit"), k("grau", "oo_gesperrt")},
        {"switched off before no folder",
         [](Knopflage& l) { l.start_erlaubt = false, l.ordner_gueltig = false, l.weg = false; },
         k("grau", "omsi_fehlt"), k("grau", "oo_aus")},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        Knopflage l = bereit();
        fall.aendern(l);
        const auto [omsi, openomsi] = knoepfe_bestimmen(l);
        EXPECT_EQ(omsi, fall.omsi);
        EXPECT_EQ(openomsi, fall.openomsi);
    }
}

TEST(SpielStand, TheAnswerFromTheCoreState) {
    SpielUmfeld u;
    // Nothing set: both grey, no route, no version.
    u.waehlen(std::nullopt);
    EXPECT_EQ(u.antwort("spiel_stand"),
              json::parse(R"({"omsi":{"knopf":{"zustand":"grau","grund":"omsi_fehlt"},"weg":null},
                              "openomsi":{"knopf":{"zustand":"grau","grund":"oo_fehlt"},"version":null}})"));

    // A folder without Omsi.exe still has no route; with the add-on the version is reported.
    const fs::path ordner = u.spiel("");
    u.openomsi(u"0.9");
    json a = u.antwort("spiel_stand");
    EXPECT_EQ(a["omsi"]["knopf"], json({{"zustand", "grau"}, {"grund", "omsi_exe"}}));
    EXPECT_EQ(a["omsi"]["weg"], nullptr);
    EXPECT_EQ(a["openomsi"], json({{"knopf", {{"zustand", "bereit"}, {"grund", nullptr}}}, {"version", "0.9"}}));

    // With Omsi.exe the route is given whatever the button says.
    testhilfe::schreiben(ordner / "Omsi.exe", testhilfe::SPIEL_ENDET_GUT);
    u.auftrag();
    a = u.antwort("spiel_stand");
    EXPECT_EQ(a["omsi"]["knopf"], json({{"zustand", "grau"}, {"grund", "installation"}}));
    EXPECT_EQ(a["omsi"]["weg"],
              json({{"art", "exe"}, {"exe", (ordner / "Omsi.exe").string()}, {"ordner", ordner.string()}}));
    u.kern->auftraege->austragen(7);

    // Blocked by the local list of bad versions (0.9 equals 0.9.0), before the switch says off.
    testhilfe::schreiben(u.t / "oo-daten" / "guard" / "bad-versions", "v0.9.0\n");
    u.kern->server->openomsi_schalter.setzen(std::make_shared<const OpenomsiSchalter>(OpenomsiSchalter{.start = false}));
    EXPECT_EQ(u.antwort("spiel_stand")["openomsi"]["knopf"], json({{"zustand", "grau"}, {"grund", "oo_gesperrt"}}));
    fs::remove(u.t / "oo-daten" / "guard" / "bad-versions");
    EXPECT_EQ(u.antwort("spiel_stand")["openomsi"]["knopf"], json({{"zustand", "grau"}, {"grund", "oo_aus"}}));
}

TEST(SpielStand, AProgramSeenRunningIsReadyAgainAfterItEnds) {
    SpielUmfeld u;
    const fs::path ordner = u.spiel();
    testhilfe::schreiben(ordner / "laufen", "");
    ASSERT_TRUE(u.antwort("omsi_starten")["pid"].is_number());
    EXPECT_EQ(u.antwort("spiel_stand")["omsi"]["knopf"]["zustand"], "startet");
    const Pid pid = u.prozesse->pids().at(0);
    u.sicht.zeigen(pid);
    EXPECT_EQ(u.antwort("spiel_stand")["omsi"]["knopf"]["zustand"], "laeuft");
    // Seen by the buttons, not by the watcher: the game has not ended yet.
    const auto merker = u.kern->spielstart->gestartet.kopie().at("omsi");
    EXPECT_TRUE(merker->gesehen->load());
    EXPECT_FALSE(startmerker_startet(*merker, u.uhr));

    fs::remove(ordner / "laufen");
    testhilfe::warten_bis([&] { return !fs::exists("/proc/" + std::to_string(pid)); }, "the game's end");
    EXPECT_EQ(u.antwort("spiel_stand")["omsi"]["knopf"]["zustand"], "bereit");
}
