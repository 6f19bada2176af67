#include "shop/belege.hpp"

#include <gtest/gtest.h>

#include "grundlage/base64.hpp"
#include "hilfe/testkern.hpp"

using namespace tarnwick;
using testhilfe::fehler_wert;
using testhilfe::Testkern;
namespace fs = std::filesystem;

namespace {

std::string pdf(std::size_t groesse) {
    std::string inhalt = "%PDF-1.7\n";
    inhalt.resize(std::max<std::size_t>(groesse, 9), 'x');
    return inhalt.substr(0, groesse);
}

struct Umfeld : Testkern {
    Umfeld() : Testkern(belege_befehle()) { anmelden(); }
    // The server's answer for one path below "kasse/".
    void bieten(const std::string& weg, const json& antwort) {
        server.setze("GET", "/konto/api/kasse/" + weg, studio::Antwort::ok(antwort));
    }
    void bieten(const std::string& weg, const std::string& bytes, const std::string& name = "Rechnung.pdf") {
        bieten(weg, json{{"daten", base64_schreiben(bytes)}, {"name", name}});
    }
};

TEST(KassePdf, ThePathsOfBothKinds) {
    Umfeld u;
    u.bieten("bestellung/42/rechnung/7", pdf(100));
    u.bieten("bestellung/42/rechnung/0", pdf(100));
    u.bieten("bestellung/42/vertrag", pdf(100), "Vertrag.pdf");
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 42}, {"art", "rechnung"}, {"nr", 7}}), nullptr);
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 42}, {"art", "rechnung"}}), nullptr);       // nr missing: 0
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 42}, {"art", "rechnung"}, {"nr", nullptr}}), nullptr);
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 42}, {"art", "vertrag"}, {"nr", 9}}), nullptr);  // nr ignored
    std::vector<std::string> pfade;
    for (auto& a : u.server.anfragen()) {
        pfade.push_back(a.ziel);
        EXPECT_EQ(a.kopfwert("x-launcher-token"), std::string(64, 'a'));
        EXPECT_EQ(a.methode, "GET");
    }
    EXPECT_EQ(pfade, (std::vector<std::string>{"/konto/api/kasse/bestellung/42/rechnung/7",
                                               "/konto/api/kasse/bestellung/42/rechnung/0",
                                               "/konto/api/kasse/bestellung/42/rechnung/0",
                                               "/konto/api/kasse/bestellung/42/vertrag"}));
    auto ziele = u.oeffner.ziele();
    ASSERT_EQ(ziele.size(), 4u);
    EXPECT_EQ(fs::path(ziele[3]), u.zwischen("Tarnwick Launcher Dokumente") / "Vertrag.pdf");

    // English asks below "/en"; another kind asks nothing.
    u.sprache("en");
    u.server.setze("GET", "/en/konto/api/kasse/bestellung/1/vertrag", studio::Antwort::ok({{"daten", base64_schreiben(pdf(10))}}));
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 1}, {"art", "vertrag"}}), nullptr);
    u.server.vergessen();
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 1}, {"art", "Rechnung"}}), fehler_wert("unbekannt"));
    EXPECT_TRUE(u.server.anfragen().empty());
}

TEST(KassePdf, FileNamesOfTheServersSuggestion) {
    const std::pair<std::string, std::string> faelle[] = {
        {"Rechnung-2024_01.pdf", "Rechnung-2024_01.pdf"},
        {"../../x.pdf", "Beleg_42.pdf"},        // "....x.pdf" holds ".."
        {"Meine Rechnung/Mai.pdf", "MeineRechnungMai.pdf"},
        {"RECHNUNG.PDF", "RECHNUNG.PDF"},       // the ending in capitals passes and is kept
        {"a.pdf", "a.pdf"},                      // exactly 5 bytes
        {".pdf", "Beleg_42.pdf"},                // 4
        {std::string(115, 'a') + ".pdf", std::string(115, 'a') + ".pdf"},  // 119
        {std::string(116, 'a') + ".pdf", "Beleg_42.pdf"},                   // 120
        {"Übersicht.pdf", "bersicht.pdf"},       // letters outside ASCII go before counting
        {"\xc3\xa4\xc3\xb6.pdf", "Beleg_42.pdf"},  // nothing but ".pdf" left
        {"rechnung.txt", "Beleg_42.pdf"},
        {"rechnung.pdf.exe", "Beleg_42.pdf"},
        {"", "Beleg_42.pdf"},
    };
    for (const auto& [vorschlag, name] : faelle) EXPECT_EQ(beleg_dateiname(vorschlag, 42), name) << vorschlag;

    // A name that is no text, or none: the fallback.
    Umfeld u;
    u.bieten("bestellung/5/vertrag", json{{"daten", base64_schreiben(pdf(10))}, {"name", 17}});
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 5}, {"art", "vertrag"}}), nullptr);
    EXPECT_EQ(fs::path(u.oeffner.warten()).filename(), "Beleg_5.pdf");
}

TEST(KassePdf, OnlyAPdfFromFourBytesTo60MiB) {
    Umfeld u;
    struct Fall {
        const char* name;
        json antwort;
        json erwartet;
    };
    const std::string genau = pdf(BELEG_GRENZE);
    const Fall faelle[] = {
        {"%PDF alone", json{{"daten", base64_schreiben("%PDF")}}, nullptr},
        {"exactly 60 MiB", json{{"daten", base64_schreiben(genau)}}, nullptr},
        {"one byte more", json{{"daten", base64_schreiben(genau + "x")}}, fehler_wert("dokument")},
        {"three bytes", json{{"daten", base64_schreiben("%PD")}}, fehler_wert("dokument")},
        {"no PDF", json{{"daten", base64_schreiben("<html>")}}, fehler_wert("dokument")},
        {"no daten", json::object(), fehler_wert("dokument")},
        {"daten a number", json{{"daten", 3}}, fehler_wert("dokument")},
        {"without padding", json{{"daten", "JVBERg"}}, fehler_wert("server")},
        {"a line break", json{{"daten", "JVBE\nRi0x"}}, fehler_wert("server")},
        {"another alphabet", json{{"daten", "JVBERi0x-_=="}}, fehler_wert("server")},
    };
    int n = 0;
    for (const auto& f : faelle) {
        const std::string weg = "bestellung/" + std::to_string(++n) + "/vertrag";
        u.bieten(weg, f.antwort);
        EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", n}, {"art", "vertrag"}}), f.erwartet) << f.name;
    }
    EXPECT_EQ(fs::file_size(u.zwischen("Tarnwick Launcher Dokumente") / "Beleg_2.pdf"), BELEG_GRENZE);
    EXPECT_EQ(testhilfe::lesen(u.zwischen("Tarnwick Launcher Dokumente") / "Beleg_1.pdf"), "%PDF");
    EXPECT_EQ(u.oeffner.ziele().size(), 2u);
}

TEST(KassePdf, AgainOverwritesAndAnOpenerFailureKeepsTheFile) {
    Umfeld u;
    u.bieten("bestellung/3/vertrag", pdf(50), "V.pdf");
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 3}, {"art", "vertrag"}}), nullptr);
    u.bieten("bestellung/3/vertrag", pdf(20), "V.pdf");
    u.oeffner.scheitern("kein PDF-Programm");
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 3}, {"art", "vertrag"}}), fehler_wert("oeffnen", "kein PDF-Programm"));
    EXPECT_EQ(testhilfe::lesen(u.zwischen("Tarnwick Launcher Dokumente") / "V.pdf"), pdf(20));
}

TEST(KassePdf, SignInMissingOrNoLongerValid) {
    Umfeld u;
    u.server.setze("GET", "/konto/api/kasse/bestellung/1/vertrag", studio::Antwort::fehler("anmeldung", "abgelaufen", 401));
    testhilfe::schreiben(u.t / "daten" / "konto.json", "{}");
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 1}, {"art", "vertrag"}})["code"], "anmeldung");
    EXPECT_FALSE(token_lesen(*u.kern));  // forgotten before the answer
    EXPECT_FALSE(fs::exists(u.t / "daten" / "konto.json"));
    u.server.vergessen();
    EXPECT_EQ(u.antwort("kasse_pdf", {{"kauf", 1}, {"art", "vertrag"}}), fehler_wert("anmeldung"));
    EXPECT_TRUE(u.server.anfragen().empty());
}

// A documents folder that cannot be made: "datei".
TEST(KassePdf, AFolderThatCannotBeMade) {
    Umfeld u;
    u.bieten("bestellung/1/vertrag", pdf(10));
    fs::create_directories(u.t / "daten");
    testhilfe::schreiben(u.t / "daten" / "zwischen", "eine Datei");
    auto f = u.antwort("kasse_pdf", {{"kauf", 1}, {"art", "vertrag"}});
    EXPECT_EQ(f["code"], "datei");
    EXPECT_FALSE(f["text"].get<std::string>().empty());
}

}  // namespace
