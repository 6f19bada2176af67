#include <gtest/gtest.h>

#include "grundlage/json.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/openomsi_umfeld.hpp"
#include "rahmen/einstellungen_befehle.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/startmerker.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {

struct Umfeld : testhilfe::OpenomsiUmfeld {
    std::optional<OpenomsiFund> aktiv() { return openomsi_stand_gepuffert(*kern); }
};

}  // namespace

TEST(OpenomsiStandPuffer, FreshOnlyForTheSameKeyAndUnder10WholeSeconds) {
    const Zeitpunkt t0{std::chrono::hours(1)};
    const OpenomsiFund fund{"C:\\oo", "1.0", "setup"};
    struct Fall {
        const char* was;
        std::string schluessel;
        Zeitpunkt jetzt;
        bool frisch;
    };
    const Fall faelle[] = {
        {"at once", "D:\\OMSI 2|C:\\oo", t0, true},
        {"9.999 s", "D:\\OMSI 2|C:\\oo", t0 + 9999ms, true},
        {"10 s", "D:\\OMSI 2|C:\\oo", t0 + 10s, false},
        {"an hour", "D:\\OMSI 2|C:\\oo", t0 + 1h, false},
        {"a clock that went back", "D:\\OMSI 2|C:\\oo", t0 - 1h, true},
        {"another add-on folder", "D:\\OMSI 2|", t0, false},
        {"another game folder", "D:\\OMSI|C:\\oo", t0, false},
        {"another letter case", "d:\\OMSI 2|C:\\oo", t0, false},
    };
    OpenomsiStandPuffer puffer;
    EXPECT_FALSE(puffer.frisch("D:\\OMSI 2|C:\\oo", t0));
    puffer.ersetzen({"D:\\OMSI 2|C:\\oo", t0, fund});
    for (const auto& f : faelle) {
        auto gemerkt = puffer.frisch(f.schluessel, f.jetzt);
        EXPECT_EQ(gemerkt.has_value(), f.frisch) << f.was;
        if (gemerkt) {
            EXPECT_EQ(*gemerkt, fund) << f.was;
        }
    }
    puffer.leeren();
    EXPECT_FALSE(puffer.frisch("D:\\OMSI 2|C:\\oo", t0));
}

TEST(OpenomsiStandSchluessel, BothSettingsAsStored) {
    Umfeld u;
    EXPECT_EQ(openomsi_stand_schluessel(*u.kern), "|");
    u.kern->einstellungen->aendern([](const Einstellungen& e) {
        Einstellungen neu = e;
        neu.omsi_pfad = "D:\\OMSI 2";
        neu.openomsi_pfad = " C:\\Programs\\openOMSI\\";
        return neu;
    });
    EXPECT_EQ(openomsi_stand_schluessel(*u.kern), "D:\\OMSI 2| C:\\Programs\\openOMSI\\");
}

TEST(OpenomsiStandGepuffert, OneDiscoveryPer10Seconds) {
    Umfeld u;
    u.installieren("ziel", u"1.4.2");
    const OpenomsiFund erwartet{u.ordner("ziel"), "1.4.2", "setup"};
    EXPECT_EQ(u.aktiv(), erwartet);
    EXPECT_EQ(u.suchen(), 1);
    u.uhr.vorstellen(3s);
    EXPECT_EQ(u.aktiv(), erwartet);
    EXPECT_EQ(u.suchen(), 1);
    u.uhr.vorstellen(6999ms);
    EXPECT_EQ(u.aktiv(), erwartet);
    EXPECT_EQ(u.suchen(), 1);
    u.uhr.vorstellen(1ms);  // 10 s after the store
    EXPECT_EQ(u.aktiv(), erwartet);
    EXPECT_EQ(u.suchen(), 2);
    // The age counts from the newest store.
    u.uhr.vorstellen(9s);
    EXPECT_EQ(u.aktiv(), erwartet);
    EXPECT_EQ(u.suchen(), 2);
}

TEST(OpenomsiStandGepuffert, AStoredNoneIsServedWhileFresh) {
    Umfeld u;
    EXPECT_EQ(u.aktiv(), std::nullopt);
    u.installieren("ziel", u"1.4.2");
    u.uhr.vorstellen(3s);
    EXPECT_EQ(u.aktiv(), std::nullopt);
    EXPECT_EQ(u.suchen(), 1);
    u.uhr.vorstellen(7s);
    EXPECT_EQ(u.aktiv(), (OpenomsiFund{u.ordner("ziel"), "1.4.2", "setup"}));
    EXPECT_EQ(u.suchen(), 2);
}

TEST(OpenomsiStandGepuffert, AChangedSettingOrForgettingForcesANewDiscovery) {
    Umfeld u;
    u.installieren("ziel", u"1.0");
    u.installieren("zweit", u"2.0");
    EXPECT_EQ(u.aktiv()->ordner, u.ordner("ziel"));

    u.uhr.vorstellen(1s);
    u.waehlen(u.ordner("zweit"));
    EXPECT_EQ(u.aktiv(), (OpenomsiFund{u.ordner("zweit"), "2.0", "gewaehlt"}));
    EXPECT_EQ(u.suchen(), 2);

    // The settings page's save, whatever it changes.
    u.uhr.vorstellen(1s);
    Einstellungen neu = u.kern->einstellungen->kopie();
    neu.dunkel = !neu.dunkel;
    einstellungen_setzen(*u.kern, neu);
    u.aktiv();
    EXPECT_EQ(u.suchen(), 3);

    u.uhr.vorstellen(1s);
    openomsi_stand_vergessen(*u.kern);
    u.aktiv();
    EXPECT_EQ(u.suchen(), 4);
    u.aktiv();
    EXPECT_EQ(u.suchen(), 4);
}

TEST(OpenomsiStandGepuffert, TheKeyIsTheOneBeforeTheDiscovery) {
    Umfeld u;
    u.installieren("ziel", u"1.0");
    // The setting changes while the discovery runs: the answer is stored under the old key,
    // so the next call discovers again.
    u.registry->waehrenddessen = [&] { u.waehlen(u.ordner("ziel")); };
    EXPECT_EQ(u.aktiv()->quelle, "setup");
    EXPECT_EQ(u.aktiv()->quelle, "gewaehlt");
    EXPECT_EQ(u.suchen(), 2);
    u.aktiv();
    EXPECT_EQ(u.suchen(), 2);
}

TEST(OpenomsiStandGepuffert, AFailedDiscoveryIsInternAndLeavesTheSlot) {
    Umfeld u;
    u.installieren("ziel", u"1.0");
    const Zeitpunkt gespeichert = u.uhr.jetzt();
    const auto erwartet = u.aktiv();
    ASSERT_TRUE(erwartet);
    u.uhr.vorstellen(10s);
    u.registry->werfen = true;
    auto a = testhilfe::ausgang([&] { return u.aktiv(); });
    ASSERT_TRUE(std::holds_alternative<Fehler>(a));
    EXPECT_EQ(std::get<Fehler>(a), fehler_mit_text("intern", "registry kaputt"));
    const std::string schluessel = openomsi_stand_schluessel(*u.kern);
    EXPECT_EQ(u.kern->spielstart->openomsi_stand_puffer.frisch(schluessel, gespeichert), erwartet);
}
