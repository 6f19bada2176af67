#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "direktstart/angebot.hpp"
#include "direktstart/kalender.hpp"
#include "grundlage/text.hpp"

using namespace tarnwick;

namespace {

TourFahrt lauf(std::string name, double zeit) { return {std::move(name), 0, zeit}; }

Tour tour(std::string name, std::vector<TourFahrt> fahrten, std::int32_t tage = 1023) {
    return {std::move(name), std::move(fahrten), tage};
}

// A timetable holding the trips of these names (stored as the reader stores them).
Fahrplan plan_mit(std::initializer_list<const char*> fahrten) {
    Fahrplan p;
    for (const char* f : fahrten) p.fahrten[ascii_klein(f)] = Fahrt{f};
    return p;
}

std::vector<std::size_t> indizes(const std::vector<TourTag>& liste) {
    std::vector<std::size_t> aus;
    for (const auto& t : liste) aus.push_back(t.tour);
    return aus;
}

}  // namespace

TEST(Angebot, WegSuchen) {
    Spec spec;
    spec.wege = {{"Fahrt_B", {2, 5}}, {"fahrt_a", {1, 0}}, {"FAHRT_A", {3, 0}}};
    // Two keys equal but for case: the first in byte order ("FAHRT_A" < "fahrt_a").
    EXPECT_EQ(weg_suchen(spec, "Fahrt_a"), (Weg{3, 0}));
    EXPECT_EQ(weg_suchen(spec, "FAHRT_B"), (Weg{2, 5}));
    EXPECT_EQ(weg_suchen(spec, "fahrt_c"), std::nullopt);
    EXPECT_EQ(weg_suchen(spec, "fahrt_b "), std::nullopt);
}

TEST(Angebot, FahrtNutzbar) {
    const Fahrplan plan = plan_mit({"Ohne_Weg", "Mit_Weg", "Gesperrt"});
    Spec offen;
    offen.nicht = {"gESPERRT"};
    Spec geprueft = offen;
    geprueft.geprueft = true;
    geprueft.wege = {{"mit_weg", {0, 0}}, {"Gesperrt", {0, 0}}, {"Fehlt", {0, 0}}};
    const struct {
        const char* name;
        bool offen, geprueft;
    } faelle[] = {
        {"OHNE_WEG", true, false},  // checked places: a run without one is not offered
        {"Mit_Weg", true, true},
        {"gesperrt", false, false},  // listed in `nicht` in other case
        {"Fehlt", false, false},     // the timetable has no such trip
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(fahrt_nutzbar(plan, offen, f.name), f.offen) << f.name;
        EXPECT_EQ(fahrt_nutzbar(plan, geprueft, f.name), f.geprueft) << f.name;
    }
}

TEST(Angebot, TourenWaehlen) {
    Fahrplan plan = plan_mit({"Gut", "Ohne_Weg"});
    Linie linie{"1"};
    linie.touren = {
        tour("leer", {}),
        tour("erst spaeter nutzbar", {lauf("fehlt", 300), lauf("Gut", 310)}),
        tour("nur ohne Weg", {lauf("ohne_weg", 320)}),
        tour("kein Tag im Fenster", {lauf("gut", 330)}, 0),
        tour("nur samstags", {lauf("GUT", 340)}, 32 | 256 | 512),
    };
    Spec spec;
    spec.wege = {{"gut", {0, 0}}};
    const Angebotskontext offen{plan, spec, 20240101};

    EXPECT_EQ(touren_waehlen(offen, linie, "schule"), (std::vector<TourTag>{{1, 20240101}, {2, 20240101}}));
    EXPECT_EQ(touren_waehlen(offen, linie, "samstag"),
              (std::vector<TourTag>{{1, 20240106}, {2, 20240106}, {4, 20240106}}));
    EXPECT_TRUE(tagesart_moeglich(offen, linie, "schule"));
    EXPECT_FALSE(tagesart_moeglich(offen, linie, "nicht_da"));

    // With checked start places the run without one no longer makes its tour eligible.
    spec.geprueft = true;
    EXPECT_EQ(indizes(touren_waehlen(offen, linie, "schule")), (std::vector<std::size_t>{1}));

    Linie ohne_nutzbare{"2", {tour("a", {lauf("ohne_weg", 1)}), tour("b", {lauf("fehlt", 2)})}};
    for (auto art : TAGESARTEN) {
        EXPECT_FALSE(tagesart_moeglich(offen, ohne_nutzbare, art)) << art;
        EXPECT_TRUE(touren_waehlen(offen, ohne_nutzbare, art).empty()) << art;
    }
}

TEST(Angebot, NachZeitSortieren) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    Linie linie{"1"};
    linie.touren = {
        tour("23:50", {lauf("a", 1430)}),
        tour("5:10", {lauf("a", 310)}),
        tour("5:10 zweite", {lauf("a", 310)}),
        tour("+NaN", {lauf("a", nan)}),
        tour("-NaN", {lauf("a", -nan)}),
        tour("-inf", {lauf("a", -inf)}),
        tour("+0", {lauf("a", 0.0)}),
        tour("-0", {lauf("a", -0.0)}),
        tour("ohne Laeufe", {}),  // key 0, equal to +0: after it by index
        tour("+inf", {lauf("a", inf)}),
        tour("erster Lauf zaehlt", {lauf("a", 1), lauf("b", 2000)}),
    };
    ASSERT_TRUE(std::signbit(linie.touren[4].fahrten[0].zeit));
    std::vector<TourTag> liste;
    for (std::size_t i = linie.touren.size(); i-- > 0;) liste.push_back({i, 20240101});
    nach_zeit_sortieren(linie, liste);
    EXPECT_EQ(indizes(liste), (std::vector<std::size_t>{4, 5, 7, 6, 8, 10, 1, 2, 0, 9, 3}));
}
