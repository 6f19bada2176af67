#include "huelle/fensterregeln.hpp"

#include <gtest/gtest.h>

#include "huelle/konfiguration.hpp"

using namespace tarnwick;

TEST(Eckenstil, OnlyTheExactWords) {
    const std::pair<std::optional<std::string>, int> faelle[] = {
        {"eckig", 1}, {"rund", 2}, {std::nullopt, 3}, {"Eckig", 3}, {"RUND", 3},
        {" rund", 3}, {"rund ", 3}, {"", 3},          {"klein", 3},
    };
    for (const auto& [wert, stil] : faelle) EXPECT_EQ(eckenstil(wert), stil) << wert.value_or("(unset)");
}

TEST(FensterOrt, TwoReadableNumbersPlaceTheWindow) {
    using Ort = std::optional<std::pair<std::int32_t, std::int32_t>>;
    const std::pair<std::optional<std::string>, Ort> faelle[] = {
        {"100,200", Ort{{100, 200}}},
        {" -5 , 20 ", Ort{{-5, 20}}},
        {"+7,8", Ort{{7, 8}}},
        {"1,x,2", Ort{{1, 2}}},  // the unreadable piece drops
        {"\t3\u00a0,4", Ort{{3, 4}}},
        {"-2147483648,2147483647", Ort{{-2147483648, 2147483647}}},
        {"100;200", std::nullopt},
        {"1,2,3", std::nullopt},
        {"5", std::nullopt},
        {"3000000000,5", std::nullopt},  // out of range: one number remains
        {"2147483648,1", std::nullopt},
        {"1,,2", Ort{{1, 2}}},
        {"+,1", std::nullopt},
        {"1 2,3", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [wert, ort] : faelle) EXPECT_EQ(fenster_ort_lesen(wert), ort) << wert.value_or("(unset)");
}

TEST(Systemmenue, EntriesFollowTheMaximisedState) {
    auto zustaende = [](bool maximiert) {
        std::vector<bool> aus;
        for (auto e : menue_eintraege(maximiert)) aus.push_back(e.aktiv);
        return aus;
    };
    // Restore, Move, Size, Minimise, Maximise, Close
    EXPECT_EQ(zustaende(true), (std::vector<bool>{true, false, false, true, false, true}));
    EXPECT_EQ(zustaende(false), (std::vector<bool>{false, true, true, true, true, true}));
    std::vector<std::string> texte;
    for (auto e : menue_eintraege(false)) texte.push_back(menue_text(e.befehl, "de"));
    EXPECT_EQ(texte, (std::vector<std::string>{"Wiederherstellen", "Verschieben", "Größe ändern", "Minimieren",
                                               "Maximieren", "Schließen"}));
}

TEST(Systemmenue, PlaceAtThePointerOrBelowTheCorner) {
    EXPECT_EQ(menue_punkt(false, {7, 7}, {100, 50}), (std::pair{110, 94}));
    EXPECT_EQ(menue_punkt(true, {7, 9}, {100, 50}), (std::pair{7, 9}));
    EXPECT_EQ(menue_punkt(false, {0, 0}, {-20, -60}), (std::pair{-10, -16}));
}

TEST(Konfiguration, WindowAndGrant) {
    const Konfiguration k = kontext_bauen();
    EXPECT_EQ(k.kennung, "com.tarnwick.launcher");
    EXPECT_EQ(k.version, "0.2.16");
    EXPECT_EQ(k.fenster.titel, "Tarnwick Launcher");
    EXPECT_EQ(k.update_endpunkt, "https://www.tarnwick.de/launcher/aktuell.json");
    EXPECT_TRUE(seitenoperation_erlaubt(k, "main", true, "fenster.minimieren"));
    EXPECT_TRUE(seitenoperation_erlaubt(k, "main", true, "fenster.ziehen"));
    EXPECT_FALSE(seitenoperation_erlaubt(k, "main", true, "fenster.groesse_setzen"));
    EXPECT_FALSE(seitenoperation_erlaubt(k, "main", false, "fenster.minimieren"));  // a remote page
    EXPECT_FALSE(seitenoperation_erlaubt(k, "kasse", true, "fenster.minimieren"));
}

TEST(RenderKnoten, OnlyARenderNodeMeansAGraphicsProcessor) {
    using Namen = std::vector<std::string>;
    const std::pair<Namen, bool> faelle[] = {
        {{"card0", "renderD128", "by-path"}, true},
        {{"renderD129"}, true},
        {{}, false},                     // no devices (or no folder)
        {{"card0", "by-path"}, false},   // a display-only device: software rendering
        {{"renderD"}, false},            // not a node's name
        {{"RenderD128"}, false},
        {{"xrenderD128"}, false},
    };
    for (const auto& [namen, da] : faelle) {
        std::string liste;
        for (const auto& n : namen) liste += n + " ";
        EXPECT_EQ(render_knoten_da(namen), da) << liste;
    }
}
