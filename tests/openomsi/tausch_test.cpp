/*
 * Runs the swap of a staged release into an installation on real files in a temporary folder and
 * compares the folder afterwards with what it held before. Umfeld builds the installation and
 * hands the swap its services. The file system among these, ds, can make a chosen step fail or run
 * code just before it, which is how the undo is reached. A refused or undone swap is judged by two
 * pictures from bild(), and an empty ds.protokoll() shows that a refusal came before any change.
 * The last tests call the swap's helpers directly: reading the list, naming backups and removing
 * paths.
 */
#include "openomsi/tausch.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/dateibaum.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/stoer_dateisystem.hpp"

using namespace tarnwick;
using testhilfe::lesen;
using testhilfe::schreiben;
using testhilfe::TempOrdner;
using testhilfe::Vorgang;
namespace fs = std::filesystem;

namespace {

// What a folder holds: its files with their bytes and links, and its folders.
using Bild = std::pair<std::vector<std::string>, std::vector<std::string>>;

// An installation of openOMSI 1.2.2 with a user's mod, and an empty staging folder in it.
struct Umfeld {
    // The members build on one another in this order: inst needs t, staging needs inst, and
    // dienste needs ds. Destruction runs backwards, so the temporary folder goes last.
    TempOrdner t;
    fs::path inst = t / "openOMSI";
    fs::path staging = inst / ".openomsi-update";
    testhilfe::StoerDateisystem ds;
    // What the process check is told: an empty vector means that nothing runs from the folder,
    // nullopt that the process list could not be read.
    std::optional<std::vector<plattform::Pid>> pids = std::vector<plattform::Pid>{};
    // The lambda captures this and reads pids at the moment of the call, so a test may change pids
    // after construction. A copy of an Umfeld would still ask the original's pids.
    UpdateDienste dienste{.ds = ds,
                          .volumen = plattform::system_volumen(),
                          .prozessdienst = plattform::system_prozesse(),
                          .prozesse_im_ordner = [this](std::string_view) { return pids; }};

    Umfeld() {
        // The installed state that the undo must bring back. mods/bus.cfg stands for files no
        // release brings, so it must survive a successful swap as well.
        testhilfe::exe_legen(inst, u"openOMSI", u"1.2.2");
        schreiben(inst / "core.dll", "core alt");
        schreiben(inst / "mods" / "bus.cfg", "des Nutzers");
        fs::create_directories(staging);
    }
    // The release 1.2.3 in the staging folder: the executable and core.dll.
    void stagen(const std::optional<std::u16string>& version = u"1.2.3") {
        // With nullopt the executable carries no version, and the refusal then reads "openOMSI "
        // with the blank still at its end.
        testhilfe::exe_legen(staging, u"openOMSI", version);
        schreiben(staging / "core.dll", "core neu");
    }
    // The installed version handed over is fixed at 1.2.2; it is what a successful swap leaves in
    // .openomsi-previous. An error comes back as a value in the Ausgang, so the tests can compare
    // it.
    testhilfe::Ausgang<OpenomsiTausch> tauschen(const std::string& ziel = "1.2.3") {
        return testhilfe::ausgang([&] { return openomsi_update_uebernehmen(inst, staging, ziel, "1.2.2", dienste); });
    }
    // The installation without the staging folder, which the staging removes afterwards.
    Bild bild() const {
        // The prefix drops the staging folder and what lies under it. .openomsi-files,
        // .openomsi-previous and any *.old-update stay in the picture, so a leftover backup or a
        // changed list counts as a difference.
        Bild b{testhilfe::dateien_unter(inst), testhilfe::ordner_unter(inst)};
        auto staging = [](const std::string& e) { return e.starts_with(".openomsi-update"); };
        std::erase_if(b.first, staging);
        std::erase_if(b.second, staging);
        return b;
    }
    // The same image that exe_legen puts on disk for this version, as bytes, for comparing an
    // executable or slipping in another one.
    std::string exe_bytes(const std::u16string& version) const {
        return testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", version)).bytes;
    }
};

// A success turns into the code "kein Fehler", so a comparison with an expected error fails
// readably instead of throwing from std::get.
Fehler fehler(const testhilfe::Ausgang<OpenomsiTausch>& a) {
    return std::holds_alternative<Fehler>(a) ? std::get<Fehler>(a) : Fehler{"kein Fehler", "", {}};
}

// The system's own wording differs between platforms, so the expected text is taken from the same
// error code that the tests inject.
const std::string ABGELEHNT = std::make_error_code(std::errc::permission_denied).message();

}  // namespace

// Refusals and successes of the swap in one table. Without a list from an earlier update the swap
// can't tell which folders are its own, so it refuses to replace one; with a list it may replace
// the listed folder and set aside listed files the release no longer has.
TEST(OpenomsiTausch, TheCasesOfTheSwap) {
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> vorbereiten;
        std::optional<Fehler> fehler;  // none: the swap succeeds
        // Replaced, new and set-aside names, in that order. It counts only where no error is
        // expected.
        OpenomsiTausch tausch;
        std::function<void(Umfeld&)> danach;
        std::string ziel = "1.2.3";
    };
    const Fall faelle[] = {
        {"the executable under a top folder",
         [](Umfeld& u) { testhilfe::exe_legen(u.staging / "openOMSI-1.2.3", u"openOMSI", u"1.2.3"); },
         Fehler{"openomsi_archiv", "ohne openomsi.exe", {}}},
        {"an empty staging folder", [](Umfeld&) {}, Fehler{"openomsi_archiv", "leer", {}}},
        {"another product",
         [](Umfeld& u) { testhilfe::exe_legen(u.staging, u"Other", u"1.2.3"); },
         Fehler{"openomsi_archiv", "Other 1.2.3", {}}},
        {"another version", [](Umfeld& u) { u.stagen(u"1.2.4"); }, Fehler{"openomsi_archiv", "openOMSI 1.2.4", {}}},
        {"a pre-release of the version",
         [](Umfeld& u) { u.stagen(u"1.2.3-pr2"); },
         Fehler{"openomsi_archiv", "openOMSI 1.2.3-pr2", {}}},
        {"no version", [](Umfeld& u) { u.stagen(std::nullopt); }, Fehler{"openomsi_archiv", "openOMSI ", {}}},
        {"1.2.3.0 for 1.2.3",
         [](Umfeld& u) { u.stagen(u"1.2.3.0"); },
         std::nullopt,
         {{"core.dll", "openomsi.exe"}, {}, {}}},
        {"an executable spelled in capitals",
         [](Umfeld& u) {
             // The check of the staging folder accepts this spelling, so the files are moved
             // first. The refusal comes from the look at the installed result, hence
             // openomsi_fassung instead of openomsi_archiv, and the moves are undone.
             u.stagen();
             fs::rename(u.staging / "openomsi.exe", u.staging / "OpenOMSI.EXE");
         },
         // It replaces the present one by name, but the add-on is looked for as openomsi.exe.
         Fehler{"openomsi_fassung", "1.2.3", {}}},
        {"no list: present files replaced with backups, the list written",
         [](Umfeld& u) { u.stagen(); },
         std::nullopt,
         {{"core.dll", "openomsi.exe"}, {}, {}},
         [](Umfeld& u) {
             EXPECT_EQ(lesen(u.inst / "core.dll"), "core neu");
             // The old bytes move to the backup, they are not lost with the replacement.
             EXPECT_EQ(lesen(u.inst / "core.dll.old-update"), "core alt");
             EXPECT_TRUE(fs::exists(u.inst / "openomsi.exe.old-update"));
             // The new list holds the names of the staged top entries, sorted, one to a line. The
             // next update relies on it to know what belongs to the program.
             EXPECT_EQ(lesen(u.inst / ".openomsi-files"), "core.dll\nopenomsi.exe\n");
             // The version that was installed before, not the new one, and without a line break.
             EXPECT_EQ(lesen(u.inst / ".openomsi-previous"), "1.2.2");
             EXPECT_EQ(lesen(u.inst / "mods" / "bus.cfg"), "des Nutzers");
         }},
        {"backups numbered on after foo.dll.old-update and Foo.dll.3.old-update",
         [](Umfeld& u) {
             u.stagen();
             schreiben(u.inst / "Foo.dll", "foo alt");
             schreiben(u.inst / "foo.dll.old-update", "1");
             // Upper and lower case count as the same name here: foo.dll.old-update is number 1,
             // Foo.dll.3.old-update number 3, so the next backup gets 4 and the gap at 2 stays
             // open.
             schreiben(u.inst / "Foo.dll.3.old-update", "3");
             schreiben(u.staging / "Foo.dll", "foo neu");
         },
         std::nullopt,
         {{"Foo.dll", "core.dll", "openomsi.exe"}, {}, {}},
         [](Umfeld& u) {
             EXPECT_EQ(lesen(u.inst / "Foo.dll.4.old-update"), "foo alt");
             EXPECT_EQ(lesen(u.inst / "Foo.dll"), "foo neu");
         }},
        {"the second backup after Foo.dll.old-update",
         [](Umfeld& u) {
             u.stagen();
             schreiben(u.inst / "Foo.dll", "foo alt");
             // A backup without a number counts as the first, so the next one is number 2.
             schreiben(u.inst / "Foo.dll.old-update", "1");
             schreiben(u.staging / "Foo.dll", "foo neu");
         },
         std::nullopt,
         {{"Foo.dll", "core.dll", "openomsi.exe"}, {}, {}},
         [](Umfeld& u) { EXPECT_EQ(lesen(u.inst / "Foo.dll.2.old-update"), "foo alt"); }},
        {"a staged Foo.dll replaces a present foo.dll",
         [](Umfeld& u) {
             u.stagen();
             schreiben(u.inst / "foo.dll", "foo alt");
             schreiben(u.staging / "Foo.dll", "foo neu");
         },
         std::nullopt,
         {{"Foo.dll", "core.dll", "openomsi.exe"}, {}, {}},
         [](Umfeld& u) {
             // Where the file system tells cases apart, both spellings could end up side by side.
             // Where it doesn't, fs::exists would find Foo.dll under this name too.
             EXPECT_FALSE(plattform::eintrag_da(u.inst, "foo.dll"));
             EXPECT_EQ(lesen(u.inst / "Foo.dll"), "foo neu");
             // The backup takes the staged spelling, Foo.dll, although the file set aside was
             // called foo.dll.
             EXPECT_EQ(lesen(u.inst / "Foo.dll.old-update"), "foo alt");
         }},
        {"no list and a folder of the staged file's name",
         [](Umfeld& u) {
             u.stagen();
             // Plugins and plugins clash although the case differs. With no list, the folder may
             // be the user's, so the swap stops before touching it; the text names the staged
             // entry.
             fs::create_directories(u.inst / "Plugins");
             schreiben(u.staging / "plugins", "eine Datei");
         },
         Fehler{"openomsi_archiv", "Ordner plugins", {}}},
        {"no list and a staged folder where a file is",
         [](Umfeld& u) {
             u.stagen();
             // The reverse clash: a file of the user where a staged folder would go. The error
             // names data and not data/x.txt, because the swap works on the top entries of the
             // staging folder.
             schreiben(u.inst / "data", "des Nutzers");
             schreiben(u.staging / "data" / "x.txt", "x");
         },
         Fehler{"openomsi_archiv", "Ordner data", {}}},
        {"a folder of the earlier update is replaced whole",
         [](Umfeld& u) {
             u.stagen();
             // The listed name plugins marks the folder as the program's own, which permits
             // replacing it.
             schreiben(u.inst / ".openomsi-files", "core.dll\nopenomsi.exe\nplugins\n");
             schreiben(u.inst / "plugins" / "a.dll", "a alt");
             schreiben(u.staging / "plugins" / "b.dll", "b neu");
         },
         std::nullopt,
         {{"core.dll", "openomsi.exe", "plugins"}, {}, {}},
         [](Umfeld& u) {
             // The folder is moved aside as one entry and not merged, so a.dll is found only in
             // the backup.
             EXPECT_EQ(lesen(u.inst / "plugins.old-update" / "a.dll"), "a alt");
             EXPECT_EQ(lesen(u.inst / "plugins" / "b.dll"), "b neu");
             EXPECT_FALSE(fs::exists(u.inst / "plugins" / "a.dll"));
             // An earlier list is itself set aside before the new one is written; otherwise an
             // undo could not restore it.
             EXPECT_EQ(lesen(u.inst / ".openomsi-files.old-update"), "core.dll\nopenomsi.exe\nplugins\n");
         }},
        {"an obsolete file set aside, a listed name that no longer exists ignored",
         [](Umfeld& u) {
             u.stagen();
             schreiben(u.staging / "neu.dll", "neu");
             // Of the listed names that the release lacks, only old.dll is a file that is still
             // there. gone.dll gives neither a backup nor an entry in the result, and extras stays
             // because it is a folder.
             schreiben(u.inst / ".openomsi-files", "core.dll\ngone.dll\nold.dll\nopenomsi.exe\nextras\n");
             schreiben(u.inst / "old.dll", "old");
             fs::create_directories(u.inst / "extras");  // folders of the list are not set aside
         },
         std::nullopt,
         {{"core.dll", "openomsi.exe"}, {"neu.dll"}, {"old.dll"}},
         [](Umfeld& u) {
             EXPECT_EQ(lesen(u.inst / "old.dll.old-update"), "old");
             EXPECT_FALSE(fs::exists(u.inst / "old.dll"));
             EXPECT_TRUE(fs::is_directory(u.inst / "extras"));
             EXPECT_FALSE(fs::exists(u.inst / "gone.dll.old-update"));
             // Only staged names reach the new list. old.dll and extras drop out of it, so a later
             // update no longer takes extras for its own.
             EXPECT_EQ(lesen(u.inst / ".openomsi-files"), "core.dll\nneu.dll\nopenomsi.exe\n");
         }},
        {"list lines with CR LF, blanks, ..\\x and sub/x",
         [](Umfeld& u) {
             u.stagen();
             // Blanks around a name are trimmed, empty lines skipped, and the last line needs no
             // line break. Lines with a slash or backslash are dropped, since such a name could
             // point outside the folder's top level.
             schreiben(u.inst / ".openomsi-files", "core.dll\r\n\r\n  old.dll  \r\n..\\x\r\nsub/x\r\nopenomsi.exe");
             schreiben(u.inst / "old.dll", "old");
             schreiben(u.inst / "x", "bleibt");
             schreiben(u.inst / "sub" / "x", "bleibt");
         },
         std::nullopt,
         {{"core.dll", "openomsi.exe"}, {}, {"old.dll"}},
         [](Umfeld& u) {
             // A reading that cut ..\x or sub/x down to the last part would have set this file
             // aside.
             EXPECT_EQ(lesen(u.inst / "x"), "bleibt");
             EXPECT_EQ(lesen(u.inst / "sub" / "x"), "bleibt");
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        f.vorbereiten(u);
        // Taken after the preparation, so the files a case adds belong to the state that must come
        // back.
        const Bild vorher = u.bild();
        const auto ausgang = u.tauschen(f.ziel);
        if (f.fehler) {
            EXPECT_EQ(fehler(ausgang), *f.fehler);
            // Holds for the refused archive and for the swap that was rolled back; only the first
            // also leaves the protocol empty.
            EXPECT_EQ(u.bild(), vorher);
            if (f.fehler->code == "openomsi_archiv") {
                EXPECT_TRUE(u.ds.protokoll().empty());  // nothing was touched
            }
        } else {
            // ASSERT rather than EXPECT, because std::get on the next line would throw if the
            // variant held an error.
            ASSERT_TRUE(std::holds_alternative<OpenomsiTausch>(ausgang)) << fehler(ausgang).code << " " << fehler(ausgang).text;
            EXPECT_EQ(std::get<OpenomsiTausch>(ausgang), f.tausch);
            if (f.danach) f.danach(u);
        }
    }
}

// Breaks the swap at different points, one per case, and expects the folder to hold the same names
// and bytes as before, with no backup left behind.
TEST(OpenomsiTausch, AFailingStepIsUndoneByteForByte) {
    // Earlier update: list and version file present; the release brings m.dll and plugins/ new,
    // lacks old.dll, and spells foo.dll as Foo.dll (undone, it is foo.dll again).
    auto vorbereiten = [](Umfeld& u) {
        u.stagen();
        schreiben(u.inst / "foo.dll", "foo alt");
        schreiben(u.staging / "Foo.dll", "foo neu");
        schreiben(u.staging / "m.dll", "m neu");
        schreiben(u.staging / "plugins" / "p.dll", "p neu");
        schreiben(u.inst / ".openomsi-files", "core.dll\nold.dll\nopenomsi.exe\n");
        // The swap overwrites this with 1.2.2, so the undo has to write 1.2.1 back.
        schreiben(u.inst / ".openomsi-previous", "1.2.1");
        schreiben(u.inst / "old.dll", "old");
        // This backup is older than the swap. The swap's own backup of core.dll becomes
        // core.dll.2.old-update, and the undo must move that one back and leave this one alone.
        schreiben(u.inst / "core.dll.old-update", "aelter");
    };
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> stoeren;
        Fehler fehler;
    };
    // A rename is disturbed by its source path: a path in inst hits the setting aside, a path in
    // staging the moving in. The error text names the entry whose step failed. An exception that
    // is no file error must start the undo too, and is then reported as "intern".
    const Fall faelle[] = {
        {"opening .openomsi-previous",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::oeffnen, u.inst / ".openomsi-previous", std::errc::permission_denied); },
         {"openomsi_tausch", ".openomsi-previous: " + ABGELEHNT, {}}},
        {"writing .openomsi-previous after it was emptied",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::schreiben, u.inst / ".openomsi-previous", std::errc::io_error, 1); },
         {"openomsi_tausch", ".openomsi-previous: " + std::make_error_code(std::errc::io_error).message(), {}}},
        {"setting the old list aside",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::umbenennen, u.inst / ".openomsi-files", std::errc::permission_denied); },
         {"openomsi_tausch", ".openomsi-files: " + ABGELEHNT, {}}},
        {"setting a present file aside",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::umbenennen, u.inst / "openomsi.exe", std::errc::permission_denied); },
         {"openomsi_tausch", "openomsi.exe: " + ABGELEHNT, {}}},
        {"a rename in the middle",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::umbenennen, u.staging / "m.dll", std::errc::permission_denied); },
         {"openomsi_tausch", "m.dll: " + ABGELEHNT, {}}},
        {"the last staged entry, a folder",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::umbenennen, u.staging / "plugins", std::errc::permission_denied); },
         {"openomsi_tausch", "plugins: " + ABGELEHNT, {}}},
        {"setting an obsolete file aside",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::umbenennen, u.inst / "old.dll", std::errc::permission_denied); },
         {"openomsi_tausch", "old.dll: " + ABGELEHNT, {}}},
        {"writing the new list",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::schreiben, u.inst / ".openomsi-files", std::errc::no_space_on_device); },
         {"openomsi_tausch", ".openomsi-files: " + std::make_error_code(std::errc::no_space_on_device).message(), {}}},
        {"something else breaking off the swap",
         [](Umfeld& u) { u.ds.vorher(Vorgang::umbenennen, u.staging / "m.dll", [] { throw std::runtime_error("kaputt"); }); },
         {"intern", "kaputt", {}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        vorbereiten(u);
        const Bild vorher = u.bild();
        // The fault is armed after the preparation and the first picture, so it meets only the
        // swap.
        f.stoeren(u);
        EXPECT_EQ(fehler(u.tauschen()), f.fehler);
        EXPECT_EQ(u.bild(), vorher);
    }
}

TEST(OpenomsiTausch, WithoutEarlierListsTheUndoRemovesWhatTheSwapWrote) {
    Umfeld u;
    u.stagen();
    schreiben(u.staging / "m.dll", "m neu");
    const Bild vorher = u.bild();
    // With no earlier list or version file there is no backup to move back. The undo must delete
    // both files, and m.dll as well, to reach the old state.
    u.ds.stoeren(Vorgang::schreiben, u.inst / ".openomsi-files", std::errc::io_error);
    EXPECT_EQ(fehler(u.tauschen()).code, "openomsi_tausch");
    EXPECT_EQ(u.bild(), vorher);
    EXPECT_FALSE(fs::exists(u.inst / ".openomsi-previous"));
    EXPECT_FALSE(fs::exists(u.inst / ".openomsi-files"));
}

TEST(OpenomsiTausch, AnExecutableReportingAnOlderVersionIsRolledBack) {
    Umfeld u;
    u.stagen();
    schreiben(u.inst / ".openomsi-previous", "1.2.1");
    const Bild vorher = u.bild();
    // Checked in the staging folder as 1.2.3, it is something older once in place.
    const std::string alt = u.exe_bytes(u"1.2.0");
    // The hook runs after the staged executable passed its check and just before it is moved. So
    // 1.2.0 lands in the installation, and only the second check, on the installed file, can
    // notice that it is not 1.2.3.
    u.ds.vorher(Vorgang::umbenennen, u.staging / "openomsi.exe", [&] { schreiben(u.staging / "openomsi.exe", alt); });
    EXPECT_EQ(fehler(u.tauschen()), (Fehler{"openomsi_fassung", "1.2.3", {}}));
    // Version file and executable are both back: .openomsi-previous says 1.2.1 again and
    // openomsi.exe is 1.2.2. The altered staging folder is not part of the picture.
    EXPECT_EQ(u.bild(), vorher);
}

TEST(OpenomsiTausch, AFailingUndoStepGivesHalbAndLeavesTheBackups) {
    Umfeld u;
    u.stagen();
    schreiben(u.staging / "m.dll", "m neu");
    // This first failure starts the undo; the second one, armed below, hits a step of the undo
    // itself.
    u.ds.stoeren(Vorgang::umbenennen, u.staging / "m.dll", std::errc::permission_denied);
    // Once the swap has come that far, core.dll's backup can no longer be moved back.
    u.ds.vorher(Vorgang::umbenennen, u.staging / "m.dll", [&] {
        u.ds.stoeren(Vorgang::umbenennen, u.inst / "core.dll.old-update", std::errc::device_or_resource_busy);
    });
    // The code tells that the installation is left half changed, while the text still names the
    // step that broke the swap, not the undo step that failed.
    EXPECT_EQ(fehler(u.tauschen()), (Fehler{"openomsi_halb", "m.dll: " + ABGELEHNT, {}}));
    // core.dll is missing from its place, but its old bytes remain in the backup, from where they
    // can still be put back.
    EXPECT_EQ(lesen(u.inst / "core.dll.old-update"), "core alt");
    EXPECT_FALSE(fs::exists(u.inst / "core.dll"));
    // What could be undone was undone.
    EXPECT_EQ(lesen(u.inst / "openomsi.exe"), u.exe_bytes(u"1.2.2"));
    // The undo goes on past the step that failed: the executable's backup was moved back, so no
    // copy of it remains.
    EXPECT_FALSE(fs::exists(u.inst / "openomsi.exe.old-update"));
}

TEST(OpenomsiTausch, TheProcessCheckRightBeforeTheSwapComesBeforeAnyChange) {
    Umfeld u;
    u.stagen();
    const Bild vorher = u.bild();
    u.pids = std::vector<plattform::Pid>{4711, 815};
    // The refusal carries the process numbers in the order in which the check returned them.
    EXPECT_EQ(fehler(u.tauschen()), fehler_wert_setzen(fehler_code("openomsi_offen"), json{{"pids", {4711, 815}}}));
    // An unreadable list is treated like a running program, but the error then has no numbers to
    // give.
    u.pids = std::nullopt;  // the process list cannot be read
    EXPECT_EQ(fehler(u.tauschen()), fehler_code("openomsi_offen"));
    EXPECT_EQ(u.bild(), vorher);
    EXPECT_TRUE(u.ds.protokoll().empty());
}

TEST(OpenomsiTausch, TheResultIsWrittenInItsKeyOrder) {
    // The text is compared, because keys in alphabetical order would put beiseite first. An empty
    // group is written as [] and not left out.
    EXPECT_EQ(openomsi_tausch_schreiben({{"a"}, {"b", "c"}, {}}).dump(),
              R"({"ersetzt":["a"],"neu":["b","c"],"beiseite":[]})");
}

TEST(Programmdateien, OnlyPlainNamesOfTheListCount) {
    TempOrdner t;
    struct Fall {
        std::optional<std::string> inhalt;  // none: no file
        std::vector<std::string> namen;
    };
    // Names keep the order and spelling of the file and their inner blanks, as in "c d.dll". A
    // line with a separator anywhere, or one that is just . or .., is dropped alone, whereas
    // invalid UTF-8 discards the good lines too.
    const Fall faelle[] = {
        {std::nullopt, {}},
        {"", {}},
        {"b.dll\na.dll\n", {"b.dll", "a.dll"}},
        {"a.dll\r\nB.dll\r\n\r\n   \r\n  c d.dll \t\r\n", {"a.dll", "B.dll", "c d.dll"}},
        {"..\\x\nsub/x\n.\n..\nx/\n\\y\nlast", {"last"}},
        {"a.dll\n\xff\xfe.dll\n", {}},  // not UTF-8: the whole list is void
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.inhalt.value_or("(none)"));
        // Clears the previous case's file; without this the case that expects no file would read
        // an old one.
        fs::remove(t / ".openomsi-files");
        if (f.inhalt) schreiben(t / ".openomsi-files", *f.inhalt);
        EXPECT_EQ(programmdateien_lesen(t.pfad()), f.namen);
    }
    // A folder of that name is no list.
    fs::remove(t / ".openomsi-files");
    fs::create_directories(t / ".openomsi-files");
    EXPECT_TRUE(programmdateien_lesen(t.pfad()).empty());
}

TEST(Sicherungsname, NumbersFollowTheHighestBackupOfTheName) {
    struct Fall {
        // The backup names already taken, in lower case, as alte_sicherungen returns them.
        std::set<std::string> menge;
        const char* name;
        const char* sicherung;
    };
    // +7 and 007 both read as 7, so 8 follows. x, -2 and an empty part are no numbers, and .bak
    // after the ending makes the name no backup. bar.dll, foo.dllx and xfoo.dll are other files,
    // so foo.dll starts without a number.
    const Fall faelle[] = {
        {{}, "Foo.dll", "Foo.dll.old-update"},
        {{"foo.dll.old-update"}, "Foo.dll", "Foo.dll.2.old-update"},
        {{"foo.dll.old-update", "foo.dll.3.old-update"}, "Foo.dll", "Foo.dll.4.old-update"},
        {{"foo.dll.3.old-update"}, "foo.dll", "foo.dll.4.old-update"},
        {{"foo.dll.+7.old-update", "foo.dll.007.old-update"}, "foo.dll", "foo.dll.8.old-update"},
        {{"foo.dll.x.old-update", "foo.dll.-2.old-update", "foo.dll..old-update", "foo.dll.9.old-update.bak"},
         "foo.dll",
         "foo.dll.old-update"},
        {{"foo.dll.4294967296.old-update"}, "foo.dll", "foo.dll.old-update"},  // beyond 32 bits: no number
        {{"bar.dll.old-update", "foo.dllx.old-update", "xfoo.dll.old-update"}, "foo.dll", "foo.dll.old-update"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.sicherung);
        // A copy, because sicherungsname enters the new name into the set it is given.
        std::set<std::string> menge = f.menge;
        EXPECT_EQ(sicherungsname(fs::path("/inst") / f.name, menge), fs::path("/inst") / f.sicherung);
        // The entry in lower case is what lets a second call with the same set see the name as
        // taken.
        EXPECT_TRUE(menge.contains(kleinschreiben(f.sicherung)));
    }
}

TEST(Sicherungsname, ANameIsNeverHandedOutTwice) {
    // The highest number that fits 32 bits. One more is 4294967296, so the sum must not wrap round
    // to 0.
    std::set<std::string> menge{"foo.dll.4294967295.old-update"};
    const fs::path erste = sicherungsname("/inst/foo.dll", menge);
    EXPECT_EQ(erste, "/inst/foo.dll.4294967296.old-update");
    // The new number lies beyond what is counted; the next name must still be another one.
    const fs::path zweite = sicherungsname("/inst/FOO.DLL", menge);
    // Compared in lower case, since names that differ only in case mean one file on Windows. The
    // test leaves open which name comes second.
    EXPECT_NE(kleinschreiben(pfad_text(zweite)), kleinschreiben(pfad_text(erste)));
    std::set<std::string> leer;
    EXPECT_EQ(sicherungsname("/inst/a", leer), "/inst/a.old-update");
    // The first call took a.old-update, and A counts as the same name, so it gets number 2.
    EXPECT_EQ(sicherungsname("/inst/A", leer), "/inst/A.2.old-update");
}

TEST(AlteSicherungen, TheBackupNamesOfTheFolderInLowerCase) {
    TempOrdner t;
    // The ending counts in any case, but needs its dot: a file called just old-update is no
    // backup.
    for (const char* n : {"Foo.dll.OLD-UPDATE", "bar.old-update", "baz.dll", "old-update"}) schreiben(t / n, "");
    // Folders count too, since the swap sets whole folders aside under such names.
    fs::create_directories(t / "Ordner.old-update");
    EXPECT_EQ(alte_sicherungen(t.pfad()),
              (std::set<std::string>{"bar.old-update", "foo.dll.old-update", "ordner.old-update"}));
    // A missing folder gives an empty set, not an error.
    EXPECT_TRUE(alte_sicherungen(t / "fehlt").empty());
}

TEST(PfadEntfernen, FoldersGoWholeLinksAloneAndFailuresCount) {
    TempOrdner t;
    schreiben(t / "draussen" / "wert.txt", "bleibt");
    schreiben(t / "baum" / "a" / "b.txt", "b");
    // A link inside the tree that leads out of it: the removal must take the link and not follow
    // it, or wert.txt would be lost.
    fs::create_directory_symlink(t / "draussen", t / "baum" / "a" / "link");
    fs::create_directory_symlink(t / "draussen", t / "link");
    testhilfe::StoerDateisystem ds;

    EXPECT_TRUE(pfad_entfernen(t / "baum", ds));
    // symlink_status looks at the link itself. Plain fs::exists follows it and would report a link
    // left behind with a missing target as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "baum")));
    EXPECT_TRUE(pfad_entfernen(t / "link", ds));
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "link")));
    EXPECT_EQ(lesen(t / "draussen" / "wert.txt"), "bleibt");
    // A path that isn't there counts as removed.
    EXPECT_TRUE(pfad_entfernen(t / "fehlt", ds));

    ds.stoeren(Vorgang::loeschen, t / "draussen" / "wert.txt", std::errc::device_or_resource_busy);
    EXPECT_FALSE(pfad_entfernen(t / "draussen" / "wert.txt", ds));
    // One file that can't be deleted makes the removal of the whole folder report failure.
    EXPECT_FALSE(pfad_entfernen(t / "draussen", ds));
    EXPECT_TRUE(fs::exists(t / "draussen" / "wert.txt"));
}
