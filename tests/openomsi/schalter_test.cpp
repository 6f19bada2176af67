#include <gtest/gtest.h>

#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"
#include "openomsi/schalter.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::im_hintergrund;
using testhilfe::laeuft_noch;
using testhilfe::TempOrdner;
using testhilfe::warten_bis;

namespace {

const std::string STAND = "/konto/api/stand";

struct SchalterUmgebung {
    TempOrdner ordner;
    studio::Server server;
    KunstUhr uhr;
    std::shared_ptr<Kern> kern;

    SchalterUmgebung() {
        KernDienste dienste;
        dienste.uhr = &uhr;
        kern = kern_bauen(ordner.pfad(), server.adresse(), dienste);
        sprache_setzen("de");
    }

    void sprache_setzen(const std::string& sprache) {
        kern->einstellungen->aendern([&](Einstellungen e) {
            e.sprache = sprache;
            return e;
        });
    }

    void antwort(json stand) { server.setze("GET", STAND, studio::Antwort::ok(std::move(stand))); }
};

}  // namespace

// A server that answers after 9 s: the refresh gives the defaults at 8 s and the kept switch
// stays; a successful refresh replaces it, so readers of the copy see the new flags.
TEST(StandAuffrischen, LateOrFailingServerGivesTheDefaultsAndKeepsTheSwitch) {
    SchalterUmgebung u;
    EXPECT_EQ(openomsi_schalter_kopie(*u.kern), OpenomsiSchalter{});
    u.antwort({{"openomsi", {{"direkt", false}}}});
    const OpenomsiSchalter ohne_direkt{{}, true, true, false};
    EXPECT_EQ(stand_auffrischen(*u.kern), ohne_direkt);
    EXPECT_EQ(openomsi_schalter_kopie(*u.kern), ohne_direkt);

    const Zeitpunkt beginn = u.uhr.jetzt();
    u.server.setze("GET", STAND, [&, beginn](const studio::Anfrage&) {
        warten_bis([&] { return u.uhr.jetzt() >= beginn + 9s; });
        return studio::Antwort::ok({{"openomsi", {{"start", false}}}});
    });
    u.server.vergessen();
    auto zukunft = im_hintergrund([&] { return stand_auffrischen(*u.kern); });
    ASSERT_TRUE(warten_bis([&] { return u.server.anfragen().size() == 1; }));
    u.uhr.vorstellen(7999ms);
    EXPECT_TRUE(laeuft_noch(zukunft));
    u.uhr.vorstellen(1ms);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready) << "the refresh did not give up at 8 s";
    auto ergebnis = zukunft.get();
    ASSERT_TRUE(std::holds_alternative<OpenomsiSchalter>(ergebnis));
    EXPECT_EQ(std::get<OpenomsiSchalter>(ergebnis), OpenomsiSchalter{});
    u.uhr.vorstellen(1s);  // the server's late answer reaches nobody
    EXPECT_EQ(openomsi_schalter_kopie(*u.kern), ohne_direkt);

    const std::pair<const char*, studio::Antwort> fehlschlaege[] = {
        {"refusal", studio::Antwort::fehler("wartung", "", 503)},
        {"not JSON", studio::Antwort{200, "<html>", "text/html"}},
        {"ok missing", studio::Antwort::json({{"openomsi", {{"start", false}}}})},
    };
    for (const auto& [was, antwort] : fehlschlaege) {
        u.server.setze("GET", STAND, antwort);
        EXPECT_EQ(stand_auffrischen(*u.kern), OpenomsiSchalter{}) << was;
        EXPECT_EQ(openomsi_schalter_kopie(*u.kern), ohne_direkt) << was;
    }

    u.antwort({{"openomsi", {{"angebot", false}, {"gesperrt", {"v1.0"}}}}});
    const OpenomsiSchalter neu{{"1.0"}, false, true, true};
    EXPECT_EQ(stand_auffrischen(*u.kern), neu);
    EXPECT_EQ(openomsi_schalter_kopie(*u.kern), neu);
}

// The refresh asks in the settings' language.
TEST(StandAuffrischen, AsksInTheSettingsLanguage) {
    SchalterUmgebung u;
    u.sprache_setzen("en");
    u.server.setze("GET", "/en" + STAND, studio::Antwort::ok({{"openomsi", {{"start", false}}}}));
    EXPECT_EQ(stand_auffrischen(*u.kern), (OpenomsiSchalter{{}, true, false, true}));
    EXPECT_EQ(u.server.anfragen("/en" + STAND).size(), 1u);
}
