#include "plattform/prozesse.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/prozesse.hpp"
#include "plattform/dateisystem.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

// Gone, or a zombie that nobody of ours will reap (its parent was the ended shell).
bool beendet(pid_t pid) {
    if (::kill(pid, 0) != 0) return errno == ESRCH;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string zeile;
    std::getline(stat, zeile);
    auto klammer = zeile.rfind(')');
    return klammer != std::string::npos && klammer + 2 < zeile.size() && zeile[klammer + 2] == 'Z';
}

void ausfuehrbar(const fs::path& pfad) {
    testhilfe::schreiben(pfad, "#!/bin/sh\n");
    fs::permissions(pfad, fs::perms::owner_all);
}

}  // namespace

// The child and the helper it started go together: they share the child's own group.
TEST(ProzessBeenden, EndsTheChildWithTheHelpersItStarted) {
    TempOrdner t;
    const fs::path merker = t / "enkel";
    std::error_code fehler;
    auto pid = plattform::prozess_starten(
        {"/bin/sh", {"-c", "sleep 1000 & echo $! > \"$0\"; wait", merker.string()}, {}, {}}, fehler);
    ASSERT_TRUE(pid) << fehler.message();
    ASSERT_TRUE(testhilfe::warten_bis([&] { return fs::exists(merker) && testhilfe::lesen(merker).find('\n') != std::string::npos; }));
    const pid_t enkel = std::stoi(testhilfe::lesen(merker));
    EXPECT_EQ(plattform::prozess_ansehen(*pid).lage, plattform::Nachschau::Lage::laeuft);

    EXPECT_FALSE(plattform::prozess_beenden(*pid));
    plattform::prozess_ernten(*pid);
    EXPECT_TRUE(testhilfe::warten_bis([&] { return beendet(enkel); }));
}

// A process that is no child of ours cannot be looked at; the system says why.
TEST(ProzessAnsehen, NoChildGivesTheSystemsError) {
    auto blick = plattform::prozess_ansehen(plattform::eigene_pid());
    EXPECT_EQ(blick.lage, plattform::Nachschau::Lage::fehler);
    EXPECT_EQ(blick.grund, std::errc::no_child_process);
}

TEST(ErhoehungVerlangt, OnlyTheSystemError740) {
    EXPECT_TRUE(plattform::erhoehung_verlangt(std::error_code(740, std::system_category())));
    EXPECT_FALSE(plattform::erhoehung_verlangt(std::error_code(740, std::generic_category())));
    EXPECT_FALSE(plattform::erhoehung_verlangt(std::make_error_code(std::errc::permission_denied)));
    EXPECT_FALSE(plattform::erhoehung_verlangt({}));
}

TEST(ProgrammFinden, FirstRunnableFileInPath) {
    TempOrdner t;
    fs::create_directories(t / "leer");
    fs::create_directories(t / "ordner" / "wine");  // a folder of the name
    testhilfe::schreiben(t / "nicht" / "wine", "not runnable");
    ausfuehrbar(t / "gut" / "wine");
    ausfuehrbar(t / "spaeter" / "wine");
    ausfuehrbar(t / "wine");  // in the working folder, which an empty entry must not mean
    const std::string liste = ":" + (t / "leer").string() + "::" + (t / "ordner").string() + ":" +
                              (t / "nicht").string() + ":" + (t / "gut").string() + ":" + (t / "spaeter").string() + ":";
    {
        Umgebung pfad("PATH", liste.c_str());
        EXPECT_EQ(plattform::programm_finden("wine"), t / "gut" / "wine");
        EXPECT_EQ(plattform::programm_finden("fehlt"), std::nullopt);
        EXPECT_EQ(plattform::programm_finden("gut/wine"), std::nullopt);
        EXPECT_EQ(plattform::programm_finden(""), std::nullopt);
    }
    const fs::path vorher = fs::current_path();
    fs::current_path(t.pfad());
    {
        Umgebung pfad("PATH", ":");
        EXPECT_EQ(plattform::programm_finden("wine"), std::nullopt);
    }
    {
        Umgebung pfad("PATH", nullptr);
        EXPECT_EQ(plattform::programm_finden("wine"), std::nullopt);
    }
    fs::current_path(vorher);
}

TEST(AusfuehrbarMachen, TheOwnersExecuteBit) {
    TempOrdner t;
    testhilfe::schreiben(t / "setup.exe", "x");
    fs::permissions(t / "setup.exe", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(plattform::ausfuehrbar_machen(t / "setup.exe"));
    EXPECT_EQ(fs::status(t / "setup.exe").permissions(),
              fs::perms::owner_all | fs::perms::group_read);
    EXPECT_EQ(plattform::ausfuehrbar_machen(t / "fehlt"), std::errc::no_such_file_or_directory);
}

// The mount point: the real path walked up while the device stays the same.
TEST(VolumenWurzel, TheMountPointOfTheFileSystem) {
    TempOrdner t;
    EXPECT_EQ(plattform::volumen_wurzel("/"), fs::path("/"));
    EXPECT_EQ(plattform::volumen_wurzel("/proc/self/fd"), fs::path("/proc"));
    fs::create_directory_symlink("/proc/self", t / "verweis");
    EXPECT_EQ(plattform::volumen_wurzel(t / "verweis"), fs::path("/proc"));
    EXPECT_EQ(plattform::volumen_wurzel(t / "fehlt"), std::nullopt);

    fs::create_directories(t / "a" / "b");
    auto wurzel = plattform::volumen_wurzel(t / "a" / "b");
    ASSERT_TRUE(wurzel);
    const fs::path echt = fs::canonical(t / "a" / "b");
    EXPECT_TRUE(echt.string().rfind(wurzel->string(), 0) == 0) << *wurzel;
    struct stat innen {}, oben {}, wurzel_stat {};
    ASSERT_EQ(::stat(echt.c_str(), &innen), 0);
    ASSERT_EQ(::stat(wurzel->c_str(), &wurzel_stat), 0);
    EXPECT_EQ(wurzel_stat.st_dev, innen.st_dev);
    if (*wurzel != "/") {
        ASSERT_EQ(::stat(wurzel->parent_path().c_str(), &oben), 0);
        EXPECT_NE(oben.st_dev, innen.st_dev);
    }
}

TEST(IstWindowsProgramm, PeSignatureWhereTheHeaderPoints) {
    TempOrdner t;
    const auto bild = testhilfe::pe_bild("");
    const std::string pe = bild.bytes;
    std::string falsch_gezeigt = pe;
    falsch_gezeigt[0x3C] = static_cast<char>(bild.pe_kopf + 2);  // e_lfanew points beside the signature
    std::string ins_leere = pe;
    ins_leere[0x3F] = 0x7F;  // points far past the end
    const std::vector<std::pair<std::string, bool>> faelle = {
        {pe, true},
        {pe.substr(0, bild.pe_kopf + 2), false},  // cut inside the signature
        {falsch_gezeigt, false},
        {ins_leere, false},
        {"MZ", false},
        {"#!/bin/sh\nexit 0\n", false},
        {"", false},
    };
    int i = 0;
    for (const auto& [inhalt, erwartet] : faelle) {
        const fs::path datei = t / ("p" + std::to_string(i++) + ".exe");
        testhilfe::schreiben(datei, inhalt);
        EXPECT_EQ(plattform::ist_windows_programm(datei), erwartet) << datei;
    }
    fs::create_directory_symlink(t / "p0.exe", t / "verweis.exe");
    EXPECT_TRUE(plattform::ist_windows_programm(t / "verweis.exe"));
    fs::create_directories(t / "ordner.exe");
    EXPECT_FALSE(plattform::ist_windows_programm(t / "ordner.exe"));
    ASSERT_EQ(::mkfifo((t / "rohr.exe").c_str(), 0600), 0);
    EXPECT_FALSE(plattform::ist_windows_programm(t / "rohr.exe"));  // and does not block
    EXPECT_FALSE(plattform::ist_windows_programm(t / "fehlt.exe"));
}

TEST(WindowsStart, ThroughWineOnlyForAWindowsProgram) {
    TempOrdner t;
    testhilfe::schreiben(t / "spiel.exe", testhilfe::pe_bild("").bytes);
    ausfuehrbar(t / "skript");
    ausfuehrbar(t / "bin" / "wine");
    const plattform::Prozessbefehl exe{t / "spiel.exe", {"-a"}, t.pfad(), {}};
    {
        Umgebung pfad("PATH", (t / "bin").c_str());
        auto befehl = plattform::windows_start(exe);
        ASSERT_TRUE(befehl);
        EXPECT_EQ(befehl->programm, t / "bin" / "wine");
        EXPECT_EQ(befehl->argumente, (std::vector<std::string>{(t / "spiel.exe").string(), "-a"}));
        EXPECT_EQ(befehl->arbeitsordner, t.pfad());
        auto skript = plattform::windows_start({t / "skript", {"-a"}, {}, {}});
        ASSERT_TRUE(skript);
        EXPECT_EQ(skript->programm, t / "skript");
        EXPECT_EQ(skript->argumente, std::vector<std::string>{"-a"});
    }
    Umgebung pfad("PATH", (t / "leer").c_str());
    EXPECT_EQ(plattform::windows_start(exe), std::nullopt);
}
