#include "openomsi/starten.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>
#include <vector>

#include "hilfe/openomsi_feed.hpp"
#include "hilfe/openomsi_helfer.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/prozesse.hpp"
#include "installation/auftraege.hpp"
#include "kern/einstellungen.hpp"
#include "openomsi/stand.hpp"
#include "spielstart/startmerker.hpp"

using namespace tarnwick;
using testhilfe::fehler_der_antwort;
using testhilfe::fehler_erwartet;
using testhilfe::schreiben;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

// A game folder that passes the check, the add-on in the set-up's target folder, the stand-in
// studio for the switch, a private view of the process list and the process seam that records
// every start. Helpers still running at the end go with their process groups.
struct Umfeld : testhilfe::OpenomsiFeedUmfeld {
    testhilfe::ProcSicht sicht;
    Umgebung omsi_laeuft{"LAUNCHER_OMSI_LAEUFT", nullptr};
    Umgebung start_ordner{"LAUNCHER_START_ORDNER", nullptr};
    fs::path spiel = t / "OMSI 2";
    fs::path inst = ziel();
    std::optional<Umgebung> omsi, tmp, erlaubt;
    std::unique_ptr<testhilfe::Helfer> helfer;

    Umfeld() {
        fs::create_directories(spiel / "maps");
        fs::create_directories(spiel / "Vehicles");
        omsi_waehlen(spiel.string());
        // Watchers wait for the helper's end, so the test clock never outruns their window.
        prozesse->erst_nach_ende = true;
        prozesse->sicht = &sicht;
    }
    ~Umfeld() {
        testhilfe::starts_beenden(*prozesse, *kern);
        prozesse->sicht = nullptr;
    }
    Umfeld(const Umfeld&) = delete;
    Umfeld& operator=(const Umfeld&) = delete;

    void omsi_waehlen(std::optional<std::string> pfad) {
        kern->einstellungen->aendern([&](Einstellungen e) {
            e.omsi_pfad = std::move(pfad);
            return e;
        });
    }
    // The command's reply, or its Fehler as {code, text, wert}.
    json starten() {
        Rueckgabe r = rufen("openomsi_starten");
        return r.art == Rueckgabe::Art::Erfolg ? json::parse(r.json) : fehler_der_antwort(r);
    }
    std::string knopf() {
        return json::parse(rufen("spiel_stand").json)["openomsi"]["knopf"]["zustand"].get<std::string>();
    }
};

using testhilfe::GESTARTET;

}  // namespace

// The started helper gets OMSI_ROOT as the setting holds it, no arguments and its own folder as
// working folder; the reply names it; the add-on's button turns "startet", then "laeuft" once
// the helper is seen from the folder, and a press then answers "laeuft".
TEST(OpenomsiStarten, StartsTheHelperInItsFolderWithTheGameFolder) {
    Umfeld u;
    testhilfe::openomsi_helfer_legen(u.inst, true);
    const json antwort = u.starten();
    ASSERT_TRUE(antwort.contains("pid")) << antwort;
    EXPECT_EQ(antwort, json({{"pid", antwort["pid"]}, {"version", nullptr}, {"ordner", u.inst.string()}}));
    EXPECT_EQ(testhilfe::openomsi_helfer_aufruf(u.inst),
              (std::vector<std::string>{"OMSI_ROOT " + u.spiel.string(), "ordner " + fs::canonical(u.inst).string()}));
    ASSERT_EQ(u.prozesse->befehle().size(), 1u);
    EXPECT_EQ(u.prozesse->befehle()[0].programm, u.inst / "openomsi.exe");

    EXPECT_EQ(u.knopf(), "startet");
    u.sicht.zeigen(antwort["pid"].get<plattform::Pid>());
    EXPECT_EQ(u.knopf(), "laeuft");
    EXPECT_EQ(u.starten(), json({{"laeuft", true}, {"version", nullptr}}));
    EXPECT_EQ(u.prozesse->befehle().size(), 1u);

    testhilfe::openomsi_helfer_anhalten(u.inst);
    EXPECT_TRUE(u.app.ereignisse("openomsi_ende").empty());
}

// Each step's refusal in the order of the steps, and what lets a start go ahead.
TEST(OpenomsiStarten, Steps) {
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> vorbereiten;
        json erwartet;  // the Fehler or reply, or GESTARTET
    };
    auto version = [](const char16_t* v) { return [=](Umfeld& u) { testhilfe::exe_legen(u.inst, u"openOMSI", v); }; };
    const json gesperrt = fehler_erwartet("openomsi_gesperrt", "", {{"version", "1.2"}});
    const Fall faelle[] = {
        {"a content job runs", [](Umfeld& u) { u.kern->auftraege->registrieren(7); }, fehler_erwartet("openomsi_laeuft")},
        {"an add-on update runs, openOMSI idle",
         [](Umfeld& u) { u.kern->openomsi->openomsi_auftrag.setzen(neuer_abbruch()); },
         fehler_erwartet("openomsi_laeuft")},
        {"no game folder", [](Umfeld& u) { u.omsi_waehlen(std::nullopt); }, fehler_erwartet("omsi_pfad")},
        {"a game folder that fails the check",
         [](Umfeld& u) { fs::remove_all(u.spiel / "maps"); },
         fehler_erwartet("omsi_pfad")},
        // Before the discovery: without an installation too.
        {"the switch forbids the start",
         [](Umfeld& u) {
             u.schalter({{"start", false}});
             fs::remove_all(u.inst);
         },
         fehler_erwartet("openomsi_aus")},
        {"the server cannot be reached", [](Umfeld& u) { u.studio.stoppen(); }, GESTARTET},
        {"the server answers with a failure", [](Umfeld& u) { u.stand(studio::Antwort::fehler("x", "", 503)); },
         GESTARTET},
        {"no installation", [](Umfeld& u) { fs::remove_all(u.inst); }, fehler_erwartet("openomsi_fehlt")},
        {"openOMSI runs from the folder, its version blocked",
         [](Umfeld& u) {
             testhilfe::exe_legen(u.inst, u"openOMSI", u"1.2");
             u.schalter({{"gesperrt", {"1.2.0"}}});
             u.omsi.emplace("LAUNCHER_OMSI_LAEUFT", "");
             u.helfer = std::make_unique<testhilfe::Helfer>(testhilfe::programm_kopie(u.inst / "werkzeug"),
                                                            std::vector<std::string>{"30"});
             u.sicht.zeigen(u.helfer->pid());
         },
         json({{"laeuft", true}, {"version", "1.2"}})},
        {"1.2 blocked by the switch's 1.2.0",
         [&](Umfeld& u) {
             version(u"1.2")(u);
             u.schalter({{"gesperrt", {"1.2.0"}}});
         },
         gesperrt},
        {"1.2 in the health list",
         [&](Umfeld& u) {
             version(u"1.2")(u);
             u.kern->openomsi->health_fassungen.setzen({"1.2.0"});
         },
         gesperrt},
        {"1.2 in the local list of bad versions",
         [&](Umfeld& u) {
             version(u"1.2")(u);
             schreiben(u.t / "oo" / "guard" / "bad-versions", "v1.2.0\n");
         },
         gesperrt},
        {"no version is never blocked",
         [](Umfeld& u) {
             u.schalter({{"gesperrt", {"", "0", "1.2.0"}}});
             u.kern->openomsi->health_fassungen.setzen({"", "0"});
         },
         GESTARTET},
        {"OMSI 2 runs", [](Umfeld& u) { u.omsi.emplace("LAUNCHER_OMSI_LAEUFT", ""); }, fehler_erwartet("omsi_laeuft")},
        {"the installation outside the folders test mode may start from",
         [](Umfeld& u) { u.tmp.emplace("TMPDIR", (u.t / "anderswo").c_str()); },
         fehler_erwartet("openomsi_start", "Prüfbetrieb")},
        {"allowed by LAUNCHER_START_ORDNER",
         [](Umfeld& u) {
             u.tmp.emplace("TMPDIR", (u.t / "anderswo").c_str());
             u.erlaubt.emplace("LAUNCHER_START_ORDNER", u.t.pfad().c_str());
         },
         GESTARTET},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        testhilfe::openomsi_helfer_legen(u.inst);
        f.vorbereiten(u);
        const json antwort = u.starten();
        testhilfe::startfall_pruefen(antwort, f.erwartet, *u.prozesse, *u.kern);
    }
}

// A start that fails at once still holds further presses off for 4 whole seconds; the mark is
// spent, so the 4 s alone decide.
TEST(OpenomsiStarten, PressesAfterAFailedStart) {
    Umfeld u;
    testhilfe::openomsi_helfer_legen(u.inst);
    const std::error_code grund(ENOEXEC, std::system_category());
    u.prozesse->start_fehler = grund;
    EXPECT_EQ(u.starten(), fehler_erwartet("openomsi_start", grund.message()));
    u.prozesse->start_fehler.reset();
    EXPECT_EQ(u.knopf(), "bereit") << "the failed start's mark counts as seen";

    u.uhr.vorstellen(std::chrono::seconds(2));
    EXPECT_EQ(u.starten(), json({{"schon", true}, {"version", nullptr}}));
    u.uhr.vorstellen(std::chrono::milliseconds(1999));
    EXPECT_EQ(u.starten(), json({{"schon", true}, {"version", nullptr}})) << "3.999 s";
    u.uhr.vorstellen(std::chrono::milliseconds(1001));
    EXPECT_TRUE(u.starten().contains("pid")) << "5 s";
    EXPECT_EQ(u.prozesse->befehle().size(), 2u);
}

// A start still loading (not seen, inside its 20 s) answers "schon" through its mark after the
// 4 s; one that ends with code 1 after 3 s gives one "openomsi_ende" and no longer holds a
// press off once 4 s have passed since the start.
TEST(OpenomsiStarten, TheMarkAndTheEndOfTheStartedProgram) {
    {
        Umfeld u;
        testhilfe::openomsi_helfer_legen(u.inst, true);
        ASSERT_TRUE(u.starten().contains("pid"));
        u.uhr.vorstellen(std::chrono::seconds(10));
        EXPECT_EQ(u.starten(), json({{"schon", true}, {"version", nullptr}}));
        u.uhr.vorstellen(std::chrono::seconds(10));
        EXPECT_TRUE(u.starten().contains("pid")) << "the window has passed";
    }
    Umfeld u;
    testhilfe::openomsi_helfer_legen(u.inst, true);
    ASSERT_TRUE(u.starten().contains("pid"));
    u.uhr.vorstellen(std::chrono::seconds(3));
    testhilfe::openomsi_helfer_anhalten(u.inst, 1);
    testhilfe::warten_bis([&] { return !u.app.ereignisse("openomsi_ende").empty(); }, "the openomsi_ende event");
    EXPECT_EQ(u.starten(), json({{"schon", true}, {"version", nullptr}})) << "3 s after the start";
    u.uhr.vorstellen(std::chrono::seconds(1));
    // The next start's helper runs on; one that ended at once would give its own end.
    schreiben(u.inst / "laufen", "");
    EXPECT_TRUE(u.starten().contains("pid"));
    EXPECT_EQ(u.app.ereignisse("openomsi_ende"), std::vector<json>{json({{"code", 1}})});
}

// Of presses at the same moment only one starts the add-on.
TEST(OpenomsiStarten, PressesAtOnceStartOnce) {
    Umfeld u;
    testhilfe::openomsi_helfer_legen(u.inst, true);
    std::vector<std::future<json>> presses;
    for (int i = 0; i < 6; ++i) presses.push_back(std::async(std::launch::async, [&] { return u.starten(); }));
    int gestartet = 0;
    for (auto& p : presses) {
        const json antwort = testhilfe::abwarten(p, "a press");
        if (antwort.contains("pid")) ++gestartet;
        else EXPECT_EQ(antwort, json({{"schon", true}, {"version", nullptr}}));
    }
    EXPECT_EQ(gestartet, 1);
    EXPECT_EQ(u.prozesse->befehle().size(), 1u);
}

// The process command: the arguments one by one after the program, the game folder as
// OMSI_ROOT exactly as given, the executable's folder as working folder; a Windows executable
// through Wine from PATH, or the start's error without it.
TEST(OpenomsiBefehl, ArgumentsEnvironmentFolderAndWine) {
    TempOrdner t;
    const fs::path exe = t / "oo" / "openomsi.exe";
    schreiben(exe, "#!/bin/sh\n");
    const std::vector<std::string> argumente{"-map", "Grund dorf", "say \"hi\"", ""};
    const auto befehl = openomsi_befehl_mit_argumenten(exe, "C:\\Spiele\\OMSI 2\\", argumente);
    EXPECT_EQ(befehl.programm, exe);
    EXPECT_EQ(befehl.argumente, argumente);
    EXPECT_EQ(befehl.arbeitsordner, t / "oo");
    EXPECT_EQ(befehl.umgebung, (std::vector<std::pair<std::string, std::string>>{{"OMSI_ROOT", "C:\\Spiele\\OMSI 2\\"}}));
    EXPECT_TRUE(openomsi_befehl(exe, "x").argumente.empty());
    EXPECT_FALSE(openomsi_befehl("openomsi.exe", "x").arbeitsordner) << "no parent folder";
    EXPECT_EQ(openomsi_exe_pfad(t / "oo"), exe);

    testhilfe::exe_legen(t / "oo", u"openOMSI", u"1.0");
    schreiben(t / "bin" / "wine", "#!/bin/sh\n");
    fs::permissions(t / "bin" / "wine", fs::perms::owner_all);
    {
        Umgebung pfad("PATH", (t / "bin").c_str());
        const auto wine = openomsi_befehl_mit_argumenten(exe, "x", {"-a"});
        EXPECT_EQ(wine.programm, t / "bin" / "wine");
        EXPECT_EQ(wine.argumente, (std::vector<std::string>{exe.string(), "-a"}));
        EXPECT_EQ(wine.arbeitsordner, t / "oo");
    }
    Umgebung pfad("PATH", (t / "leer").c_str());
    try {
        openomsi_befehl(exe, "x");
        ADD_FAILURE() << "started without Wine";
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "openomsi_start");
        EXPECT_EQ(f.text, "Wine ist nicht installiert");
    }
}
