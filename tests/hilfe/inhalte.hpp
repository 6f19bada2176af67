// Installed contents for the tests of what follows an installation (uninstall, discard,
// verification): each one installed by the program's own unpack and copy steps from a real
// ZIP package, through a file system that can fail operations or have the process killed.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "hilfe/dateibaum.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "hilfe/zip_bau.hpp"
#include "installation/ablage.hpp"
#include "installation/auftrag.hpp"
#include "installation/entpacken.hpp"
#include "installation/kopieren.hpp"
#include "installation/pfade.hpp"

namespace testhilfe {

using Texte = std::vector<std::string>;
using Dateiliste = std::vector<std::pair<std::string, std::string>>;  // name in the package, bytes

struct Inhalte {
    TempOrdner t;
    StoerDateisystem ds;
    tarnwick::Ablage ablage{t / "daten", {eigener_datenschutz(), &ds}};
    tarnwick::KunstUhr uhr;
    const fs::path omsi = t / "OMSI 2";

    Inhalte() {
        fs::create_directories(omsi / "maps");
        fs::create_directories(omsi / "Vehicles");
    }

    tarnwick::Auftrag auftrag(std::uint64_t karte, const std::string& version = "1") const {
        tarnwick::Auftrag a;
        a.karte = karte;
        a.kauf = 900 + karte;
        a.titel = {"Inhalt", "Content"};
        a.version = version;
        a.omsi = omsi.string();
        a.zwischen = (t / "zwischen").string();
        a.schritt = tarnwick::Schritt::kopieren;
        a.zustand = tarnwick::Zustand::angehalten;
        return a;
    }
    // The package unpacked into the job folder, as the unpack step leaves it.
    std::vector<tarnwick::Entpackt> entpacken(const tarnwick::Auftrag& a, const Dateiliste& dateien) {
        std::vector<ZipEintrag> eintraege;
        for (const auto& [name, inhalt] : dateien) eintraege.push_back({.name = name, .daten = inhalt});
        const fs::path paket = tarnwick::auftrag_ordner(a.zwischen, a.karte) / "paket.zip";
        zip_schreiben(paket, eintraege);
        std::atomic<bool> abbruch{false};
        return tarnwick::paket_entpacken(a, paket, ablage.schutz, abbruch, [](const tarnwick::AuftragStand&) {}, uhr,
                                         {1});
    }
    tarnwick::Manifest kopieren(const tarnwick::Auftrag& a, const std::vector<tarnwick::Entpackt>& entpackt) {
        std::atomic<bool> abbruch{false};
        return tarnwick::paket_kopieren(a, ablage, entpackt, abbruch, [](const tarnwick::AuftragStand&) {}, uhr);
    }
    // Installed as a job would: unpacked, copied, recorded, its files cleaned up.
    tarnwick::Manifest installieren(std::uint64_t karte, const Dateiliste& dateien, const std::string& version = "1") {
        const tarnwick::Auftrag a = auftrag(karte, version);
        const tarnwick::Manifest m = kopieren(a, entpacken(a, dateien));
        tarnwick::geschuetzt_json_schreiben(ablage.schutz, tarnwick::manifest_pfad(ablage.daten, karte), m);
        tarnwick::auftrag_aufraeumen(a, ablage, false);
        return m;
    }
    // The game folder's files with their bytes and its folders.
    Texte spiel() const {
        Texte aus = dateien_unter(omsi);
        for (auto& o : ordner_unter(omsi)) aus.push_back("[" + o + "]");
        return aus;
    }
    // All that the data and intermediate folders hold of `karte`, by name.
    Texte reste(std::uint64_t karte) const {
        Texte aus;
        const auto dazu = [&](const fs::path& p) {
            if (fs::exists(fs::symlink_status(p))) aus.push_back(p.lexically_relative(t.pfad()).string());
        };
        dazu(tarnwick::manifest_pfad(ablage.daten, karte));
        dazu(tarnwick::auftrag_pfad(ablage.daten, karte));
        dazu(tarnwick::kopierjournal_pfad(ablage.daten, karte));
        dazu(tarnwick::sicherung_ordner(ablage.daten, karte));
        dazu(tarnwick::beigaben_ordner(ablage.daten, karte));
        dazu(tarnwick::auftrag_ordner((t / "zwischen").string(), karte));
        return aus;
    }
};

}  // namespace testhilfe
