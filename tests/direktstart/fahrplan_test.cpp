#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "direktstart/fahrplan.hpp"
#include "grundlage/fehler.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"

using namespace tarnwick;
using namespace std::string_literals;
using testhilfe::schreiben;
using testhilfe::TempOrdner;

namespace {

// Reads for real, fails the files of chosen names and notes the name of every file read.
struct ProtokollLeser {
    std::set<std::string> gestoert;
    std::vector<std::string> gelesen;
    testhilfe::StoerDateisystem ds;

    ProtokollLeser() {
        ds.pruefer([this](testhilfe::Vorgang v, const fs::path& pfad) -> std::error_code {
            if (v != testhilfe::Vorgang::lesen) return {};
            std::string name = pfad.filename().string();
            gelesen.push_back(name);
            if (gestoert.count(name)) return std::make_error_code(std::errc::permission_denied);
            return {};
        });
    }
};

std::string utf16le(std::string_view ascii_und_latin1) {
    std::string aus = "\xFF\xFE";
    for (unsigned char c : ascii_und_latin1) {
        aus += static_cast<char>(c);
        aus += '\0';
    }
    return aus;
}

std::string zahl(double z) {
    std::ostringstream s;
    s << z;
    return s.str();
}

// A short text of everything the timetable holds, in a fixed order, so that a case states
// its whole expected result in one line.
std::string beschreiben(const Fahrplan& plan) {
    std::vector<std::string> teile;
    for (const auto& l : plan.linien) {
        std::string t = "L " + l.name + (l.erlaubt ? " erlaubt" : "");
        for (const auto& tour : l.touren) {
            t += " [T " + tour.name + " " + std::to_string(tour.tage);
            for (const auto& f : tour.fahrten) t += " " + f.name + "/" + std::to_string(f.profil) + "@" + zahl(f.zeit);
            t += "]";
        }
        teile.push_back(t);
    }
    std::map<std::string, const Fahrt*> fahrten;
    for (const auto& [k, f] : plan.fahrten) fahrten[k] = &f;
    for (const auto& [k, f] : fahrten) {
        std::string t = "F " + k + "=" + f->name + " " + f->ziel + "|" + f->zusatz + " halte";
        for (auto h : f->halte) t += " " + std::to_string(h);
        for (const auto& p : f->profile) {
            t += " [P " + zahl(p.dauer);
            for (const auto& [station, minuten] : p.abfahrten) t += " " + std::to_string(station) + ":" + zahl(minuten);
            t += "]";
        }
        teile.push_back(t);
    }
    std::map<std::int64_t, std::string> halte(plan.halte.begin(), plan.halte.end());
    for (const auto& [id, name] : halte) teile.push_back("H " + std::to_string(id) + "=" + name);
    for (auto tag : plan.feiertage) teile.push_back("FT " + std::to_string(tag));
    for (const auto& [a, b] : plan.ferien) teile.push_back("FE " + std::to_string(a) + "-" + std::to_string(b));
    std::string aus;
    for (const auto& t : teile) aus += (aus.empty() ? "" : "; ") + t;
    return aus;
}

// A line file with one tour that runs the trip at 480 minutes.
std::string linie_mit(std::string_view fahrt) {
    return "[newtour]\n1\n\n31\n\n[addtrip]\n" + std::string(fahrt) + "\n0\n480\n";
}

struct Fall {
    const char* was;
    std::map<std::string, std::string> dateien;  // path below the map folder -> bytes
    std::string erwartet;                        // beschreiben(), or "! " and the error code
    std::set<std::string> gestoert = {};
};

}  // namespace

TEST(FahrplanLaden, EdgeCases) {
    const std::string trip = "[station_typ2]\n5\n";
    const Fall faelle[] = {
        {"runs before the first tour belong to none",
         {{"TTData/a.ttl", "[addtrip]\nX\n0\n1\n[newtour]\n7\n\n1\n[addtrip]\nY\n2\n3\n"}},
         "L a [T 7 1 Y/2@3]"},
        {"a time with a comma, with a colon, after midnight",
         {{"TTData/a.ttl", "[newtour]\n1\n\n1\n"
                           "[addtrip]\nK\n\n7,5\n[addtrip]\nD\nx\n7:30\n[addtrip]\nN\n-1\n1500\n"}},
         "L a [T 1 1 K/0@7.5 N/0@1500]"},
        {"day mask missing, not a number, minus one",
         {{"TTData/a.ttl", "[newtour]\nabc\n\nabc\n[newtour]\nm1\n\n-1\n[newtour]\nplus\n\n+3\n[newtour]\nende\n\n"}},
         "L a [T abc 1023] [T m1 -1] [T plus 3] [T ende 1023]"},
        {"numbered stems first, then the rest bytewise",
         {{"TTData/10_Linie.ttl", ""}, {"TTData/2_Linie.ttl", ""}, {"TTData/Linie.ttl", ""}, {"TTData/3a.ttl", ""},
          {"TTData/99999999999999999999x.ttl", ""}, {"TTData/.ttl", ""}, {"TTData/b.ttl.bak", ""}},
         "L 2_Linie; L 3a; L 10_Linie; L 99999999999999999999x; L Linie"},
        {"a trip file in capitals is found with its own name",
         {{"TTData/a.ttl", linie_mit("Fahrt_A")}, {"TTData/FAHRT_a.TTP", "[trip]\n\nZiel\n"}},
         "L a [T 1 31 Fahrt_A/0@480]; F fahrt_a=FAHRT_a Ziel| halte"},
        {"UTF-16LE reads as UTF-8, Latin-1 FC is u with diaeresis, a UTF-8 mark goes",
         {{"TTData/a.ttl", utf16le("[newtour]\r\nM\xFC\r\n\r\n1\r\n")},
          {"TTData/b.ttl", "[newtour]\nM\xC3\xBC\n\n1\n"},
          {"TTData/c.ttl", "[newtour]\nM\xFC\n\n1\n"},
          {"TTData/d.ttl", "\xEF\xBB\xBF[newtour]\nM\xC3\xBC\n\n1\n"}},
         "L a [T M\xC3\xBC 1]; L b [T M\xC3\xBC 1]; L c [T M\xC3\xBC 1]; L d [T M\xC3\xBC 1]"},
        {"blanks inside the brackets make no keyword, blanks around them do not matter",
         {{"TTData/a.ttl", linie_mit("t")},
          {"TTData/t.ttp", " \t[TRIP]\xE2\x80\x83\n\nZiel\nZusatz\n[ trip ]\n\nFalsch\nFalsch\n"}},
         "L a [T 1 31 t/0@480]; F t=t Ziel|Zusatz halte"},
        {"stations and profiles", {{"TTData/a.ttl", linie_mit("t")},
          {"TTData/t.ttp", "[profile_man_dep_time]\n0\n1\n[station_typ2]\n11\n[station_typ2]\nx\n[station_typ2]\n-12\n"
                           "[profile]\n\n9,5\n[profile_man_dep_time]\n1\n2,5\n[profile_man_dep_time]\n-1\n3\n"
                           "[profile]\n\n\n[profile_man_dep_time]\n0\n"}},
         "L a [T 1 31 t/0@480]; F t=t | halte 11 -12 [P 9.5 1:2.5] [P 0]"},
        {"no TTData", {{"Holidays.txt", ""}}, "! direkt_fahrplan"},
        {"TTData is a file", {{"TTData", ""}}, "! direkt_fahrplan"},
        {"an empty TTData", {{"TTData/", ""}}, ""},
        {"a TTData without line files", {{"TTData/liesmich.txt", "x"}, {"TTData/t.ttp", "[trip]\n\nZiel\n"}}, ""},
        {"stops and holidays, found without regard to case",
         {{"ttdata/BUSSTOPS.CFG", "[busstop]\n Markt \n\n8\n[busstop]\nAlt\n\n7\n[busstop]\nRathaus\n\n7\n[busstop]\nX\n\nx\n[busstop]\nEnde\n\n"},
          {"HOLIDAYS.TXT", "[holiday]\n20240101\n[holiday]\nNeujahr\n[holidays]\n20240720\n20240901\n[holidays]\n20241221\n"}},
         "H 7=Rathaus; H 8=Markt; FT 20240101; FE 20240720-20240901"},
        {"an unreadable line file fails the load", {{"TTData/a.ttl", ""}, {"TTData/b.ttl", ""}}, "! direkt_fahrplan", {"b.ttl"}},
        {"a line file that is a folder fails the load", {{"TTData/a.ttl/x", ""}}, "! direkt_fahrplan"},
        {"an unreadable trip file, stops and holidays are passed over",
         {{"TTData/a.ttl", linie_mit("t")}, {"TTData/t.ttp", trip}, {"TTData/Busstops.cfg", "[busstop]\nA\n\n1\n"},
          {"Holidays.txt", "[holiday]\n1\n"}},
         "L a [T 1 31 t/0@480]", {"t.ttp", "Busstops.cfg", "Holidays.txt"}},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        TempOrdner karte;
        for (const auto& [pfad, inhalt] : fall.dateien) {
            if (pfad.back() == '/') fs::create_directories(karte / pfad);
            else schreiben(karte / pfad, inhalt);
        }
        ProtokollLeser leser;
        leser.gestoert = fall.gestoert;
        std::string ergebnis;
        try {
            ergebnis = beschreiben(fahrplan_laden(karte.pfad(), leser.ds));
        } catch (const Fehler& f) {
            ergebnis = "! " + f.code;
            EXPECT_FALSE(f.text.empty());
        }
        EXPECT_EQ(ergebnis, fall.erwartet);
    }
}

// A small map as the studio ships one: line and trip files in the encodings that occur,
// stops, holidays, a test line, a line without "userallowed".
TEST(FahrplanLaden, FixtureMap) {
    TempOrdner karte;
    schreiben(karte / "TTData/2_Stadt.ttl",
              "Line file\n[userallowed]\n\n[newtour]\n1\n0\n31\n\n[addtrip]\nStadt_Hin\n0\n360,5\n\n"
              "[addtrip]\nstadt_rueck\n1\n400\n\n[newtour]\n2\n0\n96\n\n[addtrip]\nSTADT_HIN\n0\n1450\n");
    schreiben(karte / "TTData/10_Land.ttl", "\xEF\xBB\xBF[newtour]\nL1\n0\n1023\n[addtrip]\nLand\n0\n600\n[userallowed]\n");
    schreiben(karte / "TTData/xx1.ttl", utf16le("[userallowed]\r\n[newtour]\r\nTest\r\n0\r\n1\r\n[addtrip]\r\nFehlt\r\n0\r\n5\r\n"));
    schreiben(karte / "TTData/Nacht.ttl", "[newtour]\nN\xFC" "1\n0\n64\n[addtrip]\nLand\n0\n1500\n");
    schreiben(karte / "TTData/Stadt_Hin.ttp",
              "[trip]\n0\nBahnhof\nüber Markt\n[station_typ2]\n100\n[station_typ2]\n101\n[station_typ2]\n102\n"
              "[profile]\nnormal\n20\n[profile_man_dep_time]\n1\n4\n[profile_man_dep_time]\n2\n9,5\n");
    schreiben(karte / "TTData/STADT_RUECK.TTP", utf16le("[trip]\r\n0\r\nMarkt\r\n\r\n[station_typ2]\r\n102\r\n[station_typ2]\r\n100\r\n"));
    schreiben(karte / "TTData/Land.ttp", "[trip]\n0\nD\xF6rfle\n\n[station_typ2]\n103\n[profile]\n\n12\n");
    schreiben(karte / "TTData/Kaputt.ttp", "[trip]\n0\nNie\n");
    schreiben(karte / "TTData/Busstops.cfg", "[busstop]\nBahnhof\n0\n100\n[busstop]\nMarkt\n0\n101\n[busstop]\nRathaus\n0\n102\n"
                                           "[busstop]\nD\xF6rfle\n0\n103\n");
    schreiben(karte / "Holidays.txt", "[holiday]\n20241225\n[holiday]\n20241226\n[holidays]\n20240722\n20240830\n");
    ProtokollLeser leser;
    leser.gestoert = {"Kaputt.ttp"};
    Fahrplan plan = fahrplan_laden(karte.pfad(), leser.ds);

    Fahrplan erwartet;
    erwartet.linien = {
        {"2_Stadt",
         {{"1", {{"Stadt_Hin", 0, 360.5}, {"stadt_rueck", 1, 400}}, 31}, {"2", {{"STADT_HIN", 0, 1450}}, 96}},
         true},
        {"10_Land", {{"L1", {{"Land", 0, 600}}, 1023}}, true},
        {"Nacht", {{"N\xC3\xBC" "1", {{"Land", 0, 1500}}, 64}}, false},
        {"xx1", {{"Test", {{"Fehlt", 0, 5}}, 1}}, true},
    };
    erwartet.fahrten = {
        {"stadt_hin", {"Stadt_Hin", "Bahnhof", "über Markt", {100, 101, 102}, {{{{1, 4}, {2, 9.5}}, 20}}}},
        {"stadt_rueck", {"STADT_RUECK", "Markt", "", {102, 100}, {}}},
        {"land", {"Land", "D\xC3\xB6rfle", "", {103}, {{{}, 12}}}},
    };
    erwartet.halte = {{100, "Bahnhof"}, {101, "Markt"}, {102, "Rathaus"}, {103, "D\xC3\xB6rfle"}};
    erwartet.feiertage = {20241225, 20241226};
    erwartet.ferien = {{20240722, 20240830}};
    EXPECT_EQ(beschreiben(plan), beschreiben(erwartet));

    // Each named trip file once; the one no tour names is never touched.
    std::vector<std::string> gelesen = leser.gelesen;
    std::sort(gelesen.begin(), gelesen.end());
    EXPECT_EQ(gelesen, (std::vector<std::string>{"10_Land.ttl", "2_Stadt.ttl", "Busstops.cfg", "Holidays.txt",
                                                 "Land.ttp", "Nacht.ttl", "STADT_RUECK.TTP", "Stadt_Hin.ttp",
                                                 "xx1.ttl"}));

    ASSERT_NE(plan.fahrt_suchen("STADT_hin"), nullptr);
    EXPECT_EQ(plan.fahrt_suchen("STADT_hin")->name, "Stadt_Hin");
    EXPECT_EQ(plan.fahrt_suchen("Fehlt"), nullptr);
    EXPECT_EQ(plan.halt_name(101), "Markt");
    EXPECT_EQ(plan.halt_name(999), "");
}

TEST(TextDekodieren, MarksAndFallbacks) {
    const std::pair<std::string, std::string> faelle[] = {
        {"", ""},
        {"\xFF\xFE", ""},
        {"\xFF\xFE" "a\0b\0c"s, "ab"},                              // a last odd byte is dropped
        {"\xFF\xFE\x00\xD8" "a\0"s, "\xEF\xBF\xBD" "a"},            // an unpaired surrogate
        {"\xFF\xFE\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},          // a pair
        {"\xEF\xBB\xBF\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},             // only one mark goes
        {"\xEF\xBB", "\xC3\xAF\xC2\xBB"},                           // too short for a mark: Latin-1
        {"\xFE\xFF\0a"s, "\xC3\xBE\xC3\xBF\0a"s},                   // big-endian is not recognised
        {"Stra\xC3\x9F" "e \xFC", "Stra\xC3\x83\xC2\x9F" "e \xC3\xBC"},  // not UTF-8 as a whole: every byte
    };
    for (const auto& [bytes, text] : faelle) EXPECT_EQ(text_dekodieren(bytes), text) << bytes;
}

TEST(ZeilenTeilen, LineEnds) {
    using Z = std::vector<std::string_view>;
    EXPECT_EQ(zeilen_teilen(""), Z{});
    EXPECT_EQ(zeilen_teilen("a\n"), Z{"a"});
    EXPECT_EQ(zeilen_teilen("a\r\r\n\n b \r"), (Z{"a", "", " b "}));
    EXPECT_EQ(zeilen_teilen("a\rb"), Z{"a\rb"});
}

TEST(Schluesselzeile, OnlyBracketsAroundTrimmedText) {
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"[TRIP]", "trip"},
        {"\xC2\xA0[Trip]\t ", "trip"},
        {"[ trip ]", " trip "},
        {"[]", std::nullopt},
        {"[x]", "x"},
        {"[\xC3\x84]", "\xC3\x84"},
        {"[trip", std::nullopt},
        {"x[trip]", std::nullopt},
    };
    for (const auto& [zeile, wort] : faelle) {
        auto s = schluesselzeile(zeile, 4);
        EXPECT_EQ(s ? std::optional(s->wort) : std::nullopt, wort) << zeile;
        if (s) {
            EXPECT_EQ(s->zeile, 4u);
        }
    }
}

TEST(Zahlen, IntegersAndFloatsOfValues) {
    // Through the readers: tage (signed 32 bit), profil (unsigned 64 bit), zeit (float).
    const std::pair<const char*, const char*> tage[] = {
        {"+12", "12"}, {"-0", "0"}, {"2147483647", "2147483647"}, {"2147483648", "1023"}, {"1 2", "1023"},
        {"+-1", "1023"}, {"", "1023"}, {"0x1", "1023"}, {" 12 ", "12"},
    };
    for (const auto& [wert, erwartet] : tage) {
        Linie l = ttl_lesen("a", "[newtour]\n\n\n" + std::string(wert) + "\n");
        EXPECT_EQ(std::to_string(l.touren.at(0).tage), erwartet) << wert;
    }
    const std::pair<const char*, std::uint64_t> profile[] = {
        {"18446744073709551615", 18446744073709551615ull}, {"18446744073709551616", 0}, {"-1", 0}, {"+7", 7}};
    for (const auto& [wert, erwartet] : profile) {
        Linie l = ttl_lesen("a", "[newtour]\n\n\n\n[addtrip]\n\n" + std::string(wert) + "\n1\n");
        EXPECT_EQ(l.touren.at(0).fahrten.at(0).profil, erwartet) << wert;
    }
    const std::pair<const char*, std::optional<double>> zeiten[] = {
        {"7,5", 7.5}, {"-1.5e1", -15}, {"+.5", 0.5}, {"5.", 5}, {"1E+2", 100}, {"1e400", HUGE_VAL}, {"1e-400", 0},
        {"INF", HUGE_VAL}, {"-Infinity", -HUGE_VAL}, {"1,2,3", std::nullopt}, {".", std::nullopt}, {"e5", std::nullopt},
        {"1e", std::nullopt}, {"0x10", std::nullopt}, {"", std::nullopt}, {"infinit", std::nullopt},
    };
    for (const auto& [wert, erwartet] : zeiten) {
        Linie l = ttl_lesen("a", "[newtour]\n\n\n\n[addtrip]\n\n\n" + std::string(wert) + "\n");
        auto& fahrten = l.touren.at(0).fahrten;
        if (!erwartet) EXPECT_TRUE(fahrten.empty()) << wert;
        else if (fahrten.size() != 1) ADD_FAILURE() << wert;
        else EXPECT_EQ(fahrten[0].zeit, *erwartet) << wert;
    }
    Linie nan = ttl_lesen("a", "[newtour]\n\n\n\n[addtrip]\n\n\nnaN\n");
    EXPECT_TRUE(std::isnan(nan.touren.at(0).fahrten.at(0).zeit));
}

TEST(RelpfadUndDatei, OneTable) {
    TempOrdner spiel;
    schreiben(spiel / "Maps/Stadt/global.cfg", "");
    schreiben(spiel / "Vehicles/Bus/Bus.bus", "");
    schreiben(spiel / "Weather/klar.owt", "");
    fs::create_directories(spiel / "Vehicles/Ordner.bus");
    fs::create_symlink(spiel / "Weather/klar.owt", spiel / "Weather/link.owt");
    fs::create_symlink(spiel / "Weather/fehlt.owt", spiel / "Weather/tot.owt");
    struct Fall {
        std::string pfad;
        bool gueltig;
        bool vorhanden;
    } faelle[] = {
        {"maps\\Stadt\\global.cfg", true, true},
        {"MAPS/stadt/GLOBAL.CFG", true, true},
        {"./maps/Stadt/global.cfg", true, true},
        {"./maps/a", true, false},
        {"vehicles/bus/bus.bus", true, true},
        {"Vehicles/Ordner.bus", true, false},  // a folder is no file
        {"Vehicles", true, false},
        {"Weather/link.owt", true, true},
        {"Weather/tot.owt", true, false},
        {"", false, false},
        {"\\maps", false, false},
        {"/maps/Stadt/global.cfg", false, false},
        {"C:x", false, false},
        {"maps/a:b", false, false},
        {"maps//a", false, false},
        {"maps\\/a", false, false},
        {"maps/", false, false},
        {"maps/../x", false, false},
        {"..", false, false},
        {"maps/..x/a", true, false},
        {std::string("maps/Stadt/global.cfg\0x", 23), false, false},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(relpfad_gueltig(f.pfad), f.gueltig) << f.pfad;
        EXPECT_EQ(datei_vorhanden(spiel.pfad(), f.pfad), f.vorhanden) << f.pfad;
    }
    // The path rule comes first: an escape out of the base folder names no file even when
    // one stands there.
    schreiben(spiel / "ausserhalb.bus", "");
    EXPECT_FALSE(datei_vorhanden(spiel / "Vehicles", "../ausserhalb.bus"));
    EXPECT_FALSE(datei_vorhanden(spiel / "fehlt", "x"));
}
