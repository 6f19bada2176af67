/*
 * Checks how the launcher finds OMSI 2 folders and judges a given one. omsi_finden goes from the
 * Steam roots in the registry to the libraries named in Steam's text files, then to the uninstall
 * keys, then to the usual folders of each drive. The candidates share one rule for a valid folder
 * and one set of folders already seen, so the first route to reach a folder decides its source and
 * its place in the list. The later tests go through the command table, the core's builder and the
 * stored setting. Folders are built in a temporary directory, and a fake registry stands in except
 * where the Linux one is tested.
 */
#include <gtest/gtest.h>

#include "kanal/befehle.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/json.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/registry_fake.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"
#include "grundlage/pfad.hpp"
#include "spielstart/spielstart.hpp"

using namespace tarnwick;
using testhilfe::RegistryFake;
using testhilfe::TempOrdner;
using Wurzel = plattform::Hauptschluessel;

namespace {

// A game folder as the check accepts it: with Omsi.exe, or with maps and Vehicles.
fs::path spiel_mit_exe(const fs::path& ordner) {
    // The content is of no importance to the folder check, which accepts an empty Omsi.exe as
    // well.
    testhilfe::schreiben(ordner / "Omsi.exe", "MZ");
    return ordner;
}
fs::path spiel_ohne_exe(const fs::path& ordner) {
    fs::create_directories(ordner / "maps");
    fs::create_directories(ordner / "Vehicles");
    return ordner;
}

std::string text(const fs::path& p) { return pfad_text(p); }

// Builds the expected list in the order given; comparing it with a result therefore checks order
// and source along with the paths.
std::vector<Fund> funde(std::initializer_list<std::pair<fs::path, const char*>> liste) {
    std::vector<Fund> aus;
    for (auto& [p, q] : liste) aus.push_back({text(p), q});
    return aus;
}

}  // namespace

TEST(OmsiOrdnerGueltig, FolderRule) {
    TempOrdner t;
    spiel_mit_exe(t / "nur_exe");
    spiel_ohne_exe(t / "nur_ordner");
    // Omsi.exe as a directory is no program, and maps without Vehicles is not enough either, so
    // neither half of the rule is met.
    fs::create_directories(t / "exe_ist_ordner" / "Omsi.exe");
    fs::create_directories(t / "exe_ist_ordner" / "maps");
    fs::create_directories(t / "nur_maps" / "maps");
    // The counterpart: both names are present, but maps is a file where a directory is required.
    testhilfe::schreiben(t / "maps_ist_datei" / "maps", "");
    fs::create_directories(t / "maps_ist_datei" / "Vehicles");
    testhilfe::schreiben(t / "gross" / "OMSI.EXE", "");
    fs::create_directories(t / "klein" / "MAPS");
    fs::create_directories(t / "klein" / "vehicles");
    testhilfe::schreiben(t / "datei", "");
    // Links are followed, both for the game folder itself and for an Omsi.exe that points into
    // another folder.
    fs::create_directory_symlink(t / "nur_exe", t / "verweis");
    fs::create_directories(t / "exe_verweis");
    fs::create_symlink(t / "nur_exe" / "Omsi.exe", t / "exe_verweis" / "Omsi.exe");

    const std::pair<const char*, bool> faelle[] = {
        {"nur_exe", true},       {"nur_ordner", true}, {"exe_ist_ordner", false}, {"nur_maps", false},
        {"maps_ist_datei", false}, {"gross", true},      {"klein", true},           {"datei", false},
        {"fehlt", false},        {"verweis", true},    {"exe_verweis", true},
    };
    for (const auto& [name, gueltig] : faelle) {
        SCOPED_TRACE(name);
        EXPECT_EQ(omsi_ordner_gueltig(text(t / name)), gueltig);
    }
    EXPECT_FALSE(omsi_ordner_gueltig(""));
    // What follows a NUL would never reach the file system: no path at all.
    EXPECT_FALSE(omsi_ordner_gueltig(text(t / "nur_exe") + std::string(1, '\0') + "/gibt/es/nicht"));
    // Shortened as text, "nur_exe/\xFF/.." would be "nur_exe", a valid folder. The byte that is
    // not UTF-8 must still lead to a refusal.
    EXPECT_FALSE(omsi_ordner_gueltig(text(t / "nur_exe") + "/\xFF/.."));
}

TEST(SteamText, LineReader) {
    struct Fall {
        const char* name;
        std::string text;
        std::vector<std::string> pfade;
    };
    // A key without a value or with an unclosed quote yields nothing, while an empty pair of
    // quotes yields an empty path. Each doubled backslash becomes one and a single one stays: of
    // three before the b, the first two make one and the third is kept, which leaves two.
    const Fall faelle[] = {
        {"doubled backslashes", "\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n", {"D:\\SteamLibrary"}},
        {"any ASCII case of the key", "\"Path\" \"/a\"\n\"PATH\" \"/b\"\n\"paths\" \"/c\"\n", {"/a", "/b"}},
        {"key without value", "\"path\"\n\"path\" \"/x\n\"path\" \"\"\n", {""}},
        {"carriage returns and nesting",
         "\"libraryfolders\"\r\n{\r\n\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"/s1\"\r\n\t\t\"apps\"\r\n\t\t{\r\n"
         "\t\t\t\"252530\"\t\t\"1\"\r\n\t\t}\r\n\t}\r\n\t\"1\"\r\n\t{\r\n\t\t\"path\"\t\t\"/s2\"\r\n\t}\r\n}\r\n",
         {"/s1", "/s2"}},
        // The numbered lines of the old library file carry no "path" key and are not read.
        {"old numbered form", "\"LibraryFolders\"\n{\n\t\"1\"\t\t\"/alt\"\n}\n", {}},
        {"three backslashes", "\"path\" \"a\\\\\\b\"", {"a\\\\b"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(bibliotheken_lesen(f.text), f.pfade);
    }

    const std::string manifest = "\"AppState\"\n{\n\t\"appid\"\t\t\"252530\"\n\t\"InstallDir\"\t\t\"OMSI 2\"\n"
                                 "\t\"installdir\"\t\t\"zweiter\"\n}\n";
    // The key matches in any case and the first hit wins: "InstallDir" stands before "installdir",
    // so "zweiter" is not returned.
    EXPECT_EQ(vdf_wert(manifest, "installdir"), "OMSI 2");
    EXPECT_EQ(vdf_wert(manifest, "appid"), "252530");
    EXPECT_EQ(vdf_wert(manifest, "name"), std::nullopt);
}

TEST(SteamWurzeln, OrderAndSlashes) {
    RegistryFake r;
    EXPECT_TRUE(steam_wurzeln(r).empty());
    r.setzen(Wurzel::HKLM, "SOFTWARE\\Valve\\Steam", "InstallPath", "c:\\steam64");
    r.setzen(Wurzel::HKLM, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath", "c:\\steam64");
    r.setzen(Wurzel::HKCU, "Software\\Valve\\Steam", "SteamPath", "c:/program files (x86)/steam");
    // The user's SteamPath comes first although it was set last. Equal roots are not merged at
    // this stage; a folder found twice is dropped later, by fund_aufnehmen. Windows style also
    // turns the slashes of SteamPath into backslashes.
    EXPECT_EQ(steam_wurzeln(r, plattform::Pfadstil::windows),
              (std::vector<std::string>{"c:\\program files (x86)\\steam", "c:\\steam64", "c:\\steam64"}));
    // In posix style the values stay as they were stored, backslashes included.
    EXPECT_EQ(steam_wurzeln(r, plattform::Pfadstil::posix),
              (std::vector<std::string>{"c:/program files (x86)/steam", "c:\\steam64", "c:\\steam64"}));
}

TEST(FundAufnehmen, OneFolderWrittenTwoWaysIsOneFind) {
    TempOrdner t;
    spiel_mit_exe(t / "Spiele" / "OMSI 2");
    spiel_mit_exe(t / "spiele" / "omsi 2");  // another folder here, the same one on Windows
    fs::create_directory_symlink(t / "Spiele", t / "verweis");
    // The set has to live across all the calls, since it is what makes a later spelling of a known
    // folder a repeat.
    std::set<std::string> gesehen;
    std::vector<Fund> liste;
    // The first call enters the folder without its trailing slashes. The next two reach the same
    // place, through the link and through ".", and add nothing, so the source stays "steam" even
    // though the third says "ordner". The last path does not exist and is not taken.
    fund_aufnehmen(gesehen, text(t / "Spiele" / "OMSI 2") + "//", "steam", liste);
    fund_aufnehmen(gesehen, text(t / "verweis" / "OMSI 2"), "steam", liste);
    fund_aufnehmen(gesehen, text(t / "Spiele" / "." / "OMSI 2"), "ordner", liste);
    fund_aufnehmen(gesehen, text(t / "spiele" / "omsi 2"), "ordner", liste);
    fund_aufnehmen(gesehen, text(t / "fehlt"), "ordner", liste);
    EXPECT_EQ(liste, funde({{t / "Spiele" / "OMSI 2", "steam"}, {t / "spiele" / "omsi 2", "ordner"}}));
    // Compared as text because the order of the keys matters here: "pfad" comes before "quelle".
    EXPECT_EQ(fund_schreiben(liste.front()).dump(),
              geordnet({{"pfad", liste.front().pfad}, {"quelle", "steam"}}).dump());
    EXPECT_EQ(fund_schreiben(liste.front()).begin().key(), "pfad");
}

TEST(OmsiFinden, SteamLibraryReachedThroughALinkIsListedOnce) {
    // ~/.steam/steam is a link to the Steam folder, and Steam's library file names both.
    TempOrdner t;
    const fs::path steam = t / "share" / "Steam";
    fs::create_directories(t / "punkt_steam");
    fs::create_directory_symlink(steam, t / "punkt_steam" / "steam");
    spiel_mit_exe(steam / "steamapps" / "common" / "OMSI 2");
    testhilfe::schreiben(steam / "steamapps" / "libraryfolders.vdf",
                         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + text(t / "punkt_steam" / "steam") +
                             "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + text(steam) + "\"\n\t}\n}\n");
    RegistryFake r;
    r.setzen(Wurzel::HKCU, "Software\\Valve\\Steam", "SteamPath", text(steam));
    // The expected path is the root's own spelling, although the library file names the link
    // first.
    EXPECT_EQ(omsi_finden(r, {}), funde({{steam / "steamapps" / "common" / "OMSI 2", "steam"}}));
}

TEST(OmsiFinden, FixedOrderOverEveryRoute) {
    TempOrdner t;
    const fs::path wurzel = t / "steam";
    const fs::path lib_b = t / "lib_b";
    const fs::path lib_c = t / "laufwerk2" / "SteamLibrary";  // also a usual folder of a drive
    const fs::path lib_d = t / "lib_d";

    // The root's own library holds no valid game folder.
    fs::create_directories(wurzel / "steamapps" / "common" / "OMSI 2" / "maps");
    // The third entry writes its key as "PATH", so lib_c is found only if the key's case is
    // ignored.
    testhilfe::schreiben(wurzel / "steamapps" / "libraryfolders.vdf",
                         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + text(wurzel) +
                             "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + text(lib_b) + "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"PATH\"\t\t\"" +
                             text(lib_c) + "\"\n\t}\n}\n");
    // A second library file under config is read as well; lib_d is named nowhere else.
    testhilfe::schreiben(wurzel / "config" / "libraryfolders.vdf",
                         "\"LibraryFolders\"\n{\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + text(lib_d) + "\"\n\t}\n}\n");

    // lib_b: the manifest names another folder; the default name is valid too.
    testhilfe::schreiben(lib_b / "steamapps" / "appmanifest_252530.acf",
                         "\"AppState\"\n{\n\t\"appid\"\t\t\"252530\"\n\t\"installdir\"\t\t\"OMSI 2 Bus\"\n}\n");
    // Both folders of this library are finds, the one from the manifest ahead of the default name.
    spiel_mit_exe(lib_b / "steamapps" / "common" / "OMSI 2 Bus");
    spiel_ohne_exe(lib_b / "steamapps" / "common" / "OMSI 2");
    // No manifest here: the default folder name is tried regardless.
    spiel_mit_exe(lib_c / "steamapps" / "common" / "OMSI 2");
    // lib_d: the manifest names the default folder, reached twice.
    testhilfe::schreiben(lib_d / "steamapps" / "appmanifest_252530.acf", "\"installdir\"\t\t\"OMSI 2\"\n");
    spiel_mit_exe(lib_d / "steamapps" / "common" / "OMSI 2");

    spiel_mit_exe(t / "deinstalliert" / "OMSI 2");
    spiel_mit_exe(t / "laufwerk1" / "Spiele" / "OMSI 2");
    spiel_mit_exe(t / "laufwerk1" / "Games" / "OMSI 2");
    spiel_mit_exe(t / "laufwerk2" / "OMSI 2");
    // The name fits a usual folder, but a file cannot be a game folder, so this drive adds only
    // its "OMSI 2".
    testhilfe::schreiben(t / "laufwerk2" / "Games" / "OMSI 2", "a file, not a folder");

    RegistryFake r;
    r.setzen(Wurzel::HKCU, "Software\\Valve\\Steam", "SteamPath", text(wurzel));
    r.setzen(Wurzel::HKLM, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath", text(wurzel));  // searched twice
    const std::string deinst = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 252530";
    // Leads to the find in lib_c again, now with a trailing slash. It must not appear a second
    // time as "registry".
    r.setzen(Wurzel::HKLM, "SOFTWARE\\" + deinst, "InstallLocation", text(lib_c / "steamapps" / "common" / "OMSI 2") + "/");
    r.setzen(Wurzel::HKCU, "SOFTWARE\\WOW6432Node\\" + deinst, "InstallLocation", text(t / "deinstalliert" / "OMSI 2"));

    // The second drive ends in a slash, which must not show in the result, and the third does not
    // exist, which is no error.
    auto ergebnis = omsi_finden(r, {text(t / "laufwerk1"), text(t / "laufwerk2") + "/", text(t / "fehlt")});
    // Steam comes first, in the order of the library files, then the registry, then the drives as
    // passed in. Within laufwerk1, Games precedes Spiele although it was created later: the
    // built-in order of usual folders decides. The SteamLibrary of laufwerk2 is missing from the
    // last group because Steam already led to it.
    EXPECT_EQ(ergebnis, funde({
                            {lib_b / "steamapps" / "common" / "OMSI 2 Bus", "steam"},
                            {lib_b / "steamapps" / "common" / "OMSI 2", "steam"},
                            {lib_c / "steamapps" / "common" / "OMSI 2", "steam"},
                            {lib_d / "steamapps" / "common" / "OMSI 2", "steam"},
                            {t / "deinstalliert" / "OMSI 2", "registry"},
                            {t / "laufwerk1" / "Games" / "OMSI 2", "ordner"},
                            {t / "laufwerk1" / "Spiele" / "OMSI 2", "ordner"},
                            {t / "laufwerk2" / "OMSI 2", "ordner"},
                        }));
}

TEST(OmsiFinden, EachUninstallKeyAndEachUsualFolder) {
    const std::string deinst = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 252530";
    const std::pair<Wurzel, std::string> schluessel[] = {
        {Wurzel::HKLM, "SOFTWARE\\" + deinst},
        {Wurzel::HKLM, "SOFTWARE\\WOW6432Node\\" + deinst},
        {Wurzel::HKCU, "SOFTWARE\\" + deinst},
        {Wurzel::HKCU, "SOFTWARE\\WOW6432Node\\" + deinst},
    };
    TempOrdner t;
    RegistryFake r;
    std::vector<Fund> erwartet;
    // Each key gets a folder of its own, d0 to d3, so a key that is not read leaves a visible gap,
    // and a changed order of keys fails too.
    for (std::size_t i = 0; i < std::size(schluessel); ++i) {
        auto ordner = spiel_mit_exe(t / ("d" + std::to_string(i)));
        r.setzen(schluessel[i].first, schluessel[i].second, "InstallLocation", text(ordner));
        erwartet.push_back({text(ordner), "registry"});
    }
    // The order of this list is part of the expectation: it is the order in which the search tries
    // the folders of a drive.
    const char* uebliche[] = {
        "Program Files (x86)/Steam/steamapps/common/OMSI 2", "Program Files/Steam/steamapps/common/OMSI 2",
        "Steam/steamapps/common/OMSI 2",                     "SteamLibrary/steamapps/common/OMSI 2",
        "Games/Steam/steamapps/common/OMSI 2",               "Spiele/Steam/steamapps/common/OMSI 2",
        "Games/SteamLibrary/steamapps/common/OMSI 2",        "Spiele/SteamLibrary/steamapps/common/OMSI 2",
        "OMSI 2",                                            "Games/OMSI 2",
        "Spiele/OMSI 2",                                     "Program Files (x86)/OMSI 2",
        "Program Files/OMSI 2",                              "Program Files (x86)/Aerosoft/OMSI 2",
    };
    for (const char* u : uebliche) {
        spiel_ohne_exe(t / "c" / u);
        erwartet.push_back({text(t / "c" / u), "ordner"});
    }
    EXPECT_EQ(omsi_finden(r, {text(t / "c")}), erwartet);
    // Without drives only the four uninstall entries remain.
    EXPECT_TRUE(omsi_finden(r, {}).size() == 4);
    RegistryFake leer;
    EXPECT_TRUE(omsi_finden(leer, {text(t / "nichts")}).empty());
}

TEST(OmsiBefehle, SearchAndCheckThroughTheTable) {
    TempOrdner t;
    // The Linux registry is read from below HOME, so this keeps a real Steam installation out of
    // the test.
    testhilfe::Umgebung home("HOME", t.pfad().c_str());
    testhilfe::AufnahmeApp app;
    const auto& tabelle = befehlstabelle();
    // The search asks for the core state for its registry; the check needs none.
    EXPECT_TRUE(tabelle.finden("omsi_suchen")->koerper.kern);
    EXPECT_FALSE(tabelle.finden("omsi_pruefen")->koerper.kern);
    KernDienste d;
    // The registry belongs to the platform, not to this pointer. The empty deleter keeps the
    // shared_ptr from destroying an object it does not own.
    d.plattform.registry = std::shared_ptr<plattform::Registry>(&plattform::system_registry(), [](auto*) {});
    // Must be built before the game folder exists, or the builder could already find and set it.
    std::shared_ptr<Kern> kein_kern = kern_bauen(t / "daten", "http://127.0.0.1:1", d);

    // No Steam and none of the usual folders on this machine's drives.
    auto r = testhilfe::aufrufen(tabelle, kein_kern, app, "omsi_suchen");
    EXPECT_EQ(r.art, Rueckgabe::Art::Erfolg);
    EXPECT_EQ(r.json, "[]");

    // Steam's keys on Linux: registry.vdf in ~/.steam.
    const fs::path steam = t / ".local" / "share" / "Steam";
    spiel_mit_exe(steam / "steamapps" / "common" / "OMSI 2");
    testhilfe::schreiben(t / ".steam" / "registry.vdf",
                         "\"Registry\"\n{\n\t\"HKCU\"\n\t{\n\t\t\"Software\"\n\t\t{\n\t\t\t\"Valve\"\n\t\t\t{\n"
                         "\t\t\t\t\"Steam\"\n\t\t\t\t{\n\t\t\t\t\t\"SteamPath\"\t\t\"" +
                             text(steam) + "\"\n\t\t\t\t}\n\t\t\t}\n\t\t}\n\t}\n}\n");
    // The same core as before now finds the game: the search reads the registry anew and keeps no
    // earlier result.
    r = testhilfe::aufrufen(tabelle, kein_kern, app, "omsi_suchen");
    EXPECT_EQ(r.json, json_kompakt(geordnet::array(
                          {geordnet({{"pfad", text(steam / "steamapps" / "common" / "OMSI 2")}, {"quelle", "steam"}})})));

    auto pruefen = [&](const json& args) { return testhilfe::aufrufen(tabelle, kein_kern, app, "omsi_pruefen", args); };
    // The command strips blanks, tabs and line ends around the path before it checks the folder.
    EXPECT_EQ(pruefen({{"pfad", " \t" + text(steam / "steamapps" / "common" / "OMSI 2") + " \n"}}).json, "true");
    EXPECT_EQ(pruefen({{"pfad", text(t / "fehlt")}}).json, "false");
    // The game folder, a NUL and more (the page's JSON spells it \u0000): false.
    EXPECT_EQ(pruefen({{"pfad", text(steam / "steamapps" / "common" / "OMSI 2") + std::string(1, '\0') + "/gibt/es/nicht"}})
                  .json,
              "false");
    // A missing argument is answered with a result of kind Text, not with a plain "false".
    EXPECT_EQ(pruefen(json::object()).art, Rueckgabe::Art::Text);  // missing argument

    // The core's builder takes the first candidate when no folder is set.
    auto kern = kern_bauen(t / "daten", "http://127.0.0.1:1");
    EXPECT_EQ(kern->einstellungen->kopie().omsi_pfad, text(steam / "steamapps" / "common" / "OMSI 2"));
    // Loading from disk shows that the choice was saved and not merely held in memory.
    EXPECT_EQ(einstellungen_laden(t / "daten").omsi_pfad, text(steam / "steamapps" / "common" / "OMSI 2"));
}

TEST(OmsiOrdnerStand, SettingWithVerdict) {
    TempOrdner t;
    auto ordner = text(spiel_mit_exe(t / "spiel"));
    struct Fall {
        const char* name;
        std::optional<std::string> pfad;
        bool gueltig;
    };
    const Fall faelle[] = {
        {"unset", std::nullopt, false},
        {"valid", ordner, true},
        {"blanks are not trimmed", " " + ordner, false},
        {"vanished", text(t / "weg"), false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto kern = kern_bauen(t / "daten", "http://127.0.0.1:1", KernDienste{});
        kern->einstellungen->aendern([&](Einstellungen e) {
            // Set in every case, nullopt included, because the cores built here share one data
            // folder.
            e.omsi_pfad = f.pfad;
            return e;
        });
        auto stand = omsi_ordner_stand(*kern);
        // An invalid path is reported unchanged beside its verdict, neither cleared nor replaced.
        EXPECT_EQ(stand.pfad, f.pfad);
        EXPECT_EQ(stand.gueltig, f.gueltig);
        // An unset path is written as null, so the "pfad" key is present in every case.
        EXPECT_EQ(omsi_ordner_schreiben(stand),
                  (json{{"pfad", f.pfad ? json(*f.pfad) : json(nullptr)}, {"gueltig", f.gueltig}}));
    }
}
