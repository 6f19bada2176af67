#include "direktstart/touren.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "direktstart/kalender.hpp"

#include "hilfe/app_fake.hpp"
#include "hilfe/direkt_drucken.hpp"
#include "hilfe/direkt_umfeld.hpp"
#include "kanal/befehle.hpp"

using namespace tarnwick;
using testhilfe::fehler_von;

namespace {

// Line 1 ("userallowed") with the given tours; trip 1_a has the stops H0 to H3 and the given
// profiles, trip 1_b none.
struct Plan {
    Fahrplan fahrplan;
    Spec spec;

    explicit Plan(std::vector<Tour> touren, std::vector<Profil> profile = {}) {
        fahrplan.linien.push_back({"1", std::move(touren), true});
        fahrplan.fahrten["1_a"] = Fahrt{"1_a", "Ende", "", {10, 11, 12, 13}, std::move(profile)};
        fahrplan.fahrten["1_b"] = Fahrt{"1_b", "Bahnhof", "", {}, {}};
        fahrplan.halte = {{10, "H0"}, {11, "H1"}, {12, "H2"}, {13, "H3"}};
        spec.linien.push_back({"1", std::nullopt, "TB", std::nullopt});
    }
    const Linie& linie() const { return fahrplan.linien.front(); }
    Angebotskontext kontext(std::int32_t start = 20240101) const { return {fahrplan, spec, start}; }
};

}  // namespace

TEST(Touren, MinuteDesTages) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double minuten;
        std::int64_t minute;
    } faelle[] = {
        {0, 0},     {1439.5, 1439}, {1440, 0},     {1500, 60},   {1439.9999995, 0},  // the small addend lifts it
        {-1, 1439}, {-0.5, 1439},   {nan, 0},      {inf, 1087},  {-inf, 352},        // clamped to 64 bits
        {1e300, 1087},
    };
    for (const auto& f : faelle) EXPECT_EQ(minute_des_tages(f.minuten), f.minute) << f.minuten;
    EXPECT_EQ(uhrzeit_text(0), "00:00");
    EXPECT_EQ(uhrzeit_text(1439), "23:59");
    EXPECT_EQ(uhrzeit_text(1500), "25:00");
}

// One tour with one run of trip 1_a: its tour row, its departure row and its start point.
TEST(Touren, OneRunTable) {
    const struct {
        const char* was;
        double zeit;
        std::optional<Weg> weg;
        Profil profil;
        std::int32_t startdatum;
        const char* art;
        const char *von, *bis;                         // tour row
        const char *zeit_text, *halt, *start;          // departure row
        bool nacht;
        const char *datum, *uhrzeit, *abfahrt;         // start point (its datum also the row's)
    } faelle[] = {
        {"last run at 22:40 lasting 35 minutes", 1360, {}, {{}, 35}, 20240101, "schule",
         "22:40", "23:15", "22:40", "H0", "22:38", false, "2024-01-01", "22:38:00", "22:40"},
        {"last run at 22:40 lasting 95 minutes", 1360, {}, {{}, 95}, 20240101, "schule",
         "22:40", "00:15", "22:40", "H0", "22:38", false, "2024-01-01", "22:38:00", "22:40"},
        {"a run at 1500 minutes", 1500, {}, {}, 20240101, "schule",
         "01:00", "01:00", "01:00", "H0", "00:58", true, "2024-01-02", "00:58:00", "01:00"},
        {"06:00 without a Weg: the profile is not looked at", 360, {}, {{{3, 12.5}}, 0}, 20240101, "schule",
         "06:00", "06:00", "06:00", "H0", "05:58", false, "2024-01-01", "05:58:00", "06:00"},
        {"06:00 with Weg {3, 100} and the profile entry (3, 12.5)", 360, Weg{3, 100}, {{{3, 12.5}}, 0}, 20240101,
         "schule", "06:00", "06:00", "06:12", "H3", "06:10", false, "2024-01-01", "06:10:15", "06:00"},
        {"a Weg beyond the trip's stops, 7 metres", 360, Weg{9, 7}, {{{9, 4}}, 0}, 20240101, "schule",
         "06:00", "06:00", "06:04", "", "06:01", false, "2024-01-01", "06:01:59", "06:00"},
        {"a Weg whose stop the profile does not name", 360, Weg{2, 0.5}, {{{3, 12.5}}, 0}, 20240101, "schule",
         "06:00", "06:00", "06:00", "H2", "05:57", false, "2024-01-01", "05:57:59", "06:00"},
        {"00:01 is moved to 00:00", 1, {}, {}, 20240101, "schule",
         "00:01", "00:01", "00:01", "H0", "00:00", false, "2024-01-01", "00:00:00", "00:01"},
        {"1441 minutes on 2024-02-28 stays on that day", 1441, {}, {}, 20240228, "schule",
         "00:01", "00:01", "00:01", "H0", "23:59", true, "2024-02-28", "23:59:00", "24:01"},
        {"1445 minutes on 2024-02-28", 1445, {}, {}, 20240228, "schule",
         "00:05", "00:05", "00:05", "H0", "00:03", true, "2024-02-29", "00:03:00", "00:05"},
        {"1445 minutes on 2023-12-31", 1445, {}, {}, 20231231, "sonntag",
         "00:05", "00:05", "00:05", "H0", "00:03", true, "2024-01-01", "00:03:00", "00:05"},
        // Departs at 23:50 and reaches its start stop at 00:10: the departure reads as the
        // time of day it leaves, not as 00:-10.
        {"23:50, placed after midnight", 1430, Weg{1, 0}, {{{1, 20}}, 0}, 20240101, "schule",
         "23:50", "23:50", "00:10", "H1", "00:08", false, "2024-01-02", "00:08:00", "23:50"},
        {"a negative time departs the day before", -5, {}, {}, 20240101, "schule",
         "23:55", "23:55", "23:55", "H0", "00:00", false, "2024-01-01", "00:00:00", "23:55"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Plan p({{"T", {{"1_a", 0, f.zeit}}, 1023}}, {f.profil});
        if (f.weg) p.spec.wege["1_A"] = *f.weg;  // found without regard to case
        const auto k = p.kontext(f.startdatum);

        json touren = touren_bauen(k, "1", f.art);
        ASSERT_EQ(touren.size(), 1u);
        EXPECT_EQ(touren[0], json({{"id", 0}, {"nummer", "T"}, {"von", f.von}, {"bis", f.bis}, {"fahrten", 1},
                                   {"datum", datum_text(f.startdatum)}}));

        json abfahrten = abfahrten_bauen(k, "1", f.art, 0);
        ASSERT_EQ(abfahrten.size(), 1u);
        EXPECT_EQ(abfahrten[0], json({{"i", 0}, {"zeit", f.zeit_text}, {"nacht", f.nacht}, {"von", f.halt},
                                      {"ziel", "Ende"}, {"start", f.start}, {"datum", f.datum}}));

        EXPECT_EQ(abfahrt_pruefen(k, p.linie(), 0, f.startdatum, 0),
                  (Startpunkt{"1", "T", f.datum, f.uhrzeit, f.abfahrt}));
    }
}

TEST(Touren, ToursAndDeparturesOfALine) {
    Plan p({
               {"Spaet", {{"1_a", 0, 1430}}, 1023},
               // Its first run's trip is missing: it still gives the tour's start and place.
               {"Frueh", {{"fehlt", 0, 300}, {"1_b", 0, 310}, {"1_a", 1, 340}, {"1_a", 7, 400}}, 1023},
               {"Samstags", {{"1_a", 0, 200}}, 32 | 256 | 512},
               {"Ohne nutzbare", {{"fehlt", 0, 100}}, 1023},
           },
           {{{}, 10}, {{}, 25}});
    const auto k = p.kontext();
    // The last run's profile index 7 does not exist: the first profile's 10 minutes count.
    EXPECT_EQ(touren_bauen(k, "1", "schule"), json::parse(R"([
        {"id": 1, "nummer": "Frueh", "von": "05:00", "bis": "06:50", "fahrten": 4, "datum": "2024-01-01"},
        {"id": 0, "nummer": "Spaet", "von": "23:50", "bis": "00:00", "fahrten": 1, "datum": "2024-01-01"}])"));
    EXPECT_EQ(touren_bauen(k, "1", "samstag")[0],
              json::parse(R"({"id": 2, "nummer": "Samstags", "von": "03:20", "bis": "03:30", "fahrten": 1,
                              "datum": "2024-01-06"})"));

    // Only the usable runs, with their index among all runs of the tour.
    json abfahrten = abfahrten_bauen(k, "1", "schule", 1);
    ASSERT_EQ(abfahrten.size(), 3u);
    EXPECT_EQ(abfahrten[0]["i"], 1);
    EXPECT_EQ(abfahrten[0]["von"], "");  // a trip without stops
    EXPECT_EQ(abfahrten[0]["ziel"], "Bahnhof");
    EXPECT_EQ(abfahrten[1]["i"], 2);
    EXPECT_EQ(abfahrten[2]["i"], 3);
    EXPECT_EQ(abfahrten[2]["start"], "06:38");

    EXPECT_EQ(abfahrt_pruefen(k, p.linie(), 1, 20240101, 0), std::nullopt) << "a run that may not be offered";
    EXPECT_EQ(abfahrt_pruefen(k, p.linie(), 1, 20240101, 4), std::nullopt);
    EXPECT_EQ(abfahrt_pruefen(k, p.linie(), 4, 20240101, 0), std::nullopt);
    p.spec.nicht = {"1_B"};
    EXPECT_EQ(abfahrt_pruefen(k, p.linie(), 1, 20240101, 1), std::nullopt) << "excluded in other case";
    EXPECT_EQ(abfahrten_bauen(k, "1", "schule", 1).size(), 2u);
    p.spec.nicht.clear();

    const struct {
        const char* was;
        const char *linie, *tag;
        std::uint64_t tour;
        bool touren_leer;  // otherwise the tour list too answers direkt_auswahl
    } falsch[] = {
        {"the day type montag", "1", "montag", 0, true},
        {"a tour not offered on the day type", "1", "schule", 2, false},
        {"a tour without a usable run", "1", "samstag", 3, false},
        {"a tour index beyond the line's", "1", "schule", 9, false},
        {"the line in other case", "L1", "schule", 0, false},
        {"a line the description does not offer", "2", "schule", 0, false},
    };
    for (const auto& f : falsch) {
        SCOPED_TRACE(f.was);
        if (f.touren_leer) {
            EXPECT_EQ(touren_bauen(k, f.linie, f.tag), json::array());
        } else if (std::string_view(f.linie) != "1") {
            EXPECT_EQ(fehler_von([&] { touren_bauen(k, f.linie, f.tag); }), fehler_code("direkt_auswahl"));
        }
        EXPECT_EQ(fehler_von([&] { abfahrten_bauen(k, f.linie, f.tag, f.tour); }), fehler_code("direkt_auswahl"));
    }
}

TEST(Touren, FindsOnlyOfferedLinesByExactName) {
    Plan p({{"T", {{"1_a", 0, 60}}, 1023}});
    p.fahrplan.linien.push_back({"Nacht", {{"N", {{"1_a", 0, 60}}, 1023}}, true});
    p.spec.linien.push_back({"nacht", std::string("Nachtlinie"), "NB", std::nullopt});
    auto linien = linien_zuordnen(p.fahrplan, p.spec, 20240101);
    ASSERT_EQ(linien.size(), 2u);
    const LinienEintrag* e = linie_finden(linien, "Nacht");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->betreiber, "NB");
    EXPECT_EQ(linie_finden(linien, "nacht"), nullptr) << "the description's spelling is not the line's name";
    EXPECT_EQ(linie_finden(linien, "Nacht "), nullptr);
}

TEST(TourenBefehle, ThroughTheTable) {
    testhilfe::DirektUmfeld u;
    testhilfe::AufnahmeApp app;
    auto rufen = [&](const char* befehl, json argumente) {
        return testhilfe::aufrufen(befehlstabelle(), u.kern, app, befehl, std::move(argumente));
    };
    Rueckgabe r = rufen("direktstart_touren", {{"karte", testhilfe::KARTE}, {"linie", "1"}, {"tag", "schule"}});
    ASSERT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
    EXPECT_EQ(json::parse(r.json), json::parse(R"([{"id": 0, "nummer": "T1", "von": "08:00", "bis": "08:00",
        "fahrten": 1, "datum": "2024-01-01"}])"));

    r = rufen("direktstart_abfahrten", {{"karte", testhilfe::KARTE}, {"linie", "1"}, {"tag", "schule"}, {"tour", 0}});
    ASSERT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
    EXPECT_EQ(json::parse(r.json), json::parse(R"([{"i": 0, "zeit": "08:00", "nacht": false, "von": "Markt",
        "ziel": "", "start": "07:58", "datum": "2024-01-01"}])"));

    const json fehler_auswahl = {{"code", "direkt_auswahl"}, {"text", ""}, {"wert", nullptr}};
    r = rufen("direktstart_abfahrten", {{"karte", testhilfe::KARTE}, {"linie", "1"}, {"tag", "montag"}, {"tour", 0}});
    ASSERT_EQ(r.art, Rueckgabe::Art::Fehler) << r.json;
    EXPECT_EQ(json::parse(r.json), fehler_auswahl);
    r = rufen("direktstart_touren", {{"karte", testhilfe::KARTE}, {"linie", "2"}, {"tag", "schule"}});
    EXPECT_EQ(json::parse(r.json), fehler_auswahl);

    // The load's errors pass unchanged.
    fs::remove(manifest_pfad(u.kern->daten, testhilfe::KARTE));
    for (const char* befehl : {"direktstart_touren", "direktstart_abfahrten"}) {
        r = rufen(befehl, {{"karte", testhilfe::KARTE}, {"linie", "1"}, {"tag", "schule"}, {"tour", 0}});
        ASSERT_EQ(r.art, Rueckgabe::Art::Fehler) << befehl;
        EXPECT_EQ(json::parse(r.json)["code"], "direkt_nicht_installiert") << befehl;
    }

    // Arguments of a wrong type never reach the command.
    const json falsch[] = {
        {{"karte", testhilfe::KARTE}, {"linie", "1"}, {"tag", "schule"}, {"tour", -1}},
        {{"karte", testhilfe::KARTE}, {"linie", "1"}, {"tag", "schule"}, {"tour", 1.5}},
        {{"karte", testhilfe::KARTE}, {"linie", 1}, {"tag", "schule"}, {"tour", 0}},
        {{"karte", testhilfe::KARTE}, {"tag", "schule"}, {"tour", 0}},
    };
    for (const auto& a : falsch) EXPECT_EQ(rufen("direktstart_abfahrten", a).art, Rueckgabe::Art::Text) << a.dump();
    EXPECT_EQ(rufen("direktstart_touren", {{"karte", testhilfe::KARTE}, {"linie", "1"}}).art, Rueckgabe::Art::Text);
}
