#include <gtest/gtest.h>

#include "grundlage/json.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/openomsi_umfeld.hpp"
#include "kanal/befehle.hpp"
#include "openomsi/openomsi.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/startmerker.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using R = Rueckgabe::Art;
namespace fs = std::filesystem;

namespace {

struct Umfeld : testhilfe::OpenomsiUmfeld {
    testhilfe::AufnahmeApp app;

    Rueckgabe rufen(const std::string& name, json argumente = json::object()) {
        return testhilfe::aufrufen(befehlstabelle(), kern, app, name, std::move(argumente));
    }
    json ok(const std::string& name, json argumente = json::object()) {
        Rueckgabe r = rufen(name, std::move(argumente));
        EXPECT_EQ(r.art, R::Erfolg) << r.json;
        return json::parse(r.json);
    }
    json stand() { return ok("openomsi_stand"); }
    json waehlen_befehl(json pfad) { return ok("openomsi_waehlen", {{"pfad", std::move(pfad)}}); }

    json fund(const std::string& name, const char* version, const char* quelle) const {
        return {{"ordner", ordner(name)}, {"version", version ? json(version) : json(nullptr)}, {"quelle", quelle}};
    }
    std::string einstellungen_datei() const { return testhilfe::lesen(t / "daten" / "einstellungen.json"); }
};

}  // namespace

TEST(OpenomsiStandBefehl, NothingInstalled) {
    Umfeld u;
    const json s = u.stand();
    EXPECT_EQ(s.dump(), json({{"liste", json::array()},
                              {"aktiv", nullptr},
                              {"ziel", u.ordner("ziel")},
                              {"laedt", false},
                              {"banner_weg", false}})
                            .dump());
    // The keys in this order.
    EXPECT_EQ(u.rufen("openomsi_stand").json.substr(0, 9), R"({"liste":)");
}

TEST(OpenomsiStandBefehl, ListActiveAndTheCacheItFills) {
    Umfeld u;
    u.installieren("ziel", u"1.0");
    u.installieren("spiele/openOMSI", u"1.1");
    fs::create_directories(u.t / "spiele" / "OMSI 2");
    u.kern->einstellungen->aendern([&](const Einstellungen& e) {
        Einstellungen neu = e;
        neu.omsi_pfad = u.ordner("spiele/OMSI 2");
        return neu;
    });
    const json liste = json::array({u.fund("ziel", "1.0", "setup"), u.fund("spiele/openOMSI", "1.1", "daneben")});
    json s = u.stand();
    EXPECT_EQ(s["liste"], liste);
    EXPECT_EQ(s["aktiv"], liste[0]);

    // The start buttons' cached state takes this discovery's answer.
    EXPECT_EQ(u.suchen(), 1);
    EXPECT_EQ(openomsi_stand_gepuffert(*u.kern)->ordner, u.ordner("ziel"));
    EXPECT_EQ(u.suchen(), 1);

    // The setting names the second.
    u.waehlen_befehl(u.ordner("spiele/openOMSI"));
    s = u.stand();
    EXPECT_EQ(s["aktiv"], u.fund("spiele/openOMSI", "1.1", "gewaehlt"));
    EXPECT_EQ(s["liste"][0], s["aktiv"]);
    EXPECT_EQ(openomsi_stand_gepuffert(*u.kern)->quelle, "gewaehlt");
}

TEST(OpenomsiStandBefehl, LaedtWhileTheAddOnJobSlotIsTaken) {
    Umfeld u;
    u.kern->openomsi->openomsi_auftrag.setzen(neuer_abbruch());
    EXPECT_EQ(u.stand()["laedt"], true);
    u.kern->openomsi->openomsi_auftrag.setzen(nullptr);
    EXPECT_EQ(u.stand()["laedt"], false);
}

TEST(OpenomsiStandBefehl, AFailedDiscoveryIsIntern) {
    Umfeld u;
    u.registry->werfen = true;
    Rueckgabe r = u.rufen("openomsi_stand");
    ASSERT_EQ(r.art, R::Fehler);
    EXPECT_EQ(json::parse(r.json), json({{"code", "intern"}, {"text", "registry kaputt"}, {"wert", nullptr}}));
}

TEST(OpenomsiAusblenden, BannerStaysHiddenUntilTheRestart) {
    Umfeld u;
    EXPECT_EQ(u.stand()["banner_weg"], false);
    EXPECT_EQ(u.ok("openomsi_ausblenden"), nullptr);
    EXPECT_EQ(u.stand()["banner_weg"], true);
    EXPECT_EQ(u.stand()["banner_weg"], true);
    u.kern = u.neuer_kern();
    EXPECT_EQ(u.stand()["banner_weg"], false);
}

TEST(OpenomsiWaehlen, TrimsBlanksAndTrailingSeparators) {
    for (const std::string ende : {"\\", "/", "\\/\\"}) {
        Umfeld u;
        u.installieren("oo", u"1.0");
        const json aus = u.waehlen_befehl("  \t" + u.ordner("oo") + ende + " \xC2\xA0");
        EXPECT_EQ(aus["einstellungen"]["openomsi_pfad"], u.ordner("oo")) << ende;
        EXPECT_EQ(aus["einstellungen"], json::parse(u.einstellungen_datei())) << ende;
        EXPECT_EQ(u.kern->einstellungen->kopie().openomsi_pfad, u.ordner("oo")) << ende;
    }
}

TEST(OpenomsiWaehlen, AFolderWithoutTheAddOnChangesNothing) {
    Umfeld u;
    u.installieren("oo", u"1.0");
    u.waehlen_befehl(u.ordner("oo"));
    u.stand();
    const std::string datei = u.einstellungen_datei();
    const int suchen = u.suchen();

    fs::create_directories(u.t / "leer");
    testhilfe::exe_legen(u.t / "fremd", u"Anderes", u"1.0");
    for (const std::string& ordner : {u.ordner("leer"), u.ordner("fremd"), u.ordner("fehlt")}) {
        Rueckgabe r = u.rufen("openomsi_waehlen", {{"pfad", ordner}});
        ASSERT_EQ(r.art, R::Fehler) << ordner;
        EXPECT_EQ(json::parse(r.json), json({{"code", "openomsi_ordner"}, {"text", ""}, {"wert", nullptr}}));
    }
    EXPECT_EQ(u.einstellungen_datei(), datei);
    EXPECT_EQ(u.kern->einstellungen->kopie().openomsi_pfad, u.ordner("oo"));
    // The cached state is still the one of the last discovery.
    openomsi_stand_gepuffert(*u.kern);
    EXPECT_EQ(u.suchen(), suchen);
}

TEST(OpenomsiWaehlen, NullOrBlanksClearTheSettingWithoutACheck) {
    for (const json& leer : {json(nullptr), json("  \t "), json("\\/")}) {
        Umfeld u;
        u.installieren("ziel", u"1.0");
        u.installieren("oo", u"2.0");
        u.waehlen_befehl(u.ordner("oo"));
        EXPECT_EQ(u.stand()["aktiv"]["ordner"], u.ordner("oo"));

        const json aus = u.waehlen_befehl(leer);
        EXPECT_EQ(aus["einstellungen"]["openomsi_pfad"], nullptr) << leer;
        EXPECT_EQ(json::parse(u.einstellungen_datei())["openomsi_pfad"], nullptr) << leer;
        EXPECT_EQ(u.stand()["aktiv"], u.fund("ziel", "1.0", "setup")) << leer;
    }
    // A missing argument counts as null.
    Umfeld u;
    EXPECT_EQ(u.ok("openomsi_waehlen")["einstellungen"]["openomsi_pfad"], nullptr);
    // A root is a folder, not a blank: it keeps its separator and is checked.
    Rueckgabe r = u.rufen("openomsi_waehlen", {{"pfad", " / "}});
    EXPECT_EQ(json::parse(r.json)["code"], "openomsi_ordner");
}

TEST(OpenomsiWaehlen, TheStartButtonsDiscoverAgainAfterAChoice) {
    Umfeld u;
    u.installieren("ziel", u"1.0");
    u.installieren("oo", u"2.0");
    EXPECT_EQ(openomsi_stand_gepuffert(*u.kern)->ordner, u.ordner("ziel"));
    EXPECT_EQ(u.suchen(), 1);
    u.waehlen_befehl(u.ordner("oo"));
    EXPECT_EQ(openomsi_stand_gepuffert(*u.kern)->ordner, u.ordner("oo"));
    EXPECT_EQ(u.suchen(), 2);
}

TEST(OpenomsiWaehlen, AFailedSaveIsTheReplyAndChangesNothing) {
    Umfeld u;
    u.installieren("oo", u"1.0");
    openomsi_stand_gepuffert(*u.kern);
    // The settings file's place is taken by a folder that cannot be replaced.
    fs::create_directories(u.t / "daten" / "einstellungen.json" / "inhalt");
    Rueckgabe r = u.rufen("openomsi_waehlen", {{"pfad", u.ordner("oo")}});
    ASSERT_EQ(r.art, R::Fehler);
    EXPECT_EQ(json::parse(r.json)["code"], "datei");
    EXPECT_EQ(u.kern->einstellungen->kopie().openomsi_pfad, std::nullopt);
    openomsi_stand_gepuffert(*u.kern);
    EXPECT_EQ(u.suchen(), 1);
}
