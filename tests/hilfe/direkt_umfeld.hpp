// A core state with one installed map that offers the direct start: the library entry with
// its description, the installed-content record, and a game folder with the map's timetable,
// one bus and one weather file.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "direktstart/direktdaten.hpp"
#include "direktstart/stand.hpp"
#include "grundlage/dateien.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "installation/ablage.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"

namespace testhilfe {

using tarnwick::Fehler;
using tarnwick::json;
using tarnwick::Kern;

inline constexpr std::uint64_t KARTE = 5;

// Reads for real through the test file system; counts the line files read and fails or
// throws on chosen names.
struct ZaehlLeser {
    std::shared_ptr<StoerDateisystem> ds = std::make_shared<StoerDateisystem>();
    std::atomic<int> linien{0};
    std::mutex m;
    std::set<std::string> gestoert;  // answer an error
    std::set<std::string> werfen;    // throw something that is no Fehler

    ZaehlLeser() {
        ds->pruefer([this](Vorgang v, const fs::path& pfad) -> std::error_code {
            if (v != Vorgang::lesen) return {};
            std::string name = pfad.filename().string();
            if (pfad.extension() == ".ttl") ++linien;
            std::lock_guard l(m);
            if (werfen.count(name)) throw std::runtime_error("kaputt beim Lesen");
            if (gestoert.count(name)) return std::make_error_code(std::errc::io_error);
            return {};
        });
    }
};

// The description of the fixture map: line 1 with bus citaro, one weather file.
inline json spec_wert(const std::string& karte = "maps/Stadt/global.cfg") {
    json wert = json::parse(R"({"linien": [{"name": "1", "betreiber": "TB", "bus": "citaro"}],
        "busse": [{"id": "citaro", "titel": "Citaro", "datei": "Vehicles/C/c.bus", "lack": {"TB": "Rot"}}],
        "wetter": [{"datei": "Weather/klar.owt", "titel": {"de": "Klar", "en": "Clear"}}]})");
    wert["karte"] = karte;
    return wert;
}

struct DirektUmfeld {
    TempOrdner daten;
    TempOrdner spiel;
    ZaehlLeser leser;
    std::shared_ptr<Kern> kern;

    // The core state with the services given (an unreachable server by default).
    explicit DirektUmfeld(tarnwick::KernDienste d = {}, const std::string& server = "http://127.0.0.1:1") {
        d.plattform.datenschutz = testhilfe::eigener_datenschutz();
        d.plattform.dateisystem = leser.ds;
        kern = tarnwick::kern_bauen(daten.pfad(), server, d);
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

    void bibliothek(const json& eintraege) { tarnwick::json_schreiben(daten / "bibliothek.json", eintraege, *kern->plattform.dateisystem); }

    // The record as the installation writes it.
    void installieren(const std::string& version, std::uint64_t zeit,
                      std::vector<std::string> dateien = {"Maps/Stadt/Global.cfg", "Vehicles/C/c.bus"}) {
        tarnwick::Manifest m;
        m.karte = KARTE;
        m.titel = {"Stadt", "Town"};
        m.version = version;
        m.installiert_am = zeit;
        m.omsi = spiel.pfad().string();
        for (auto& p : dateien) m.dateien.push_back({std::move(p), 1, std::string(64, 'a')});
        tarnwick::geschuetzt_json_schreiben(tarnwick::ablage(*kern).schutz, tarnwick::manifest_pfad(kern->daten, KARTE), m);
    }

    std::string fehlercode() {
        try {
            tarnwick::direktdaten_laden(*kern, KARTE);
        } catch (const Fehler& f) {
            return f.code;
        }
        return "";
    }
};

// The Fehler that `f` throws; a test failure when it throws none.
inline Fehler fehler_von(const std::function<void()>& f) {
    try {
        f();
    } catch (const Fehler& e) {
        return e;
    }
    ADD_FAILURE() << "no Fehler";
    return tarnwick::fehler_code("");
}

}  // namespace testhilfe
