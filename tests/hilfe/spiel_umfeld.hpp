// A core state in test mode for the game start and the start buttons: a game folder with a
// helper program in place of Omsi.exe, the add-on's target folder, a private view of the
// process list (only what a test shows counts), the process seam that records every start,
// the recording opener and app, and the test clock. Helper games still running at the end are
// ended with their process groups.
#pragma once

#include <signal.h>

#include <memory>
#include <string>

#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/oeffner_fake.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/prozesse.hpp"
#include "installation/auftraege.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"
#include "spielstart/spielstart.hpp"

namespace testhilfe {

// Shell scripts that stand in for the game. The process list shows them under their file
// name (Omsi.exe), as it shows the game.
inline const char* const SPIEL_ENDET_MIT_3 = "#!/bin/sh\nexit 3\n";
inline const char* const SPIEL_ENDET_GUT = "#!/bin/sh\nexit 0\n";
// Runs while the file "laufen" lies beside it in its working folder.
inline const char* const SPIEL_LAEUFT = "#!/bin/sh\nwhile [ -e laufen ]; do sleep 0.05; done\n";

struct SpielUmfeld {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", (t / "daten").c_str()};
    Umgebung protokoll{"LAUNCHER_STEAM_PROTOKOLL", nullptr};
    Umgebung laeuft{"LAUNCHER_OMSI_LAEUFT", nullptr};
    Umgebung start_ordner{"LAUNCHER_START_ORDNER", nullptr};
    Umgebung oo_ziel{"LAUNCHER_OPENOMSI_ZIEL", (t / "oo").c_str()};
    Umgebung oo_registry{"LAUNCHER_OPENOMSI_REGISTRY", "-"};
    Umgebung oo_daten{"LAUNCHER_OPENOMSI_DATEN", (t / "oo-daten").c_str()};
    Umgebung oo_heim{"LAUNCHER_OPENOMSI_HOME", nullptr};
    ProcSicht sicht;
    tarnwick::KunstUhr uhr;
    AufnahmeOeffner oeffner;
    std::shared_ptr<ProzesseFake> prozesse = std::make_shared<ProzesseFake>();
    AufnahmeApp app;
    tarnwick::Befehlstabelle tabelle;
    std::shared_ptr<tarnwick::Kern> kern;
    std::unique_ptr<Helfer> oo_helfer;  // a program in the add-on's folder, when a test starts one
    // Its watchers use the app, the clock and the seam: the destructor ends it before they go
    // (a call's task may still hold the core state, and with it the pool, for a moment).
    std::shared_ptr<tarnwick::Laufzeit> lauf = std::make_shared<tarnwick::Laufzeit>();

    SpielUmfeld() {
        tarnwick::KernDienste d;
        d.uhr = &uhr;
        d.plattform.oeffner = oeffner.schnittstelle();
        d.plattform.prozesse = prozesse;
        d.laufzeit = lauf;
        kern = tarnwick::kern_bauen(t / "daten", "http://127.0.0.1:1", d);
        tabelle.hinzufuegen(tarnwick::spielstart_befehle());
        // Watchers wait for the helper's end, so the test clock never outruns their window.
        prozesse->erst_nach_ende = true;
        prozesse->sicht = &sicht;
    }
    ~SpielUmfeld() {
        for (auto pid : prozesse->pids()) ::kill(-static_cast<pid_t>(pid), SIGKILL);
        lauf->beenden(std::chrono::seconds(10));
    }
    SpielUmfeld(const SpielUmfeld&) = delete;
    SpielUmfeld& operator=(const SpielUmfeld&) = delete;

    // A game folder `name` with Omsi.exe as `programm` (none: without Omsi.exe, with the
    // folders that pass the check), chosen in the settings.
    fs::path spiel(const std::string& programm = SPIEL_LAEUFT, const std::string& name = "OMSI 2") {
        const fs::path ordner = t / name;
        fs::create_directories(ordner / "maps");
        fs::create_directories(ordner / "Vehicles");
        if (!programm.empty()) {
            schreiben(ordner / "Omsi.exe", programm);
            fs::permissions(ordner / "Omsi.exe", fs::perms::owner_all);
        }
        waehlen(ordner.string());
        return ordner;
    }
    void waehlen(std::optional<std::string> pfad) {
        kern->einstellungen->aendern([&](tarnwick::Einstellungen e) {
            e.omsi_pfad = std::move(pfad);
            return e;
        });
    }
    // An add-on installation in its target folder with this version.
    fs::path openomsi(const std::u16string& version = u"1.2.0") {
        exe_legen(t / "oo", u"openOMSI", version);
        tarnwick::openomsi_stand_vergessen(*kern);
        return t / "oo";
    }
    // A content job in the running-jobs table.
    void auftrag(std::uint64_t karte = 7) { kern->auftraege->registrieren(karte); }

    tarnwick::json antwort(const std::string& name) {
        return tarnwick::json::parse(aufrufen(tabelle, kern, app, name).json);
    }
};

}  // namespace testhilfe
