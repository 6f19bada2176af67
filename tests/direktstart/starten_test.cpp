#include "direktstart/starten.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "direktstart/direktdaten.hpp"
#include "direktstart/kalender.hpp"
#include "direktstart/vorgaben.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/direkt_umfeld.hpp"
#include "hilfe/openomsi_helfer.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/prozesse.hpp"
#include "hilfe/studio_schalter.hpp"
#include "installation/auftraege.hpp"
#include "kanal/befehle.hpp"
#include "kern/einstellungen.hpp"
#include "openomsi/stand.hpp"
#include "openomsi/starten.hpp"

using namespace tarnwick;
using testhilfe::openomsi_schalter_setzen;
using testhilfe::schreiben;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

// The fixture map of the direct start in test mode, the add-on's helper in the set-up's target
// folder, the stand-in studio for the switch, the user's add-on preferences with a driver whose
// name has a blank, a bus file whose name has a blank and quotes, a private view of the process
// list and the process seam that records every start.
struct Umfeld {
    TempOrdner t;
    Umgebung modus{"LAUNCHER_DATEN", (t / "daten").c_str()};
    Umgebung ziel{"LAUNCHER_OPENOMSI_ZIEL", (t / "oo").c_str()};
    Umgebung registry{"LAUNCHER_OPENOMSI_REGISTRY", "-"};
    Umgebung oo_daten{"LAUNCHER_OPENOMSI_DATEN", (t / "oo-daten").c_str()};
    Umgebung heim{"LAUNCHER_OPENOMSI_HOME", (t / "heim").c_str()};
    Umgebung omsi_laeuft{"LAUNCHER_OMSI_LAEUFT", nullptr};
    Umgebung start_ordner{"LAUNCHER_START_ORDNER", nullptr};
    testhilfe::ProcSicht sicht;
    studio::Server studio;
    KunstUhr uhr;
    std::shared_ptr<testhilfe::ProzesseFake> prozesse = std::make_shared<testhilfe::ProzesseFake>();
    testhilfe::AufnahmeApp app;
    testhilfe::DirektUmfeld d{dienste(), studio.adresse()};
    fs::path inst = t / "oo";
    std::optional<Umgebung> omsi, tmp;
    std::unique_ptr<testhilfe::Helfer> helfer;

    Umfeld() {
        openomsi_schalter_setzen(studio, json::object());
        json spec = testhilfe::spec_wert();
        spec["busse"][0]["datei"] = "Vehicles/C 2/\"c\" bus.bus";
        schreiben(d.spiel / "Vehicles/C 2/\"c\" bus.bus", "bus");
        d.bibliothek(json::array({{{"karte", testhilfe::KARTE}, {"direktstart", spec}}}));
        schreiben(t / "heim" / ".openomsi" / "launcher.json", R"({"profile": "Hans Peter"})");
        d.kern->einstellungen->aendern([&](Einstellungen e) {
            e.omsi_pfad = d.spiel.pfad().string();
            return e;
        });
        testhilfe::openomsi_helfer_legen(inst);
        // Watchers wait for the helper's end, so the test clock never outruns their window.
        prozesse->erst_nach_ende = true;
        prozesse->sicht = &sicht;
    }
    ~Umfeld() {
        testhilfe::starts_beenden(*prozesse, *d.kern);
        prozesse->sicht = nullptr;
    }
    Umfeld(const Umfeld&) = delete;
    Umfeld& operator=(const Umfeld&) = delete;

    KernDienste dienste() {
        KernDienste k;
        k.uhr = &uhr;
        k.plattform.prozesse = prozesse;
        return k;
    }
    Kern& kern() { return *d.kern; }

    json rufen(const std::string& name, json argumente) {
        Rueckgabe r = testhilfe::aufrufen(befehlstabelle(), d.kern, app, name, std::move(argumente));
        return json::parse(r.json);
    }
    json starten(json wahl = WAHL) { return rufen("direktstart_starten", {{"karte", testhilfe::KARTE}, {"wahl", wahl}}); }
    // The command line that the choice resolves to, as the add-on is to receive it.
    std::vector<std::string> befehlszeile() {
        const Direktdaten daten = direktdaten_laden(kern(), testhilfe::KARTE);
        const std::string omsi = d.spiel.pfad().string();
        Zufall zufall(1);
        return auswahl_aufloesen(daten, startdatum(daten.spec), wahl_lesen(WAHL), omsi,
                                 openomsi_vorgaben_lesen(t / "heim", omsi), zufall)
            .argumente;
    }

    static inline const json WAHL = {{"linie", "1"}, {"tag", "schule"}, {"tour", 0}, {"abfahrt", 0}, {"bus", "citaro"}};
};

json fehler(const std::string& code, const std::string& text = "", json wert = nullptr) {
    return {{"code", code}, {"text", text}, {"wert", std::move(wert)}};
}
json schon() { return {{"schon", true}, {"version", nullptr}}; }

using testhilfe::GESTARTET;

}  // namespace

// The helper gets exactly the argument list, values with blanks and quotes each one argument,
// OMSI_ROOT as the setting holds it and its own folder as working folder; the answer gives the
// trip's date and the time the bus stands ready; the mark keeps the add-on's button "startet".
TEST(DirektstartStarten, StartsTheAddOnWithTheTripsCommandLine) {
    Umfeld u;
    testhilfe::openomsi_helfer_legen(u.inst, true);
    const json antwort = u.starten();
    ASSERT_TRUE(antwort.contains("pid")) << antwort;
    EXPECT_EQ(antwort, json({{"pid", antwort["pid"]}, {"version", nullptr}, {"datum", "2024-01-01"}, {"zeit", "07:58:00"}}));

    const auto argumente = u.befehlszeile();
    EXPECT_NE(std::find(argumente.begin(), argumente.end(), "Drivers/Hans Peter.odr"), argumente.end());
    EXPECT_NE(std::find(argumente.begin(), argumente.end(), "Vehicles/C 2/\"c\" bus.bus"), argumente.end());
    std::vector<std::string> erwartet;
    for (const auto& a : argumente) erwartet.push_back("arg " + a);
    erwartet.push_back("OMSI_ROOT " + u.d.spiel.pfad().string());
    erwartet.push_back("ordner " + fs::canonical(u.inst).string());
    EXPECT_EQ(testhilfe::openomsi_helfer_aufruf(u.inst), erwartet);

    EXPECT_EQ(u.rufen("spiel_stand", json::object())["openomsi"]["knopf"]["zustand"], "startet");
    EXPECT_TRUE(u.app.ereignisse("openomsi_ende").empty());
}

// Each step's refusal in the order of the steps, and what lets a start go ahead.
TEST(DirektstartStarten, Steps) {
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> vorbereiten;
        json erwartet;  // the Fehler or reply, or GESTARTET
        json wahl = Umfeld::WAHL;
    };
    auto version = [](Umfeld& u) { testhilfe::exe_legen(u.inst, u"openOMSI", u"1.2"); };
    const json gesperrt = fehler("openomsi_gesperrt", "", {{"version", "1.2"}});
    json anderer_bus = Umfeld::WAHL;
    anderer_bus["bus"] = "solaris";
    json anderer_tag = Umfeld::WAHL;
    anderer_tag["tag"] = "montag";
    const Fall faelle[] = {
        {"a content job waits", [](Umfeld& u) { u.kern().auftraege->registrieren(7); }, fehler("openomsi_laeuft")},
        {"an add-on installation runs", [](Umfeld& u) { u.kern().openomsi->openomsi_auftrag.setzen(neuer_abbruch()); },
         fehler("openomsi_laeuft")},
        {"a bad game folder",
         [](Umfeld& u) {
             u.kern().einstellungen->aendern([&](Einstellungen e) {
                 e.omsi_pfad = (u.t / "fehlt").string();
                 return e;
             });
         },
         fehler("omsi_pfad")},
        // The switch comes before the map's data and the discovery.
        {"the switch forbids the add-on's start",
         [](Umfeld& u) {
             openomsi_schalter_setzen(u.studio, {{"start", false}});
             fs::remove_all(u.inst);
             u.d.bibliothek(json::array());
         },
         fehler("openomsi_aus")},
        {"the switch forbids the direct start",
         [](Umfeld& u) {
             openomsi_schalter_setzen(u.studio, {{"direkt", false}});
             fs::remove_all(u.inst);
             u.d.bibliothek(json::array());
         },
         fehler("direkt_aus")},
        {"the server cannot be reached", [](Umfeld& u) { u.studio.stoppen(); }, GESTARTET},
        {"the map offers no direct start, before the discovery",
         [](Umfeld& u) {
             u.d.bibliothek(json::array());
             fs::remove_all(u.inst);
         },
         fehler("direkt_keine")},
        {"no add-on", [](Umfeld& u) { fs::remove_all(u.inst); }, fehler("openomsi_fehlt")},
        {"an add-on process in the folder while OMSI 2 runs, its version blocked",
         [&](Umfeld& u) {
             version(u);
             openomsi_schalter_setzen(u.studio, {{"gesperrt", {"1.2.0"}}});
             u.omsi.emplace("LAUNCHER_OMSI_LAEUFT", "");
             u.helfer = std::make_unique<testhilfe::Helfer>(testhilfe::programm_kopie(u.inst / "werkzeug"),
                                                            std::vector<std::string>{"30"});
             u.sicht.zeigen(u.helfer->pid());
         },
         json({{"laeuft", true}, {"version", "1.2"}})},
        {"1.2 blocked by the switch's 1.2.0",
         [&](Umfeld& u) {
             version(u);
             openomsi_schalter_setzen(u.studio, {{"gesperrt", {"1.2.0"}}});
         },
         gesperrt},
        {"1.2 in the health list",
         [&](Umfeld& u) {
             version(u);
             u.kern().openomsi->health_fassungen.setzen({"1.2.0"});
         },
         gesperrt},
        {"1.2 in the local list of bad versions",
         [&](Umfeld& u) {
             version(u);
             schreiben(u.t / "oo-daten" / "guard" / "bad-versions", "1.2.0\n");
         },
         gesperrt},
        {"no version is never compared",
         [](Umfeld& u) {
             openomsi_schalter_setzen(u.studio, {{"gesperrt", {"", "0"}}});
             u.kern().openomsi->health_fassungen.setzen({"", "0"});
         },
         GESTARTET},
        {"OMSI 2 runs", [](Umfeld& u) { u.omsi.emplace("LAUNCHER_OMSI_LAEUFT", ""); }, fehler("omsi_laeuft")},
        {"the executable is a folder",
         [](Umfeld& u) {
             fs::remove(u.inst / "openomsi.exe");
             fs::create_directories(u.inst / "openomsi.exe");
         },
         fehler("openomsi_fehlt")},
        {"the installation outside the folders test mode may start from",
         [](Umfeld& u) { u.tmp.emplace("TMPDIR", (u.t / "anderswo").c_str()); },
         fehler("openomsi_start", "Prüfbetrieb")},
        {"a day type the tour does not run on", [](Umfeld&) {}, fehler("direkt_auswahl"), anderer_tag},
        {"a bus the line does not offer", [](Umfeld&) {}, fehler("direkt_bus"), anderer_bus},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        f.vorbereiten(u);
        const json antwort = u.starten(f.wahl);
        testhilfe::startfall_pruefen(antwort, f.erwartet, *u.prozesse, u.kern());
    }
}

// "schon" within 4 s of any start and while the 120 s mark counts, also right after the plain
// add-on start; a failed spawn spends the mark but still holds presses off for 4 s.
TEST(DirektstartStarten, TheStartRule) {
    {
        Umfeld u;
        testhilfe::openomsi_helfer_legen(u.inst, true);
        ASSERT_TRUE(u.starten().contains("pid"));
        u.uhr.vorstellen(std::chrono::seconds(3));
        EXPECT_EQ(u.starten(), schon());
        u.uhr.vorstellen(std::chrono::seconds(100));
        EXPECT_EQ(u.starten(), schon()) << "inside the 120 s";
        EXPECT_EQ(u.rufen("openomsi_starten", json::object()), schon()) << "the plain start shares the mark";
        u.uhr.vorstellen(std::chrono::seconds(17));
        EXPECT_TRUE(u.starten().contains("pid")) << "120 s after the start";
        EXPECT_EQ(u.prozesse->befehle().size(), 2u);
    }
    {
        Umfeld u;
        testhilfe::openomsi_helfer_legen(u.inst, true);
        ASSERT_TRUE(u.rufen("openomsi_starten", json::object()).contains("pid"));
        EXPECT_EQ(u.starten(), schon()) << "right after the plain start";
        EXPECT_EQ(u.prozesse->befehle().size(), 1u);
    }
    Umfeld u;
    const std::error_code grund(ENOEXEC, std::system_category());
    u.prozesse->start_fehler = grund;
    EXPECT_EQ(u.starten(), fehler("openomsi_start", grund.message()));
    u.prozesse->start_fehler.reset();
    EXPECT_EQ(u.rufen("spiel_stand", json::object())["openomsi"]["knopf"]["zustand"], "bereit");
    u.uhr.vorstellen(std::chrono::milliseconds(3999));
    EXPECT_EQ(u.starten(), schon());
    u.uhr.vorstellen(std::chrono::milliseconds(1));
    EXPECT_TRUE(u.starten().contains("pid"));
}

// Code 1 inside the window gives one {code: 1, direkt: true}; code 0 and an end after the
// window give none; every child is reaped.
TEST(DirektstartStarten, TheWatcher) {
    struct Fall {
        const char* was;
        int code;
        bool nach_fenster;
        std::vector<json> ereignisse;
    };
    const Fall faelle[] = {
        {"code 1 after 3 s", 1, false, {json({{"code", 1}, {"direkt", true}})}},
        {"code 0", 0, false, {}},
        {"code 1 after the window", 1, true, {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        // Past the window the watcher must see the helper running: its sleeps move the clock.
        u.prozesse->erst_nach_ende = !f.nach_fenster;
        testhilfe::openomsi_helfer_legen(u.inst, true);
        const json antwort = u.starten();
        ASSERT_TRUE(antwort.contains("pid")) << antwort;
        const auto pid = antwort["pid"].get<plattform::Pid>();
        if (f.nach_fenster) {
            const int blicke = static_cast<int>(fenster_direktstart / waechter_takt) + 1;
            testhilfe::warten_bis([&] { return u.prozesse->blicke() >= blicke; }, "the watcher's last look");
        } else {
            u.uhr.vorstellen(std::chrono::seconds(3));
        }
        testhilfe::openomsi_helfer_anhalten(u.inst, f.code);
        testhilfe::warten_bis([&] { return !fs::exists("/proc/" + std::to_string(pid)); }, "the helper reaped");
        EXPECT_EQ(u.app.ereignisse("openomsi_ende"), f.ereignisse);
        const auto merker = u.kern().spielstart->gestartet.kopie().at("openomsi");
        EXPECT_FALSE(startmerker_startet(*merker, u.uhr)) << "the start is over";
    }
}
