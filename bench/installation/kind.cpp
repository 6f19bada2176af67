/*
 * Runs one install or one check of a package through the launcher's own core and prints the
 * figures as JSON. Both runs first build the surroundings: an in-memory key store, an
 * event-counting shell, settings and a game folder, and only then the core. An install swaps in
 * timing wrappers around the standard steps before the command is issued, then polls until no job
 * is registered. A check is a single blocking command. In either run a second thread can cancel
 * after a delay, and it is joined before its time stamp is read. Exceptions become a "fehler"
 * entry in the JSON, so the parent process still gets parseable output.
 */
#include "kind.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "installation/auftraege.hpp"
#include "installation/auftrag.hpp"
#include "installation/pruefen.hpp"
#include "kanal/app.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "plattform/datenschutz_linux.hpp"
#include "plattform/schluesselbund.hpp"
#include "programm/kern_bauen.hpp"

namespace bench {
namespace {

namespace fs = std::filesystem;
using Uhrzeit = std::chrono::steady_clock;
using tarnwick::json;

double seit(Uhrzeit::time_point t) { return std::chrono::duration<double>(Uhrzeit::now() - t).count(); }

// Key store held in memory for the life of the process. Service and user are joined with a
// newline, so ("a", "bc") and ("ab", "c") stay separate entries. The mutex covers each access.
class Bund final : public tarnwick::plattform::Schluesselbund {
public:
    std::optional<std::string> lesen(const std::string& d, const std::string& b) override {
        std::lock_guard l(m_);
        auto it = e_.find(d + "\n" + b);
        if (it == e_.end()) return std::nullopt;
        return it->second;
    }
    void schreiben(const std::string& d, const std::string& b, const std::string& g) override {
        std::lock_guard l(m_);
        e_[d + "\n" + b] = g;
    }
    void loeschen(const std::string& d, const std::string& b) override {
        std::lock_guard l(m_);
        e_.erase(d + "\n" + b);
    }

private:
    std::mutex m_;
    std::map<std::string, std::string> e_;
};

// The shell as far as a job needs it: it counts the events that would reach the page.
class ZaehlApp final : public tarnwick::App {
public:
    // Counts and last texts change under one lock, since events may arrive on a different thread
    // from the one that reads the figures.
    void ereignis(const std::string& name, const std::string& text) override {
        std::lock_guard l(m_);
        ++zahl_[name];
        letzte_[name] = text;
    }
    // An unknown name yields an empty text, because operator[] creates the entry; installieren
    // tests for that before it parses the text.
    std::string letzte(const std::string& name) {
        std::lock_guard l(m_);
        return letzte_[name];
    }
    std::uint64_t zahl(const std::string& name) {
        std::lock_guard l(m_);
        return zahl_[name];
    }
    bool fenster_vorholen(const std::string&) override { return true; }
    void webfenster_oeffnen(tarnwick::Webfenster) override {}
    void webfenster_schliessen(const std::string&) override {}
    void kindansicht_anlegen(tarnwick::Kindansicht) override {}
    bool kindansicht_da(const std::string&) override { return false; }
    void kindansicht_zeigen(const std::string&, const tarnwick::Bereich&) override {}
    void kindansicht_verbergen(const std::string&) override {}
    void kindansicht_laden(const std::string&, const std::string&) override {}
    void kindansicht_schliessen(const std::string&) override {}
    std::optional<std::uint64_t> fenster_handle(const std::string&) override { return std::nullopt; }
    void systemmenue_zeigen(std::uint64_t, bool) override {}
    std::optional<fs::path> ordner_dialog(const std::optional<fs::path>&) override { return std::nullopt; }
    std::vector<fs::path> dateien_dialog(const tarnwick::Dateifilter&, bool) override { return {}; }
    std::vector<std::string> update_feeds() override { return {}; }
    std::unique_ptr<tarnwick::Updater> updater_bauen(const std::vector<std::string>&) override { return nullptr; }
    void beenden(int) override {}
    void neu_starten() override {}

private:
    std::mutex m_;
    std::map<std::string, std::uint64_t> zahl_;
    std::map<std::string, std::string> letzte_;
};

// The program's steps, timed; one of them may be cancelled a while after it began.
class Zeitschritte final : public tarnwick::Auftragsschritte {
public:
    Zeitschritte(std::string abbruch_schritt, int abbruch_ms, std::function<void()> abbrechen)
        : echt_(tarnwick::standard_schritte()),
          abbruch_schritt_(std::move(abbruch_schritt)),
          abbruch_ms_(abbruch_ms),
          abbrechen_(std::move(abbrechen)) {}
    // Joins the trigger thread, since destroying a joinable std::thread ends the process. The join
    // also waits out whatever is left of the trigger's sleep.
    ~Zeitschritte() override { warten(); }
    void warten() {
        if (ausloeser_.joinable()) ausloeser_.join();
    }

    std::map<std::string, double> zeiten;  // seconds per step
    // Written by the trigger thread without a lock, so read it only after warten() has joined that
    // thread.
    std::optional<Uhrzeit::time_point> abgebrochen_um;
    std::optional<tarnwick::Manifest> manifest;

    template <class F>
    auto messen(const std::string& name, F&& f) {
        // The trigger starts just before the named step, so its delay counts from the step's
        // beginning. The joinable test keeps a step that runs twice from starting a second
        // trigger, which would assign over a running thread.
        if (name == abbruch_schritt_ && !ausloeser_.joinable())
            ausloeser_ = std::thread([this] {
                std::this_thread::sleep_for(std::chrono::milliseconds(abbruch_ms_));
                abgebrochen_um = Uhrzeit::now();
                abbrechen_();
            });
        const auto beginn = Uhrzeit::now();
        // The destructor records the time, so a step that is left by an exception, as a cancelled
        // one may be, still gets its figure. A step that runs again overwrites its earlier time.
        struct Ende {
            Zeitschritte* s;
            std::string name;
            Uhrzeit::time_point beginn;
            ~Ende() { s->zeiten[name] = seit(beginn); }
        } ende{this, name, beginn};
        return f();
    }

    std::string vorbereiten(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u, const std::atomic<bool>& ab,
                            const tarnwick::Fortschritt& f) override {
        return messen("vorbereiten", [&] { return echt_->vorbereiten(a, u, ab, f); });
    }
    void verzeichnis_lesen(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u, const std::string& adresse,
                           const std::atomic<bool>& ab) override {
        messen("verzeichnis", [&] {
            echt_->verzeichnis_lesen(a, u, adresse, ab);
            return 0;
        });
    }
    // Passed through untimed, like ersetzte_entfernen, so the step times need not add up to the
    // total.
    void platz_pruefen(const tarnwick::Auftrag& a, std::uint64_t bereits) override { echt_->platz_pruefen(a, bereits); }
    void laden(tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u, const std::string& adresse,
               const std::atomic<bool>& ab, const tarnwick::Fortschritt& f) override {
        messen("laden", [&] {
            echt_->laden(a, u, adresse, ab, f);
            return 0;
        });
    }
    std::vector<tarnwick::Entpackt> entpacken(const tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u,
                                              const fs::path& paket, const std::atomic<bool>& ab,
                                              const tarnwick::Fortschritt& f) override {
        return messen("entpacken", [&] { return echt_->entpacken(a, u, paket, ab, f); });
    }
    void ersetzte_entfernen(const tarnwick::AuftragUmgebung& u, const std::vector<std::uint64_t>& e) override {
        echt_->ersetzte_entfernen(u, e);
    }
    tarnwick::Manifest kopieren(const tarnwick::Auftrag& a, const tarnwick::AuftragUmgebung& u,
                                const std::vector<tarnwick::Entpackt>& e, const std::atomic<bool>& ab,
                                const tarnwick::Fortschritt& f) override {
        // Set only when copying returns. If it throws, the manifest stays empty and installieren
        // writes no checksum list.
        manifest = messen("kopieren", [&] { return echt_->kopieren(a, u, e, ab, f); });
        return *manifest;
    }

private:
    std::shared_ptr<tarnwick::Auftragsschritte> echt_;
    std::string abbruch_schritt_;
    int abbruch_ms_;
    std::function<void()> abbrechen_;
    std::thread ausloeser_;
};

struct Umfeld {
    ZaehlApp app;
    std::shared_ptr<tarnwick::Kern> kern;

    Umfeld(const std::string& server, const fs::path& daten, const fs::path& omsi) {
        // Test mode: the stand-in studio's package addresses are plain http on the loopback.
        ::setenv("LAUNCHER_DATEN", daten.c_str(), 1);
        tarnwick::KernDienste d;
        auto bund = std::make_shared<Bund>();
        // The token has to be in the store before the core is built on it below.
        bund->schreiben("Tarnwick Launcher", "geraetetoken", std::string(64, 'a'));
        d.plattform.schluesselbund = bund;
        // The keys lie beside the data folder, not in it: data in "lauf/daten" gives
        // "lauf/schluessel". Deleting the data folder between rounds therefore leaves them in
        // place.
        d.plattform.datenschutz =
            tarnwick::plattform::schluessel_datenschutz(daten.parent_path() / "schluessel", ::geteuid());
        fs::create_directories(daten);
        // A game folder passes the folder check by these two.
        fs::create_directories(omsi / "maps");
        fs::create_directories(omsi / "Vehicles");
        // The temporary stream closes at the end of this statement, so the settings are on disk
        // before kern_bauen gets the folder. Each run rewrites them, and a check after an install
        // finds the same folders again.
        std::ofstream(daten / "einstellungen.json") << json{{"omsi_pfad", omsi.string()}, {"sprache", "de"}}.dump();
        kern = tarnwick::kern_bauen(daten, server, d);
    }

    // Runs a command on the calling thread and returns its parsed result. An unknown name or any
    // outcome but success throws, with the command's name in the message.
    json rufen(const std::string& name, json argumente) {
        const tarnwick::Befehl* b = tarnwick::befehlstabelle().finden(name);
        if (!b) throw std::runtime_error("no command " + name);
        tarnwick::Rueckgabe r = tarnwick::befehl_ausfuehren(*b, kern, app, std::move(argumente));
        if (r.art != tarnwick::Rueckgabe::Art::Erfolg) throw std::runtime_error(name + ": " + r.json);
        return json::parse(r.json);
    }
};

// --kind installieren SERVER DATEN OMSI KARTE KAUF [SCHRITT MS]
json installieren(char** a, int n) {
    // The array starts after ART, so a[0] is SERVER and a[3] is KARTE. A value that is no number
    // makes stoull throw, which kind_main reports as "fehler".
    const std::uint64_t karte = std::stoull(a[3]), kauf = std::stoull(a[4]);
    const std::string schritt = n > 5 ? a[5] : "";
    const int ms = n > 6 ? std::stoi(a[6]) : 0;
    Umfeld u(a[0], a[1], a[2]);
    // Must come after Umfeld, whose constructor creates the data folder; a stream opened in a
    // missing folder would write nothing and raise no error.
    std::ofstream(fs::path(a[1]) / "bibliothek.json")
        << json::array({json{{"karte", karte},
                             {"kauf", kauf},
                             {"produkt", "produkt-bench"},
                             {"schluessel", "bench"},
                             {"titel", {{"de", "Bench"}, {"en", "Bench"}}},
                             {"version", "1"},
                             {"bereich", "karte"},
                             {"verfuegbar", true}}})
               .dump();
    auto kern = u.kern;
    auto schritte =
        std::make_shared<Zeitschritte>(schritt, ms, [kern, karte] { tarnwick::auftrag_abbrechen(*kern, karte); });
    // Has to happen before the install command, or the job would run with steps that are neither
    // timed nor cancellable from here.
    kern->auftraege->schritte = schritte;

    const auto beginn = Uhrzeit::now();
    // The job may outlive this call, so the loop below waits until none is registered. It looks
    // every 500 microseconds, which can add about that much to the total.
    u.rufen("installieren", {{"karte", karte}});
    while (kern->auftraege->jemand_registriert()) std::this_thread::sleep_for(std::chrono::microseconds(500));
    // Taken before the join, so that a trigger still sleeping does not lengthen the measured
    // install.
    const auto ende = Uhrzeit::now();
    const double gesamt = std::chrono::duration<double>(ende - beginn).count();
    schritte->warten();

    const bool fertig = u.app.zahl("auftrag_fertig") > 0;
    json aus{{"gesamt", gesamt},
             {"ereignisse", u.app.zahl("auftrag")},
             {"ereignisse_pro_s", static_cast<double>(u.app.zahl("auftrag")) / gesamt},
             {"fertig", fertig}};
    if (const std::string l = u.app.letzte("auftrag"); !fertig && !l.empty()) aus["letzter_stand"] = json::parse(l);
    for (const auto& [name, s] : schritte->zeiten) aus[name] = s;
    // A job that finished despite the cancel gives no figure. Otherwise, a cancel at 2.10 s and an
    // end at 2.13 s give 0.03.
    if (schritte->abgebrochen_um && !fertig)
        aus["abbruch_wirkung"] = std::chrono::duration<double>(ende - *schritte->abgebrochen_um).count();
    // The record's checksums, for the comparison with b3sum.
    if (schritte->manifest) {
        std::ofstream liste(fs::path(a[1]) / "pruefsummen.txt");
        // Checksum, two spaces, path: the line layout of b3sum. The parent compares the lines as a
        // multiset, so their order is free.
        for (const auto& d : schritte->manifest->dateien) liste << d.pruefsumme << "  " << d.pfad << "\n";
    }
    return aus;
}

// --kind pruefen SERVER DATEN OMSI KARTE [MS]
json pruefen(char** a, int n) {
    const std::uint64_t karte = std::stoull(a[3]);
    // Without MS the value is -1 and no trigger is started; 0 cancels as soon as the thread runs.
    const int ms = n > 4 ? std::stoi(a[4]) : -1;
    Umfeld u(a[0], a[1], a[2]);
    std::optional<Uhrzeit::time_point> abgebrochen_um;
    std::thread ausloeser;
    if (ms >= 0)
        ausloeser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            abgebrochen_um = Uhrzeit::now();
            u.rufen("pruefen_abbrechen", {{"karte", karte}});
        });
    const auto beginn = Uhrzeit::now();
    json aus;
    // A cancelled check may come back as an error. It is caught here because unwinding past the
    // joinable trigger would end the process, and because the times are still to be added.
    try {
        aus = u.rufen("pruefen", {{"karte", karte}});
    } catch (const std::exception& e) {
        aus = {{"fehler", e.what()}};
    }
    const auto ende = Uhrzeit::now();
    // The trigger uses locals of this function by reference and writes abgebrochen_um, so it must
    // be finished before that is read.
    if (ausloeser.joinable()) ausloeser.join();
    const double gesamt = std::chrono::duration<double>(ende - beginn).count();
    aus["gesamt"] = gesamt;
    aus["ereignisse"] = u.app.zahl("pruefung");
    aus["ereignisse_pro_s"] = static_cast<double>(u.app.zahl("pruefung")) / gesamt;
    // If the check takes 40 ms and MS is 100, the stamp lies after the end and the figure is left
    // out.
    if (abgebrochen_um && *abgebrochen_um < ende)
        aus["abbruch_wirkung"] = std::chrono::duration<double>(ende - *abgebrochen_um).count();
    return aus;
}

}  // namespace

int kind_main(int argc, char** argv) {
    // argv: program --kind ART ARGS...
    const std::string art = argv[2];
    json aus;
    try {
        // Any ART other than "installieren" runs the check.
        aus = art == "installieren" ? installieren(argv + 3, argc - 3) : pruefen(argv + 3, argc - 3);
    } catch (const std::exception& e) {
        aus = {{"fehler", e.what()}};
    }
    // The peak of this program alone: the parent's pages that the spawn shared before the
    // exec count in the rusage's figure, not here.
    std::ifstream status("/proc/self/status");
    // For "VmHWM:   51200 kB", the text after the six-character label goes to stoull, which skips
    // the blanks and stops at the unit, giving 51200. The parent divides by 1024 and gets 50 MiB.
    for (std::string zeile; std::getline(status, zeile);)
        if (zeile.starts_with("VmHWM:")) aus["spitze_kib"] = std::stoull(zeile.substr(6));
    // The parent parses the whole of standard output as one JSON value, so nothing else may be
    // printed there.
    std::printf("%s\n", aus.dump().c_str());
    // Needed because _exit does not flush stdio; with output going to a pipe, the line would still
    // be in the buffer and be lost.
    std::fflush(stdout);
    // The core's threads have nothing left to do; tearing them down is no part of the figures.
    ::_exit(0);
}

}  // namespace bench
