// A core state for the installation's tests: a stand-in studio, a signed-in device token, a
// data folder with a data protection of its own, a game folder that passes the folder check,
// the recording app, and pipeline steps that record what they were asked and can be held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hilfe/app_fake.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "installation/ablage.hpp"
#include "installation/pfade.hpp"
#include "installation/auftrag.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"
#include "studio.hpp"

namespace testhilfe {

// A gate a step waits at until the test opens it (at most 30 s).
class Tor {
public:
    void oeffnen() {
        std::lock_guard l(m_);
        offen_ = true;
        cv_.notify_all();
    }
    // Waits at the gate; notes that somebody arrived.
    void warten() {
        std::unique_lock l(m_);
        ++angekommen_;
        cv_.notify_all();
        if (!cv_.wait_for(l, std::chrono::seconds(30), [&] { return offen_; })) ADD_FAILURE() << "a gate never opened";
    }
    int angekommen() {
        std::lock_guard l(m_);
        return angekommen_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool offen_ = false;
    int angekommen_ = 0;
};

// Steps that do the least a real one would: the download writes "paket.zip", unpacking gives
// one file, copying gives the record. Each call is noted as "<step> <karte>"; a step may be
// held at a gate or replaced.
class SchrittAttrappe final : public tarnwick::Auftragsschritte {
public:
    // Set before the jobs start. Keyed "<step> <karte>" for one job, or "<step>" for every job.
    std::map<std::string, std::shared_ptr<Tor>> tore;
    std::map<std::string, std::function<void(tarnwick::Auftrag&)>> anders;  // runs first (may throw)

    std::vector<std::string> aufrufe() {
        std::lock_guard l(m_);
        return aufrufe_;
    }

    std::string vorbereiten(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung&, const std::atomic<bool>& abbruch,
                            const tarnwick::Fortschritt&) override {
        schritt("vorbereiten", a);
        tarnwick::abbruch_pruefen(abbruch);
        return "http://127.0.0.1:1/paket/" + std::to_string(a.karte);
    }
    void verzeichnis_lesen(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung&, const std::string&,
                           const std::atomic<bool>&) override {
        schritt("verzeichnis", a);
        a.gesamt_zip = 1000;
        a.entpackt_gesamt = 4000;
    }
    void platz_pruefen(const tarnwick::Auftrag& a, std::uint64_t bereits) override {
        tarnwick::Auftrag kopie = a;
        schritt("platz " + std::to_string(bereits), kopie);
    }
    void laden(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung&, const std::string&, const std::atomic<bool>& abbruch,
               const tarnwick::Fortschritt& fortschritt) override {
        schritt("laden", a);
        fortschritt(tarnwick::auftrag_stand(a, 0.5, 500, 1000, 100));
        tarnwick::abbruch_pruefen(abbruch);
        schreiben(tarnwick::auftrag_ordner(a.zwischen, a.karte) / "paket.zip", "PK");
    }
    std::vector<tarnwick::Entpackt> entpacken(const tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung&,
                                              const fs::path&, const std::atomic<bool>& abbruch,
                                              const tarnwick::Fortschritt& fortschritt) override {
        tarnwick::Auftrag kopie = a;
        schritt("entpacken", kopie);
        fortschritt(tarnwick::auftrag_stand(a, 1, 4000, 4000, 0));
        tarnwick::abbruch_pruefen(abbruch);
        return {{true, "maps/a.txt", 4, std::string(64, 'e')}};
    }
    void ersetzte_entfernen(const tarnwick::AuftragUmgebung&, const std::vector<std::uint64_t>& ersetzt) override {
        tarnwick::Auftrag kopie;
        std::string liste;
        for (auto k : ersetzt) liste += " " + std::to_string(k);
        schritt("entfernen" + liste, kopie);
    }
    tarnwick::Manifest kopieren(const tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung&,
                                const std::vector<tarnwick::Entpackt>& entpackt, const std::atomic<bool>&,
                                const tarnwick::Fortschritt& fortschritt) override {
        tarnwick::Auftrag kopie = a;
        schritt("kopieren", kopie);
        fortschritt(tarnwick::auftrag_stand(a, 1, 1, 1, 0));
        tarnwick::Manifest m;
        m.karte = a.karte;
        m.kauf = a.kauf;
        m.titel = a.titel;
        m.version = a.version;
        m.omsi = a.omsi;
        for (const auto& e : entpackt) m.dateien.push_back({e.pfad, e.groesse, e.pruefsumme});
        return m;
    }

private:
    void schritt(const std::string& name, tarnwick::Auftrag& a) {
        {
            std::lock_guard l(m_);
            aufrufe_.push_back(name + " " + std::to_string(a.karte));
        }
        const std::string art = name.substr(0, name.find(' '));
        for (const std::string& schluessel : {art + " " + std::to_string(a.karte), art}) {
            if (auto it = tore.find(schluessel); it != tore.end()) {
                it->second->warten();
                break;
            }
        }
        if (auto it = anders.find(art); it != anders.end()) it->second(a);
    }
    std::mutex m_;
    std::vector<std::string> aufrufe_;
};

struct InstallationUmfeld {
    TempOrdner t;
    studio::Server server;
    AufnahmeApp app;
    std::shared_ptr<SpeicherSchluesselbund> bund = std::make_shared<SpeicherSchluesselbund>();
    std::shared_ptr<tarnwick::plattform::Datenschutz> schutz = eigener_datenschutz();
    std::shared_ptr<SchrittAttrappe> schritte = std::make_shared<SchrittAttrappe>();
    std::atomic<bool> spiel{false};
    const fs::path daten = t / "daten";
    const fs::path omsi = t / "OMSI 2";
    std::shared_ptr<tarnwick::Kern> kern;

    explicit InstallationUmfeld(bool angemeldet = true) {
        fs::create_directories(omsi / "maps");
        fs::create_directories(omsi / "Vehicles");
        if (angemeldet) bund->schreiben("Tarnwick Launcher", "geraetetoken", std::string(64, 'a'));
        schreiben(daten / "einstellungen.json", tarnwick::json{{"omsi_pfad", omsi.string()}, {"sprache", "de"}}.dump());
        tarnwick::KernDienste d;
        d.plattform.schluesselbund = bund;
        d.plattform.datenschutz = schutz;
        kern = tarnwick::kern_bauen(daten, server.adresse(), d);
        kern->auftraege->schritte = schritte;
        kern->auftraege->spiel.spiel_laeuft = [this] { return spiel.load(); };
    }
    // Every job has ended before the fixture goes.
    ~InstallationUmfeld() {
        warten_bis([&] { return !kern->auftraege->jemand_registriert(); }, "the jobs to end");
    }

    tarnwick::Ablage ablage() const { return tarnwick::ablage(*kern); }
    fs::path zwischen() const { return daten / "downloads"; }

    // Runs a command of the program's table as the page calls it; a rejection is thrown as Fehler.
    tarnwick::json rufen(const std::string& name, tarnwick::json argumente = tarnwick::json::object()) {
        const tarnwick::Befehl* b = tarnwick::befehlstabelle().finden(name);
        if (!b) throw std::runtime_error("no command " + name);
        tarnwick::Rueckgabe r = tarnwick::befehl_ausfuehren(*b, kern, app, std::move(argumente));
        if (r.art == tarnwick::Rueckgabe::Art::Fehler) throw tarnwick::fehler_lesen(tarnwick::json::parse(r.json));
        if (r.art != tarnwick::Rueckgabe::Art::Erfolg) throw std::runtime_error(r.json);
        return tarnwick::json::parse(r.json);
    }
    tarnwick::json installieren(std::uint64_t karte) { return rufen("installieren", {{"karte", karte}}); }
    // The code of the command's rejection; empty when it succeeds.
    std::string fehlercode(const std::string& name, std::uint64_t karte) {
        try {
            rufen(name, {{"karte", karte}});
            return "";
        } catch (const tarnwick::Fehler& f) {
            return f.code;
        }
    }

    void bibliothek(const tarnwick::json& inhalte) { schreiben(daten / "bibliothek.json", inhalte.dump()); }

    // Waits until `karte` has left the table of registered jobs.
    void warten_auf_ende(std::uint64_t karte) {
        warten_bis(
            [&] {
                return kern->auftraege->laufende.mit(
                    [&](const tarnwick::KartenMap<tarnwick::Abbruch>& m) { return !m.count(karte); });
            },
            "the end of job " + std::to_string(karte));
    }

    // The payloads of "auftrag" for `karte`, in order.
    std::vector<tarnwick::json> berichte(std::uint64_t karte) {
        std::vector<tarnwick::json> aus;
        for (auto& e : app.ereignisse("auftrag"))
            if (e["karte"] == karte) aus.push_back(e);
        return aus;
    }
};

// A library entry as the server sends it.
inline tarnwick::json eintrag(std::uint64_t karte, const std::string& version, const std::string& schluessel = "p") {
    return {{"karte", karte},
            {"kauf", 900 + karte},
            {"produkt", "produkt-" + schluessel},
            {"schluessel", schluessel},
            {"titel", {{"de", "Karte " + std::to_string(karte)}, {"en", "Map " + std::to_string(karte)}}},
            {"version", version},
            {"bereich", "karte"},
            {"verfuegbar", true}};
}

// The program's steps, each announced as it begins ("vorbereiten", "laden", "entpacken",
// "entfernen", "kopieren", and "ende" once the copy has returned) and each given the reporter
// that `melder` makes. Unpack, removal and copy go to `rest` when one is given.
class EchteSchritte : public tarnwick::Auftragsschritte {
public:
    explicit EchteSchritte(std::shared_ptr<tarnwick::Auftragsschritte> rest = nullptr)
        : echt_(tarnwick::standard_schritte()), rest_(rest ? std::move(rest) : echt_) {}

    // The record of the job; none for the removal and the end.
    virtual void beginn(const std::string&, const tarnwick::Auftrag*) {}
    virtual tarnwick::Fortschritt melder(const std::string&, std::uint64_t, const tarnwick::Fortschritt& f) { return f; }

    std::string vorbereiten(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u, const std::atomic<bool>& abbruch,
                            const tarnwick::Fortschritt& f) override {
        beginn("vorbereiten", &a);
        return echt_->vorbereiten(a, u, abbruch, melder("vorbereiten", a.karte, f));
    }
    void verzeichnis_lesen(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u, const std::string& adresse,
                           const std::atomic<bool>& abbruch) override {
        echt_->verzeichnis_lesen(a, u, adresse, abbruch);
    }
    void platz_pruefen(const tarnwick::Auftrag& a, std::uint64_t bereits) override { echt_->platz_pruefen(a, bereits); }
    void laden(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u, const std::string& adresse,
               const std::atomic<bool>& abbruch, const tarnwick::Fortschritt& f) override {
        beginn("laden", &a);
        echt_->laden(a, u, adresse, abbruch, melder("laden", a.karte, f));
    }
    std::vector<tarnwick::Entpackt> entpacken(const tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u,
                                              const fs::path& paket, const std::atomic<bool>& abbruch,
                                              const tarnwick::Fortschritt& f) override {
        beginn("entpacken", &a);
        return rest_->entpacken(a, u, paket, abbruch, melder("entpacken", a.karte, f));
    }
    void ersetzte_entfernen(const tarnwick::AuftragUmgebung& u, const std::vector<std::uint64_t>& ersetzt) override {
        beginn("entfernen", nullptr);
        rest_->ersetzte_entfernen(u, ersetzt);
    }
    tarnwick::Manifest kopieren(const tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u,
                                const std::vector<tarnwick::Entpackt>& e, const std::atomic<bool>& abbruch,
                                const tarnwick::Fortschritt& f) override {
        beginn("kopieren", &a);
        tarnwick::Manifest m = rest_->kopieren(a, u, e, abbruch, melder("kopieren", a.karte, f));
        beginn("ende", nullptr);
        return m;
    }

private:
    std::shared_ptr<tarnwick::Auftragsschritte> echt_;
    std::shared_ptr<tarnwick::Auftragsschritte> rest_;
};

}  // namespace testhilfe
