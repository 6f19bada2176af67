#include "direktstart/direktdaten.hpp"

#include <gtest/gtest.h>

#include <future>

#include "hilfe/app_fake.hpp"
#include "hilfe/direkt_umfeld.hpp"
#include "kanal/befehle.hpp"

using namespace tarnwick;
using testhilfe::fehler_von;
using testhilfe::KARTE;
using testhilfe::schreiben;
using testhilfe::spec_wert;
using testhilfe::TempOrdner;
using Umfeld = testhilfe::DirektUmfeld;

TEST(DirektdatenLaden, Loads) {
    Umfeld u;
    Direktdaten d = direktdaten_laden(*u.kern, KARTE);
    EXPECT_EQ(d.spec.karte, "maps/Stadt/global.cfg");
    EXPECT_EQ(d.omsi, u.spiel.pfad().string());
    ASSERT_TRUE(d.fahrplan);
    ASSERT_EQ(d.fahrplan->linien.size(), 1u);
    EXPECT_EQ(d.fahrplan->halt_name(2), "Bahnhof");

    json erwartet = json::parse(R"({"linien": [{"name": "1", "titel": "1", "xx": false, "enden": ["Markt", "Bahnhof"],
        "tage": ["schule", "samstag", "sonntag"], "busse": ["citaro"], "standard_bus": "citaro"}],
        "busse": [{"id": "citaro", "titel": "Citaro"}],
        "wetter": [{"datei": "Weather/klar.owt", "titel": {"de": "Klar", "en": "Clear"}}],
        "jahreszeiten": ["spring", "summer", "autumn", "winter"]})");
    EXPECT_EQ(direktstart_daten(*u.kern, KARTE), erwartet);
}

TEST(DirektdatenLaden, Errors) {
    const struct {
        const char* was;
        std::function<void(Umfeld&)> vorher;
        const char* code;
    } faelle[] = {
        {"no library file", [](Umfeld& u) { fs::remove(u.daten / "bibliothek.json"); }, "direkt_keine"},
        {"no entry of the map", [](Umfeld& u) { u.bibliothek(json::array({{{"karte", 6}, {"direktstart", spec_wert()}}})); },
         "direkt_keine"},
        {"an entry without a description", [](Umfeld& u) { u.bibliothek(json::array({{{"karte", KARTE}}})); },
         "direkt_keine"},
        {"a description that is not accepted",
         [](Umfeld& u) { u.bibliothek(json::array({{{"karte", KARTE}, {"direktstart", spec_wert("maps/Stadt/x.cfg")}}})); },
         "direkt_keine"},
        {"not installed", [](Umfeld& u) { fs::remove(manifest_pfad(u.kern->daten, KARTE)); }, "direkt_nicht_installiert"},
        {"a record that does not open",
         [](Umfeld& u) { schreiben(manifest_pfad(u.kern->daten, KARTE), "{\"karte\": 5}"); }, "direkt_nicht_installiert"},
        {"the record does not list the map file, though it is on disk",
         [](Umfeld& u) { u.installieren("1.0", 1000, {"Vehicles/C/c.bus"}); }, "direkt_dateien"},
        {"the record lists it with other separators",
         [](Umfeld& u) { u.installieren("1.0", 1000, {"maps\\Stadt\\global.cfg"}); }, "direkt_dateien"},
        {"the map file was deleted", [](Umfeld& u) { fs::remove(u.spiel / "maps/Stadt/global.cfg"); }, "direkt_dateien"},
        {"the map file is a folder",
         [](Umfeld& u) {
             fs::remove(u.spiel / "maps/Stadt/global.cfg");
             fs::create_directories(u.spiel / "maps/Stadt/global.cfg");
         },
         "direkt_dateien"},
        {"no TTData", [](Umfeld& u) { fs::remove_all(u.spiel / "maps/Stadt/TTData"); }, "direkt_fahrplan"},
        {"a line file that cannot be read",
         [](Umfeld& u) { u.leser.gestoert.insert("1.ttl"); }, "direkt_fahrplan"},
        {"the reading fails otherwise", [](Umfeld& u) { u.leser.werfen.insert("1.ttl"); }, "intern"},
    };
    for (const auto& f : faelle) {
        Umfeld u;
        f.vorher(u);
        Fehler e = fehler_von([&] { direktdaten_laden(*u.kern, KARTE); });
        EXPECT_EQ(e.code, f.code) << f.was;
        if (e.code == std::string("direkt_fahrplan") || e.code == std::string("intern")) {
            EXPECT_FALSE(e.text.empty()) << f.was;
        } else {
            EXPECT_EQ(e.text, "") << f.was;
        }
        EXPECT_FALSE(e.wert.has_value()) << f.was;
    }
    Umfeld u;
    u.leser.werfen.insert("1.ttl");
    EXPECT_EQ(fehler_von([&] { direktdaten_laden(*u.kern, KARTE); }).text, "kaputt beim Lesen");
}

TEST(DirektdatenLaden, Cache) {
    Umfeld u;
    auto erster = direktdaten_laden(*u.kern, KARTE).fahrplan;
    auto zweiter = direktdaten_laden(*u.kern, KARTE).fahrplan;
    EXPECT_EQ(u.leser.linien, 1) << "two calls read the timetable once";
    EXPECT_EQ(erster, zweiter);

    u.installieren("1.0", 2000);  // installed again
    EXPECT_NE(direktdaten_laden(*u.kern, KARTE).fahrplan, zweiter);
    EXPECT_EQ(u.leser.linien, 2);
    u.installieren("1.1", 2000);  // an update
    direktdaten_laden(*u.kern, KARTE);
    EXPECT_EQ(u.leser.linien, 3);
    direktdaten_laden(*u.kern, KARTE);
    EXPECT_EQ(u.leser.linien, 3);

    // Another map file of the description: read again, from its own folder.
    u.karte_anlegen("maps/Land");
    u.bibliothek(json::array({{{"karte", KARTE}, {"direktstart", spec_wert("maps/Land/global.cfg")}}}));
    u.installieren("1.1", 2000, {"maps/Land/global.cfg"});
    direktdaten_laden(*u.kern, KARTE);
    EXPECT_EQ(u.leser.linien, 4);

    // A load that fails keeps the old entry: back on that key nothing is read.
    u.installieren("1.2", 3000, {"maps/Land/global.cfg"});
    u.leser.gestoert.insert("1.ttl");
    EXPECT_EQ(u.fehlercode(), "direkt_fahrplan");
    u.leser.gestoert.clear();
    u.installieren("1.1", 2000, {"maps/Land/global.cfg"});
    auto behalten = direktdaten_laden(*u.kern, KARTE).fahrplan;
    EXPECT_EQ(u.leser.linien, 5);  // only the failed attempt read

    // The caller keeps its timetable when the entry is replaced.
    u.installieren("1.3", 4000, {"maps/Land/global.cfg"});
    auto neu = direktdaten_laden(*u.kern, KARTE).fahrplan;
    EXPECT_NE(neu, behalten);
    EXPECT_EQ(behalten->linien.size(), 1u);

    // A deleted map file answers so although the timetable is cached.
    fs::remove(u.spiel / "maps/Land/global.cfg");
    EXPECT_EQ(u.fehlercode(), "direkt_dateien");
    EXPECT_EQ(u.leser.linien, 6);
}

TEST(DirektdatenLaden, ConcurrentCallsAgree) {
    Umfeld u;
    const json einzeln = direktstart_daten(*u.kern, KARTE);
    u.installieren("2.0", 5000);  // so that the calls below miss the cache together
    std::vector<std::future<json>> antworten;
    for (int i = 0; i < 8; ++i)
        antworten.push_back(std::async(std::launch::async, [&] { return direktstart_daten(*u.kern, KARTE); }));
    for (auto& a : antworten) EXPECT_EQ(testhilfe::abwarten(a, "a concurrent direktstart_daten"), einzeln);
    EXPECT_GE(u.leser.linien, 2);
    EXPECT_LE(u.leser.linien, 9);
    // Whichever load stored last, the cache now serves every call.
    int gelesen = u.leser.linien;
    EXPECT_EQ(direktstart_daten(*u.kern, KARTE), einzeln);
    EXPECT_EQ(u.leser.linien, gelesen);
}

TEST(DirektstartDatenBefehl, ThroughTheTable) {
    Umfeld u;
    testhilfe::AufnahmeApp app;
    auto rufen = [&](json argumente) {
        return testhilfe::aufrufen(befehlstabelle(), u.kern, app, "direktstart_daten", std::move(argumente));
    };
    Rueckgabe r = rufen({{"karte", KARTE}});
    ASSERT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
    EXPECT_EQ(json::parse(r.json), direktstart_daten(*u.kern, KARTE));

    r = rufen({{"karte", KARTE + 1}});
    ASSERT_EQ(r.art, Rueckgabe::Art::Fehler) << r.json;
    EXPECT_EQ(json::parse(r.json), json({{"code", "direkt_keine"}, {"text", ""}, {"wert", nullptr}}));

    for (json falsch : {json::object(), json{{"karte", -1}}, json{{"karte", "5"}}})
        EXPECT_EQ(rufen(falsch).art, Rueckgabe::Art::Text) << falsch.dump();
}
