#include "direktstart/befehlszeile.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "direktstart/direktdaten.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/direkt_drucken.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::schreiben;

namespace {

using Liste = std::vector<std::string>;
using O = std::optional<std::string>;

// Two lines: L1 (operator TB) with a tour on every day, whose first run has no trip, and a
// Saturday tour; L2 (operator NB) with a weekday tour. Four buses, three weather entries, of
// which only the first file exists.
struct Umfeld {
    testhilfe::TempOrdner spiel;
    Direktdaten daten;

    Umfeld() {
        schreiben(spiel / "Vehicles/C/c.bus", "");
        schreiben(spiel / "Vehicles/S/s.bus", "");
        schreiben(spiel / "Vehicles/A/a.bus", "");
        schreiben(spiel / "Weather/klar.owt", "");
        schreiben(spiel / "x.owt", "");
        auto plan = std::make_shared<Fahrplan>();
        plan->linien = {
            {"L1", {{"T1", {{"fehlt", 0, 350}, {"1_a", 0, 360}}, 1023}, {"Sa", {{"1_a", 0, 400}}, 32 | 256 | 512}}, true},
            {"L2", {{"W", {{"1_a", 0, 500}}, 31 | 256 | 512}}, true},
        };
        plan->fahrten["1_a"] = Fahrt{"1_a", "Ende", "", {10, 11}, {}};
        daten.fahrplan = plan;
        daten.omsi = spiel.pfad().string();
        daten.spec = *spec_lesen(json::parse(R"({
            "karte": "maps/Stadt/global.cfg",
            "linien": [{"name": "L1", "betreiber": "TB"}, {"name": "L2", "betreiber": "NB"}],
            "busse": [
                {"id": "citaro", "titel": "Citaro", "datei": "Vehicles/C/c.bus", "hof": "  Depot/h.hof  ",
                 "lack": {"TB": " Rot "}, "nummern": {"TB": ["101", "102", "103"], "NB": ["9"]}},
                {"id": "solaris", "titel": "Solaris", "datei": "Vehicles/S/s.bus", "hof": "  ",
                 "lack": {"TB": "   "}, "nummern": {"TB": []}},
                {"id": "fehlend", "titel": "Fehlend", "datei": "Vehicles/X/x.bus", "lack": {"TB": "Blau"}},
                {"id": "andere", "titel": "Andere", "datei": "Vehicles/A/a.bus", "lack": {"XB": "Gelb"}}],
            "wetter": [{"datei": "Weather/klar.owt"}, {"datei": "Weather/fehlt.owt"}, {"datei": "../x.owt"}]})"));
    }

    Startbefehl aufloesen(const Wahl& wahl, const OpenomsiVorgaben& vorgaben = {}) {
        Zufall zufall(7);
        return auswahl_aufloesen(daten, 20240101, wahl, daten.omsi, vorgaben, zufall);
    }
};

const Wahl GRUND{"L1", "schule", 0, 1, "citaro", std::nullopt, std::nullopt};

std::string fehlercode(const std::function<void()>& f) {
    try {
        f();
    } catch (const Fehler& e) {
        EXPECT_EQ(e.text, "");
        EXPECT_FALSE(e.wert.has_value());
        return e.code;
    }
    return "";
}

// The value after a switch, or none when the switch is not in the list.
std::optional<std::string> wert_von(const Liste& a, const std::string& schalter) {
    auto it = std::find(a.begin(), a.end(), schalter);
    if (it == a.end() || it + 1 == a.end()) return std::nullopt;
    return *(it + 1);
}

Liste ohne(Liste a, std::initializer_list<const char*> weg) {
    for (const char* w : weg) {
        auto it = std::find(a.begin(), a.end(), w);
        if (it != a.end()) a.erase(it);
    }
    return a;
}

}  // namespace

TEST(Wahl, ReadByTheChannel) {
    testhilfe::AufnahmeApp app;
    const Befehl befehl{.name = "direktstart_starten", .koerper = koerper([](const StartenArgumente& a) {
                            return json{{"karte", a.karte},
                                        {"wahl", {a.wahl.linie, a.wahl.tag, a.wahl.tour, a.wahl.abfahrt, a.wahl.bus,
                                                  a.wahl.wetter ? json(*a.wahl.wetter) : json(nullptr),
                                                  a.wahl.jahreszeit ? json(*a.wahl.jahreszeit) : json(nullptr)}}};
                        })};
    auto lesen = [&](json wahl) { return befehl_ausfuehren(befehl, nullptr, app, json{{"karte", 3}, {"wahl", wahl}}); };
    const json voll = json::parse(R"(["12", "schule", 2, 5, "citaro", "w.owt", "winter"])");
    const struct {
        const char* was;
        json wahl;
        json gelesen;  // null: refused
    } faelle[] = {
        {"an object", json::parse(R"({"linie": "12", "tag": "schule", "tour": 2, "abfahrt": 5, "bus": "citaro",
                                     "wetter": "w.owt", "jahreszeit": "winter", "anders": [1]})"), voll},
        {"an object without the optional keys",
         json::parse(R"({"bus": "citaro", "abfahrt": 5, "tour": 2, "tag": "schule", "linie": "12"})"),
         json::parse(R"(["12", "schule", 2, 5, "citaro", null, null])")},
        {"an object with null for them", json::parse(R"({"linie": "12", "tag": "schule", "tour": 2, "abfahrt": 5,
                                                         "bus": "c", "wetter": null, "jahreszeit": null})"),
         json::parse(R"(["12", "schule", 2, 5, "c", null, null])")},
        {"an array of 7", voll, voll},
        {"an array of 6", json::parse(R"(["12", "schule", 2, 5, "citaro", "w.owt"])"),
         json::parse(R"(["12", "schule", 2, 5, "citaro", "w.owt", null])")},
        {"an array of 5", json::parse(R"(["12", "schule", 2, 5, "citaro"])"),
         json::parse(R"(["12", "schule", 2, 5, "citaro", null, null])")},
        {"an array of 6 with null", json::parse(R"(["12", "schule", 2, 5, "citaro", null])"),
         json::parse(R"(["12", "schule", 2, 5, "citaro", null, null])")},
        {"an array of 4", json::parse(R"(["12", "schule", 2, 5])"), nullptr},
        {"an array of 8", json::parse(R"(["12", "schule", 2, 5, "citaro", null, null, null])"), nullptr},
        {"an empty array", json::array(), nullptr},
        {"an object without bus", json::parse(R"({"linie": "12", "tag": "schule", "tour": 2, "abfahrt": 5})"), nullptr},
        {"a required value that is null", json::parse(R"(["12", "schule", 2, 5, null])"), nullptr},
        {"a negative tour", json::parse(R"(["12", "schule", -2, 5, "citaro"])"), nullptr},
        {"a fractional departure", json::parse(R"(["12", "schule", 2, 5.5, "citaro"])"), nullptr},
        {"a whole number written with a fraction", json::parse(R"(["12", "schule", 2.0, 5, "citaro"])"), nullptr},
        {"a tour as text", json::parse(R"(["12", "schule", "2", 5, "citaro"])"), nullptr},
        {"a line as number", json::parse(R"([12, "schule", 2, 5, "citaro"])"), nullptr},
        {"a weather that is a number", json::parse(R"(["12", "schule", 2, 5, "citaro", 3])"), nullptr},
        {"a season that is false", json::parse(R"(["12", "schule", 2, 5, "citaro", null, false])"), nullptr},
        {"a text", "12", nullptr},
        {"a number", 12, nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Rueckgabe r = lesen(f.wahl);
        if (f.gelesen.is_null()) {
            ASSERT_EQ(r.art, Rueckgabe::Art::Text) << r.json;
            EXPECT_TRUE(json::parse(r.json).get<std::string>().starts_with(
                "invalid args `wahl` for command `direktstart_starten`: "));
        } else {
            ASSERT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
            EXPECT_EQ(json::parse(r.json), json({{"karte", 3}, {"wahl", f.gelesen}}));
        }
    }
    // The rejections say what refused the value.
    const struct {
        json wahl;
        const char* text;
    } texte[] = {
        {json::parse(R"(["12", "schule", 2, 5])"), "invalid length 4, expected struct Wahl with at least 5 elements"},
        {json::parse(R"(["12", "schule", 2, 5, "c", null, null, 1])"),
         "invalid length 8, expected struct Wahl with at most 7 elements"},
        {json::parse(R"({"linie": "12", "tag": "schule", "tour": 2, "abfahrt": 5})"), "missing field `bus` in struct Wahl"},
        {json::parse(R"(["12", "schule", -2, 5, "c"])"),
         "invalid value: integer `-2`, expected an unsigned integer for `tour` in struct Wahl"},
        {json::parse(R"(["12", "schule", 2, 5, null])"), "invalid type: null, expected a string for `bus` in struct Wahl"},
        {"12", "invalid type: string, expected struct Wahl"},
    };
    for (const auto& t : texte)
        EXPECT_EQ(json::parse(lesen(t.wahl).json), std::string("invalid args `wahl` for command `direktstart_starten`: ") + t.text);
    EXPECT_EQ(befehl_ausfuehren(befehl, nullptr, app, json{{"karte", 3}}).art, Rueckgabe::Art::Text) << "no wahl";
}

TEST(Auswahl, ChoicesTable) {
    const struct {
        const char* was;
        Wahl wahl;
        const char* code;  // empty: resolved
    } faelle[] = {
        {"the lists' choice", GRUND, ""},
        {"the line in other letter case", {"l1", "schule", 0, 1, "citaro"}, "direkt_auswahl"},
        {"a line the description does not offer", {"L3", "schule", 0, 1, "citaro"}, "direkt_auswahl"},
        {"a day type with a capital letter", {"L1", "Schule", 0, 1, "citaro"}, "direkt_auswahl"},
        {"a day type that is none of the four", {"L1", "montag", 0, 1, "citaro"}, "direkt_auswahl"},
        {"a day type on which the line has no tours", {"L2", "sonntag", 0, 0, "citaro"}, "direkt_auswahl"},
        {"a tour listed for another day type only", {"L1", "schule", 1, 0, "citaro"}, "direkt_auswahl"},
        {"that tour on its day type", {"L1", "samstag", 1, 0, "citaro"}, ""},
        {"a tour index beyond the line's", {"L1", "schule", 2, 0, "citaro"}, "direkt_auswahl"},
        {"a run that may not be offered", {"L1", "schule", 0, 0, "citaro"}, "direkt_auswahl"},
        {"a run index beyond the tour's", {"L1", "schule", 0, 2, "citaro"}, "direkt_auswahl"},
        {"a bus whose file is missing", {"L1", "schule", 0, 1, "fehlend"}, "direkt_bus"},
        {"a bus without paint for the operator", {"L1", "schule", 0, 1, "andere"}, "direkt_bus"},
        {"a bus of the description not offered on the line", {"L2", "schule", 0, 0, "citaro"}, "direkt_bus"},
        {"a bus id in other case", {"L1", "schule", 0, 1, "Citaro"}, "direkt_bus"},
        {"a bus the description does not know", {"L1", "schule", 0, 1, "bus"}, "direkt_bus"},
        {"an offered weather", {"L1", "schule", 0, 1, "citaro", "Weather/klar.owt"}, ""},
        {"an empty weather", {"L1", "schule", 0, 1, "citaro", ""}, ""},
        {"a weather whose file is missing", {"L1", "schule", 0, 1, "citaro", "Weather/fehlt.owt"}, "direkt_auswahl"},
        {"a weather with a part ..", {"L1", "schule", 0, 1, "citaro", "../x.owt"}, "direkt_auswahl"},
        {"a weather in other case", {"L1", "schule", 0, 1, "citaro", "weather/klar.owt"}, "direkt_auswahl"},
        {"a weather the description does not list", {"L1", "schule", 0, 1, "citaro", "x.owt"}, "direkt_auswahl"},
        {"a season", {"L1", "schule", 0, 1, "citaro", std::nullopt, "winter"}, ""},
        {"an empty season", {"L1", "schule", 0, 1, "citaro", std::nullopt, ""}, ""},
        {"a season with a capital W", {"L1", "schule", 0, 1, "citaro", std::nullopt, "Winter"}, "direkt_auswahl"},
        {"a season that is none of the four", {"L1", "schule", 0, 1, "citaro", std::nullopt, "herbst"}, "direkt_auswahl"},
    };
    Umfeld u;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        EXPECT_EQ(fehlercode([&] { u.aufloesen(f.wahl); }), f.code);
    }

    // What a choice resolves to.
    Startbefehl b = u.aufloesen({"L1", "samstag", 1, 0, "citaro", "", ""});
    EXPECT_EQ(b.startpunkt, (Startpunkt{"L1", "Sa", "2024-01-06", "06:38:00", "06:40"}));
    EXPECT_EQ(wert_von(b.argumente, "--time"), "06:38:00");
    EXPECT_EQ(wert_von(b.argumente, "--date"), "2024-01-06");
    EXPECT_EQ(wert_von(b.argumente, "--tour"), "Sa");
    EXPECT_EQ(wert_von(b.argumente, "--trip"), "06:40");
    EXPECT_EQ(wert_von(b.argumente, "--weather"), std::nullopt) << "an empty weather is none";
    EXPECT_EQ(wert_von(b.argumente, "--season"), std::nullopt) << "an empty season is none";
    b = u.aufloesen({"L1", "schule", 0, 1, "citaro", "Weather/klar.owt", "winter"});
    EXPECT_EQ(wert_von(b.argumente, "--weather"), "Weather/klar.owt");
    EXPECT_EQ(wert_von(b.argumente, "--season"), "winter");
}

TEST(Auswahl, DefaultArgumentList) {
    Umfeld u;
    Startbefehl b = u.aufloesen({"L1", "schule", 0, 1, "solaris"});
    EXPECT_EQ(b.startpunkt, (Startpunkt{"L1", "T1", "2024-01-01", "05:58:00", "06:00"}));
    // The add-on's defaults; no weather, season, paint (only blanks), number (an empty list)
    // or depot (only blanks).
    EXPECT_EQ(b.argumente, (Liste{"--root", u.daten.omsi, "--no-menu", "--no-plugins", "--map", "maps/Stadt/global.cfg",
                                  "--bus", "Vehicles/S/s.bus", "--time", "05:58:00", "--auto-entry", "--date",
                                  "2024-01-01", "--keep-time", "--traffic", "30", "--passengers", "--schedule",
                                  "--line", "L1", "--tour", "T1", "--trip", "06:00", "--whole-tour", "--autostart"}));
}

TEST(Befehlszeile, EachOptionalSwitch) {
    Spec spec;
    spec.karte = "maps/Grosse Stadt/global.cfg";
    BusSpec bus{"c", "Citaro", "Vehicles/C \"neu\"/c.bus", "  Depot/h.hof  ", {{"TB", " Rot "}}, {}};
    const Startpunkt start{"L 1", "T 1", "2024-01-01", "05:58:00", "06:00"};
    const std::string omsi = "C:\\Program Files\\OMSI 2";
    const OpenomsiVorgaben alle{"Anna", 120, true, true};
    auto zeile = [&](const BusSpec& b, O nummer, O wetter, O zeit, const OpenomsiVorgaben& v) {
        return openomsi_befehlszeile(omsi, spec, start, b, "TB", nummer, wetter, zeit, v);
    };
    // Every switch on: their order, and values with blanks and quotes passed as they are.
    const Liste voll{"--root", omsi, "--no-menu", "--no-plugins", "--map", spec.karte, "--bus", bus.datei,
                     "--time", "05:58:00", "--paint", " Rot ", "--number", "101", "--hof", "Depot/h.hof",
                     "--auto-entry", "--date", "2024-01-01", "--keep-time", "--weather", "Weather/klar.owt",
                     "--traffic", "120", "--passengers", "--schedule", "--line", "L 1", "--tour", "T 1",
                     "--trip", "06:00", "--whole-tour", "--autostart", "--season", "winter",
                     "--driver", "Drivers/Anna.odr"};
    EXPECT_EQ(zeile(bus, "101", "Weather/klar.owt", "winter", alle), voll);

    auto ohne_plugins = alle;
    ohne_plugins.ohne_plugins = false;
    auto ohne_fahrgaeste = alle;
    ohne_fahrgaeste.fahrgaeste = false;
    auto ohne_fahrer = alle;
    ohne_fahrer.fahrer.reset();
    auto verkehr_null = alle;
    verkehr_null.verkehr = 0;
    BusSpec lack_leer = bus, ohne_lack = bus, hof_leer = bus, ohne_hof = bus;
    lack_leer.lack["TB"] = " \t";
    ohne_lack.lack = {{"tb", "Rot"}};
    hof_leer.hof = " ";
    ohne_hof.hof.reset();
    const struct {
        const char* was;
        Liste argumente;
        Liste erwartet;
    } faelle[] = {
        {"plugins on", zeile(bus, "101", "Weather/klar.owt", "winter", ohne_plugins), ohne(voll, {"--no-plugins"})},
        {"a paint of blanks", zeile(lack_leer, "101", "Weather/klar.owt", "winter", alle), ohne(voll, {"--paint", " Rot "})},
        {"no paint for the operator", zeile(ohne_lack, "101", "Weather/klar.owt", "winter", alle),
         ohne(voll, {"--paint", " Rot "})},
        {"no number", zeile(bus, {}, "Weather/klar.owt", "winter", alle), ohne(voll, {"--number", "101"})},
        {"a depot of blanks", zeile(hof_leer, "101", "Weather/klar.owt", "winter", alle), ohne(voll, {"--hof", "Depot/h.hof"})},
        {"no depot", zeile(ohne_hof, "101", "Weather/klar.owt", "winter", alle), ohne(voll, {"--hof", "Depot/h.hof"})},
        {"no weather", zeile(bus, "101", {}, "winter", alle), ohne(voll, {"--weather", "Weather/klar.owt"})},
        {"passengers off", zeile(bus, "101", "Weather/klar.owt", "winter", ohne_fahrgaeste), ohne(voll, {"--passengers"})},
        {"no season", zeile(bus, "101", "Weather/klar.owt", {}, alle), ohne(voll, {"--season", "winter"})},
        {"no driver", zeile(bus, "101", "Weather/klar.owt", "winter", ohne_fahrer),
         ohne(voll, {"--driver", "Drivers/Anna.odr"})},
    };
    for (const auto& f : faelle) EXPECT_EQ(f.argumente, f.erwartet) << f.was;
    EXPECT_EQ(wert_von(zeile(bus, {}, {}, {}, verkehr_null), "--traffic"), "0") << "the traffic is always given";
}

TEST(Zufall, DrawsFromASeededGenerator) {
    EXPECT_EQ(zufall_waehlen({}), std::nullopt);
    EXPECT_EQ(zufall_waehlen({"einzig"}), "einzig");
    const Liste nummern{"101", "102", "103"};
    Zufall a(42), b(42);
    std::map<std::string, int> haeufig;
    for (int i = 0; i < 300; ++i) {
        auto x = zufall_waehlen(nummern, a);
        ASSERT_TRUE(x);
        EXPECT_EQ(x, zufall_waehlen(nummern, b)) << "the same seed draws the same";
        ++haeufig[*x];
    }
    ASSERT_EQ(haeufig.size(), 3u);
    for (const auto& [n, k] : haeufig) EXPECT_GT(k, 60) << n;

    // The choice draws the operator's fleet number from the generator it is given.
    Umfeld u;
    std::set<std::string> gezogen;
    for (std::uint64_t saat = 0; saat < 20; ++saat) {
        Zufall z1(saat), z2(saat);
        auto eins = auswahl_aufloesen(u.daten, 20240101, GRUND, u.daten.omsi, {}, z1);
        auto zwei = auswahl_aufloesen(u.daten, 20240101, GRUND, u.daten.omsi, {}, z2);
        auto nummer = wert_von(eins.argumente, "--number");
        ASSERT_TRUE(nummer);
        EXPECT_EQ(eins, zwei);
        EXPECT_TRUE(std::count(nummern.begin(), nummern.end(), *nummer)) << *nummer;
        gezogen.insert(*nummer);
    }
    EXPECT_GT(gezogen.size(), 1u) << "the same choice may pass different numbers";
    // An empty list of the operator's, and none at all: no number.
    EXPECT_EQ(wert_von(u.aufloesen({"L1", "schule", 0, 1, "solaris"}).argumente, "--number"), std::nullopt);
    u.daten.spec.busse[0].nummern.erase("TB");
    EXPECT_EQ(wert_von(u.aufloesen(GRUND).argumente, "--number"), std::nullopt);
}
