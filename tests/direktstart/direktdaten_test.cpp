#include "direktstart/direktdaten.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>

#include "direktstart/stand.hpp"
#include "grundlage/dateien.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "installation/ablage.hpp"
#include "kanal/befehle.hpp"
#include "programm/kern_bauen.hpp"

using namespace tarnwick;
using testhilfe::schreiben;
using testhilfe::TempOrdner;

namespace {

constexpr std::uint64_t KARTE = 5;

// Reads for real; counts the line files read and fails or throws on chosen names.
class ZaehlLeser final : public Dateileser {
public:
    std::atomic<int> linien{0};
    std::mutex m;
    std::set<std::string> gestoert;  // answer an error
    std::set<std::string> werfen;    // throw something that is no Fehler

    std::error_code lesen(const fs::path& pfad, std::string& inhalt) override {
        std::string name = pfad.filename().string();
        if (pfad.extension() == ".ttl") ++linien;
        {
            std::lock_guard l(m);
            if (werfen.count(name)) throw std::runtime_error("kaputt beim Lesen");
            if (gestoert.count(name)) return std::make_error_code(std::errc::io_error);
        }
        return echter_dateileser().lesen(pfad, inhalt);
    }
};

// The description of the fixture map: line 1 with bus citaro, one weather file.
json spec_wert(const std::string& karte = "maps/Stadt/global.cfg") {
    json wert = json::parse(R"({"linien": [{"name": "1", "betreiber": "TB", "bus": "citaro"}],
        "busse": [{"id": "citaro", "titel": "Citaro", "datei": "Vehicles/C/c.bus", "lack": {"TB": "Rot"}}],
        "wetter": [{"datei": "Weather/klar.owt", "titel": {"de": "Klar", "en": "Clear"}}]})");
    wert["karte"] = karte;
    return wert;
}

struct Umfeld {
    TempOrdner daten;
    TempOrdner spiel;
    ZaehlLeser leser;
    std::shared_ptr<Kern> kern;

    Umfeld() {
        KernDienste d;
        d.plattform.datenschutz = testhilfe::eigener_datenschutz();
        kern = kern_bauen(daten.pfad(), "http://127.0.0.1:1", d);
        kern->direktstart = std::make_shared<DirektstartStand>(leser);
        karte_anlegen("maps/Stadt");
        schreiben(spiel / "Vehicles/C/c.bus", "bus");
        schreiben(spiel / "Weather/klar.owt", "wetter");
        bibliothek(json::array({{{"karte", KARTE}, {"direktstart", spec_wert()}}}));
        installieren("1.0", 1000);
    }

    void karte_anlegen(const std::string& ordner) {
        schreiben(spiel / ordner / "global.cfg", "karte");
        schreiben(spiel / ordner / "TTData/1.ttl",
                  "[userallowed]\n[newtour]\nT1\n\n1023\n[addtrip]\n1_hin\n0\n480\n");
        schreiben(spiel / ordner / "TTData/1_hin.ttp", "[station_typ2]\n1\n[station_typ2]\n2\n");
        schreiben(spiel / ordner / "TTData/Busstops.cfg", "[busstop]\nMarkt\n\n1\n[busstop]\nBahnhof\n\n2\n");
    }

    void bibliothek(const json& eintraege) { json_schreiben(daten / "bibliothek.json", eintraege); }

    // The record as the installation writes it.
    void installieren(const std::string& version, std::uint64_t zeit,
                      std::vector<std::string> dateien = {"Maps/Stadt/Global.cfg", "Vehicles/C/c.bus"}) {
        Manifest m;
        m.karte = KARTE;
        m.titel = {"Stadt", "Town"};
        m.version = version;
        m.installiert_am = zeit;
        m.omsi = spiel.pfad().string();
        for (auto& p : dateien) m.dateien.push_back({std::move(p), 1, std::string(64, 'a')});
        geschuetzt_json_schreiben(ablage(*kern).schutz, manifest_pfad(kern->daten, KARTE), m);
    }

    std::string fehlercode() {
        try {
            direktdaten_laden(*kern, KARTE);
        } catch (const Fehler& f) {
            return f.code;
        }
        return "";
    }
};

Fehler fehler_von(const std::function<void()>& f) {
    try {
        f();
    } catch (const Fehler& e) {
        return e;
    }
    ADD_FAILURE() << "no Fehler";
    return fehler_code("");
}

}  // namespace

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
