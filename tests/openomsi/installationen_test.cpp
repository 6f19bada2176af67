#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>

#include "grundlage/pfad.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/registry_fake.hpp"
#include "openomsi/installationen.hpp"
#include "plattform/dateisystem.hpp"

using namespace tarnwick;
using testhilfe::exe_legen;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

using Wurzel = plattform::Hauptschluessel;

// A temporary tree in which "@" in a text stands for its root.
struct Baum {
    TempOrdner t;
    testhilfe::RegistryFake registry;

    std::string p(std::string_view text) const {
        std::string aus(text);
        if (auto at = aus.find('@'); at != std::string::npos) aus.replace(at, 1, t.pfad().string());
        return aus;
    }
    void exe(std::string_view ordner, std::optional<std::u16string> produkt, std::optional<std::u16string> version = {}) {
        exe_legen(p(ordner), produkt, version);
    }
    void marke(std::string_view ordner) { testhilfe::schreiben(fs::path(p(ordner)) / OPENOMSI_MARKE, ""); }
    void ordner(std::string_view ordner) { fs::create_directories(p(ordner)); }
    void link(std::string_view name, std::string_view ziel) {
        fs::create_directories(fs::path(p(name)).parent_path());
        fs::create_symlink(p(ziel), p(name));
    }
    void deinstallation(std::string_view ort, const std::string& schluessel = OPENOMSI_DEINSTALLATION) {
        registry.setzen(Wurzel::HKCU, schluessel, "InstallLocation", p(ort));
    }
};

// Sets the variables for one case (each once) and restores them afterwards.
class Umgebungen {
public:
    explicit Umgebungen(const std::map<std::string, std::optional<std::string>>& werte) {
        for (const auto& [name, wert] : werte)
            gesetzt_.push_back(std::make_unique<Umgebung>(name, wert ? wert->c_str() : nullptr));
    }
    ~Umgebungen() {
        while (!gesetzt_.empty()) gesetzt_.pop_back();
    }

private:
    std::vector<std::unique_ptr<Umgebung>> gesetzt_;
};

using Setzungen = std::vector<std::pair<std::string, std::optional<std::string>>>;

std::map<std::string, std::optional<std::string>> umgebung_fuer(const Baum& b, const Setzungen& aenderungen) {
    std::map<std::string, std::optional<std::string>> werte{
        {"LAUNCHER_DATEN", b.p("@/daten")},
        {"LAUNCHER_OPENOMSI_ZIEL", b.p("@/ziel")},
        {"LAUNCHER_OPENOMSI_REGISTRY", std::nullopt},
        {"LAUNCHER_OPENOMSI_HOME", std::nullopt},
    };
    for (const auto& [name, wert] : aenderungen) werte[name] = wert ? std::optional(b.p(*wert)) : std::nullopt;
    return werte;
}

std::string beschreiben(const std::vector<OpenomsiFund>& liste) {
    std::string aus;
    for (const auto& f : liste) aus += f.ordner + " " + f.version.value_or("-") + " " + f.quelle + "\n";
    return aus;
}

}  // namespace

TEST(OpenomsiSuchen, Places) {
    struct Fall {
        const char* was;
        std::function<void(Baum&)> anlegen;
        std::optional<std::string> omsi, gewaehlt;
        Setzungen umgebung;
        std::vector<OpenomsiFund> erwartet;  // folders with "@"
    };
    const std::string spiel = "@/spiele/OMSI 2";
    const std::u16string oo = u"openOMSI";
    const Fall faelle[] = {
        {"nothing anywhere", [](Baum&) {}, spiel, std::nullopt, {}, {}},
        {"one folder both chosen and target",
         [&](Baum& b) { b.exe("@/ziel", oo, u"1.4.2"); },
         std::nullopt, "@/ziel", {}, {{"@/ziel", "1.4.2", "gewaehlt"}}},
        {"the game folder itself is not searched",
         [&](Baum& b) {
             b.exe(spiel, oo, u"1.0");
             b.ordner("@/spiele/Leer");
         },
         spiel, std::nullopt, {}, {}},
        {"no version data and no marker", [&](Baum& b) { b.exe(spiel + "/oo", std::nullopt); }, spiel, std::nullopt, {}, {}},
        {"no version data beside the marker",
         [&](Baum& b) {
             b.exe(spiel + "/oo", std::nullopt);
             b.marke(spiel + "/oo");
         },
         spiel, std::nullopt, {}, {{spiel + "/oo", std::nullopt, "omsi"}}},
        {"a marker that is a folder does not count",
         [&](Baum& b) {
             b.exe(spiel + "/oo", std::nullopt);
             b.ordner(spiel + "/oo/" + OPENOMSI_MARKE);
         },
         spiel, std::nullopt, {}, {}},
        {"the product name in other case",
         [&](Baum& b) { b.exe(spiel + "/oo", u"OPENomsi", u"2.1"); },
         spiel, std::nullopt, {}, {{spiel + "/oo", "2.1", "omsi"}}},
        {"another product", [&](Baum& b) { b.exe(spiel + "/oo", u"Anderes", u"2.1"); }, spiel, std::nullopt, {}, {}},
        {"another product beside the marker",
         [&](Baum& b) {
             b.exe(spiel + "/oo", u"Anderes", u"2.1");
             b.marke(spiel + "/oo");
         },
         spiel, std::nullopt, {}, {{spiel + "/oo", "2.1", "omsi"}}},
        {"a quoted InstallLocation with blanks",
         [&](Baum& b) {
             b.exe("@/inst", oo, u"1.3");
             b.deinstallation("  \"  @/inst  \"\"  ");
         },
         std::nullopt, std::nullopt, {}, {{"@/inst", "1.3", "setup"}}},
        {"an InstallLocation of only quotes and blanks",
         [&](Baum& b) { b.deinstallation(" \"\" "); }, std::nullopt, std::nullopt, {}, {}},
        {"the registry switched off in test mode",
         [&](Baum& b) {
             b.exe("@/inst", oo, u"1.3");
             b.deinstallation("@/inst");
         },
         std::nullopt, std::nullopt, {{"LAUNCHER_OPENOMSI_REGISTRY", "-"}}, {}},
        {"another uninstall key in test mode",
         [&](Baum& b) {
             b.exe("@/inst", oo, u"1.3");
             b.deinstallation("@/inst", "Software\\Pruefung");
         },
         std::nullopt, std::nullopt, {{"LAUNCHER_OPENOMSI_REGISTRY", "Software\\Pruefung"}}, {{"@/inst", "1.3", "setup"}}},
        {"the switches ignored outside test mode",
         [&](Baum& b) {
             b.exe("@/inst", oo, u"1.3");
             b.deinstallation("@/inst");
             b.exe("@/ziel", oo, u"9.9");
             b.exe("@/lokal/Programs/openOMSI", oo, u"1.4");
         },
         std::nullopt, std::nullopt,
         {{"LAUNCHER_DATEN", std::nullopt}, {"LAUNCHER_OPENOMSI_REGISTRY", "-"}, {"LOCALAPPDATA", "@/lokal"}},
         {{"@/inst", "1.3", "setup"}, {"@/lokal/Programs/openOMSI", "1.4", "setup"}}},
        {"a chosen folder with separators at its end",
         [&](Baum& b) { b.exe("@/oo", oo, u"1.0"); },
         std::nullopt, "@/oo//", {}, {{"@/oo", "1.0", "gewaehlt"}}},
        {"links are skipped",
         [&](Baum& b) {
             b.exe("@/echt", oo, u"1.0");
             b.link(spiel + "/verweis", "@/echt");
             b.ordner(spiel + "/exe_verweis");
             b.link(spiel + "/exe_verweis/openomsi.exe", "@/echt/openomsi.exe");
             b.link("@/spiele/daneben_verweis", "@/echt");
         },
         spiel, std::nullopt, {}, {}},
        {"no local application data folder: the temporary folder",
         [&](Baum& b) { b.exe("@/tmp/Programs/openOMSI", oo, u"1.2"); },
         std::nullopt, std::nullopt,
         {{"LAUNCHER_OPENOMSI_ZIEL", std::nullopt}, {"LOCALAPPDATA", std::nullopt}, {"XDG_DATA_HOME", std::nullopt},
          {"HOME", ""}, {"TMPDIR", "@/tmp"}},
         {{"@/tmp/Programs/openOMSI", "1.2", "setup"}}},
        {"every place in its order; the first place decides the source",
         [&](Baum& b) {
             b.exe("@/spiele/Nachbar", oo, u"1");
             b.exe("@/inst", oo, u"2");
             b.deinstallation("@/inst");
             b.exe("@/ziel", oo, u"3");
             b.exe(spiel, oo, u"0");
             for (const char* name : {"b", "a", "B"}) b.exe(spiel + "/" + name, oo, u"4");
             b.exe("@/spiele/Andere", oo, u"5");
             b.ordner("@/spiele/Leer");
         },
         spiel, "@/spiele/Nachbar", {},
         {{"@/spiele/Nachbar", "1", "gewaehlt"},
          {"@/inst", "2", "setup"},
          {"@/ziel", "3", "setup"},
          {spiel + "/B", "4", "omsi"},
          {spiel + "/a", "4", "omsi"},
          // "b" has the comparison form of "B", which is taken.
          {"@/spiele/Andere", "5", "daneben"}}},
        {"the game folder with a slash at its end",
         [&](Baum& b) {
             b.exe(spiel, oo, u"0");
             b.exe(spiel + "/a", oo, u"4");
             b.exe("@/spiele/Andere", oo, u"5");
         },
         spiel + "/", std::nullopt, {}, {{spiel + "/a", "4", "omsi"}, {"@/spiele/Andere", "5", "daneben"}}},
        {"a game folder that does not exist",
         [&](Baum& b) { b.exe("@/spiele/Andere", oo, u"5"); },
         "@/spiele/Fehlt", std::nullopt, {}, {}},
        {"a NUL in the chosen folder names nothing",
         [&](Baum& b) { b.exe("@/oo", oo, u"1.0"); },
         std::nullopt, std::string("@/oo/openomsi.exe\0x", 19), {}, {}},
    };
    for (const auto& f : faelle) {
        Baum b;
        Umgebungen u(umgebung_fuer(b, f.umgebung));
        f.anlegen(b);
        auto orte = openomsi_suchorte(f.omsi ? std::optional(b.p(*f.omsi)) : std::nullopt,
                                      f.gewaehlt ? std::optional(b.p(*f.gewaehlt)) : std::nullopt);
        std::vector<OpenomsiFund> erwartet = f.erwartet;
        for (auto& e : erwartet) e.ordner = b.p(e.ordner);
        EXPECT_EQ(beschreiben(openomsi_suchen(orte, b.registry)), beschreiben(erwartet)) << f.was;
    }
}

TEST(OpenomsiSuchen, OnlyTheFirst3000EntriesListedAreLookedAt) {
    Baum b;
    Umgebungen u(umgebung_fuer(b, {}));
    const fs::path spiel = b.p("@/OMSI 2");
    fs::create_directories(spiel);
    for (int i = 0; i < 5000; ++i) fs::create_directory(spiel / ("o" + std::to_string(i)));
    // The order is the system's listing order, not the name order.
    auto namen = plattform::ordner_namen(spiel);
    ASSERT_TRUE(namen && namen->size() == 5000);
    exe_legen(spiel / (*namen)[2999], u"openOMSI", u"1");
    exe_legen(spiel / (*namen)[3000], u"openOMSI", u"2");
    ASSERT_EQ(*plattform::ordner_namen(spiel), *namen);

    EXPECT_EQ(unterordner_lesen(spiel.string()).size(), 3000u);
    auto liste = openomsi_suchen(openomsi_suchorte(spiel.string(), std::nullopt), b.registry);
    ASSERT_EQ(liste.size(), 1u) << beschreiben(liste);
    EXPECT_EQ(liste[0].ordner, (spiel / (*namen)[2999]).string());
}

TEST(OpenomsiSuchen, SubfoldersSortedByteByByteWithoutLinksOrFiles) {
    Baum b;
    for (const char* name : {"b", "\xC3\xA4", "B", "a b", "a"}) b.ordner(std::string("@/o/") + name);
    testhilfe::schreiben(b.p("@/o/datei"), "");
    b.link("@/o/verweis", "@/o/a");
    const std::string o = b.p("@/o");
    EXPECT_EQ(unterordner_lesen(o),
              (std::vector<std::string>{o + "/B", o + "/a", o + "/a b", o + "/b", o + "/\xC3\xA4"}));
    EXPECT_TRUE(unterordner_lesen(b.p("@/fehlt")).empty());
    EXPECT_TRUE(unterordner_lesen(b.p("@/o/datei")).empty());
}

TEST(OpenomsiSuchorte, BlankFoldersAreNoneOthersStayAsGiven) {
    Baum b;
    Umgebungen u(umgebung_fuer(b, {{"LAUNCHER_OPENOMSI_REGISTRY", " - "}}));
    auto orte = openomsi_suchorte(" \t", "");
    EXPECT_FALSE(orte.omsi);
    EXPECT_FALSE(orte.gewaehlt);
    // Only "-" exactly switches the registry off; anything else is a key.
    EXPECT_EQ(orte.deinstallation, " - ");
    EXPECT_EQ(orte.ziel, b.p("@/ziel"));
    orte = openomsi_suchorte(" C:\\OMSI ", std::nullopt);
    EXPECT_EQ(orte.omsi, " C:\\OMSI ");
}

TEST(OpenomsiAktivWaehlen, ComparisonFormDecides) {
    const std::vector<OpenomsiFund> zwei{{"C:\\Programs\\openOMSI", "1.0", "setup"}, {"D:\\OMSI 2\\openOMSI", "1.1", "omsi"}};
    struct Fall {
        const char* was;
        std::vector<OpenomsiFund> liste;
        std::optional<std::string> gewaehlt;
        std::optional<std::size_t> erwartet;
    };
    const Fall faelle[] = {
        {"nothing chosen: the first", zwei, std::nullopt, 0},
        {"the second chosen", zwei, "D:\\OMSI 2\\openOMSI", 1},
        {"slashes and a trailing slash", zwei, "d:/omsi 2/OPENOMSI/", 1},
        {"a trailing backslash", zwei, "D:\\OMSI 2\\openOMSI\\", 1},
        {"a chosen folder without the add-on: the first", zwei, "E:\\openOMSI", 0},
        {"an empty list", {}, "C:\\Programs\\openOMSI", std::nullopt},
    };
    for (const auto& f : faelle) {
        auto aktiv = openomsi_aktiv_waehlen(f.liste, f.gewaehlt);
        if (!f.erwartet) EXPECT_FALSE(aktiv) << f.was;
        else EXPECT_EQ(aktiv, f.liste[*f.erwartet]) << f.was;
    }
}

TEST(OpenomsiOrdner, TargetAndHome) {
    struct Fall {
        const char* was;
        Setzungen umgebung;
        std::string ziel;
        std::optional<std::string> heim;
    };
    const Fall faelle[] = {
        {"test mode", {{"LAUNCHER_OPENOMSI_HOME", "@/heim"}}, "@/ziel", "@/heim"},
        {"test mode without a home", {{"LAUNCHER_OPENOMSI_HOME", "  "}, {"HOME", "@/h"}}, "@/ziel", std::nullopt},
        {"a blank target in test mode",
         {{"LAUNCHER_OPENOMSI_ZIEL", " "}, {"LOCALAPPDATA", "@/lokal"}},
         "@/lokal/Programs/openOMSI", std::nullopt},
        {"outside test mode",
         {{"LAUNCHER_DATEN", std::nullopt}, {"LOCALAPPDATA", "@/lokal"}, {"HOME", "@/h"}, {"USERPROFILE", "@/u"},
          {"LAUNCHER_OPENOMSI_HOME", "@/heim"}},
         "@/lokal/Programs/openOMSI", "@/h"},
        {"no HOME: USERPROFILE",
         {{"LAUNCHER_DATEN", std::nullopt}, {"LOCALAPPDATA", "@/lokal"}, {"HOME", ""}, {"USERPROFILE", "@/u"}},
         "@/lokal/Programs/openOMSI", "@/u"},
        {"neither", {{"LAUNCHER_DATEN", std::nullopt}, {"HOME", std::nullopt}, {"USERPROFILE", std::nullopt},
                     {"LOCALAPPDATA", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}, {"TMPDIR", "@/tmp"}},
         "@/tmp/Programs/openOMSI", std::nullopt},
    };
    for (const auto& f : faelle) {
        Baum b;
        Umgebungen u(umgebung_fuer(b, f.umgebung));
        EXPECT_EQ(openomsi_ziel(), b.p(f.ziel)) << f.was;
        auto heim = openomsi_heim();
        EXPECT_EQ(heim ? std::optional(heim->string()) : std::nullopt, f.heim ? std::optional(b.p(*f.heim)) : std::nullopt)
            << f.was;
    }
}

TEST(OpenomsiFundSchreiben, KeysInOrderAndNullForNoVersion) {
    EXPECT_EQ(openomsi_fund_schreiben({"C:\\oo", std::nullopt, "omsi"}).dump(),
              R"({"ordner":"C:\\oo","version":null,"quelle":"omsi"})");
    EXPECT_EQ(openomsi_fund_schreiben({"/oo", "1.4.2", "setup"}).dump(), R"({"ordner":"/oo","version":"1.4.2","quelle":"setup"})");
}

// Only a file of the name counts; a pipe would block the read, a link is not followed.
TEST(OpenomsiIstArm64, TheMachineFieldOfOpenomsiExe) {
    TempOrdner t;
    auto legen = [&](const std::string& ordner, std::uint16_t maschine) {
        auto bild = testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"1.0"));
        bild.u16(bild.pe_kopf + 4, maschine);
        testhilfe::schreiben(t / ordner / "openomsi.exe", bild.bytes);
        return (t / ordner).string();
    };
    EXPECT_TRUE(openomsi_ist_arm64(legen("arm", 0xAA64)));
    EXPECT_FALSE(openomsi_ist_arm64(legen("x64", 0x8664)));
    EXPECT_FALSE(openomsi_ist_arm64((t / "leer").string()));
    fs::create_directories(t / "rohr");
    ASSERT_EQ(::mkfifo((t / "rohr" / "openomsi.exe").c_str(), 0600), 0);
    EXPECT_FALSE(openomsi_ist_arm64((t / "rohr").string()));
    fs::create_directories(t / "verweis");
    fs::create_symlink(t / "arm" / "openomsi.exe", t / "verweis" / "openomsi.exe");
    EXPECT_FALSE(openomsi_ist_arm64((t / "verweis").string()));
    EXPECT_FALSE(openomsi_ist_arm64(std::string("arm\0x", 5)));
}
