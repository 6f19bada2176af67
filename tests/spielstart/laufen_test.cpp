/*
 * Checks how the launcher decides whether a game is running and which processes belong to a
 * folder. Two yes-or-no questions, omsi_prozess_da and spiel_laeuft, and the folder search
 * prozesse_im_ordner read a process list handed in as an argument. That is usually a ProcSicht, a
 * private view that starts empty and holds what a test puts in: real helper processes by PID, or
 * invented entries whose proc files the test writes itself. The variable LAUNCHER_OMSI_LAEUFT can
 * overrule the list for both questions, so their tests clear it before they rely on the view.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "hilfe/hilfe.hpp"
#include "hilfe/prozesse.hpp"
#include "grundlage/pfad.hpp"
#include "spielstart/laufen.hpp"

using namespace tarnwick;
using testhilfe::Helfer;
using testhilfe::ProcSicht;
using testhilfe::programm_kopie;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

// An openOMSI stand-in that keeps running whatever its arguments: a shell loop whose name
// ($0) is the last argument.
std::vector<std::string> endlos(const std::string& name_arg) {
    // With -c a shell takes the first word after the script as $0 and does not parse it as an
    // option, so a switch meant for openOMSI cannot make it fail.
    return {"-c", "while :; do sleep 1; done", name_arg};
}

bool enthaelt(const std::optional<std::vector<plattform::Pid>>& liste, plattform::Pid pid) {
    // A missing list gives false, just like a list without the PID.
    return liste && std::find(liste->begin(), liste->end(), pid) != liste->end();
}

}  // namespace

TEST(OmsiProzessDa, GameNamesInAnyCase) {
    testhilfe::Umgebung ueberschreiben("LAUNCHER_OMSI_LAEUFT", nullptr);
    // The whole file name has to match: omsi2x.exe and omsi.exe.bak begin like a game's name and
    // still do not count.
    const std::pair<const char*, bool> faelle[] = {
        {"Omsi.exe", true},     {"OMSI.EXE", true},      {"Omsi2.exe", true},
        {"omsi2x.exe", false},  {"omsi.exe.bak", false}, {"openomsi.exe", false},
    };
    TempOrdner t;
    for (const auto& [name, zaehlt] : faelle) {
        SCOPED_TRACE(name);
        ProcSicht sicht;
        // Asked before the helper is shown, so that a later true can come only from that process.
        EXPECT_FALSE(omsi_prozess_da(sicht));
        Helfer h(programm_kopie(t / name), {"30"});
        sicht.zeigen(h.pid());
        EXPECT_EQ(omsi_prozess_da(sicht), zaehlt);
        // openomsi.exe without the service switch counts for the content operations.
        EXPECT_EQ(spiel_laeuft(sicht), zaehlt || std::string(name) == "openomsi.exe");
    }
    // Without a private view: the real process list shows a helper, too.
    Helfer h(programm_kopie(t / "echt" / "Omsi.exe"), {"30"});
    // On the real list only the positive answer is predictable, since the machine may have a game
    // open besides the helper.
    EXPECT_TRUE(omsi_prozess_da(plattform::system_prozesse()));
}

TEST(OmsiProzessDa, OverrideCountsWithoutLookingAndOutsideTestMode) {
    // Nothing is ever shown to this view: a true below can come only from the variable.
    ProcSicht leer;
    testhilfe::Umgebung daten("LAUNCHER_DATEN", nullptr);
    {
        // An empty value switches the override on as well.
        testhilfe::Umgebung an("LAUNCHER_OMSI_LAEUFT", "");
        EXPECT_TRUE(omsi_prozess_da(leer));
        EXPECT_TRUE(spiel_laeuft(leer));
    }
    // The byte 0xFF occurs nowhere in UTF-8. Such a value leaves the override off, and the empty
    // view then answers no.
    testhilfe::Umgebung kaputt("LAUNCHER_OMSI_LAEUFT", "\xff");
    EXPECT_FALSE(omsi_prozess_da(leer));
    EXPECT_FALSE(spiel_laeuft(leer));
}

TEST(SpielLaeuft, OpenomsiByItsCommandLine) {
    testhilfe::Umgebung ueberschreiben("LAUNCHER_OMSI_LAEUFT", nullptr);
    TempOrdner t;
    // A copy of the shell under this name appears in the list as openomsi.exe, yet accepts the
    // arguments from endlos.
    auto openomsi = programm_kopie(t / "openomsi.exe", "/bin/sh");
    struct Fall {
        const char* name;
        std::vector<std::string> argumente;
        bool laeuft;
    };
    std::vector<std::string> riesig = endlos("--launcher-service");
    // The fillers go between the script and the switch: 9 times 120000 characters make 1080000,
    // more than 1 MiB (1048576), with the switch still last. One big filler would not do, as Linux
    // refuses a single argument of 128 KiB or more.
    for (int i = 0; i < 9; ++i) riesig.insert(riesig.begin() + 2, std::string(120000, 'x'));
    // The switch is matched as text, case included, and need not be an argument of its own: behind
    // 20000 filler characters it is the tail of a longer one and still counts. The line over 1 MiB
    // ends in the switch too, but is answered with running.
    const Fall faelle[] = {
        {"service switch", endlos("--launcher-service"), false},
        {"no switch", endlos("--spiel"), true},
        {"switch in another case", endlos("--LAUNCHER-SERVICE"), true},
        {"switch after 20 KiB", endlos(std::string(20000, 'x') + "--launcher-service"), false},
        {"command line over 1 MiB", riesig, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        ProcSicht sicht;
        Helfer h(openomsi, f.argumente);
        sicht.zeigen(h.pid());
        EXPECT_EQ(spiel_laeuft(sicht), f.laeuft);
        EXPECT_FALSE(omsi_prozess_da(sicht));
    }
    {
        ProcSicht sicht;
        Helfer h(openomsi, endlos("--launcher-service"));
        sicht.zeigen(h.pid());
        auto zeile = sicht.befehlszeile(h.pid());
        ASSERT_TRUE(zeile);
        // The NULs between the arguments in the proc file come back as blanks, and none is left at
        // the end.
        EXPECT_EQ(*zeile, pfad_text(openomsi) + " -c while :; do sleep 1; done --launcher-service");
    }
    // A command line that cannot be read counts as running.
    ProcSicht sicht;
    auto eintrag = sicht.fremd(4000001, "openomsi.exe");
    // A directory in place of the file makes reading fail even for root, which removing
    // permissions would not.
    fs::create_directories(eintrag / "cmdline");
    EXPECT_EQ(sicht.befehlszeile(4000001), std::nullopt);
    EXPECT_TRUE(spiel_laeuft(sicht));
}

TEST(Prozessliste, EndedButUnreapedAndMissingList) {
    testhilfe::Umgebung ueberschreiben("LAUNCHER_OMSI_LAEUFT", nullptr);
    TempOrdner t;
    {
        ProcSicht sicht;
        std::error_code fehler;
        auto pid = plattform::prozess_starten({programm_kopie(t / "Omsi.exe", "/bin/true"), {}, {}, {}}, fehler);
        ASSERT_TRUE(pid);
        // The order matters: wait for the end, show the process, ask, and reap last. Reaping
        // removes the proc entry, so an earlier call would test a vanished process instead of a
        // zombie.
        testhilfe::warten_bis_beendet(*pid);
        sicht.zeigen(*pid);
        EXPECT_FALSE(omsi_prozess_da(sicht));  // a zombie is no running game
        plattform::prozess_ernten(*pid);
    }
    {
        ProcSicht sicht;
        // A readable list without a match gives an empty vector; nullopt is kept for a list that
        // cannot be read, as below.
        EXPECT_EQ(prozesse_im_ordner(sicht, pfad_text(t.pfad())), std::vector<plattform::Pid>{});
    }
    auto keine = plattform::proc_prozesse(t / "keine_prozesse");
    EXPECT_EQ(keine->liste(), std::nullopt);
    EXPECT_EQ(prozesse_im_ordner(*keine, pfad_text(t.pfad())), std::nullopt);
    EXPECT_FALSE(omsi_prozess_da(*keine));
    EXPECT_FALSE(spiel_laeuft(*keine));
}

TEST(ProzesseImOrdner, ExecutableBelowTheFolderInAnyForm) {
    TempOrdner t;
    Helfer h(programm_kopie(t / "openOMSI" / "bin" / "openomsi.exe"), {"30"});
    fs::create_directory_symlink(t / "openOMSI", t / "verweis");
    const std::string basis = pfad_text(t.pfad());
    // The folder is compared by whole path components, without regard to case and with either
    // slash. So "/open" does not match "/openOMSI", the executable's own path is not a folder
    // above it, and the root is refused although everything lies below it.
    const std::pair<std::string, bool> faelle[] = {
        {basis + "/openOMSI", true},
        {basis + "/OPENOMSI/", true},
        {basis + "\\openomsi\\bin", true},
        {basis + "/verweis", true},  // its real location counts too
        {basis + "/open", false},
        {basis + "/openOMSI/bin/openomsi.exe", false},
        {"/", false},
    };
    ProcSicht sicht;
    sicht.zeigen(h.pid());
    for (const auto& [ordner, gelistet] : faelle) {
        SCOPED_TRACE(ordner);
        EXPECT_EQ(enthaelt(prozesse_im_ordner(sicht, ordner), h.pid()), gelistet);
    }
    // The first value is about openOMSI in the given folder, the second about OMSI anywhere. The
    // override below changes only the second.
    EXPECT_EQ(openomsi_und_omsi_laufen(sicht, basis + "/openOMSI"), std::make_pair(true, false));
    {
        testhilfe::Umgebung an("LAUNCHER_OMSI_LAEUFT", "1");
        EXPECT_EQ(openomsi_und_omsi_laufen(sicht, basis + "/anderswo"), std::make_pair(false, true));
    }
}

TEST(ProzesseImOrdner, NeverTheLauncherItself) {
    // The folder of the running test program: by its path alone, this process would belong in the
    // list.
    auto eigene = fs::read_symlink("/proc/self/exe");
    auto ordner = pfad_text(eigene.parent_path());
    EXPECT_FALSE(enthaelt(prozesse_im_ordner(plattform::system_prozesse(), ordner), plattform::eigene_pid()));
    ProcSicht sicht;
    sicht.zeigen(plattform::eigene_pid());
    // The view holds this one process, so the result must be empty. On the real list above, other
    // programs of the folder may be running, hence the check for the single PID.
    EXPECT_EQ(prozesse_im_ordner(sicht, ordner), std::vector<plattform::Pid>{});
}

TEST(ProzesseImOrdner, UninspectableProcessByItsNameInTheFolder) {
    TempOrdner t;
    testhilfe::schreiben(t / "mit" / "openomsi.exe", "");
    fs::create_directories(t / "ordner_statt_datei" / "openomsi.exe");
    fs::create_directories(t / "ohne");
    ProcSicht sicht;
    sicht.fremd(4000002, "openomsi.exe");
    sicht.fremd(4000003, "bin/openomsi.exe");
    sicht.fremd(4000004, "");
    // Ending after the listing: still running by its state, but its memory, and with it the
    // executable and the command line, already let go. Another folder's add-on, most likely.
    auto endend = sicht.fremd(4000005, "openomsi.exe");
    testhilfe::schreiben(endend / "stat", "4000005 (openomsi.exe) R 1 1 1 0 -1 4194560\n");
    testhilfe::schreiben(endend / "cmdline", "");
    // Without an executable link the name decides, if the folder has a regular file called that.
    // 4000002 qualifies; 4000005 has the same name but an empty command line and is left out. A
    // directory of that name does not count.
    EXPECT_EQ(prozesse_im_ordner(sicht, pfad_text(t / "mit")), std::vector<plattform::Pid>{4000002});
    EXPECT_EQ(prozesse_im_ordner(sicht, pfad_text(t / "ohne")), std::vector<plattform::Pid>{});
    EXPECT_EQ(prozesse_im_ordner(sicht, pfad_text(t / "ordner_statt_datei")), std::vector<plattform::Pid>{});
}

TEST(ProzesseImOrdner, AScriptByThePathItsInterpreterRuns) {
    TempOrdner t;
    testhilfe::schreiben(t / "openOMSI" / "starten.sh", "#!/bin/sh\nwhile :; do sleep 1; done\n");
    fs::permissions(t / "openOMSI" / "starten.sh", fs::perms::owner_all);
    // The kernel runs the interpreter: the executable is the shell, the script its argument.
    Helfer h(t / "openOMSI" / "starten.sh", {});
    ProcSicht sicht;
    sicht.zeigen(h.pid());
    // If the executable were the script itself, the checks below would pass without the command
    // line being used.
    ASSERT_NE(sicht.exe_pfad(h.pid()), pfad_text(t / "openOMSI" / "starten.sh"));
    EXPECT_TRUE(enthaelt(prozesse_im_ordner(sicht, pfad_text(t / "openOMSI")), h.pid()));
    EXPECT_FALSE(enthaelt(prozesse_im_ordner(sicht, pfad_text(t / "anderswo")), h.pid()));
}

TEST(ProzesseImOrdner, AWindowsProgramUnderWineByItsCommandLine) {
    TempOrdner t;
    const fs::path spiel = t / "Spiele" / "OMSI 2";
    testhilfe::schreiben(spiel / "Omsi.exe", "MZ");
    testhilfe::schreiben(spiel / "global.cfg", "[map]");
    testhilfe::schreiben(spiel / "starten.sh", "#!/bin/sh -e");
    // Wine maps its drive Z: to the Unix root, so this becomes "Z:\...\Spiele\OMSI 2\Omsi.exe".
    std::string z_form = "Z:" + pfad_text(spiel / "Omsi.exe");
    std::replace(z_form.begin(), z_form.end(), '/', '\\');
    struct Fall {
        const char* was;
        std::string exe;         // where the executable link leads
        std::string befehlszeile;  // NUL between the arguments
        std::string arbeitsordner;
        bool gelistet;
    };
    const std::string wine = "/usr/lib/wine/wine64";
    // Built by length, because a "\0" literal would convert to an empty string.
    const std::string nul(1, '\0');
    // The editor and the interpreter both have a file of the folder as an argument. Only
    // starten.sh counts: it begins with "#!", and its line "/bin/sh -e" matches the arguments
    // before it. A relative name is resolved against the working folder.
    const Fall faelle[] = {
        // Wine keeps the program as it was named and pads the line with NULs.
        {"Unix path", wine, pfad_text(spiel / "Omsi.exe") + nul + nul + nul, "/", true},
        {"Wine's drive form", wine, z_form + nul + "-windowed" + nul, "/", true},
        {"drive form in lower case", wine, "z" + z_form.substr(1), "/", true},
        {"relative to its folder", wine, "Omsi.exe" + nul, pfad_text(spiel), true},
        {"another drive of the prefix", wine, "C:\\Spiele\\OMSI 2\\Omsi.exe", pfad_text(spiel), false},
        {"another folder", wine, "/anderswo/Omsi.exe", "/", false},
        {"an editor with a file of the folder", "/usr/bin/vi", "vi" + nul + pfad_text(spiel / "global.cfg"), "/", false},
        {"an interpreter with a script of the folder", "/usr/bin/dash",
         "/bin/sh" + nul + "-e" + nul + pfad_text(spiel / "starten.sh"), "/", true},
        {"no command line", wine, "", pfad_text(spiel), false},
        {"a shell started by its bare name in the folder", "/usr/bin/bash", "-bash", pfad_text(spiel), false},
        {"a program of the folder that is not there", wine, pfad_text(spiel / "Fehlt.exe"), "/", false},
    };
    plattform::Pid pid = 4000100;
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        ProcSicht sicht;
        fs::path eintrag = sicht.fremd(++pid, "Omsi.exe");
        testhilfe::schreiben(eintrag / "cmdline", f.befehlszeile);
        // The link may lead nowhere: only its target text is needed, so Wine does not have to be
        // installed.
        fs::create_symlink(f.exe, eintrag / "exe");
        fs::create_directory_symlink(f.arbeitsordner, eintrag / "cwd");
        // Asked as "omsi 2" while the disk has "OMSI 2", so the folder must match in another case
        // too.
        EXPECT_EQ(prozesse_im_ordner(sicht, pfad_text(t / "Spiele" / "omsi 2")),
                  f.gelistet ? std::vector<plattform::Pid>{pid} : std::vector<plattform::Pid>{});
    }
}
