#include <gtest/gtest.h>

#include <sys/stat.h>

#include "grundlage/fehler.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "installation/pfade.hpp"
#include "plattform/dateisystem.hpp"

using namespace tarnwick;
using testhilfe::lesen;
using testhilfe::schreiben;
using testhilfe::StoerDateisystem;
using testhilfe::TempOrdner;
using testhilfe::Vorgang;

namespace {

std::vector<std::string> namen(const fs::path& ordner) {
    std::vector<std::string> aus;
    for (const auto& e : fs::directory_iterator(ordner)) aus.push_back(e.path().filename().string());
    std::sort(aus.begin(), aus.end());
    return aus;
}

// "x" for a missing file, else its content.
std::string inhalt(const fs::path& p) { return fs::exists(p) ? lesen(p) : "x"; }

}  // namespace

TEST(PfadVerbinden, ExistingNamesWhateverTheirCase) {
    TempOrdner spiel;
    fs::create_directories(spiel / "Maps/Stadt");
    fs::create_directories(spiel / "Vehicles");
    fs::create_directories(spiel / "vehicles");
    fs::create_directories(spiel / "\xC3\x84rger");
    fs::create_directories(spiel / "\xE2\x84\xAA");
    schreiben(spiel / "Maps/Stadt/Global.cfg", "alt");
    const std::pair<const char*, fs::path> faelle[] = {
        {"maps/stadt/global.cfg", spiel / "Maps/Stadt/Global.cfg"},
        {"MAPS/STADT/neu/tief.cfg", spiel / "Maps/Stadt/neu/tief.cfg"},
        {"maps/Neu/x", spiel / "Maps/Neu/x"},
        {"splines/a.sli", spiel / "splines/a.sli"},
        // The exact spelling wins; else the first match in byte order.
        {"vehicles/bus", spiel / "vehicles/bus"},
        {"VEHICLES/bus", spiel / "Vehicles/bus"},
        {"\xC3\xA4RGER/a", spiel / "\xC3\x84rger/a"},
        // The Kelvin sign folds onto an ASCII k.
        {"k/a", spiel / "\xE2\x84\xAA/a"},
    };
    for (const auto& [relativ, erwartet] : faelle) EXPECT_EQ(pfad_verbinden(spiel.pfad(), relativ), erwartet) << relativ;
}

TEST(PfadVerbinden, AnIndexKeptByTheRunGivesTheSameAnswers) {
    TempOrdner spiel;
    fs::create_directories(spiel / "Maps/Stadt");
    fs::create_directories(spiel / "Vehicles");
    fs::create_directories(spiel / "\xE2\x84\xAA");
    schreiben(spiel / "Maps/Stadt/Global.cfg", "alt");
    Namensindex index;
    // A copying run: each file is joined, made, and reported to the index; later files find
    // the spellings the earlier ones made, whatever case they ask in.
    const char* lauf[] = {
        "maps/stadt/global.cfg", "maps/stadt/Neu/Tief.cfg", "MAPS/STADT/NEU/tief.cfg", "maps/Stadt/neu/andere.cfg",
        "Splines/a.sli",         "splines/B.sli",           "SPLINES/b.SLI",           "k/kelvin.txt",
        "vehicles/Bus/x.bus",    "VEHICLES/BUS/X.BUS",      "vehicles/bus/y.bus",      "maps/stadt/global.cfg",
    };
    for (const char* relativ : lauf) {
        SCOPED_TRACE(relativ);
        fs::path mit_index = pfad_verbinden(spiel.pfad(), relativ, index);
        EXPECT_EQ(mit_index, pfad_verbinden(spiel.pfad(), relativ));
        if (!fs::exists(mit_index)) {
            schreiben(mit_index, relativ);
            index.angelegt(mit_index);
        }
    }
    EXPECT_EQ(namen(spiel / "Maps/Stadt"), (std::vector<std::string>{"Global.cfg", "Neu"}));
    EXPECT_EQ(namen(spiel / "Maps/Stadt/Neu"), (std::vector<std::string>{"Tief.cfg", "andere.cfg"}));
    EXPECT_EQ(namen(spiel / "Splines"), (std::vector<std::string>{"B.sli", "a.sli"}));

    // A name deleted since the listing drops out; a basis written with a closing separator is
    // the same folder.
    fs::remove(spiel / "Splines/B.sli");
    EXPECT_EQ(pfad_verbinden(spiel.pfad(), "splines/b.sli", index), spiel / "Splines/b.sli");
    fs::path basis_mit_trenner = spiel.pfad().string() + "/";
    EXPECT_EQ(pfad_verbinden(basis_mit_trenner, "SPLINES/A.SLI", index), basis_mit_trenner / "Splines/a.sli");
    // A folder that cannot be listed yet is asked again once it exists.
    EXPECT_EQ(pfad_verbinden(spiel / "spaeter", "Datei", index), spiel / "spaeter/Datei");
    schreiben(spiel / "spaeter/Datei", "x");
    EXPECT_EQ(pfad_verbinden(spiel / "spaeter", "DATEI", index), spiel / "spaeter/Datei");
}

TEST(DateiVerschieben, PackageFileLandsInExistingFolder) {
    TempOrdner t;
    fs::create_directories(t / "omsi/Maps");
    schreiben(t / "job/maps/Stadt/global.cfg", "neu");
    fs::path ziel = pfad_verbinden(t / "omsi", "maps/Stadt/global.cfg");
    EXPECT_FALSE(datei_verschieben(t / "job/maps/Stadt/global.cfg", ziel, echtes_dateisystem()));
    EXPECT_EQ(namen(t / "omsi"), std::vector<std::string>{"Maps"});
    EXPECT_EQ(lesen(t / "omsi/Maps/Stadt/global.cfg"), "neu");
    EXPECT_FALSE(fs::exists(t / "job/maps/Stadt/global.cfg"));
}

TEST(DateiVerschieben, ReplacesReadOnlyTarget) {
    TempOrdner t;
    schreiben(t / "von", "neu");
    schreiben(t / "ziel/datei", "alt");
    fs::permissions(t / "ziel/datei", fs::perms::owner_read | fs::perms::group_read);
    ASSERT_TRUE(plattform::attribute(t / "ziel/datei")->nur_lesen);
    StoerDateisystem ds;
    EXPECT_FALSE(datei_verschieben(t / "von", t / "ziel/datei", ds));
    EXPECT_EQ(lesen(t / "ziel/datei"), "neu");
    EXPECT_FALSE(fs::exists(t / "von"));
    EXPECT_EQ(ds.protokoll(), (std::vector<std::string>{
                                  "ordner_anlegen " + (t / "ziel").string(),
                                  "schreibschutz_aufheben " + (t / "ziel/datei").string(),
                                  "umbenennen " + (t / "von").string() + " " + (t / "ziel/datei").string(),
                              }));
}

TEST(DateiVerschieben, FailedRenameFallsBackToCopyAndDelete) {
    TempOrdner t;
    schreiben(t / "von", std::string(3 << 20, 'q'));
    ::chmod((t / "von").c_str(), 0640);
    StoerDateisystem ds;
    ds.stoeren(Vorgang::umbenennen, t / "von", std::errc::cross_device_link);
    EXPECT_FALSE(datei_verschieben(t / "von", t / "nach", ds));
    EXPECT_EQ(lesen(t / "nach"), std::string(3 << 20, 'q'));
    EXPECT_FALSE(fs::exists(t / "von"));
    struct stat st {};
    ASSERT_EQ(::stat((t / "nach").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The copy is complete and on disk before it replaces anything.
    const fs::path teil = verschieben_teil(t / "nach");
    EXPECT_FALSE(fs::exists(teil));
    EXPECT_EQ(ds.protokoll(), (std::vector<std::string>{
                                  "ordner_anlegen " + t.pfad().string(),
                                  "umbenennen " + (t / "von").string() + " " + (t / "nach").string() + " !",
                                  "kopieren " + (t / "von").string() + " " + teil.string(),
                                  "umbenennen " + teil.string() + " " + (t / "nach").string(),
                                  "loeschen " + (t / "von").string(),
                              }));
}

TEST(DateiVerschieben, AcrossTwoFileSystems) {
    // /dev/shm is a memory file system of its own on most Linux systems.
    std::string muster = "/dev/shm/tarnwick-test-XXXXXX";
    if (!::mkdtemp(muster.data())) GTEST_SKIP() << "no /dev/shm here";
    fs::path shm = muster;
    TempOrdner t;
    auto gleich = plattform::gleiches_dateisystem(shm, t.pfad());
    if (!gleich || *gleich) {
        fs::remove_all(shm);
        GTEST_SKIP() << "/dev/shm is not another file system here";
    }
    schreiben(shm / "paket/datei", "quer");
    std::error_code fehler = datei_verschieben(shm / "paket/datei", t / "omsi/datei", echtes_dateisystem());
    EXPECT_FALSE(fehler) << fehler.message();
    EXPECT_EQ(lesen(t / "omsi/datei"), "quer");
    EXPECT_FALSE(fs::exists(shm / "paket/datei"));
    fs::remove_all(shm);
}

TEST(DateiVerschieben, InjectedFailureReachesTheCallerAndKeepsTheOldTarget) {
    const std::string teil = "omsi/maps/a.txt.tarnwick-neu";
    struct Fall {
        const char* name;
        Vorgang vorgang;
        std::string pfad;  // relative to the test folder
        std::errc art;
        bool ueber_laufwerke;  // the first rename fails as across drives
        std::string danach_von;  // content afterwards, "x" for missing
        std::string danach_nach;
    } faelle[] = {
        {"parent folder", Vorgang::ordner_anlegen, "omsi/maps", std::errc::permission_denied, false, "neu", "alt"},
        {"the rename itself", Vorgang::umbenennen, "omsi/maps/a.txt", std::errc::device_or_resource_busy, false, "neu",
         "alt"},
        {"copy across drives (disk full)", Vorgang::kopieren, "job/a.txt", std::errc::no_space_on_device, true, "neu",
         "alt"},
        {"the copy over the target", Vorgang::umbenennen, teil, std::errc::permission_denied, true, "neu", "alt"},
        {"delete the source after copying", Vorgang::loeschen, "job/a.txt", std::errc::permission_denied, true, "neu",
         "neu"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        TempOrdner t;
        schreiben(t / "job/a.txt", "neu");
        schreiben(t / "omsi/maps/a.txt", "alt");
        StoerDateisystem ds;
        ds.stoeren(f.vorgang, t / f.pfad, f.art);
        if (f.ueber_laufwerke) ds.stoeren(Vorgang::umbenennen, t / "job/a.txt", std::errc::cross_device_link);
        std::error_code fehler = datei_verschieben(t / "job/a.txt", t / "omsi/maps/a.txt", ds);
        // A plain rename that fails is retried as a copy, which then fails in the same way.
        EXPECT_EQ(fehler, std::make_error_code(f.art));
        EXPECT_EQ(inhalt(t / "job/a.txt"), f.danach_von);
        EXPECT_EQ(inhalt(t / "omsi/maps/a.txt"), f.danach_nach);
        EXPECT_FALSE(fs::exists(t / teil));
        // The copy step reports a failed move as "kopieren" with the kind of the failure.
        EXPECT_EQ(fehler_aus_art("kopieren", fehlerart(fehler)),
                  fehler_mit_text("kopieren", fehler.message()));
    }
}

TEST(DateiVerschieben, MissingSourceLeavesTheTargetWhole) {
    TempOrdner t;
    schreiben(t / "omsi/Omsi.exe", "altes spiel");
    for (bool ueber_laufwerke : {false, true}) {
        SCOPED_TRACE(ueber_laufwerke);
        StoerDateisystem ds;
        if (ueber_laufwerke) ds.stoeren(Vorgang::umbenennen, t / "job/Omsi.exe", std::errc::cross_device_link);
        EXPECT_EQ(datei_verschieben(t / "job/Omsi.exe", t / "omsi/Omsi.exe", ds), std::errc::no_such_file_or_directory);
        EXPECT_EQ(lesen(t / "omsi/Omsi.exe"), "altes spiel");
        EXPECT_EQ(namen(t / "omsi"), std::vector<std::string>{"Omsi.exe"});
    }
}

TEST(DateiVerschieben, ALeftOverTemporaryIsNotWrittenThrough) {
    TempOrdner t;
    schreiben(t / "von", "neu");
    schreiben(t / "fremd", "bleibt");
    fs::create_symlink(t / "fremd", verschieben_teil(t / "nach"));
    StoerDateisystem ds;
    ds.stoeren(Vorgang::umbenennen, t / "von", std::errc::cross_device_link);
    EXPECT_FALSE(datei_verschieben(t / "von", t / "nach", ds));
    EXPECT_EQ(lesen(t / "nach"), "neu");
    EXPECT_EQ(lesen(t / "fremd"), "bleibt");
    EXPECT_FALSE(fs::exists(fs::symlink_status(verschieben_teil(t / "nach"))));
}

TEST(DateiVerschieben, FailingToClearReadOnlyIsIgnored) {
    TempOrdner t;
    schreiben(t / "von", "neu");
    schreiben(t / "nach", "alt");
    fs::permissions(t / "nach", fs::perms::owner_read);
    StoerDateisystem ds;
    ds.stoeren(Vorgang::schreibschutz_aufheben, t / "nach", std::errc::operation_not_permitted);
    EXPECT_FALSE(datei_verschieben(t / "von", t / "nach", ds));
    EXPECT_EQ(lesen(t / "nach"), "neu");
}

TEST(DateiVerschieben, WhatStandsInTheWay) {
    TempOrdner t;
    // A folder at the target is not replaced by a file.
    schreiben(t / "von", "neu");
    schreiben(t / "nach/drin", "bleibt");
    EXPECT_EQ(datei_verschieben(t / "von", t / "nach", echtes_dateisystem()), std::errc::is_a_directory);
    EXPECT_EQ(lesen(t / "nach/drin"), "bleibt");
    EXPECT_EQ(lesen(t / "von"), "neu");
    // A link at the target is replaced by the file; what it pointed to stays.
    schreiben(t / "anderswo", "fremd");
    fs::create_symlink(t / "anderswo", t / "link");
    EXPECT_FALSE(datei_verschieben(t / "von", t / "link", echtes_dateisystem()));
    EXPECT_FALSE(fs::is_symlink(t / "link"));
    EXPECT_EQ(lesen(t / "link"), "neu");
    EXPECT_EQ(lesen(t / "anderswo"), "fremd");
    // Moving a file onto itself keeps it.
    EXPECT_FALSE(datei_verschieben(t / "link", t / "link", echtes_dateisystem()));
    EXPECT_EQ(lesen(t / "link"), "neu");
    // A missing source fails and leaves the target as it was.
    EXPECT_EQ(datei_verschieben(t / "fehlt", t / "ziel", echtes_dateisystem()), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(t / "ziel"));
}

TEST(Dateisystem, WriteAndFlushFaults) {
    TempOrdner t;
    StoerDateisystem ds;
    std::error_code fehler;
    auto gut = ds.oeffnen(t / "gut.liste", Schreibart::anhaengen, fehler);
    ASSERT_TRUE(gut) << fehler.message();
    auto schlecht = ds.oeffnen(t / "schlecht.liste", Schreibart::neu, fehler);
    ASSERT_TRUE(schlecht);
    ds.stoeren(Vorgang::schreiben, t / "schlecht.liste", std::errc::no_space_on_device);
    ds.stoeren(Vorgang::flushen, t / "schlecht.liste", std::errc::io_error);
    EXPECT_FALSE(gut->schreiben("zeile\n"));
    EXPECT_FALSE(gut->flushen());
    EXPECT_FALSE(gut->schliessen());
    EXPECT_EQ(schlecht->schreiben("zeile\n"), std::errc::no_space_on_device);
    EXPECT_EQ(schlecht->flushen(), std::errc::io_error);
    EXPECT_FALSE(schlecht->schliessen());
    EXPECT_EQ(lesen(t / "gut.liste"), "zeile\n");
    EXPECT_EQ(lesen(t / "schlecht.liste"), "");
    ds.stoeren(Vorgang::oeffnen, t / "zu.liste", std::errc::too_many_files_open);
    EXPECT_EQ(ds.oeffnen(t / "zu.liste", Schreibart::neu, fehler), nullptr);
    EXPECT_EQ(fehler, std::errc::too_many_files_open);
    EXPECT_FALSE(fs::exists(t / "zu.liste"));
    // Appending keeps what is there.
    auto wieder = ds.oeffnen(t / "gut.liste", Schreibart::anhaengen, fehler);
    ASSERT_TRUE(wieder);
    EXPECT_FALSE(wieder->schreiben("zwei\n"));
    EXPECT_FALSE(wieder->schliessen());
    EXPECT_EQ(lesen(t / "gut.liste"), "zeile\nzwei\n");
}

TEST(PfadDarunter, AsSpelledWithoutLookingAtTheDisk) {
    TempOrdner t;
    fs::create_directories(t / "Maps");
    EXPECT_EQ(pfad_darunter(t.pfad(), "maps/./a//b.txt"), t / "maps/a/b.txt");
    EXPECT_EQ(pfad_darunter(t / "x/", "y"), t / "x/y");
    // A part like a drive is appended, never put in the folder's place.
    EXPECT_EQ(pfad_darunter(t.pfad(), "C:").filename(), "C:");
    EXPECT_EQ(pfad_darunter(t.pfad(), "/etc"), t / "etc");
}
