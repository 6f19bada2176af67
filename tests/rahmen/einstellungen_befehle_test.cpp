#include <gtest/gtest.h>

#include "kern/einstellungen.hpp"
#include "rahmen/einstellungen_befehle.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"
#include "grundlage/json.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
using R = Rueckgabe::Art;
namespace fs = std::filesystem;

namespace {

Befehlstabelle tabelle() {
    Befehlstabelle t;
    t.hinzufuegen(einstellungen_befehle());
    return t;
}

Rueckgabe setzen(const std::shared_ptr<Kern>& kern, json neu) {
    testhilfe::AufnahmeApp app;
    return testhilfe::aufrufen(tabelle(), kern, app, "einstellungen_setzen", json{{"neu", std::move(neu)}});
}

std::shared_ptr<Kern> kern_in(const fs::path& daten, const std::string& sprache = "en") {
    testhilfe::schreiben(daten / "einstellungen.json", json{{"sprache", sprache}}.dump());
    return kern_bauen(daten, "http://127.0.0.1:1", KernDienste{});
}

}  // namespace

TEST(EinstellungenNormalisieren, WindowsAndLinuxForms) {
    using plattform::Pfadstil;
    struct Fall {
        Pfadstil stil;
        const char* feld;  // "omsi_pfad", "zwischen_ordner" or "sprache"
        std::optional<std::string> eingabe;
        std::optional<std::string> erwartet;
    };
    const Fall faelle[] = {
        {Pfadstil::windows, "omsi_pfad", "  C:\\Spiele\\OMSI\\  ", "C:\\Spiele\\OMSI"},
        {Pfadstil::windows, "omsi_pfad", "C:\\Spiele\\OMSI//", "C:\\Spiele\\OMSI"},
        // An ideographic space before, a no-break space after.
        {Pfadstil::windows, "omsi_pfad", "\xE3\x80\x80" "C:\\OMSI\\\xC2\xA0", "C:\\OMSI"},
        // A drive root stays the root: C: alone would be the drive's current folder.
        {Pfadstil::windows, "omsi_pfad", "C:\\", "C:\\"},
        {Pfadstil::windows, "omsi_pfad", "C:/", "C:/"},
        {Pfadstil::windows, "omsi_pfad", " C:\\\\ ", "C:\\"},
        {Pfadstil::windows, "omsi_pfad", "\\\\Server\\Spiele\\OMSI\\", "\\\\Server\\Spiele\\OMSI"},
        {Pfadstil::windows, "omsi_pfad", " \t\n ", std::nullopt},
        {Pfadstil::windows, "omsi_pfad", "", std::nullopt},
        {Pfadstil::windows, "omsi_pfad", std::nullopt, std::nullopt},
        {Pfadstil::windows, "zwischen_ordner", "  D:\\Zwischen\\  ", "D:\\Zwischen\\"},
        {Pfadstil::windows, "zwischen_ordner", "D:\\", "D:\\"},
        {Pfadstil::windows, "zwischen_ordner", "   ", std::nullopt},
        {Pfadstil::posix, "omsi_pfad", " /spiele/OMSI/ ", "/spiele/OMSI"},
        {Pfadstil::posix, "omsi_pfad", "/spiele/OMSI//", "/spiele/OMSI"},
        // The file system's root stays the root, however it is written.
        {Pfadstil::posix, "omsi_pfad", "/", "/"},
        {Pfadstil::posix, "omsi_pfad", " /// ", "/"},
        {Pfadstil::posix, "omsi_pfad", "spiele/", "spiele"},
        {Pfadstil::posix, "zwischen_ordner", " /daten/Zwischen/ ", "/daten/Zwischen/"},
        {Pfadstil::posix, "zwischen_ordner", "/", "/"},
        {Pfadstil::posix, "zwischen_ordner", "", std::nullopt},
        {Pfadstil::posix, "sprache", "de", "de"},
        {Pfadstil::posix, "sprache", "en", "en"},
        {Pfadstil::posix, "sprache", "DE", "fr-bisher"},
        {Pfadstil::posix, "sprache", "de-DE", "fr-bisher"},
        {Pfadstil::posix, "sprache", "", "fr-bisher"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.feld) + " " + f.eingabe.value_or("(none)"));
        Einstellungen e;
        e.paket_behalten = true;
        e.openomsi_pfad = " C:\\openOMSI\\ ";
        std::string feld = f.feld;
        auto ziel = [&](Einstellungen& x) -> std::optional<std::string>& {
            return feld == "omsi_pfad" ? x.omsi_pfad : x.zwischen_ordner;
        };
        if (feld == "sprache") e.sprache = *f.eingabe;
        else ziel(e) = f.eingabe;
        Einstellungen n = einstellungen_normalisieren(e, "fr-bisher", f.stil);
        if (feld == "sprache") EXPECT_EQ(n.sprache, *f.erwartet);
        else EXPECT_EQ(ziel(n), f.erwartet);
        // What the rules do not name passes untouched.
        EXPECT_TRUE(n.paket_behalten);
        EXPECT_EQ(n.openomsi_pfad, " C:\\openOMSI\\ ");
    }
}

TEST(EinstellungenSetzen, StoresTheNormalisedRecordAndAnswersWithThreeKeys) {
    TempOrdner t;
    auto kern = kern_in(t / "daten", "de");
    fs::create_directories(t / "OMSI 2");
    testhilfe::schreiben(t / "OMSI 2" / "Omsi.exe", "MZ");
    const std::string zwischen = (t / "pakete" / "neu").string() + "/";

    Rueckgabe r = setzen(kern, {{"omsi_pfad", " " + (t / "OMSI 2").string() + "// "},
                                {"zwischen_ordner", "\t" + zwischen + " "},
                                {"sprache", "FR"},
                                {"dunkel", true},
                                {"fremd", 1}});
    ASSERT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
    const geordnet erwartet_einstellungen = {
        {"omsi_pfad", (t / "OMSI 2").string()}, {"zwischen_ordner", zwischen}, {"sprache", "de"},
        {"paket_behalten", false},  {"leiste_eingeklappt", false},    {"dunkel", true},
        {"openomsi_pfad", nullptr}};
    geordnet antwort = geordnet::parse(r.json);
    EXPECT_EQ(antwort, (geordnet{{"einstellungen", erwartet_einstellungen},
                                 {"omsi", {{"gueltig", true}, {"pfad", (t / "OMSI 2").string()}}},
                                 {"zwischen_ordner", zwischen}}));
    // The record in field order, in the file and in the core state.
    EXPECT_EQ(testhilfe::lesen(t / "daten" / "einstellungen.json"), json_text(erwartet_einstellungen));
    EXPECT_TRUE(fs::is_directory(t / "pakete" / "neu"));
    EXPECT_EQ(kern->einstellungen->kopie(), einstellungen_lesen(json::parse(erwartet_einstellungen.dump())));

    // The record is replaced whole: what `neu` leaves out takes its default.
    r = setzen(kern, {{"zwischen_ordner", "   "}, {"sprache", "en"}});
    ASSERT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
    antwort = geordnet::parse(r.json);
    EXPECT_EQ(antwort["einstellungen"]["dunkel"], false);
    EXPECT_EQ(antwort["einstellungen"]["zwischen_ordner"], nullptr);
    EXPECT_EQ(antwort["omsi"], (geordnet{{"gueltig", false}, {"pfad", nullptr}}));
    EXPECT_EQ(antwort["zwischen_ordner"], (t / "daten" / "downloads").string());
    EXPECT_EQ(sprache_lesen(*kern), "en");
}

TEST(EinstellungenSetzen, DropsTheAddOnsCachedState) {
    TempOrdner t;
    auto kern = kern_in(t / "daten");
    // The add-on module keeps a cache built from the folders and drops it on every change.
    auto puffer = std::make_shared<Geschuetzt<std::shared_ptr<int>>>(std::make_shared<int>(1));
    kern->einstellungen->beobachten([puffer](const Einstellungen&) { puffer->setzen(nullptr); });
    ASSERT_EQ(setzen(kern, json::object()).art, Rueckgabe::Art::Erfolg);
    EXPECT_EQ(puffer->kopie(), nullptr);
}

TEST(EinstellungenSetzen, AFailureChangesNeitherFileNorState) {
    TempOrdner t;
    auto kern = kern_in(t / "daten");
    testhilfe::schreiben(t / "eine_datei", "x");
    const std::string vorher = testhilfe::lesen(t / "daten" / "einstellungen.json");
    const Einstellungen stand = kern->einstellungen->kopie();

    // An intermediate folder below a file cannot be created.
    Rueckgabe r = setzen(kern, {{"zwischen_ordner", (t / "eine_datei" / "zwischen").string()}, {"dunkel", true}});
    EXPECT_EQ(r.art, Rueckgabe::Art::Fehler);
    const Fehler erwartet = fehler_aus("zwischen_ordner", std::make_error_code(std::errc::not_a_directory));
    EXPECT_EQ(r.json, json_kompakt(fehler_json(erwartet)));
    EXPECT_EQ(testhilfe::lesen(t / "daten" / "einstellungen.json"), vorher);
    EXPECT_EQ(kern->einstellungen->kopie(), stand);

    // A save that fails: its Fehler, and the folder made before it stays.
    fs::create_directories(t / "daten" / "einstellungen.neu");  // the temporary file cannot be written
    r = setzen(kern, {{"zwischen_ordner", (t / "z").string()}, {"dunkel", true}});
    EXPECT_EQ(r.art, Rueckgabe::Art::Fehler);
    EXPECT_EQ(geordnet::parse(r.json)["code"], "datei");
    EXPECT_TRUE(fs::is_directory(t / "z"));
    EXPECT_EQ(testhilfe::lesen(t / "daten" / "einstellungen.json"), vorher);
    EXPECT_EQ(kern->einstellungen->kopie(), stand);
}

TEST(EinstellungenSetzen, RefusesFoldersThatCannotBeStored) {
    TempOrdner t;
    // An add-on folder kept from before passes through unchanged, whatever it is.
    testhilfe::schreiben(t / "daten" / "einstellungen.json", R"({"sprache":"en","openomsi_pfad":"alt/relativ"})");
    auto kern = kern_bauen(t / "daten", "http://127.0.0.1:1", KernDienste{});
    fs::create_directories(t / "OMSI 2");
    testhilfe::schreiben(t / "OMSI 2" / "Omsi.exe", "MZ");
    const std::string spiel = (t / "OMSI 2").string();
    const std::string vorher = testhilfe::lesen(t / "daten" / "einstellungen.json");
    const Einstellungen stand = kern->einstellungen->kopie();
    struct Fall {
        const char* was;
        const char* feld;
        std::string wert;
        const char* code;
    };
    const Fall faelle[] = {
        {"relative intermediate folder", "zwischen_ordner", "ja", "zwischen_ordner"},
        {"relative game folder", "omsi_pfad", "spiele/OMSI 2", "omsi_pfad"},
        {"a NUL in the game folder", "omsi_pfad", spiel + std::string(1, '\0') + "/gibt/es/nicht", "omsi_pfad"},
        {"a NUL in the intermediate folder", "zwischen_ordner", (t / "z").string() + std::string(1, '\0') + "x",
         "zwischen_ordner"},
        {"longer than the longest path", "omsi_pfad", "/" + std::string(plattform::laengster_pfad(), 'a'), "omsi_pfad"},
        {"a new relative add-on folder", "openomsi_pfad", "openOMSI", "openomsi_ordner"},
    };
    const fs::path vorher_ordner = fs::current_path();
    fs::current_path(t.pfad());  // where a relative folder would land
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        json neu = {{"omsi_pfad", spiel}, {"openomsi_pfad", "alt/relativ"}};
        neu[f.feld] = f.wert;
        Rueckgabe r = setzen(kern, neu);
        ASSERT_EQ(r.art, Rueckgabe::Art::Fehler) << r.json;
        EXPECT_EQ(geordnet::parse(r.json)["code"], f.code);
        EXPECT_EQ(testhilfe::lesen(t / "daten" / "einstellungen.json"), vorher);
        EXPECT_EQ(kern->einstellungen->kopie(), stand);
    }
    EXPECT_FALSE(fs::exists(t / "ja"));
    EXPECT_FALSE(fs::exists(t / "z"));
    // The same record with absolute folders is stored; the kept add-on folder with it.
    Rueckgabe r = setzen(kern, {{"omsi_pfad", spiel}, {"zwischen_ordner", (t / "z").string()}, {"openomsi_pfad", "alt/relativ"}});
    fs::current_path(vorher_ordner);
    ASSERT_EQ(r.art, Rueckgabe::Art::Erfolg) << r.json;
    EXPECT_EQ(geordnet::parse(r.json)["omsi"]["gueltig"], true);
    EXPECT_EQ(kern->einstellungen->kopie().openomsi_pfad, "alt/relativ");
}

TEST(EinstellungenSetzen, RefusesWhatIsNoSettingsRecord) {
    TempOrdner t;
    auto kern = kern_in(t / "daten");
    const std::string vorher = testhilfe::lesen(t / "daten" / "einstellungen.json");
    for (const json& argumente : {json::object(), json{{"neu", nullptr}}, json{{"neu", "x"}},
                                  json{{"neu", {{"dunkel", "true"}}}}, json{{"neu", {{"sprache", nullptr}}}}}) {
        SCOPED_TRACE(argumente.dump());
        testhilfe::AufnahmeApp app;
        Rueckgabe r = testhilfe::aufrufen(tabelle(), kern, app, "einstellungen_setzen", argumente);
        EXPECT_EQ(r.art, Rueckgabe::Art::Text);  // the channel's argument error; no body ran
        EXPECT_NE(r.json.find("neu"), std::string::npos) << r.json;
    }
    EXPECT_EQ(testhilfe::lesen(t / "daten" / "einstellungen.json"), vorher);
    EXPECT_TRUE(befehlstabelle().finden("einstellungen_setzen"));
}

TEST(OrdnerWaehlen, OpensOnlyInAnExistingFolder) {
    TempOrdner t;
    fs::create_directories(t / "Spiele");
    testhilfe::schreiben(t / "datei.txt", "x");
    fs::create_directory_symlink(t / "Spiele", t / "verweis");
    auto kern = kern_bauen(t / "daten", "http://127.0.0.1:1", KernDienste{});

    struct Fall {
        const char* was;
        json argumente;
        std::optional<fs::path> beginn;
    };
    const Fall faelle[] = {
        {"no argument", json::object(), std::nullopt},
        {"null", {{"beginn", nullptr}}, std::nullopt},
        {"empty text", {{"beginn", ""}}, std::nullopt},
        {"a folder", {{"beginn", (t / "Spiele").string()}}, t / "Spiele"},
        {"a link to a folder", {{"beginn", (t / "verweis").string()}}, t / "verweis"},
        {"a file", {{"beginn", (t / "datei.txt").string()}}, std::nullopt},
        {"nothing there", {{"beginn", (t / "fehlt").string()}}, std::nullopt},
        {"a folder and a NUL", {{"beginn", (t / "Spiele").string() + std::string(1, '\0') + "x"}}, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        testhilfe::AufnahmeApp app;
        app.ordner_antwort(std::optional<fs::path>(std::nullopt));
        Rueckgabe r = testhilfe::aufrufen(tabelle(), kern, app, "ordner_waehlen", f.argumente);
        EXPECT_EQ(r.art, R::Erfolg);
        EXPECT_EQ(r.json, "null");  // cancelled: no error
        EXPECT_EQ(app.dialoge(), (std::vector<std::optional<fs::path>>{f.beginn}));
    }
}

TEST(OrdnerWaehlen, AnswersTheChosenFolderAsText) {
    TempOrdner t;
    auto kern = kern_bauen(t / "daten", "http://127.0.0.1:1", KernDienste{});
    struct Fall {
        const char* was;
        std::variant<std::optional<fs::path>, std::string> dialog;
        R art;
        std::string antwort;
    };
    const Fall faelle[] = {
        {"chosen", std::optional<fs::path>("/spiele/OMSI 2"), R::Erfolg, R"("/spiele/OMSI 2")"},
        {"beyond ASCII", std::optional<fs::path>("/spiele/\xC3\x84rger"), R::Erfolg, "\"/spiele/\xC3\x84rger\""},
        // A Linux name need not be Unicode; the page gets the replacement character.
        {"not Unicode", std::optional<fs::path>("/spiele/a\xFF" "b"), R::Erfolg, "\"/spiele/a\xEF\xBF\xBD" "b\""},
        {"cancelled", std::optional<fs::path>(), R::Erfolg, "null"},
        {"the dialog fails", std::string("no display"), R::Fehler,
         R"({"code":"intern","text":"no display","wert":null})"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        testhilfe::AufnahmeApp app;
        app.ordner_antwort(f.dialog);
        Rueckgabe r = testhilfe::aufrufen(tabelle(), kern, app, "ordner_waehlen");
        EXPECT_EQ(r.art, f.art);
        EXPECT_EQ(r.json, f.antwort);
    }
    EXPECT_TRUE(befehlstabelle().finden("ordner_waehlen"));
}
