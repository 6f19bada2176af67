// Verification: missing and changed files found on all threads (a large file split among
// them), the report rate, cancelling; the commands with their repair lists; and opening a
// content's folder and extras.
#include "installation/pruefen.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "hilfe/inhalte.hpp"
#include "hilfe/installation_umfeld.hpp"
#include "hilfe/oeffner_fake.hpp"
#include "installation/inhalt_oeffnen.hpp"
#include "installation/pruefsumme.hpp"

using namespace tarnwick;
using testhilfe::Inhalte;
using testhilfe::schreiben;
using testhilfe::Texte;

namespace {

// Each look at the clock moves it on, so reports are due now and then.
class LaufendeUhr final : public KunstUhr {
public:
    Zeitpunkt jetzt() override {
        vorstellen(Dauer(20));
        return KunstUhr::jetzt();
    }
    Zeitpunkt ohne_schritt() { return KunstUhr::jetzt(); }
};

std::string gross(std::size_t n, int saat) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 2654435761u + saat) >> 11);
    return s;
}

// A content of small files and two large ones: one left whole, one changed in a single byte
// of its third piece; others deleted, cut, rewritten at their size, replaced by a folder.
struct Geprueft {
    Inhalte u;
    Manifest m;
    Geprueft() {
        testhilfe::Dateiliste dateien;
        for (int i = 0; i < 40; ++i) dateien.push_back({"maps/Ost/k" + std::to_string(i) + ".map", "kachel " + std::to_string(i)});
        dateien.push_back({"maps/Ost/gross.bin", gross((5u << 20) + 333, 1)});
        dateien.push_back({"maps/Ost/auch_gross.bin", gross(3u << 20, 2)});
        dateien.push_back({"Vehicles/Bus/leer.cfg", ""});
        m = u.installieren(7, dateien);
        fs::remove(u.omsi / "maps/Ost/k3.map");
        fs::remove(u.omsi / "maps/Ost/k30.map");
        fs::resize_file(u.omsi / "maps/Ost/k5.map", 3);
        schreiben(u.omsi / "maps/Ost/k7.map", "KACHEL 7");
        fs::remove(u.omsi / "maps/Ost/k9.map");
        fs::create_directories(u.omsi / "maps/Ost/k9.map");
        std::string b = gross((5u << 20) + 333, 1);
        b[(2u << 20) + 17] ^= 1;
        schreiben(u.omsi / "maps/Ost/gross.bin", b);
    }
};

TEST(Pruefen, FindsMissingAndChangedFilesOnAnyNumberOfThreads) {
    Geprueft g;
    for (unsigned faeden : {1u, 3u, 0u}) {
        SCOPED_TRACE(faeden);
        std::atomic<bool> abbruch{false};
        std::vector<double> prozente;
        std::mutex m;
        const Pruefbefund b = inhalt_pruefen(g.u.ablage, 7, abbruch, [&](double p) {
            std::lock_guard l(m);
            prozente.push_back(p);
        }, g.u.uhr, faeden);
        EXPECT_EQ(b.dateien, 43u);
        EXPECT_EQ(b.fehlend, (Texte{"maps/Ost/k3.map", "maps/Ost/k30.map"}));  // record order
        EXPECT_EQ(b.veraendert, (Texte{"maps/Ost/gross.bin", "maps/Ost/k5.map", "maps/Ost/k7.map", "maps/Ost/k9.map"}));
        ASSERT_FALSE(prozente.empty());
        EXPECT_EQ(prozente.back(), 100.0);
    }
    EXPECT_EQ(testhilfe::fehler_von([&] {
                  std::atomic<bool> a{false};
                  inhalt_pruefen(g.u.ablage, 8, a, [](double) {}, g.u.uhr);
              }).code,
              "nicht_installiert");
}

// The first report at once, then at most one per 150 ms, rising, and 100 at the end; a set
// flag ends the check with "abgebrochen" and nothing more is reported.
TEST(Pruefen, ReportsAtMostEvery150MsAndCanBeCancelled) {
    Geprueft g;
    LaufendeUhr uhr;
    std::atomic<bool> abbruch{false};
    std::vector<std::pair<Zeitpunkt, double>> berichte;
    std::mutex m;
    inhalt_pruefen(g.u.ablage, 7, abbruch, [&](double p) {
        std::lock_guard l(m);
        berichte.emplace_back(uhr.ohne_schritt(), p);
    }, uhr, 4);
    ASSERT_GE(berichte.size(), 4u);
    for (std::size_t i = 1; i + 1 < berichte.size(); ++i) {
        EXPECT_GE(berichte[i].first - berichte[i - 1].first, PRUEF_TAKT);
        EXPECT_GE(berichte[i].second, berichte[i - 1].second);
        EXPECT_LE(berichte[i].second, 100.0);  // the last piece done may report 100 itself
    }
    EXPECT_EQ(berichte.back().second, 100.0);

    berichte.clear();
    EXPECT_EQ(testhilfe::fehler_von([&] {
                  inhalt_pruefen(g.u.ablage, 7, abbruch, [&](double p) {
                      std::lock_guard l(m);
                      berichte.emplace_back(uhr.ohne_schritt(), p);
                      abbruch = true;
                  }, uhr, 2);
              }).code,
              "abgebrochen");
    ASSERT_FALSE(berichte.empty());
    EXPECT_LT(berichte.back().second, 100.0);
}

// All recorded sizes 0: nothing to count until the end.
TEST(Pruefen, EmptyFilesAndAnEmptyRecord) {
    Inhalte u;
    u.installieren(7, {{"maps/a.txt", ""}, {"maps/b.txt", ""}});
    u.installieren(8, {{"maps/c.txt", ""}});
    fs::remove(u.omsi / "maps/c.txt");
    Manifest leer = manifest_lesen(u.ablage, 8).value();
    leer.dateien.clear();
    geschuetzt_json_schreiben(u.ablage.schutz, manifest_pfad(u.ablage.daten, 8), leer);
    for (std::uint64_t karte : {7, 8}) {
        std::vector<double> p;
        std::atomic<bool> a{false};
        const Pruefbefund b = inhalt_pruefen(u.ablage, karte, a, [&](double x) { p.push_back(x); }, u.uhr);
        EXPECT_EQ(b.fehlend.size() + b.veraendert.size(), 0u);
        ASSERT_FALSE(p.empty());
        EXPECT_EQ(p.back(), 100.0);
        for (std::size_t i = 0; i + 1 < p.size(); ++i) EXPECT_EQ(p[i], 0.0);
    }
}

struct Befehle {
    testhilfe::InstallationUmfeld u;
    Befehle() {
        u.bibliothek(json::array({testhilfe::eintrag(5, "1")}));
        installiert();
    }
    // The record as installed (the stand-in steps of a repair job write one of their own).
    void installiert() {
        Manifest m;
        m.karte = 5;
        m.kauf = 905;
        m.version = "1";
        m.omsi = u.omsi.string();
        for (const auto& [pfad, inhalt] : {std::pair{"maps/Ost/a.map", "a"}, {"maps/Ost/b.map", "b"}, {"maps/Ost/c.map", "c"}}) {
            if (!fs::exists(u.omsi / pfad)) schreiben(u.omsi / pfad, inhalt);
            m.dateien.push_back({pfad, 1, pruefsumme_text(inhalt)});
        }
        m.beigaben = {"Handbuch.PDF", "docs/Plan.png", "setup.exe", "docs/../x.pdf", "docs//y.pdf", "docs.v2/liesmich"};
        geschuetzt_json_schreiben(u.ablage().schutz, manifest_pfad(u.daten, 5), m);
    }
    json pruefen() { return u.rufen("pruefen", {{"karte", 5}}); }
};

TEST(Pruefen, TheCommandsAndTheRepairList) {
    Befehle b;
    testhilfe::schreiben(b.u.omsi / "maps/Ost/c.map", "C");
    fs::remove(b.u.omsi / "maps/Ost/b.map");
    EXPECT_EQ(b.pruefen(), (json{{"dateien", 3}, {"fehlend", 1}, {"veraendert", 1}}));
    auto ereignisse = b.u.app.ereignisse("pruefung");
    ASSERT_FALSE(ereignisse.empty());
    EXPECT_EQ(ereignisse.back(), (json{{"karte", 5}, {"prozent", 100.0}}));
    EXPECT_FALSE(b.u.kern->auftraege->pruefungen.mit([](const KartenMap<Abbruch>& m) { return m.count(5); }));
    EXPECT_EQ(b.u.fehlercode("pruefen", 6), "nicht_installiert");
    EXPECT_TRUE(b.u.rufen("pruefen_abbrechen", {{"karte", 5}}).is_null());  // none runs

    // While the game runs the list stays; then it becomes a repair job of exactly those files,
    // missing first; a second call finds no list.
    b.u.spiel = true;
    EXPECT_EQ(b.u.fehlercode("reparieren", 5), "omsi_laeuft");
    b.u.spiel = false;
    EXPECT_TRUE(b.u.rufen("reparieren", {{"karte", 5}}).is_null());
    b.u.warten_auf_ende(5);
    EXPECT_EQ(b.u.schritte->aufrufe().front(), "vorbereiten 5");
    auto fertig = b.u.app.ereignisse("auftrag_fertig");
    ASSERT_EQ(fertig.size(), 1u);
    EXPECT_EQ(fertig[0]["reparatur"], true);
    const std::size_t aufrufe = b.u.schritte->aufrufe().size();
    EXPECT_TRUE(b.u.rufen("reparieren", {{"karte", 5}}).is_null());
    EXPECT_EQ(b.u.schritte->aufrufe().size(), aufrufe);

    // The job was built with the list (missing, then changed).
    b.installiert();
    fs::remove(b.u.omsi / "maps/Ost/b.map");
    std::vector<std::string> liste;
    b.u.schritte->anders["vorbereiten"] = [&](Auftrag& a) { liste = a.reparatur.value_or(Texte{"keine"}); };
    b.pruefen();
    b.u.rufen("reparieren", {{"karte", 5}});
    b.u.warten_auf_ende(5);
    EXPECT_EQ(liste, (Texte{"maps/Ost/b.map", "maps/Ost/c.map"}));

    // A job that cannot be built takes the list with it.
    b.installiert();
    fs::remove(b.u.omsi / "maps/Ost/b.map");
    b.pruefen();
    b.u.bibliothek(json::array());
    EXPECT_EQ(b.u.fehlercode("reparieren", 5), "unbekannt");
    b.u.bibliothek(json::array({testhilfe::eintrag(5, "1")}));
    const std::size_t vorher = b.u.schritte->aufrufe().size();
    EXPECT_TRUE(b.u.rufen("reparieren", {{"karte", 5}}).is_null());
    EXPECT_EQ(b.u.schritte->aufrufe().size(), vorher);
}

// A cancelled check answers "abgebrochen" and leaves the earlier list usable.
TEST(Pruefen, ACancelledCheckKeepsTheEarlierList) {
    Befehle b;
    fs::remove(b.u.omsi / "maps/Ost/a.map");
    b.pruefen();
    auto tor = std::make_shared<testhilfe::Tor>();
    // The first report waits until the check is cancelled.
    b.u.app.bei_ereignis = [&](const std::string& name, const std::string&) {
        if (name == "pruefung") tor->warten();
    };
    auto laeuft = std::async(std::launch::async, [&] { return b.u.fehlercode("pruefen", 5); });
    testhilfe::warten_bis([&] { return tor->angekommen() >= 1; }, "the check's first report");
    b.u.rufen("pruefen_abbrechen", {{"karte", 5}});
    tor->oeffnen();
    EXPECT_EQ(testhilfe::abwarten(laeuft, "the cancelled check"), "abgebrochen");
    b.u.app.bei_ereignis = nullptr;
    std::vector<std::string> liste;
    b.u.schritte->anders["vorbereiten"] = [&](Auftrag& a) { liste = a.reparatur.value_or(Texte{}); };
    b.u.rufen("reparieren", {{"karte", 5}});
    b.u.warten_auf_ende(5);
    EXPECT_EQ(liste, Texte{"maps/Ost/a.map"});
}

TEST(InhaltOeffnen, TheMapsFolderOrTheGameFolder) {
    testhilfe::AufnahmeOeffner oeffner;
    testhilfe::InstallationUmfeld u;
    u.kern->plattform.oeffner = oeffner.schnittstelle();
    const auto mit = [&](std::uint64_t karte, std::vector<std::string> pfade) {
        Manifest m;
        m.karte = karte;
        m.omsi = u.omsi.string();
        for (auto& p : pfade) m.dateien.push_back({p, 0, ""});
        geschuetzt_json_schreiben(u.ablage().schutz, manifest_pfad(u.daten, karte), m);
    };
    fs::create_directories(u.omsi / "maps/MeineKarte");
    mit(1, {"Vehicles/Bus/a.cfg", "maps/MeineKarte/map.cfg", "maps/Andere/x"});
    mit(2, {"maps/liste.txt"});
    mit(3, {"maps/Geloescht/map.cfg"});
    mit(4, {"Vehicles/Bus/a.cfg"});
    mit(5, {"MAPS/meinekarte/tile.map"});  // the folder as it stands on disk
    for (std::uint64_t k = 1; k <= 5; ++k) u.rufen("ordner_oeffnen", {{"karte", k}});
    EXPECT_EQ(oeffner.ziele(), (Texte{(u.omsi / "maps/MeineKarte").string(), (u.omsi / "maps").string(), u.omsi.string(),
                                      u.omsi.string(), (u.omsi / "maps/MeineKarte").string()}));
    EXPECT_EQ(u.fehlercode("ordner_oeffnen", 9), "nicht_installiert");
    oeffner.scheitern("kein Programm");
    try {
        u.rufen("ordner_oeffnen", {{"karte", 1}});
        ADD_FAILURE() << "opened";
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "oeffnen");
        EXPECT_EQ(f.text, "kein Programm");
    }
}

TEST(InhaltOeffnen, OnlyListedExtrasOfDocumentTypes) {
    testhilfe::AufnahmeOeffner oeffner;
    Befehle b;
    b.u.kern->plattform.oeffner = oeffner.schnittstelle();
    const auto code = [&](const std::string& pfad) {
        try {
            b.u.rufen("beigabe_oeffnen", {{"karte", 5}, {"pfad", pfad}});
            return std::string();
        } catch (const Fehler& f) {
            return f.code;
        }
    };
    EXPECT_EQ(code("Handbuch.PDF"), "");
    EXPECT_EQ(code("docs/Plan.png"), "");
    EXPECT_EQ(oeffner.ziele(), (Texte{(beigaben_ordner(b.u.daten, 5) / "Handbuch.PDF").string(),
                                      (beigaben_ordner(b.u.daten, 5) / "docs" / "Plan.png").string()}));
    for (const std::string pfad : {"handbuch.pdf", "setup.exe", "docs/../x.pdf", "docs//y.pdf", "docs.v2/liesmich",
                                   "../installiert/5.dat", "/etc/passwd.txt", ""})
        EXPECT_EQ(code(pfad), "unbekannt") << pfad;
    EXPECT_EQ(oeffner.ziele().size(), 2u);
    try {
        b.u.rufen("beigabe_oeffnen", {{"karte", 6}, {"pfad", "Handbuch.PDF"}});
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "nicht_installiert");
    }
}

}  // namespace
