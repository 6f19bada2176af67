#include "openomsi/neueste.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "hilfe/openomsi_feed.hpp"
#include "hilfe/pe_bild.hpp"

using namespace tarnwick;
using R = Rueckgabe::Art;
namespace fs = std::filesystem;

namespace {

const std::string SETUP = "setup of 0.9.3";       // 14 bytes
const std::string ZIP = "archive of 0.9.3, longer";  // 24 bytes

struct Umfeld : testhilfe::OpenomsiFeedUmfeld {
    // An installation in the target folder (found as "setup").
    void installieren(const std::u16string& version, std::uint16_t maschine = 0x8664) {
        auto bild = testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", version));
        bild.u16(bild.pe_kopf + 4, maschine);
        testhilfe::schreiben(ziel() / "openomsi.exe", bild.bytes);
    }
    Rueckgabe neueste() { return rufen("openomsi_neueste"); }
};

// The result with every key; `update` for 0.9.2 installed in the target folder.
json ergebnis(json aenderungen) {
    json aus = {{"version", "0.9.3"}, {"groesse", SETUP.size()}, {"kaputt", false}, {"gesperrt", false},
                {"angebot", true},    {"neuer", true},           {"update", nullptr}};
    for (auto& [k, v] : aenderungen.items()) aus[k] = v;
    return aus;
}

}  // namespace

TEST(OpenomsiNeueste, TheOfferMatrix) {
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> vorbereiten;
        json erwartet;  // a Fehler's code when it is a text
    };
    auto update = [](Umfeld& u, const char* alt) {
        return json{{"ordner", u.ziel().string()}, {"alt", alt}, {"neu", "0.9.3"}, {"groesse", ZIP.size()}};
    };
    const Fall faelle[] = {
        {"no installation", [](Umfeld&) {}, ergebnis({{"neuer", false}})},
        {"0.9.2 installed", [](Umfeld& u) { u.installieren(u"0.9.2"); }, json("offer 0.9.2")},
        {"blocked by the switch",
         [](Umfeld& u) {
             u.installieren(u"0.9.2");
             u.schalter({{"gesperrt", {"v0.9.3"}}});
         },
         ergebnis({{"gesperrt", true}})},
        {"listed as faulty",
         [](Umfeld& u) {
             u.installieren(u"0.9.2");
             u.f.health({{"bad", {"0.9.3"}}});
         },
         ergebnis({{"kaputt", true}})},
        {"the switch offers no add-on",
         [](Umfeld& u) {
             u.installieren(u"0.9.2");
             u.schalter({{"angebot", false}});
         },
         ergebnis({{"angebot", false}})},
        {"a -pr build installed", [](Umfeld& u) { u.installieren(u"0.9.2-pr2"); }, ergebnis({})},
        {"equal versions", [](Umfeld& u) { u.installieren(u"0.9.3"); }, ergebnis({{"neuer", false}})},
        {"a newer one installed", [](Umfeld& u) { u.installieren(u"1.0"); }, ergebnis({{"neuer", false}})},
        {"an installation without a version",
         [](Umfeld& u) {
             testhilfe::schreiben(u.ziel() / "openomsi.exe", "no image");
             testhilfe::schreiben(u.ziel() / ".openomsi-files", "");
         },
         ergebnis({{"neuer", false}})},
        {"only the set-up",
         [](Umfeld& u) {
             u.installieren(u"0.9.2");
             u.veroeffentlichen("0.9.3", SETUP, std::nullopt);
         },
         ergebnis({})},
        {"only the archive",
         [](Umfeld& u) {
             u.installieren(u"0.9.2");
             u.veroeffentlichen("0.9.3", std::nullopt, ZIP);
         },
         json("offer 0.9.2 without set-up")},
        {"an ARM64 build installed", [](Umfeld& u) { u.installieren(u"0.9.2", 0xAA64); }, ergebnis({})},
        {"the feed fails",
         [](Umfeld& u) {
             u.installieren(u"0.9.2");
             u.f.release_antwort(studio::Antwort::json({{"message", "down"}}, 500));
         },
         json("openomsi_github")},
        {"the server fails: the default switch",
         [](Umfeld& u) {
             u.installieren(u"0.9.2");
             u.stand(studio::Antwort::fehler("server", "", 500));
         },
         json("offer 0.9.2")},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        u.veroeffentlichen("0.9.3", SETUP, ZIP);
        f.vorbereiten(u);
        Rueckgabe r = u.neueste();
        json erwartet = f.erwartet;
        if (erwartet == "offer 0.9.2") erwartet = ergebnis({{"update", update(u, "0.9.2")}});
        if (erwartet == "offer 0.9.2 without set-up") erwartet = ergebnis({{"groesse", nullptr}, {"update", update(u, "0.9.2")}});
        if (erwartet.is_string()) {
            ASSERT_EQ(r.art, R::Fehler) << r.json;
            EXPECT_EQ(json::parse(r.json)["code"], erwartet);
            continue;
        }
        ASSERT_EQ(r.art, R::Erfolg) << r.json;
        EXPECT_EQ(json::parse(r.json), erwartet);
        EXPECT_TRUE(u.app.ereignisse().empty());
    }
}

TEST(OpenomsiNeueste, KeysInOrderAndTheCachedLookup) {
    Umfeld u;
    u.installieren(u"0.9.2");
    u.veroeffentlichen("0.9.3", SETUP, ZIP);
    Rueckgabe r = u.neueste();
    ASSERT_EQ(r.art, R::Erfolg) << r.json;
    EXPECT_EQ(r.json.substr(0, r.json.find("\"update\"")),
              R"({"version":"0.9.3","groesse":14,"kaputt":false,"gesperrt":false,"angebot":true,"neuer":true,)");
    EXPECT_NE(r.json.find(R"("update":{"ordner":)"), std::string::npos);
    EXPECT_NE(r.json.find(R"("alt":"0.9.2","neu":"0.9.3","groesse":24})"), std::string::npos);

    // Within 600 s the feed is not asked again; the switch is, every time.
    u.uhr.vorstellen(std::chrono::seconds(599));
    EXPECT_EQ(u.neueste().art, R::Erfolg);
    EXPECT_EQ(u.f.anfragen(feed::RELEASE_PFAD).size(), 1u);
    EXPECT_EQ(u.stand_anfragen(), 2u);
    u.uhr.vorstellen(std::chrono::seconds(1));
    EXPECT_EQ(u.neueste().art, R::Erfolg);
    EXPECT_EQ(u.f.anfragen(feed::RELEASE_PFAD).size(), 2u);
}

// The chosen folder decides which installation is asked about.
TEST(OpenomsiNeueste, TheActiveInstallationIsTheChosenOne) {
    Umfeld u;
    u.installieren(u"0.9.2");
    testhilfe::exe_legen(u.t / "anders", u"openOMSI", u"0.9.3");
    u.veroeffentlichen("0.9.3", SETUP, ZIP);
    u.kern->einstellungen->aendern([&](Einstellungen e) {
        e.openomsi_pfad = (u.t / "anders").string();
        return e;
    });
    Rueckgabe r = u.neueste();
    ASSERT_EQ(r.art, R::Erfolg) << r.json;
    EXPECT_EQ(json::parse(r.json), ergebnis({{"neuer", false}}));
}
