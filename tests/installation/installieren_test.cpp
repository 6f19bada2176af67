#include "installation/installieren.hpp"

#include <gtest/gtest.h>

#include "hilfe/installation_umfeld.hpp"

using namespace tarnwick;
using testhilfe::InstallationUmfeld;
using testhilfe::eintrag;

namespace {

void installiert(InstallationUmfeld& u, std::uint64_t karte, const std::string& omsi = "") {
    Manifest m;
    m.karte = karte;
    m.titel = {"", ""};
    m.omsi = omsi.empty() ? u.omsi.string() : omsi;
    geschuetzt_json_schreiben(u.ablage().schutz, manifest_pfad(u.daten, karte), m);
}

void omsi_pfad_setzen(InstallationUmfeld& u, std::optional<std::string> pfad) {
    u.kern->einstellungen->aendern([&](Einstellungen e) {
        e.omsi_pfad = pfad;
        return e;
    });
}

std::string fehlercode(InstallationUmfeld& u, std::uint64_t karte) {
    try {
        auftrag_aus_bibliothek(*u.kern, karte);
        return "";
    } catch (const Fehler& f) {
        return f.code;
    }
}

TEST(AuftragAusBibliothek, ANewRecordFromTheEntryAndTheSettings) {
    InstallationUmfeld u;
    json e = eintrag(5, "1.1");
    e["titel"] = {{"de", "Ostwalde"}, {"en", ""}};
    u.bibliothek(json::array({json(7), eintrag(4, "x", "anders"), e, eintrag(5, "doppelt")}));
    Auftrag a = auftrag_aus_bibliothek(*u.kern, 5);
    Auftrag erwartet;
    erwartet.karte = 5;
    erwartet.kauf = 905;
    erwartet.produkt = "produkt-p";
    erwartet.titel = {"Ostwalde", ""};
    erwartet.version = "1.1";
    erwartet.omsi = u.omsi.string();
    erwartet.zwischen = (u.daten / "downloads").string();
    EXPECT_EQ(a, erwartet);
    // Nothing is written before the job starts.
    EXPECT_FALSE(fs::exists(u.daten / "auftraege"));
}

TEST(AuftragAusBibliothek, EntryFieldsAndFailures) {
    struct Fall {
        const char* name;
        json eintrag;
        std::optional<std::string> omsi_pfad;  // "-" keeps the fixture's
        std::string code;
    };
    json kauf_text = eintrag(5, "1");
    kauf_text["kauf"] = "905";
    json kauf_negativ = eintrag(5, "1");
    kauf_negativ["kauf"] = -1;
    json karte_text = eintrag(5, "1");
    karte_text["karte"] = "5";
    const Fall faelle[] = {
        {"not in the library", eintrag(6, "1"), "-", "unbekannt"},
        {"karte as text", karte_text, "-", "unbekannt"},
        {"kauf as text", kauf_text, "-", "unbekannt"},
        {"kauf negative", kauf_negativ, "-", "unbekannt"},
        {"no game folder", eintrag(5, "1"), std::nullopt, "omsi_pfad"},
        {"blank game folder", eintrag(5, "1"), " \t", "omsi_pfad"},
        {"no game folder before a bad kauf", kauf_text, std::nullopt, "omsi_pfad"},
        {"an unchecked game folder is taken as set", eintrag(5, "1"), "/kein/spiel", ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        InstallationUmfeld u;
        u.bibliothek(json::array({f.eintrag}));
        if (f.omsi_pfad != "-") omsi_pfad_setzen(u, f.omsi_pfad);
        EXPECT_EQ(fehlercode(u, 5), f.code);
    }
    // Loose fields: absent or not text.
    InstallationUmfeld u;
    json lose = {{"karte", 5}, {"kauf", 1}, {"produkt", 3}, {"titel", {{"de", 1}}}};
    u.bibliothek(json::array({lose}));
    Auftrag a = auftrag_aus_bibliothek(*u.kern, 5);
    EXPECT_FALSE(a.produkt);
    EXPECT_EQ(a.titel, (Titel{"", ""}));
    EXPECT_EQ(a.version, "");
    EXPECT_TRUE(a.ersetzt.empty());
}

TEST(AuftragAusBibliothek, WithoutALibrary) {
    for (std::string inhalt : {"", "[]", "{\"karte\":5}", "kaputt", "[{\"karte\":5,\"kauf\":1]"}) {
        InstallationUmfeld u;
        if (!inhalt.empty()) testhilfe::schreiben(u.daten / "bibliothek.json", inhalt);
        EXPECT_EQ(fehlercode(u, 5), "unbekannt") << inhalt;
    }
}

TEST(AuftragAusBibliothek, InstalledVersionsOfTheProductAreReplaced) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(1, "1"), eintrag(9, "x", "anders"), eintrag(3, "3"), eintrag(2, "2"),
                              eintrag(4, "4")}));
    installiert(u, 3);
    installiert(u, 1);
    installiert(u, 9);
    installiert(u, 4);
    EXPECT_EQ(auftrag_aus_bibliothek(*u.kern, 4).ersetzt, (std::vector<std::uint64_t>{1, 3}));  // library order
    EXPECT_EQ(auftrag_aus_bibliothek(*u.kern, 2).ersetzt, (std::vector<std::uint64_t>{1, 3, 4}));
    // No key, or an empty one: nothing is replaced.
    for (json schluessel : {json(nullptr), json(""), json(5)}) {
        json e = eintrag(2, "2");
        if (schluessel.is_null()) e.erase("schluessel");
        else e["schluessel"] = schluessel;
        u.bibliothek(json::array({eintrag(1, "1"), e}));
        EXPECT_TRUE(auftrag_aus_bibliothek(*u.kern, 2).ersetzt.empty()) << schluessel;
    }
}

TEST(AuftragAusBibliothek, ARepairUsesTheInstalledFolder) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(1, "1"), eintrag(2, "2")}));
    installiert(u, 2, "/anderes/OMSI 2");
    installiert(u, 1);
    Auftrag a = auftrag_aus_bibliothek(*u.kern, 2, std::vector<std::string>{"maps/a"});
    EXPECT_EQ(a.omsi, "/anderes/OMSI 2");
    EXPECT_EQ(a.reparatur, (std::vector<std::string>{"maps/a"}));
    EXPECT_TRUE(a.ersetzt.empty());
    // Not installed: the setting, also for a repair.
    omsi_pfad_setzen(u, "/gesetzt");
    EXPECT_EQ(auftrag_aus_bibliothek(*u.kern, 1, std::vector<std::string>{"x"}).omsi, u.omsi.string());
    u.bibliothek(json::array({eintrag(3, "1")}));
    EXPECT_EQ(auftrag_aus_bibliothek(*u.kern, 3, std::vector<std::string>{"x"}).omsi, "/gesetzt");
}

TEST(Installieren, ASavedJobResumesAsItWasSaved) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "2.0")}));
    Auftrag alt = auftrag_aus_bibliothek(*u.kern, 5);
    alt.version = "1.0";
    alt.schritt = Schritt::laden;
    alt.zustand = Zustand::angehalten;
    alt.etag = "\"e\"";
    auftrag_speichern(u.ablage(), alt);
    omsi_pfad_setzen(u, "/neu");
    EXPECT_EQ(auftrag_aus_bibliothek(*u.kern, 5, std::vector<std::string>{"x"}), alt);  // the repair list is dropped

    // Its folder no longer passes: "omsi_pfad", and it stays paused.
    const std::string vorher = testhilfe::lesen(auftrag_pfad(u.daten, 5));
    u.kern->auftraege->spiel.ordner_gueltig = [](std::string_view) { return false; };
    EXPECT_EQ(u.fehlercode("installieren", 5), "omsi_pfad");
    EXPECT_EQ(testhilfe::lesen(auftrag_pfad(u.daten, 5)), vorher);
    EXPECT_FALSE(u.kern->auftraege->jemand_registriert());
}

TEST(Installieren, RefusedWhileTheGameRuns) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "1")}));
    u.spiel = true;
    EXPECT_EQ(u.fehlercode("installieren", 5), "omsi_laeuft");
    EXPECT_FALSE(fs::exists(u.daten / "auftraege"));
    EXPECT_TRUE(u.app.ereignisse().empty());
    // And with an item the library lacks: the game check comes first.
    EXPECT_EQ(u.fehlercode("installieren", 6), "omsi_laeuft");
    u.spiel = false;
    EXPECT_EQ(u.fehlercode("installieren", 6), "unbekannt");
}

TEST(EintragTitel, PerLanguage) {
    json e = {{"titel", {{"de", "Karte"}, {"en", 5}}}};
    EXPECT_EQ(eintrag_titel(e, "de"), "Karte");
    EXPECT_EQ(eintrag_titel(e, "en"), "");
    EXPECT_EQ(eintrag_titel(json{{"titel", "Karte"}}, "de"), "");
    EXPECT_EQ(eintrag_titel(json::array(), "de"), "");
}

}  // namespace
