#include <gtest/gtest.h>

#include "grundlage/dateien.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "grundlage/json.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"
#include "programm/lib.hpp"
#include "studio.hpp"

using namespace tarnwick;

namespace {

const std::string TOKEN(64, 'f');

struct Umfeld {
    testhilfe::TempOrdner t;
    studio::Server server;
    std::shared_ptr<testhilfe::SpeicherSchluesselbund> bund = std::make_shared<testhilfe::SpeicherSchluesselbund>();
    std::shared_ptr<Kern> kern;

    Umfeld(bool angemeldet, const std::string& einstellungen = R"({"omsi_pfad":"","sprache":"de"})") {
        testhilfe::Umgebung u("LAUNCHER_TRESOR", nullptr);
        testhilfe::schreiben(t / "einstellungen.json", einstellungen);
        testhilfe::schreiben(t / "konto.json", R"({"name":"alt"})");
        testhilfe::schreiben(t / "bibliothek.json", "[]");
        if (angemeldet) bund->schreiben("Tarnwick Launcher", "geraetetoken", TOKEN);
        KernDienste d;
        d.plattform.schluesselbund = bund;
        kern = kern_bauen(t.pfad(), server.adresse(), d);
    }
};

}  // namespace

TEST(Start, SignedOutSendsNothingAndAnswersEightKeysInOrder) {
    Umfeld u(false, R"({"omsi_pfad":null,"zwischen_ordner":"  ","sprache":"en"})");
    geordnet a = start(*u.kern);
    std::vector<std::string> schluessel;
    for (auto& [k, v] : a.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{"angemeldet", "einstellungen", "omsi", "server", "unlesbar",
                                                     "update_bereit", "version", "zwischen_ordner"}));
    EXPECT_EQ(a["unlesbar"], geordnet::array());
    EXPECT_EQ(a["angemeldet"], false);
    EXPECT_EQ(json_kompakt(a["omsi"]), R"({"gueltig":false,"pfad":null})");
    EXPECT_EQ(a["server"], u.server.adresse());
    EXPECT_EQ(a["update_bereit"], false);
    EXPECT_EQ(a["version"], "0.2.16");
    EXPECT_EQ(a["zwischen_ordner"], (u.t / "downloads").string());
    EXPECT_EQ(a["einstellungen"]["sprache"], "en");
    EXPECT_EQ(a["einstellungen"].begin().key(), "omsi_pfad");
    EXPECT_TRUE(u.server.anfragen().empty());
}

TEST(Start, AccountRefresh) {
    struct Fall {
        const char* was;
        std::optional<studio::Antwort> antwort;  // none: the server is down
        bool angemeldet;
        std::optional<std::string> konto;        // konto.json afterwards, none: deleted
        bool bibliothek;
    };
    const Fall faelle[] = {
        {"account in the reply", studio::Antwort::ok({{"konto", {{"name", "neu"}}}}), true, "{\n  \"name\": \"neu\"\n}", true},
        {"null account", studio::Antwort::ok({{"konto", nullptr}}), true, "null", true},
        {"no account key", studio::Antwort::ok({{"launcher", 1}}), true, R"({"name":"alt"})", true},
        {"sign-in expired", studio::Antwort::fehler("anmeldung", "", 401), false, std::nullopt, false},
        {"other server code", studio::Antwort::fehler("wartung", "", 503), true, R"({"name":"alt"})", true},
        {"server down", std::nullopt, true, R"({"name":"alt"})", true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u(true);
        if (f.antwort) u.server.setze("GET", "/konto/api/konto", *f.antwort);
        else u.server.stoppen();
        geordnet a = start(*u.kern);
        EXPECT_EQ(a["angemeldet"], f.angemeldet);
        EXPECT_EQ(datei_lesen(u.t / "konto.json"), f.konto);
        EXPECT_EQ(fs::exists(u.t / "bibliothek.json"), f.bibliothek);
        EXPECT_EQ(u.bund->anzahl(), f.angemeldet ? 1u : 0u);
        if (f.antwort) {
            auto anfragen = u.server.anfragen("/konto/api/konto");
            ASSERT_EQ(anfragen.size(), 1u);
            EXPECT_EQ(anfragen[0].kopfwert("x-launcher-token"), TOKEN);
        }
    }
}

TEST(Start, UnreadableSettingsAreKeptAsTheyWereAndToldOnce) {
    struct Fall {
        const char* was;
        std::string inhalt;  // of einstellungen.json; empty: a folder stands there
        bool fruehere_kopie = false;
    };
    const Fall faelle[] = {
        {"byte-order mark", "\xEF\xBB\xBF{\"sprache\":\"de\",\"dunkel\":true}"},
        {"a value of the wrong type", R"({"omsi_pfad":"/mein/OMSI 2","sprache":"de","dunkel":"ja"})"},
        {"a key given twice", R"({"sprache":"de","sprache":"en"})"},
        {"cut off", R"({"omsi_pfad":"/mein/OMSI 2","spr)"},
        {"larger than any settings file", "{\"sprache\":\"de\"}" + std::string(1u << 20, ' ')},
        {"a folder in its place", ""},
        {"an earlier unreadable copy", R"({"dunkel":1})", true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        testhilfe::TempOrdner t;
        const fs::path datei = t / "einstellungen.json";
        if (f.inhalt.empty()) testhilfe::schreiben(datei / "drin", "bleibt");
        else testhilfe::schreiben(datei, f.inhalt);
        if (f.fruehere_kopie) testhilfe::schreiben(t / "einstellungen.unlesbar.json", "die erste");
        // The search for the game finds a folder and saves the settings at once.
        KernDienste d;
        d.omsi_finden = [] { return std::vector<std::string>{"/gefunden/OMSI 2"}; };
        auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", d);

        Einstellungen erwartet;
        erwartet.omsi_pfad = "/gefunden/OMSI 2";
        erwartet.sprache = kern->einstellungen->kopie().sprache;
        EXPECT_EQ(kern->einstellungen->kopie(), erwartet);
        EXPECT_EQ(einstellungen_laden(t.pfad()), erwartet);
        // The unreadable file is kept beside, as it was, and no earlier copy is replaced.
        const fs::path kopie = t / (f.fruehere_kopie ? "einstellungen.unlesbar-2.json" : "einstellungen.unlesbar.json");
        EXPECT_EQ(testhilfe::lesen(f.inhalt.empty() ? kopie / "drin" : kopie), f.inhalt.empty() ? "bleibt" : f.inhalt);
        if (f.fruehere_kopie) {
            EXPECT_EQ(testhilfe::lesen(t / "einstellungen.unlesbar.json"), "die erste");
        }

        EXPECT_EQ(start(*kern)["unlesbar"], geordnet::array({"einstellungen.json"}));
        EXPECT_EQ(start(*kern)["unlesbar"], geordnet::array());
    }
}

TEST(Start, ReadableSettingsAreLeftWhereTheyAre) {
    testhilfe::TempOrdner t;
    const std::string inhalt = R"({"omsi_pfad":"","sprache":"en","dunkel":true,"alt":1})";
    testhilfe::schreiben(t / "einstellungen.json", inhalt);
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", KernDienste{});
    EXPECT_TRUE(kern->einstellungen->kopie().dunkel);
    EXPECT_EQ(testhilfe::lesen(t / "einstellungen.json"), inhalt);
    EXPECT_FALSE(fs::exists(t / "einstellungen.unlesbar.json"));
    EXPECT_EQ(start(*kern)["unlesbar"], geordnet::array());
}
