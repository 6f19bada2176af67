// What the tests of the package steps share: the stand-in studio with its packages and the
// preparation, the test clock (which also counts each sleep), a job record with its folder,
// the job's environment against that studio, and the reports the steps sent.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "installation/auftrag.hpp"
#include "installation/pfade.hpp"
#include "pakete.hpp"
#include "server/api.hpp"
#include "studio.hpp"

namespace testhilfe {

// The test clock, noting the length of every sleep.
class SchlafUhr : public tarnwick::KunstUhr {
public:
    bool schlafen(tarnwick::Dauer dauer, const std::atomic<bool>* abbruch = nullptr) override {
        {
            std::lock_guard l(m_);
            schlaefe_.push_back(dauer);
        }
        return KunstUhr::schlafen(dauer, abbruch);
    }
    std::vector<tarnwick::Dauer> schlaefe() {
        std::lock_guard l(m_);
        return schlaefe_;
    }

private:
    std::mutex m_;
    std::vector<tarnwick::Dauer> schlaefe_;
};

struct PaketUmfeld {
    TempOrdner t;
    Umgebung testmodus{"LAUNCHER_DATEN", (t / "daten").c_str()};
    studio::Server server;
    studio::Pakete pakete{server};
    SchlafUhr uhr;
    StoerDateisystem ds;
    tarnwick::AuftragUmgebung u;
    tarnwick::Auftrag auftrag;
    std::atomic<bool> abbruch{false};

    PaketUmfeld() {
        u.token = std::string(64, 'a');
        u.sprache = "de";
        u.api = tarnwick::api_bauen(server.adresse(), uhr);
        u.uhr = &uhr;
        u.ablage = {t / "daten", {eigener_datenschutz(), &ds}};
        auftrag.karte = 7;
        auftrag.kauf = 907;
        auftrag.version = "1.0";
        auftrag.omsi = (t / "OMSI 2").string();
        auftrag.zwischen = (t / "zwischen").string();
        fs::create_directories(ordner());
    }

    fs::path ordner() const { return tarnwick::auftrag_ordner(auftrag.zwischen, auftrag.karte); }
    fs::path teil() const { return ordner() / "paket.zip.teil"; }
    fs::path paket() const { return ordner() / "paket.zip"; }

    // The reporter of the step; the reports so far.
    tarnwick::Fortschritt fortschritt() {
        return [this](const tarnwick::AuftragStand& s) {
            std::lock_guard l(m_);
            berichte_.push_back(s);
        };
    }
    std::vector<tarnwick::AuftragStand> berichte() {
        std::lock_guard l(m_);
        return berichte_;
    }

private:
    std::mutex m_;
    std::vector<tarnwick::AuftragStand> berichte_;
};

}  // namespace testhilfe
