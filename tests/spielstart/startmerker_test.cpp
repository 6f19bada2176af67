#include <gtest/gtest.h>

#include <fcntl.h>

#include <thread>

#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/prozesse.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"
#include "grundlage/pfad.hpp"
#include "spielstart/startmerker.hpp"

using namespace tarnwick;
using testhilfe::AufnahmeApp;
using testhilfe::programm_kopie;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Waits for something another thread does; the bound only keeps a broken build from hanging.
template <class F>
bool bis(F&& bedingung) {
    auto ende = std::chrono::steady_clock::now() + 10s;
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::yield();
    }
    return true;
}

bool reaped(Pid pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

// An artificial clock whose sleeps also wait until the watched child has ended, so that a
// watcher never runs through its window before a helper that exits at once has done so.
class EndeUhr : public KunstUhr {
public:
    std::atomic<Pid> pid{0};
    bool schlafen(Dauer dauer, const std::atomic<bool>* abbruch) override {
        bis([&] { return pid.load() != 0; });
        testhilfe::warten_bis_beendet(pid.load());
        return KunstUhr::schlafen(dauer, abbruch);
    }
};

struct Start {
    std::unique_ptr<AufnahmeApp> app = std::make_unique<AufnahmeApp>();
    std::unique_ptr<EndeUhr> uhr = std::make_unique<EndeUhr>();
    Abbruch gesehen = neuer_abbruch();
    Pid pid = 0;
    std::unique_ptr<Laufzeit> lauf = std::make_unique<Laufzeit>();  // goes first, with its watcher
};

Start starten(const Prozessbefehl& befehl, bool openomsi = false) {
    Start s;
    auto ergebnis = openomsi ? openomsi_prozess_starten(befehl, *s.app, s.gesehen, fenster_openomsi, *s.lauf, *s.uhr,
                                                        plattform::system_prozesse())
                             : omsi_prozess_starten(befehl, *s.app, s.gesehen, fenster_omsi_exe, *s.lauf, *s.uhr,
                                                    plattform::system_prozesse());
    EXPECT_TRUE(std::holds_alternative<Pid>(ergebnis));
    s.pid = std::get<Pid>(ergebnis);
    s.uhr->pid = s.pid;
    return s;
}

}  // namespace

TEST(Startmerker, WindowOnTheClock) {
    KunstUhr uhr;
    auto merker = startmerker_neu(fenster_omsi_exe, uhr);
    EXPECT_TRUE(startmerker_startet(merker, uhr));
    uhr.vorstellen(19900ms);
    EXPECT_TRUE(startmerker_startet(merker, uhr));
    uhr.vorstellen(100ms);
    EXPECT_FALSE(startmerker_startet(merker, uhr));

    auto gesehen = startmerker_neu(fenster_steam, uhr);
    gesehen_setzen(gesehen);
    EXPECT_FALSE(startmerker_startet(gesehen, uhr));
}

TEST(Startmerker, FlagSetThroughACopyOfTheMap) {
    TempOrdner t;
    KunstUhr uhr;
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", KernDienste{});
    kern->spielstart->gestartet.mit([&](auto& karte) {
        karte["omsi"] = std::make_shared<const Startmerker>(startmerker_neu(fenster_steam, uhr));
    });
    auto kopie = kern->spielstart->gestartet.kopie();
    gesehen_setzen(*kopie.at("omsi"));
    EXPECT_FALSE(kern->spielstart->gestartet.mit([&](auto& karte) { return startmerker_startet(*karte.at("omsi"), uhr); }));
}

TEST(UmgebungLesen, OnlyInTestModeAndNeverBlank) {
    Umgebung wert("LAUNCHER_START_ORDNER", "  /tests  ");
    {
        Umgebung daten("LAUNCHER_DATEN", nullptr);
        EXPECT_EQ(umgebung_lesen("LAUNCHER_START_ORDNER"), std::nullopt);
    }
    Umgebung daten("LAUNCHER_DATEN", "");  // present counts, whatever its value
    EXPECT_EQ(umgebung_lesen("LAUNCHER_START_ORDNER"), "  /tests  ");
    Umgebung leer("LAUNCHER_START_ORDNER", " \t ");
    EXPECT_EQ(umgebung_lesen("LAUNCHER_START_ORDNER"), std::nullopt);
    Umgebung fehlt("LAUNCHER_START_ORDNER", nullptr);
    EXPECT_EQ(umgebung_lesen("LAUNCHER_START_ORDNER"), std::nullopt);
}

TEST(StartOrdnerErlaubt, TestModeGate) {
    Umgebung temp("TMPDIR", "/var/tmp-tarnwick");
    Umgebung start("LAUNCHER_START_ORDNER", "D:\\Tests");
    {
        Umgebung daten("LAUNCHER_DATEN", nullptr);
        EXPECT_TRUE(start_ordner_erlaubt("/spiele/../OMSI 2/Omsi.exe"));
        EXPECT_TRUE(start_ordner_erlaubt("C:\\Spiele\\OMSI 2\\Omsi.exe"));
    }
    Umgebung daten("LAUNCHER_DATEN", "/daten");
    const std::pair<const char*, bool> faelle[] = {
        {"D:\\Tests\\game\\Omsi.exe", true},
        {"D:\\TESTS/game/Omsi.exe", true},
        {"D:\\Tests", false},
        {"D:\\Tests\\", false},
        {"D:\\Tests\\..\\x\\Omsi.exe", false},
        {"D:\\Tests\\a..b\\Omsi.exe", false},
        {"D:\\Tests2\\Omsi.exe", false},
        {"/var/tmp-tarnwick/spiel/Omsi.exe", true},
        {"/VAR/TMP-TARNWICK/Omsi.exe", true},
        {"/var/tmp-tarnwick", false},
        {"/var/Omsi.exe", false},
    };
    for (const auto& [pfad, erlaubt] : faelle) {
        SCOPED_TRACE(pfad);
        EXPECT_EQ(start_ordner_erlaubt(pfad), erlaubt);
    }
    Umgebung ohne("LAUNCHER_START_ORDNER", "   ");
    EXPECT_FALSE(start_ordner_erlaubt("D:\\Tests\\game\\Omsi.exe"));
    EXPECT_TRUE(start_ordner_erlaubt("/var/tmp-tarnwick/spiel/Omsi.exe"));
}

TEST(Waechter, EarlyExitReportsItsCodeOnce) {
    TempOrdner t;
    struct Fall {
        const char* name;
        const char* programm;
        std::vector<std::string> argumente;
        bool openomsi;
        std::optional<int> code;
    };
    const Fall faelle[] = {
        {"code 1", "/bin/false", {}, false, 1},
        {"code 0", "/bin/true", {}, false, std::nullopt},
        {"code 3", "/bin/sh", {"-c", "exit 3"}, false, 3},
        {"add-on code 1", "/bin/false", {}, true, 1},
        {"killed by a signal", "/bin/sh", {"-c", "kill -9 $$"}, false, 137},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto exe = programm_kopie(t / f.name / (f.openomsi ? "openomsi.exe" : "Omsi.exe"), f.programm);
        auto s = starten({exe, f.argumente, {}, {}}, f.openomsi);
        ASSERT_TRUE(bis([&] { return s.gesehen->load(); }));
        const char* name = f.openomsi ? "openomsi_ende" : "omsi_ende";
        if (f.code) {
            ASSERT_TRUE(bis([&] { return !s.app->ereignisse(name).empty(); }));
            EXPECT_EQ(s.app->ereignisse(name), (std::vector<json>{json{{"code", *f.code}}}));
        }
        EXPECT_TRUE(reaped(s.pid));  // an ended game never shows as running
        EXPECT_EQ(s.app->ereignisse().size(), f.code ? 1u : 0u);
        EXPECT_LT(s.uhr->geschlafen(), fenster_omsi_exe);
    }
}

TEST(Waechter, ProgramThatOutlivesTheWindow) {
    TempOrdner t;
    AufnahmeApp app_;
    KunstUhr uhr_;  // the window passes without waiting
    testhilfe::ProzesseFake prozesse_;
    AufnahmeApp* app = &app_;
    KunstUhr* uhr = &uhr_;
    testhilfe::ProzesseFake* prozesse = &prozesse_;
    Laufzeit lauf;
    auto gesehen = neuer_abbruch();
    auto ergebnis = omsi_prozess_starten({programm_kopie(t / "Omsi.exe"), {"30"}, {}, {}}, *app, gesehen,
                                         fenster_omsi_exe, lauf, *uhr, *prozesse);
    ASSERT_TRUE(std::holds_alternative<Pid>(ergebnis));
    Pid pid = std::get<Pid>(ergebnis);
    // One look per tick of the window and the last one that finds it over: after that the
    // watcher looks no more, so the end below cannot fall inside the window.
    const int blicke = static_cast<int>(fenster_omsi_exe / waechter_takt) + 1;
    ASSERT_TRUE(bis([&] { return prozesse->blicke() >= blicke; })) << prozesse->blicke() << " looks";
    EXPECT_EQ(uhr->geschlafen(), fenster_omsi_exe);
    EXPECT_FALSE(gesehen->load());
    EXPECT_EQ(::kill(static_cast<pid_t>(pid), 0), 0);  // never ended by the watcher

    // Ending after the window: reaped, and still no event and no flag.
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    ASSERT_TRUE(bis([&] { return reaped(pid); })) << "not reaped";
    EXPECT_FALSE(gesehen->load());
    EXPECT_TRUE(app->ereignisse().empty());
    EXPECT_EQ(prozesse->blicke(), blicke);
    EXPECT_EQ(uhr->geschlafen(), fenster_omsi_exe);
}

TEST(ProzessStarten, DetachedWithFolderAndEnvironment) {
    TempOrdner t;
    auto sh = programm_kopie(t / "bin" / "openomsi.exe", "/bin/sh");
    fs::create_directories(t / "arbeit");
    Umgebung alt("OMSI_ROOT", "vorher");
    std::error_code fehler;
    auto pid = plattform::prozess_starten(
        {sh, {"-c", "pwd > ausgabe; printf '%s' \"$OMSI_ROOT\" >> ausgabe; exec sleep 30"}, t / "arbeit",
         {{"OMSI_ROOT", "/spiele/OMSI 2"}}},
        fehler);
    ASSERT_TRUE(pid) << fehler.message();
    ASSERT_TRUE(bis([&] { return fs::exists(t / "arbeit" / "ausgabe") && testhilfe::lesen(t / "arbeit" / "ausgabe").find("OMSI 2") != std::string::npos; }));
    EXPECT_EQ(testhilfe::lesen(t / "arbeit" / "ausgabe"), pfad_text(fs::canonical(t / "arbeit")) + "\n/spiele/OMSI 2");
    // Its own session, standard streams on the null device.
    auto stat = testhilfe::lesen("/proc/" + std::to_string(*pid) + "/stat");
    std::istringstream felder(stat.substr(stat.rfind(')') + 2));
    std::string zustand, eltern, gruppe, sitzung;
    felder >> zustand >> eltern >> gruppe >> sitzung;
    EXPECT_EQ(sitzung, std::to_string(*pid));
    EXPECT_EQ(gruppe, std::to_string(*pid));
    for (int fd : {0, 1, 2})
        EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(*pid) + "/fd/" + std::to_string(fd)), "/dev/null");
    ::kill(static_cast<pid_t>(*pid), SIGKILL);
    plattform::prozess_ernten(*pid);
}

TEST(ProzessStarten, FailuresComeBackWithoutAWatcher) {
    TempOrdner t;
    testhilfe::schreiben(t / "Omsi.exe", "MZ not a program for this system");
    fs::permissions(t / "Omsi.exe", fs::perms::owner_exec, fs::perm_options::add);
    testhilfe::schreiben(t / "kein_recht.exe", "");
    AufnahmeApp app_;
    AufnahmeApp* app = &app_;
    Laufzeit lauf;
    for (const fs::path& programm : {t / "fehlt.exe", t / "Omsi.exe", t / "kein_recht.exe", t.pfad()}) {
        SCOPED_TRACE(programm.string());
        auto gesehen = neuer_abbruch();
        auto ergebnis = omsi_prozess_starten({programm, {}, {}, {}}, *app, gesehen, fenster_omsi_exe, lauf, systemuhr(),
                                             plattform::system_prozesse());
        ASSERT_TRUE(std::holds_alternative<std::error_code>(ergebnis));
        EXPECT_TRUE(std::get<std::error_code>(ergebnis));
        EXPECT_FALSE(gesehen->load());
    }
    EXPECT_TRUE(app->ereignisse().empty());
}
