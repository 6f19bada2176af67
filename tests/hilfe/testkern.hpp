// A core state for command tests: a data folder in test mode (so the temporary folders lie
// in its "zwischen"), the stand-in studio server, the clock of the test, a credential store
// in memory and the recording opener; commands are called through the dispatcher.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grundlage/json.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/oeffner_fake.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "kanal/befehle.hpp"
#include "konto/konto.hpp"
#include "programm/kern_bauen.hpp"
#include "studio.hpp"

namespace testhilfe {

struct Testkern {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", (t / "daten").c_str()};
    studio::Server server;
    tarnwick::KunstUhr uhr;
    std::shared_ptr<SpeicherSchluesselbund> bund = std::make_shared<SpeicherSchluesselbund>();
    AufnahmeOeffner oeffner;
    std::shared_ptr<tarnwick::Kern> kern;
    AufnahmeApp app;
    tarnwick::Befehlstabelle tabelle;

    explicit Testkern(std::vector<tarnwick::Befehl> befehle, const std::string& update_schluessel = "") {
        tarnwick::KernDienste d;
        d.uhr = &uhr;
        d.plattform.schluesselbund = bund;
        d.plattform.oeffner = oeffner.schnittstelle();
        d.update_schluessel = update_schluessel;
        kern = tarnwick::kern_bauen(t / "daten", server.adresse(), d);
        sprache("de");  // whatever the test machine's language
        tabelle.hinzufuegen(std::move(befehle));
    }

    void sprache(const std::string& s) {
        kern->einstellungen->aendern([&](tarnwick::Einstellungen e) {
            e.sprache = s;
            return e;
        });
    }

    fs::path zwischen(const std::string& ordner) const { return t / "daten" / "zwischen" / ordner; }

    void anmelden(const std::string& token = std::string(64, 'a')) { kern->konto->anmelden(token, [] {}); }

    tarnwick::Rueckgabe rufen(const std::string& name, tarnwick::json argumente = tarnwick::json::object()) {
        return aufrufen(tabelle, kern, app, name, std::move(argumente));
    }
    // The answer's JSON: the result, or the Fehler record of a rejection.
    tarnwick::json antwort(const std::string& name, tarnwick::json argumente = tarnwick::json::object()) {
        return tarnwick::json::parse(rufen(name, std::move(argumente)).json);
    }
};

// The Fehler record as an answer carries it.
inline tarnwick::json fehler_wert(const std::string& code, const std::string& text = "") {
    return tarnwick::json::parse(tarnwick::json_kompakt(tarnwick::fehler_json(tarnwick::fehler_mit_text(code, text))));
}

}  // namespace testhilfe
