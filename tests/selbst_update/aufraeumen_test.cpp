#include "selbst_update/aufraeumen.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <future>
#include <mutex>

#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "installation/dateisystem.hpp"
#include "kern/zwischenordner.hpp"
#include "konto/tresor.hpp"
#include "plattform/schluesselbund.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

const Wandzeit STICH = std::chrono::system_clock::now();

// A file last written `abstand` after the cut-off (negative: before it).
void datei(const fs::path& pfad, std::chrono::seconds abstand, const std::string& inhalt = "x") {
    fs::create_directories(pfad.parent_path());
    testhilfe::schreiben(pfad, inhalt);
    fs::last_write_time(pfad, fs::file_time_type::clock::from_sys(STICH + abstand));
}

struct Fall {
    const char* name;
    // Builds the case below the base; the subfolder "Tarnwick Launcher Anhang" is `a`.
    std::function<void(const fs::path& basis, const fs::path& a, testhilfe::StoerDateisystem& ds)> bauen;
    std::size_t geloescht;
    std::vector<std::string> bleibt;  // paths relative to the base
    std::vector<std::string> weg;
};

TEST(ZwischenordnerAufraeumen, TheCasesOfOnePass) {
    const std::vector<Fall> faelle = {
        {"an old file goes, a new one stays",
         [](auto&, auto& a, auto&) {
             datei(a / "alt.pdf", -1s);
             datei(a / "neu.pdf", 0s);  // not strictly earlier
         },
         1, {"Tarnwick Launcher Anhang/neu.pdf"}, {"Tarnwick Launcher Anhang/alt.pdf"}},
        {"a link to another folder is left with its target",
         [](auto& basis, auto& a, auto&) {
             datei(basis / "ziel" / "fremd.txt", -100s);
             fs::create_directories(a);
             fs::create_directory_symlink(basis / "ziel", a / "verweis");
             fs::create_symlink(basis / "ziel" / "fremd.txt", a / "dateiverweis");
         },
         0, {"ziel/fremd.txt", "Tarnwick Launcher Anhang/verweis", "Tarnwick Launcher Anhang/dateiverweis"}, {}},
        {"a nested folder of old files is emptied and removed, with the subfolder",
         [](auto&, auto& a, auto&) {
             datei(a / "x" / "y" / "1.txt", -5s);
             datei(a / "x" / "2.txt", -5s);
         },
         2, {}, {"Tarnwick Launcher Anhang"}},
        {"one new file keeps its folders",
         [](auto&, auto& a, auto&) {
             datei(a / "x" / "y" / "1.txt", -5s);
             datei(a / "x" / "y" / "neu.txt", 10s);
         },
         1, {"Tarnwick Launcher Anhang/x/y/neu.txt"}, {"Tarnwick Launcher Anhang/x/y/1.txt"}},
        {"empty subfolders go though nothing was deleted",
         [](auto& basis, auto&, auto&) {
             for (auto name : ZWISCHENORDNER) fs::create_directories(basis / std::string(name) / "leer");
         },
         0, {}, {"Tarnwick Launcher Anhang", "Tarnwick Launcher Dokumente", "Tarnwick Launcher Update",
                 "Tarnwick Launcher openOMSI"}},
        {"a read-only old file goes",
         [](auto&, auto& a, auto&) {
             datei(a / "schreibgeschuetzt.pdf", -60s);
             fs::permissions(a / "schreibgeschuetzt.pdf", fs::perms::owner_read | fs::perms::group_read,
                             fs::perm_options::replace);
         },
         1, {}, {"Tarnwick Launcher Anhang"}},
        {"a file that cannot be deleted stays, the next goes",
         [](auto&, auto& a, auto& ds) {
             datei(a / "offen.pdf", -60s);
             datei(a / "zu.pdf", -60s);
             ds.stoeren(testhilfe::Vorgang::loeschen, a / "offen.pdf", std::errc::device_or_resource_busy);
         },
         1, {"Tarnwick Launcher Anhang/offen.pdf"}, {"Tarnwick Launcher Anhang/zu.pdf"}},
        {"a file dated in the future stays",
         [](auto&, auto& a, auto&) { datei(a / "zukunft.pdf", 3600s); },
         0, {"Tarnwick Launcher Anhang/zukunft.pdf"}, {}},
        {"every subfolder is cleaned, nothing beside them",
         [](auto& basis, auto&, auto&) {
             for (auto name : ZWISCHENORDNER) datei(basis / std::string(name) / "alt", -1s);
             datei(basis / "Tarnwick Launcher Andere" / "alt", -1s);
             datei(basis / "alt", -1s);
         },
         4, {"Tarnwick Launcher Andere/alt", "alt"}, {"Tarnwick Launcher openOMSI"}},
    };
    for (const auto& f : faelle) {
        TempOrdner t;
        Umgebung daten{"LAUNCHER_DATEN", t.pfad().c_str()};
        const fs::path basis = zwischen_basis();
        testhilfe::StoerDateisystem ds;
        f.bauen(basis, basis / "Tarnwick Launcher Anhang", ds);
        EXPECT_EQ(zwischenordner_aufraeumen(basis, STICH, ds), f.geloescht) << f.name;
        for (const auto& p : f.bleibt) EXPECT_TRUE(fs::exists(fs::symlink_status(basis / p))) << f.name << ": " << p;
        for (const auto& p : f.weg) EXPECT_FALSE(fs::exists(fs::symlink_status(basis / p))) << f.name << ": " << p;
    }
}

// The removal's cut-off lies 5 s after its own time: a file dated 3 s ahead goes, one an
// hour ahead stays.
TEST(ZwischenordnerAufraeumen, TheRemovalsLaterCutOff) {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", t.pfad().c_str()};
    const fs::path a = zwischenordner(ANHANG_ORDNER);
    datei(a / "bald.pdf", 3s);
    datei(a / "spaeter.pdf", 3600s);
    EXPECT_EQ(zwischenordner_aufraeumen(zwischen_basis(), STICH + 5s, echtes_dateisystem()), 1u);
    EXPECT_TRUE(fs::exists(a / "spaeter.pdf"));
}

TEST(AlteDateienLoeschen, AFolderThatIsALinkOrMissingIsNotListed) {
    TempOrdner t;
    datei(t / "echt" / "alt.pdf", -10s);
    fs::create_directory_symlink(t / "echt", t / "verweis");
    EXPECT_EQ(alte_dateien_loeschen(t / "verweis", STICH, echtes_dateisystem()), 0u);
    EXPECT_EQ(alte_dateien_loeschen(t / "fehlt", STICH, echtes_dateisystem()), 0u);
    EXPECT_EQ(alte_dateien_loeschen(t / "echt" / "alt.pdf", STICH, echtes_dateisystem()), 0u);
    EXPECT_TRUE(fs::exists(t / "echt" / "alt.pdf"));
}

// Outside test mode the base is the user's own folder in TMPDIR, and is cleaned only while
// it is private.
TEST(ZwischenordnerAufraeumen, OutsideTestModeOnlyAPrivateBase) {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", nullptr};
    Umgebung tmp{"TMPDIR", t.pfad().c_str()};
    const fs::path basis = zwischen_basis();
    EXPECT_EQ(basis, t / ("tarnwick-" + std::to_string(::geteuid())));
    fs::path dokumente = zwischenordner_anlegen(DOKUMENTE_ORDNER);
    datei(dokumente / "alt.pdf", -10s);
    fs::permissions(basis, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    EXPECT_EQ(zwischenordner_aufraeumen(basis, STICH, echtes_dateisystem()), 0u);
    fs::permissions(basis, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(zwischenordner_aufraeumen(basis, STICH, echtes_dateisystem()), 1u);
}

// A clock that records its sleeps and moves on at once.
class ZaehlUhr : public KunstUhr {
public:
    bool schlafen(Dauer dauer, const std::atomic<bool>* abbruch = nullptr) override {
        {
            std::lock_guard l(m_);
            schlaefe_.push_back(dauer);
        }
        return KunstUhr::schlafen(dauer, abbruch);
    }
    std::vector<Dauer> schlaefe() {
        std::lock_guard l(m_);
        return schlaefe_;
    }

private:
    std::mutex m_;
    std::vector<Dauer> schlaefe_;
};

// The thread's two passes 15 s and 120 s after start, both with the start as the cut-off:
// what was written after the start survives both.
TEST(Aufraeumer, TwoPassesWithTheStartAsCutOff) {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", t.pfad().c_str()};
    ZaehlUhr uhr;
    const fs::path u = zwischenordner(UPDATE_ORDNER);
    {
        const Wandzeit start = uhr.wandzeit();
        fs::create_directories(u);
        testhilfe::schreiben(u / "vorher.exe", "x");
        testhilfe::schreiben(u / "neu.exe", "x");
        fs::last_write_time(u / "neu.exe", fs::file_time_type::clock::from_sys(start + 1s));
        fs::last_write_time(u / "vorher.exe", fs::file_time_type::clock::from_sys(start - 1s));
        auto aufraeumer = aufraeumen_starten(uhr, echtes_dateisystem());
        ASSERT_TRUE(testhilfe::warten_bis([&] { return uhr.geschlafen() >= 120s; })) << "the passes did not run";
        EXPECT_LE(aufraeumer->stichzeit(), uhr.wandzeit());
    }  // joined here
    EXPECT_EQ(uhr.schlaefe(), (std::vector<Dauer>{15s, 105s}));
    EXPECT_FALSE(fs::exists(u / "vorher.exe"));
    EXPECT_TRUE(fs::exists(u / "neu.exe"));
}

// An owner that goes early stops the thread while it sleeps.
TEST(Aufraeumer, StopsWhileItWaits) {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", t.pfad().c_str()};
    datei(zwischenordner(ANHANG_ORDNER) / "alt", -1000s);
    {
        Aufraeumer a(systemuhr(), echtes_dateisystem());
    }  // must not wait 15 s
    EXPECT_TRUE(fs::exists(zwischenordner(ANHANG_ORDNER) / "alt"));
}

// ---- the data removal

namespace entfernen {

// A credential entry of its own per test, so parallel test programs never share one.
std::string eigener_dienst(const char* name) {
    return std::string("tarnwick-test-entfernen-") + name + "-" + std::to_string(::getpid());
}

struct Umfeld {
    TempOrdner t;
    studio::Server server;
    Umgebung tresor;
    Umgebung adresse{"LAUNCHER_SERVER", server.adresse().c_str()};
    Umgebung daten{"LAUNCHER_DATEN", (t / "D").c_str()};
    Umgebung web{"WEBVIEW2_USER_DATA_FOLDER", (t / "web").c_str()};
    Umgebung tmp{"TMPDIR", (t / "tmp").c_str()};
    KunstUhr uhr;

    explicit Umfeld(const char* name) : tresor("LAUNCHER_TRESOR", eigener_dienst(name).c_str()) {
        server.setze("POST", "/konto/api/abmelden", studio::Antwort::ok());
        datei(t / "D" / "einstellungen.json", -10s, "{}");
        datei(t / "D" / "installiert" / "1.json", -10s);
        datei(t / "D" / "zwischen" / "Tarnwick Launcher Update" / "Setup.exe", -10s);
        datei(t / "web" / "localstorage" / "x.sqlite", -10s);
        datei(t / "daneben" / "bleibt.txt", -10s);
        fs::create_directories(t / "tmp");
    }
    Tresor eintrag() const { return tresor_eintrag(plattform::system_schluesselbund()); }
    void laufen() { daten_entfernen({.uhr = &uhr}); }
    std::vector<studio::Anfrage> abmeldungen() const { return server.anfragen("/konto/api/abmelden"); }
    void ist_weg() const {
        EXPECT_FALSE(fs::exists(t / "D"));
        EXPECT_FALSE(fs::exists(t / "web"));
        EXPECT_TRUE(fs::exists(t / "daneben" / "bleibt.txt"));
        EXPECT_TRUE(fs::exists(t.pfad()));  // nothing above the data folder in test mode
        EXPECT_FALSE(token_laden(eintrag()));
    }
};

TEST(DatenEntfernen, WithATokenOneSignOutThenEverythingGoes) {
    Umfeld u("mit");
    const std::string token(64, 'a');
    token_speichern(u.eintrag(), token);
    u.laufen();
    auto a = u.abmeldungen();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].methode, "POST");
    EXPECT_EQ(a[0].kopfwert("x-launcher-token"), token);
    EXPECT_EQ(a[0].body, "");
    EXPECT_EQ(a[0].kopfwert("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(u.server.anfragen().size(), 1u);
    u.ist_weg();
}

TEST(DatenEntfernen, WithoutAUsableTokenNoRequestAndTheEntryGoes) {
    for (const char* geheimnis : {static_cast<const char*>(nullptr), "kein-token", ""}) {
        Umfeld u("ohne");
        if (geheimnis) plattform::system_schluesselbund()->schreiben(u.eintrag().dienst, u.eintrag().benutzer, geheimnis);
        u.laufen();
        EXPECT_TRUE(u.server.anfragen().empty());
        EXPECT_FALSE(plattform::system_schluesselbund()->lesen(u.eintrag().dienst, u.eintrag().benutzer));
        u.ist_weg();
    }
}

TEST(DatenEntfernen, AServerErrorOrNoServerChangesNothing) {
    Umfeld u("fehler");
    token_speichern(u.eintrag(), std::string(64, 'b'));
    u.server.setze("POST", "/konto/api/abmelden", studio::Antwort::fehler("anmeldung", "", 401));
    u.laufen();
    EXPECT_EQ(u.abmeldungen().size(), 1u);
    u.ist_weg();

    Umfeld v("kein-server");
    token_speichern(v.eintrag(), std::string(64, 'c'));
    v.server.stoppen();
    v.laufen();
    v.ist_weg();
}

// The deadline runs on the clock: 8 s after the request began the run goes on.
TEST(DatenEntfernen, AServerThatNeverAnswersIsLeftAfter8Seconds) {
    Umfeld u("haengt");
    token_speichern(u.eintrag(), std::string(64, 'd'));
    u.server.setze("POST", "/konto/api/abmelden", testhilfe::haengende_antwort());
    auto lauf = std::async(std::launch::async, [&] { u.laufen(); });
    ASSERT_TRUE(testhilfe::warten_bis([&] { return !u.abmeldungen().empty(); }));
    EXPECT_EQ(lauf.wait_for(150ms), std::future_status::timeout);
    u.uhr.vorstellen(7s);
    EXPECT_EQ(lauf.wait_for(150ms), std::future_status::timeout);
    EXPECT_TRUE(fs::exists(u.t / "D"));
    u.uhr.vorstellen(1s);
    ASSERT_EQ(lauf.wait_for(10s), std::future_status::ready) << "the removal still waits for the server";
    u.ist_weg();
    u.server.stoppen();
}

// Without LAUNCHER_DATEN: the data folder below the local application data, its maker
// folder when it is empty then, the web view's folder and the temporary files.
TEST(DatenEntfernen, OutsideTestModeTheMakerFolderOnlyWhenEmpty) {
    for (bool anderes_produkt : {false, true}) {
        TempOrdner t;
        Umgebung daten{"LAUNCHER_DATEN", nullptr};
        Umgebung lokal{"LOCALAPPDATA", (t / "L").c_str()};
        Umgebung tmp{"TMPDIR", (t / "tmp").c_str()};
        Umgebung tresor{"LAUNCHER_TRESOR", eigener_dienst("aussen").c_str()};
        Umgebung server{"LAUNCHER_SERVER", "http://127.0.0.1:1"};
        datei(t / "L" / "Tarnwick" / "Launcher" / "konto.json", -5s);
        datei(t / "L" / "com.tarnwick.launcher" / "cookies.sqlite", -5s);
        if (anderes_produkt) datei(t / "L" / "Tarnwick" / "Editor" / "x", -5s);
        const fs::path update = zwischenordner_anlegen(UPDATE_ORDNER);
        datei(update / "alt.exe", -5s);
        datei(update / "gleich.exe", 3s);  // within the run's 5 s
        datei(update / "spaeter.exe", 3600s);
        datei(t / "tmp" / "fremd.txt", -5s);

        daten_entfernen({});
        EXPECT_FALSE(fs::exists(t / "L" / "Tarnwick" / "Launcher"));
        EXPECT_EQ(fs::exists(t / "L" / "Tarnwick"), anderes_produkt);
        EXPECT_FALSE(fs::exists(t / "L" / "com.tarnwick.launcher"));
        EXPECT_FALSE(fs::exists(update / "alt.exe"));
        EXPECT_FALSE(fs::exists(update / "gleich.exe"));
        EXPECT_TRUE(fs::exists(update / "spaeter.exe"));
        EXPECT_TRUE(fs::exists(t / "tmp" / "fremd.txt"));
    }
}

// A folder that is the current one, above it, the home folder or a root is never removed
// whole: only the launcher's own names in it go, and such a web view folder stays.
TEST(DatenEntfernen, NeverTheCurrentFolderItsParentsOrTheHome) {
    TempOrdner t;
    const fs::path hier = t / "a" / "b";
    fs::create_directories(hier);
    const fs::path vorher = fs::current_path();
    fs::current_path(hier);
    Umgebung heim{"HOME", (t / "home").c_str()};
    Umgebung tresor{"LAUNCHER_TRESOR", eigener_dienst("weit").c_str()};
    Umgebung server{"LAUNCHER_SERVER", "http://127.0.0.1:1"};
    struct Fall {
        std::string daten;
        fs::path ort;  // where the data folder lands
        std::optional<std::string> web;
    };
    const std::string home = (t / "home").string();
    const Fall faelle[] = {
        {"", hier, ""},
        {".", hier, "."},
        {"..", t / "a", ".."},
        {home, t / "home", home},
        {home + "/../home/.", t / "home", std::nullopt},
    };
    for (const auto& f : faelle) {
        Umgebung daten{"LAUNCHER_DATEN", f.daten.c_str()};
        Umgebung web{"WEBVIEW2_USER_DATA_FOLDER", f.web ? f.web->c_str() : nullptr};
        datei(f.ort / "einstellungen.json", -5s);
        datei(f.ort / "konto.neu", -5s);
        datei(f.ort / "auftraege" / "1.json", -5s);
        datei(f.ort / "zwischen" / "Tarnwick Launcher Anhang" / "a.pdf", -5s);
        datei(f.ort / "eigenes.txt", -5s);
        datei(f.ort / "x.neu", -5s);
        datei(f.ort / "Projekt" / "main.cpp", -5s);
        datei(hier / "hier.txt", -5s);
        daten_entfernen({});
        for (const char* weg : {"einstellungen.json", "konto.neu", "auftraege", "zwischen"})
            EXPECT_FALSE(fs::exists(f.ort / weg)) << f.daten << " " << weg;
        for (const char* bleibt : {"eigenes.txt", "x.neu", "Projekt/main.cpp"})
            EXPECT_TRUE(fs::exists(f.ort / bleibt)) << f.daten << " " << bleibt;
        EXPECT_TRUE(fs::exists(hier / "hier.txt")) << f.daten;
    }
    fs::current_path(vorher);
    EXPECT_TRUE(ordner_zu_weit("/"));
    EXPECT_TRUE(ordner_zu_weit("/tmp/.."));
    EXPECT_FALSE(ordner_zu_weit(t / "a" / "c"));
}

TEST(WebviewOrdner, TestModeOnlyItsVariableElseTheApplicationsFolder) {
    Umgebung lokal{"LOCALAPPDATA", "/lokal"};
    Umgebung web{"WEBVIEW2_USER_DATA_FOLDER", "/web"};
    {
        Umgebung daten{"LAUNCHER_DATEN", "/D"};
        EXPECT_EQ(webview_ordner(), fs::path("/web"));
        Umgebung ohne{"WEBVIEW2_USER_DATA_FOLDER", nullptr};
        EXPECT_EQ(webview_ordner(), std::nullopt);
        Umgebung leer{"WEBVIEW2_USER_DATA_FOLDER", ""};
        EXPECT_EQ(webview_ordner(), std::nullopt);
    }
    Umgebung daten{"LAUNCHER_DATEN", nullptr};
    EXPECT_EQ(webview_ordner(), fs::path("/lokal/com.tarnwick.launcher"));  // the variable counts no more
}

TEST(DatenEntfernen, LinksGoThemselvesTheirTargetsStay) {
    Umfeld u("links");
    datei(u.t / "fremd" / "wichtig.txt", -10s);
    fs::create_directory_symlink(u.t / "fremd", u.t / "D" / "verweis");
    fs::create_symlink(u.t / "fremd" / "wichtig.txt", u.t / "D" / "installiert" / "datei");
    u.laufen();
    u.ist_weg();
    EXPECT_TRUE(fs::exists(u.t / "fremd" / "wichtig.txt"));

    // The data folder itself a link: the link goes, not what it names.
    Umfeld v("link-selbst");
    fs::remove_all(v.t / "D");
    datei(v.t / "woanders" / "einstellungen.json", -10s);
    fs::create_directory_symlink(v.t / "woanders", v.t / "D");
    v.laufen();
    EXPECT_FALSE(fs::exists(fs::symlink_status(v.t / "D")));
    EXPECT_TRUE(fs::exists(v.t / "woanders" / "einstellungen.json"));
}

TEST(DatenEntfernen, AFileThatCannotBeDeletedStaysTheRestGoes) {
    Umfeld u("stoerung");
    testhilfe::StoerDateisystem ds;
    const fs::path offen = u.t / "D" / "installiert" / "1.json";
    ds.stoeren(testhilfe::Vorgang::loeschen, offen, std::errc::device_or_resource_busy);
    daten_entfernen({.uhr = &u.uhr, .ds = &ds});
    EXPECT_TRUE(fs::exists(offen));
    EXPECT_FALSE(fs::exists(u.t / "D" / "einstellungen.json"));
    EXPECT_FALSE(fs::exists(u.t / "web"));
}

}  // namespace entfernen

}  // namespace
