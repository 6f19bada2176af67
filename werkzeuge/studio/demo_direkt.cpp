// The demo map's direct start: the description in the library entry and the files that its
// package brings into the game folder (timetable, stops, holidays, buses and weather).
#include <string>
#include <utility>
#include <vector>

#include "demo.hpp"

namespace studio {
namespace {

using nlohmann::json;

// One run of a tour: the name of a trip file without its ending, and when it leaves. A run after
// midnight keeps counting past 1439, so 1445 is 00:05 but still belongs to the day on which the
// tour began.
struct Lauf {
    std::string fahrt;
    int zeit;  // minutes after midnight of the service day
};

struct Umlauf {
    std::string name;
    int tage;  // the day mask: bits 0-6 Monday to Sunday, 7 holiday, 8 school day, 9 school holidays
    std::vector<Lauf> laeufe;
};

// Each tour's trips must follow directly after its own header, because an [addtrip] block names no
// tour and belongs to the one above it by position alone. Tours and trips keep the order of the
// vectors; nothing is sorted here.
std::string linie(const std::vector<Umlauf>& umlaeufe) {
    std::string text = "[userallowed]\n\n";
    for (const auto& u : umlaeufe) {
        text += "[newtour]\n" + u.name + "\n0\n" + std::to_string(u.tage) + "\n\n";
        for (const auto& l : u.laeufe) text += "[addtrip]\n" + l.fahrt + "\n0\n" + std::to_string(l.zeit) + "\n\n";
    }
    return text;
}

// A trip over these stops, a few minutes apart.
std::string fahrt(const std::string& ziel, const std::vector<int>& halte, int abstand) {
    std::string text = "[trip]\nDemo\n" + ziel + "\n\n\n";
    // The numbers are those of the [busstop] entries in Busstops.cfg, and their order is the order
    // of travel.
    for (int halt : halte) text += "[station_typ2]\n" + std::to_string(halt) + "\n\n";
    // Signed, so that the arithmetic and the loop below stay in int.
    const int n = static_cast<int>(halte.size());
    // The whole running time covers the gaps between stops, one fewer than the stops: four stops 5
    // minutes apart take 15 minutes.
    text += "[profile]\nStandard\n" + std::to_string(abstand * (n - 1)) + "\n\n";
    // The first value is the position within the trip, not the stop number. For stops {1, 5, 6} at
    // 8 minutes the entries are 0:0, 1:8 and 2:16, and the last one equals the running time above.
    for (int i = 0; i < n; ++i)
        text += "[profile_man_dep_time]\n" + std::to_string(i) + "\n" + std::to_string(abstand * i) + "\n\n";
    return text;
}

// Every day of the week, on school days and in the holidays.
constexpr int IMMER = 1023;
// Monday to Friday on school days only.
constexpr int SCHULTAGE = 31 | 256;
// Saturdays, Sundays and holidays, in school time and holidays.
constexpr int WOCHENENDE = 32 | 64 | 128 | 256 | 512;

}  // namespace

// The names in this description refer to each other and to the files below: a line's "bus" is the
// "id" of an entry in "busse", its "betreiber" is a key of that bus's "lack", and the paths of
// buses and weather are those that demo_fahrplan_dateien returns. A change on one side needs the
// same change on the other.
json demo_direktstart() {
    // The text is parsed anew on each call, and a slip in the JSON shows up as an exception at run
    // time, not when compiling.
    return json::parse(R"({
      "karte": "maps/Ostwalde/global.cfg",
      "datum_ab": "2024-03-04",
      "linien": [
        {"name": "1", "titel": "Stadtlinie 1", "betreiber": "OVG", "bus": "citaro"},
        {"name": "7", "titel": "Hafenlinie 7", "betreiber": "Hafenbus", "bus": "solo"}
      ],
      "xx": true,
      "busse": [
        {"id": "citaro", "titel": "Citaro", "datei": "Vehicles/Demo_Citaro/Citaro.bus",
         "lack": {"OVG": "OVG Orange"}, "nummern": {"OVG": ["101", "102", "117"]}},
        {"id": "gelenk", "titel": "Citaro G", "datei": "Vehicles/Demo_Citaro/Citaro_G.bus",
         "lack": {"OVG": "OVG Orange", "Hafenbus": "Hafenbus Blau"}, "nummern": {"OVG": ["201"], "Hafenbus": ["71"]}},
        {"id": "solo", "titel": "Solo Hafenbus", "datei": "Vehicles/Demo_Solo/Solo.bus",
         "hof": "Vehicles/Demo_Solo/Hafen.hof", "lack": {"Hafenbus": "Hafenbus Blau"}}
      ],
      "wetter": [
        {"datei": "Weather/Ostwalde_Sonne.owt", "titel": {"de": "Sonnig", "en": "Sunny"}},
        {"datei": "Weather/Ostwalde_Nebel.owt", "titel": {"de": "Nebel am Hafen", "en": "Fog at the harbour"}}
      ],
      "wege": {"1_Bahnhof": {"halt": 0, "m": 35}}
    })");
}

// Gives pairs of path and content. Timetable and holidays go below `ordner`, while buses, depot
// file and weather have fixed paths that do not depend on it.
std::vector<std::pair<std::string, std::string>> demo_fahrplan_dateien(const std::string& ordner) {
    const std::string tt = ordner + "/TTData/";
    // A trip name in a tour must have its .ttp file further down. Times have to leave room for the
    // trip: 101 leaves at 330 (05:30), needs 15 minutes and so arrives at 05:45, before its next
    // run at 352 (05:52).
    return {
        {tt + "1.ttl", linie({
                           {"101", IMMER, {{"1_Markt", 330}, {"1_Bahnhof", 352}, {"1_Markt", 375}, {"1_Bahnhof", 398}}},
                           {"102", SCHULTAGE, {{"1_Markt", 420}, {"1_Bahnhof", 445}, {"1_Markt", 470}}},
                           {"103", IMMER, {{"1_Markt", 1380}, {"1_Bahnhof", 1410}, {"1_Markt", 1445}}},
                       })},
        {tt + "7.ttl", linie({
                           {"701", WOCHENENDE, {{"7_Hafen", 540}, {"7_Bahnhof", 570}, {"7_Hafen", 600}}},
                           {"702", WOCHENENDE, {{"7_Hafen", 780}, {"7_Bahnhof", 810}}},
                       })},
        {tt + "xx1.ttl", linie({{"X1", IMMER, {{"xx1_Runde", 600}}}})},
        {tt + "1_Markt.ttp", fahrt("Markt", {1, 2, 3, 4}, 5)},
        {tt + "1_Bahnhof.ttp", fahrt("Bahnhof", {4, 3, 2, 1}, 5)},
        {tt + "7_Hafen.ttp", fahrt("Hafen", {1, 5, 6}, 8)},
        {tt + "7_Bahnhof.ttp", fahrt("Bahnhof", {6, 5, 1}, 8)},
        {tt + "xx1_Runde.ttp", fahrt("Betriebshof", {7, 1, 7}, 6)},
        {tt + "Busstops.cfg",
         "[busstop]\nBahnhof\n\n1\n\n[busstop]\nMarktplatz\n\n2\n\n[busstop]\nRathaus\n\n3\n\n"
         "[busstop]\nMarkt\n\n4\n\n[busstop]\nWaldfriedhof\n\n5\n\n[busstop]\nHafen\n\n6\n\n"
         "[busstop]\nBetriebshof\n\n7\n"},
        {ordner + "/Holidays.txt",
         "[holiday]\n20240329\n\n[holiday]\n20240401\n\n[holidays]\n20240325\n20240405\n\n"
         "[holidays]\n20240722\n20240830\n"},
        {"Vehicles/Demo_Citaro/Citaro.bus", "[friendlyname]\nCitaro\n"},
        {"Vehicles/Demo_Citaro/Citaro_G.bus", "[friendlyname]\nCitaro G\n"},
        {"Vehicles/Demo_Solo/Solo.bus", "[friendlyname]\nSolo\n"},
        {"Vehicles/Demo_Solo/Hafen.hof", "[name]\nHafenbus\n"},
        {"Weather/Ostwalde_Sonne.owt", "[weather]\nSonne\n"},
        {"Weather/Ostwalde_Nebel.owt", "[weather]\nNebel\n"},
    };
}

}  // namespace studio
