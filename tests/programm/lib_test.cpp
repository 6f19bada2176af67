#include <gtest/gtest.h>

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
    int fenster = 0;
    auto starten = [&] {
        ++fenster;
        return 0;
    };
    char programm[] = "launcher", inhalte[] = "--inhalte-entfernen", daten[] = "--daten-entfernen";
    char* beide[] = {programm, daten, inhalte};
    EXPECT_EQ(hauptprogramm(3, beide, starten), 0);
    char* keins[] = {programm};
    EXPECT_EQ(hauptprogramm(1, keins, starten), 0);
    EXPECT_EQ(fenster, 1);
}
