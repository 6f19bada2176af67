#include <gtest/gtest.h>

#include "hilfe/hilfe.hpp"
#include "hilfe/prozesse.hpp"
#include "installation/ablage.hpp"
#include "installation/pruefsumme.hpp"
#include "plattform/datenschutz.hpp"
#include "programm/lib.hpp"

using namespace tarnwick;

TEST(Einstieg, Switches) {
    using A = std::vector<std::string>;
    const std::pair<A, Einstieg> faelle[] = {
        {{"launcher"}, Einstieg::Fenster},
        {{"launcher", "--inhalte-entfernen"}, Einstieg::InhalteEntfernen},
        {{"launcher", "--daten-entfernen"}, Einstieg::DatenEntfernen},
        {{"launcher", "--inhalte-entfernen", "--daten-entfernen"}, Einstieg::InhalteEntfernen},
        {{"launcher", "--daten-entfernen", "--inhalte-entfernen"}, Einstieg::InhalteEntfernen},
        {{"--daten-entfernen"}, Einstieg::DatenEntfernen},  // the program's own path counts too
        {{"launcher", "--daten-entfernen=1"}, Einstieg::Fenster},
        {{"launcher", "--DATEN-ENTFERNEN"}, Einstieg::Fenster},
        {{"launcher", "-daten-entfernen"}, Einstieg::Fenster},
        {{"launcher", " --daten-entfernen"}, Einstieg::Fenster},
        {{"launcher", "--inhalte-entfernen "}, Einstieg::Fenster},
    };
    for (const auto& [argumente, erwartet] : faelle) {
        std::string alle;
        for (auto& a : argumente) alle += a + " ";
        EXPECT_EQ(einstieg_waehlen(argumente), erwartet) << alle;
    }
}

TEST(Einstieg, RemovalRunsOpenNoWindow) {
    // The removal reads the data folder and the user's key: never this machine's own.
    testhilfe::TempOrdner t;
    testhilfe::Umgebung konfig("XDG_CONFIG_HOME", (t / "konfig").c_str());
    testhilfe::Umgebung datenordner("LAUNCHER_DATEN", (t / "daten").c_str());
    int fenster = 0;
    auto starten = [&] {
        ++fenster;
        return 0;
    };
    char programm[] = "launcher", inhalte[] = "--inhalte-entfernen", daten[] = "--daten-entfernen";
    char* beide[] = {programm, daten, inhalte};
    EXPECT_EQ(hauptprogramm(3, beide, starten, plattform::system_prozesse()), 0);
    char* keins[] = {programm};
    EXPECT_EQ(hauptprogramm(1, keins, starten, plattform::system_prozesse()), 0);
    EXPECT_EQ(fenster, 1);
}

// "--inhalte-entfernen" takes every installed content out of its own game folder, and
// nothing while the game runs; it ends with 0 either way.
TEST(Einstieg, ContentRemovalTakesOutEveryContent) {
    testhilfe::TempOrdner t;
    testhilfe::Umgebung konfig("XDG_CONFIG_HOME", (t / "konfig").c_str());
    testhilfe::Umgebung daten("LAUNCHER_DATEN", (t / "daten").c_str());
    testhilfe::ProcSicht sicht;  // the helpers of other tests' games do not count as the game
    const Ablage ablage{t / "daten", {plattform::benutzer_datenschutz(), &plattform::system_dateisystem()}};
    for (std::uint64_t karte : {4, 5}) {
        const fs::path omsi = t / ("OMSI " + std::to_string(karte));
        const std::string pfad = "maps/Ost/" + std::to_string(karte) + ".map";
        testhilfe::schreiben(omsi / pfad, "karte");
        Manifest m;
        m.karte = karte;
        m.version = "1";
        m.omsi = omsi.string();
        m.dateien = {{pfad, 5, pruefsumme_text("karte")}};
        geschuetzt_json_schreiben(ablage.schutz, manifest_pfad(ablage.daten, karte), m);
    }
    char programm[] = "launcher", inhalte[] = "--inhalte-entfernen";
    char* argumente[] = {programm, inhalte};
    auto fenster = [] { return 1; };
    {
        testhilfe::Umgebung laeuft("LAUNCHER_OMSI_LAEUFT", "");
        EXPECT_EQ(hauptprogramm(2, argumente, fenster, sicht), 0);
        EXPECT_EQ(manifeste_lesen(ablage).size(), 2u);
    }
    testhilfe::Umgebung laeuft("LAUNCHER_OMSI_LAEUFT", nullptr);
    EXPECT_EQ(hauptprogramm(2, argumente, fenster, sicht), 0);
    EXPECT_TRUE(manifeste_lesen(ablage).empty());
    for (std::uint64_t karte : {4, 5}) {
        const fs::path omsi = t / ("OMSI " + std::to_string(karte));
        EXPECT_FALSE(fs::exists(omsi / "maps/Ost"));
        EXPECT_TRUE(fs::exists(omsi / "maps"));
    }
}
