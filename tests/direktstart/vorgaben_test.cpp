#include "direktstart/vorgaben.hpp"

#include <gtest/gtest.h>

#include "hilfe/direkt_drucken.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::schreiben;

namespace {

using O = std::optional<std::string>;
const OpenomsiVorgaben STANDARD{};

OpenomsiVorgaben mit_fahrer(std::string name) { return {std::move(name), 30, true, true}; }
OpenomsiVorgaben mit_plugins(bool ohne) { return {std::nullopt, 30, ohne, true}; }
OpenomsiVorgaben mit_dienst(std::uint32_t verkehr, bool fahrgaeste) { return {std::nullopt, verkehr, true, fahrgaeste}; }

}  // namespace

TEST(Vorgaben, Table) {
    const std::string lang(121, 'a');
    const std::string genau(120, 'a');
    const struct Fall {
        const char* was;
        O launcher;                  // .openomsi/launcher.json
        O optionen;                  // the game folder's options.cfg
        O einstellungen;             // .openomsi/settings.cfg
        O dienst;                    // .openomsi/launcher-duty.json
        OpenomsiVorgaben erwartet;
        bool heim = true;
        const char* optionen_name = "options.cfg";
    } faelle[] = {
        {"no user folder: nothing is read, not even options.cfg", R"({"profile": "Anna"})", "[last_driver]\nMax\n",
         "disable_plugins=no", R"({"traffic": 5, "passengers": false})", STANDARD, false},
        {"a user folder without the add-on's files", {}, {}, {}, {}, STANDARD},
        {"a profile with blanks around it", R"({"profile": "  Anna Berg \t"})", "[last_driver]\nMax", {}, {},
         mit_fahrer("Anna Berg")},
        {"an empty profile falls back to options.cfg", R"({"profile": "  "})", "[last_driver]\nMax", {}, {},
         mit_fahrer("Max")},
        {"a profile that is a number falls back", R"({"profile": 12})", "[last_driver]\nMax", {}, {}, mit_fahrer("Max")},
        {"launcher.json that is no object falls back", R"(["Anna"])", "[last_driver]\nMax", {}, {}, mit_fahrer("Max")},
        {"launcher.json that is broken falls back", R"({"profile": "Anna")", "[last_driver]\nMax", {}, {},
         mit_fahrer("Max")},
        {"the keyword line in capitals, blanks around it, the file in other case", {},
         "[general]\r\n  [LAST_DRIVER] \r\n  Max Muster  \r\n", {}, {}, mit_fahrer("Max Muster"), true, "OPTIONS.CFG"},
        {"only the first keyword line counts", {}, "[last_driver]\n \n[last_driver]\nMax\n", {}, {}, STANDARD},
        {"a keyword line at the end of the file", {}, "[x]\n1\n[last_driver]\n", {}, {}, STANDARD},
        {"blanks inside the brackets are another keyword", {}, "[ last_driver ]\nMax\n", {}, {}, STANDARD},
        {"a name with two dots in a row", R"({"profile": "a..b"})", {}, {}, {}, STANDARD},
        {"a name with a slash", {}, "[last_driver]\n../x/y\n", {}, {}, STANDARD},
        {"a name with a colon", R"({"profile": "C:x"})", {}, {}, {}, STANDARD},
        {"a name with a backslash", R"({"profile": "a\\b"})", {}, {}, {}, STANDARD},
        {"a name with a double quote", R"({"profile": "a\"b"})", {}, {}, {}, STANDARD},
        {"a name with a NUL", R"({"profile": "a\u0000b"})", {}, {}, {}, STANDARD},
        {"a name of 121 bytes", R"({"profile": ")" + lang + R"("})", {}, {}, {}, STANDARD},
        {"a name of 120 bytes", R"({"profile": ")" + genau + R"("})", {}, {}, {}, mit_fahrer(genau)},
        {"a name with one dot and letters of other scripts", R"({"profile": "J. Müller"})", {}, {}, {},
         mit_fahrer("J. Müller")},
        {"a refused profile does not fall back to options.cfg", R"({"profile": "a/b"})", "[last_driver]\nMax", {}, {},
         STANDARD},
        {"plugins: the value No with blanks", {}, {}, "  disable_plugins =  No \r\n", {}, mit_plugins(false)},
        {"plugins: false and 0", {}, {}, "disable_plugins=FALSE\nx=1\n", {}, mit_plugins(false)},
        {"plugins: the value off", {}, {}, "disable_plugins=off", {}, mit_plugins(true)},
        {"plugins: an empty value", {}, {}, "disable_plugins=0\ndisable_plugins=", {}, mit_plugins(true)},
        {"plugins: the key in capitals is not the key", {}, {}, "DISABLE_PLUGINS=no", {}, mit_plugins(true)},
        {"plugins: the last line wins", {}, {}, "disable_plugins=yes\ndisable_plugins = 0", {}, mit_plugins(false)},
        {"plugins: only the first = splits", {}, {}, "disable_plugins=no=yes", {}, mit_plugins(true)},
        {"plugins: a line without =", {}, {}, "disable_plugins no", {}, mit_plugins(true)},
        {"duty: an inner object beside a top-level traffic",
         {}, {}, {}, R"({"traffic": 10, "duty": {"traffic": 1500, "passengers": false}})", mit_dienst(1000, false)},
        {"duty: the top level without duty", {}, {}, {}, R"({"traffic": 55, "passengers": false})",
         mit_dienst(55, false)},
        {"duty: 0 and true", {}, {}, {}, R"({"duty": {"traffic": 0, "passengers": true}})", mit_dienst(0, true)},
        {"duty: a traffic of 12.5", {}, {}, {}, R"({"traffic": 12.5})", STANDARD},
        {"duty: a negative traffic", {}, {}, {}, R"({"traffic": -5})", STANDARD},
        {"duty: a traffic written as text", {}, {}, {}, R"({"traffic": "50", "passengers": "no"})", STANDARD},
        {"duty: a traffic beyond 64 bits", {}, {}, {}, R"({"traffic": 99999999999999999999, "passengers": false})",
         mit_dienst(30, false)},
        {"duty: a duty that is a text", {}, {}, {}, R"({"traffic": 10, "passengers": false, "duty": "x"})", STANDARD},
        {"duty: a duty that is null", {}, {}, {}, R"({"traffic": 10, "duty": null})", STANDARD},
        {"duty: an array", {}, {}, {}, R"([{"traffic": 10}])", STANDARD},
        {"duty: a broken file", {}, {}, {}, R"({"traffic": 10,)", STANDARD},
        {"duty: a key given twice counts with its last value", {}, {}, {}, R"({"traffic": 10, "traffic": 20})",
         mit_dienst(20, true)},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        testhilfe::TempOrdner heim, spiel;
        const fs::path ordner = heim / ".openomsi";
        if (f.launcher) schreiben(ordner / "launcher.json", *f.launcher);
        if (f.optionen) schreiben(spiel / f.optionen_name, *f.optionen);
        if (f.einstellungen) schreiben(ordner / "settings.cfg", *f.einstellungen);
        if (f.dienst) schreiben(ordner / "launcher-duty.json", *f.dienst);
        auto heim_pfad = f.heim ? std::optional<fs::path>(heim.pfad()) : std::nullopt;
        EXPECT_EQ(openomsi_vorgaben_lesen(heim_pfad, spiel.pfad()), f.erwartet);
    }
}

TEST(Vorgaben, FilesThatCannotBeRead) {
    testhilfe::TempOrdner heim, spiel;
    const fs::path ordner = heim / ".openomsi";
    // Folders in the files' places; options.cfg then names the driver.
    for (const char* name : {"launcher.json", "settings.cfg", "launcher-duty.json"}) fs::create_directories(ordner / name);
    schreiben(spiel / "options.cfg", "[last_driver]\nMax\n");
    EXPECT_EQ(openomsi_vorgaben_lesen(heim.pfad(), spiel.pfad()), mit_fahrer("Max"));

    // The game's file as UTF-16 with its mark, as the game may write it.
    fs::remove(spiel / "options.cfg");
    const std::string utf16("\xFF\xFE[\0l\0a\0s\0t\0_\0d\0r\0i\0v\0e\0r\0]\0\n\0M\0\xFC\0\n\0", 36);
    schreiben(spiel / "Options.cfg", utf16);
    EXPECT_EQ(openomsi_vorgaben_lesen(heim.pfad(), spiel.pfad()), mit_fahrer("Mü"));

    fs::remove(spiel / "Options.cfg");
    fs::create_directories(spiel / "options.cfg");
    EXPECT_EQ(openomsi_vorgaben_lesen(heim.pfad(), spiel.pfad()), STANDARD);
    // No game folder at all.
    EXPECT_EQ(openomsi_vorgaben_lesen(heim.pfad(), spiel / "fehlt"), STANDARD);
}
