#include "selbst_update/aufraeumen.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <mutex>

#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "installation/dateisystem.hpp"
#include "kern/zwischenordner.hpp"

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

}  // namespace
