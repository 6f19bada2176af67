#include <gtest/gtest.h>

#include "direktstart/linien.hpp"
#include "grundlage/json.hpp"
#include "grundlage/text.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::schreiben;
using testhilfe::TempOrdner;

namespace {

Linie linie(std::string name, bool erlaubt, std::vector<Tour> touren) { return {std::move(name), std::move(touren), erlaubt}; }

Tour tour(std::int32_t tage, std::vector<const char*> laeufe) {
    Tour t{"t", {}, tage};
    double zeit = 300;
    for (const char* l : laeufe) t.fahrten.push_back({l, 0, zeit += 10});
    return t;
}

// Lines: "Linie_A" without "userallowed" before "LINIE_a" with it; the test lines XX5 and xx6
// (the latter not allowed); "7" without any day; "8" on Saturdays of school time only.
Fahrplan fahrplan() {
    Fahrplan p;
    p.linien = {
        linie("Linie_A", false, {tour(1023, {"andere"})}),
        linie("LINIE_a", true, {tour(1023, {"linie_a_hin", "andere"}), tour(1023, {"Linie_A_Rueck"})}),
        linie("XX5", true, {tour(1023, {"leer"})}),
        linie("xx6", false, {tour(1023, {"andere"})}),
        linie("7", true, {tour(0, {"andere"})}),
        linie("8", true, {tour(32 | 256, {"gesperrt_fahrt", "kurz", "fehlt"})}),
    };
    auto fahrt = [&](std::string name, std::vector<std::int64_t> halte) {
        p.fahrten[ascii_klein(name)] = Fahrt{name, "", "", std::move(halte), {}};
    };
    fahrt("linie_a_hin", {1, 2, 3});
    fahrt("linie_a_rueck", {3, 2, 1});  // as many stops as the first: the last of equals wins
    fahrt("andere", {1, 2, 3, 4, 5});   // more stops, but not named after the line
    fahrt("leer", {});
    fahrt("gesperrt_fahrt", {10, 11, 12, 13});  // never offered, still stands for line 8
    fahrt("kurz", {10, 11});
    p.halte = {{0, "Null"}, {1, "Halt 1"}, {3, "Halt 3"}, {10, "Halt 10"}, {13, "Halt 13"}};
    return p;
}

Spec spec_aus(const std::string& text) {
    auto s = spec_lesen(json_parsen(text));
    if (!s) throw std::runtime_error("unreadable fixture: " + text);
    return *s;
}

const std::string SPEC_TEXT = R"({"karte": "maps/Stadt/global.cfg",
    "linien": [
        {"name": " linie_a ", "titel": "  ", "betreiber": "Tarnwick Bus", "bus": "fehlt_lack"},
        {"name": "xx5", "titel": "Test", "betreiber": "X"},
        {"name": "7", "betreiber": "Tarnwick Bus"},
        {"name": "8", "titel": " Acht ", "betreiber": "Tarnwick Bus ", "bus": "citaro"},
        {"name": "LINIE_A", "betreiber": "Tarnwick Bus", "bus": "solaris"},
        {"name": "fehlt", "betreiber": "Tarnwick Bus"}],
    "busse": [
        {"id": "citaro", "titel": "Citaro", "datei": "Vehicles/Citaro/c.bus", "lack": {"Tarnwick Bus": "Rot"}},
        {"id": "fehlt_lack", "titel": "F", "datei": "Vehicles/F/f.bus", "lack": {"Andere": "Blau"}},
        {"id": "solaris", "titel": "Solaris", "datei": "vehicles/SOLARIS/S.BUS", "lack": {"Tarnwick Bus": "Gelb"}},
        {"id": "kaputt", "titel": "K", "datei": "Vehicles/Kaputt/k.bus", "lack": {"Tarnwick Bus": "Grau"}},
        {"id": "sprinter", "titel": "Sprinter", "datei": "Vehicles/S/s.bus", "lack": {"Tarnwick Bus ": "Weiss"}}],
    "wetter": [
        {"datei": "Weather/klar.owt", "titel": {"de": "Klar", "en": "Clear"}},
        {"datei": "Weather/../Weather/klar.owt", "titel": {"de": "Punkte"}},
        {"datei": "Weather/fehlt.owt"},
        ["Weather/regen.owt"]],
    "nicht": ["GESPERRT_FAHRT"]})";

json zeile(const char* name, const char* titel, bool xx, json enden, json tage, json busse, json standard) {
    return {{"name", name}, {"titel", titel}, {"xx", xx}, {"enden", enden},
            {"tage", tage}, {"busse", busse}, {"standard_bus", standard}};
}

}  // namespace

TEST(Linien, IstProbelinie) {
    const std::pair<const char*, bool> faelle[] = {
        {"xx1", true},   {"XX07", true},  {" xX123\t", true},        {"xx", false},     {"xx1a", false},
        {"x12", false},  {"xx 1", false}, {"xx\xD9\xA3", false},  // xx and ARABIC-INDIC DIGIT THREE
        {"yy1", false},  {"", false},     {"1xx", false},
    };
    for (auto [name, ja] : faelle) EXPECT_EQ(ist_probelinie(name), ja) << "'" << name << "'";
}

TEST(Linien, AuswahlListen) {
    TempOrdner omsi;
    for (const char* f : {"Vehicles/Citaro/c.bus", "Vehicles/F/f.bus", "Vehicles/Solaris/s.bus", "Vehicles/S/s.bus",
                          "Weather/klar.owt", "Weather/regen.owt"})
        schreiben(omsi / f, "x");
    const Fahrplan plan = fahrplan();
    const json alle_tage = {"schule", "samstag", "sonntag"};  // the timetable has no school holidays
    const json linie_a = zeile("LINIE_a", "LINIE_a", false, {"Halt 3", "Halt 1"}, alle_tage, {"citaro", "solaris"},
                               "citaro");  // its named bus has no paint for the operator
    const json acht = zeile("8", " Acht ", false, {"Halt 10", "Halt 13"}, {"samstag"}, {"sprinter"}, "sprinter");
    const json linie_a_solaris =
        zeile("LINIE_a", "LINIE_a", false, {"Halt 3", "Halt 1"}, alle_tage, {"citaro", "solaris"}, "solaris");
    const json xx5 = zeile("XX5", "XX5", true, {"Null", "Null"}, alle_tage, {"citaro", "solaris"}, "citaro");
    const json xx5_ohne_busse = zeile("XX5", "XX5", true, {"Null", "Null"}, alle_tage, json::array(), nullptr);

    const json busse = json::parse(R"([{"id": "citaro", "titel": "Citaro"}, {"id": "fehlt_lack", "titel": "F"},
        {"id": "solaris", "titel": "Solaris"}, {"id": "kaputt", "titel": "K"}, {"id": "sprinter", "titel": "Sprinter"}])");
    const json wetter = json::parse(R"([{"datei": "Weather/klar.owt", "titel": {"de": "Klar", "en": "Clear"}},
        {"datei": "Weather/regen.owt", "titel": {"de": "", "en": ""}}])");
    const json jahreszeiten = {"spring", "summer", "autumn", "winter"};

    const struct {
        const char* was;
        std::string zusatz;  // keys added to the description
        json linien;
    } faelle[] = {
        {"xx false: the description's test line offers nothing", "", {linie_a, acht, linie_a_solaris}},
        {"xx true: the timetable's allowed test line with the first line's operator", R"("xx": true)",
         {linie_a, acht, linie_a_solaris, xx5}},
        {"xx true with an empty test-line operator: no bus", R"("xx": true, "xx_betreiber": "")",
         {linie_a, acht, linie_a_solaris, xx5_ohne_busse}},
    };
    for (const auto& f : faelle) {
        std::string text = SPEC_TEXT;
        if (!f.zusatz.empty()) text.insert(1, f.zusatz + ",");
        json antwort = auswahl_listen(plan, spec_aus(text), omsi.pfad());
        json erwartet = {{"linien", f.linien}, {"busse", busse}, {"wetter", wetter}, {"jahreszeiten", jahreszeiten}};
        EXPECT_EQ(antwort, erwartet) << f.was << "\n" << antwort.dump() << "\n" << erwartet.dump();
    }
}

TEST(Linien, Zuordnen) {
    const Fahrplan plan = fahrplan();
    Spec spec = spec_aus(SPEC_TEXT);
    spec.xx = true;
    auto liste = linien_zuordnen(plan, spec, 20240101);
    ASSERT_EQ(liste.size(), 4u);
    // Entries point into the timetable itself, and the same line may come twice.
    EXPECT_EQ(liste[0].linie, &plan.linien[1]);
    EXPECT_EQ(liste[2].linie, &plan.linien[1]);
    EXPECT_EQ(liste[3].linie, &plan.linien[2]);
    EXPECT_EQ(liste[1].betreiber, "Tarnwick Bus ");
    EXPECT_EQ(liste[2].bus, "solaris");
    EXPECT_EQ(liste[3].bus, std::nullopt);
    EXPECT_EQ(liste[1].tage, (std::vector<std::string_view>{"samstag"}));

    // A line whose only tour runs in school holidays is dropped while the map has none.
    Fahrplan nur_ferien = plan;
    nur_ferien.linien[5].touren[0].tage = 1023 & ~256;
    for (const auto& e : linien_zuordnen(nur_ferien, spec, 20240101)) EXPECT_NE(e.linie->name, "8");
    nur_ferien.ferien = {{20240301, 20240310}};
    auto mit_ferien = linien_zuordnen(nur_ferien, spec, 20240101);
    ASSERT_EQ(mit_ferien.size(), 4u);
    EXPECT_EQ(mit_ferien[1].tage, (std::vector<std::string_view>{"ferien", "samstag", "sonntag"}));
}
