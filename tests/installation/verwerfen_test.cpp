// Discarding a job: a first installation killed anywhere in its copy, a failed update, a
// discard killed anywhere, and the command with its guard against a restart meanwhile.
#include "installation/verwerfen.hpp"

#include <gtest/gtest.h>

#include <future>

#include "hilfe/inhalte.hpp"
#include "hilfe/installation_umfeld.hpp"
#include "installation/pruefen.hpp"
#include "installation/zeilenliste.hpp"

using namespace tarnwick;
using testhilfe::Dateiliste;
using testhilfe::Inhalte;
using testhilfe::lesen;
using testhilfe::schreiben;
using testhilfe::Texte;

namespace {

const Dateiliste ERSTE = {{"maps/Ost/alt.txt", "ersetzt das Original"},
                          {"maps/Ost/eins.map", "1"},
                          {"maps/Ost/tief/zwei.map", "2"},
                          {"Vehicles/Bus/bus.cfg", "bus"},
                          {"maps/Ost/gleich.txt", "schon da"},
                          {"Handbuch.pdf", "pdf"}};

void spielordner(Inhalte& u) {
    schreiben(u.omsi / "maps/Ost/alt.txt", "original");
    schreiben(u.omsi / "maps/Ost/gleich.txt", "schon da");
}

// A first installation of 7, saved and unpacked, about to copy.
struct ErsteInstallation {
    Inhalte u;
    Texte vorher;
    Auftrag a;
    std::vector<Entpackt> entpackt;
    ErsteInstallation() {
        spielordner(u);
        vorher = u.spiel();
        a = u.auftrag(7);
        auftrag_speichern(u.ablage, a);
        entpackt = u.entpacken(a, ERSTE);
    }
    void kopieren() { u.kopieren(a, entpackt); }
};

// A first installation, killed before each operation of its copy in turn (with the job saved
// as it would be), then discarded: the game folder is as before and nothing of the job stays.
TEST(Verwerfen, AFirstInstallationKilledAnywhereInItsCopy) {
    std::size_t getoetet = 0;
    for (std::size_t k = 0;; ++k) {
        SCOPED_TRACE("copy killed before operation " + std::to_string(k));
        ErsteInstallation e;
        if (!testhilfe::getoetet_vor(e.u.ds, k, [&] { e.kopieren(); })) break;
        ++getoetet;
        e.u.ds.vor_jedem(nullptr);
        auftrag_verwerfen(e.u.ablage, e.a);
        EXPECT_EQ(e.u.spiel(), e.vorher);
        EXPECT_EQ(e.u.reste(7), Texte{});
        ASSERT_LT(k, 200u);
    }
    EXPECT_GT(getoetet, 10u);
}

// An update of an installed content fails in its copy: the files new in it go, the installed
// version's record, backups and extras stay, and a check finds exactly the installed files
// the update had already overwritten, so a repair can bring them back.
TEST(Verwerfen, AFailedUpdateLeavesTheInstalledVersion) {
    Inhalte u;
    spielordner(u);
    const Manifest alt = u.installieren(7, ERSTE);
    const Texte installiert = u.spiel();
    const Texte sicherungen = testhilfe::dateien_unter(sicherung_ordner(u.ablage.daten, 7));
    ASSERT_EQ(sicherungen.size(), 1u);

    Auftrag neu = u.auftrag(7, "2");
    auftrag_speichern(u.ablage, neu);
    const auto entpackt = u.entpacken(neu, {{"maps/Ost/neu.txt", "nur in 2"},
                                            {"maps/Ost/eins.map", "1 in 2"},
                                            {"maps/Ost/neu/tief.txt", "nur in 2"},
                                            {"maps/Ost/tief/zwei.map", "2 in 2"},
                                            {"Liesmich.txt", "neu"}});
    u.ds.stoeren(testhilfe::Vorgang::umbenennen, u.omsi / "maps/Ost/tief/zwei.map", std::errc::io_error);
    EXPECT_EQ(testhilfe::fehler_von([&] { u.kopieren(neu, entpackt); }).code, "kopieren");
    u.ds.aufheben();
    ASSERT_EQ(lesen(u.omsi / "maps/Ost/neu/tief.txt"), "nur in 2");

    auftrag_verwerfen(u.ablage, neu);
    EXPECT_EQ(manifest_lesen(u.ablage, 7), alt);
    EXPECT_EQ(testhilfe::dateien_unter(sicherung_ordner(u.ablage.daten, 7)), sicherungen);
    EXPECT_EQ(testhilfe::dateien_unter(beigaben_ordner(u.ablage.daten, 7)), Texte{"Handbuch.pdf=pdf"});
    EXPECT_FALSE(auftrag_lesen(u.ablage, 7));
    EXPECT_FALSE(fs::exists(kopierjournal_pfad(u.ablage.daten, 7)));
    EXPECT_FALSE(fs::exists(auftrag_ordner(neu.zwischen, 7)));
    Texte soll = installiert;
    std::replace(soll.begin(), soll.end(), std::string("maps/Ost/eins.map=1"), std::string("maps/Ost/eins.map=1 in 2"));
    EXPECT_EQ(u.spiel(), soll);

    std::atomic<bool> abbruch{false};
    const Pruefbefund b = inhalt_pruefen(u.ablage, 7, abbruch, [](double) {}, u.uhr);
    EXPECT_EQ(b.fehlend, Texte{});
    EXPECT_EQ(b.veraendert, Texte{"maps/Ost/eins.map"});
}

// A discard killed before any of its operations and run again ends as one discard does.
TEST(Verwerfen, KilledAnywhereAndRunAgain) {
    for (std::size_t k = 0;; ++k) {
        SCOPED_TRACE("discard killed before operation " + std::to_string(k));
        ErsteInstallation e;
        // Half of the copy done.
        ASSERT_TRUE(testhilfe::getoetet_vor(e.u.ds, 9, [&] { e.kopieren(); }));
        ASSERT_FALSE(zeilen_lesen(e.u.ablage.schutz, kopierjournal_pfad(e.u.ablage.daten, 7)).empty());
        if (!testhilfe::getoetet_vor(e.u.ds, k, [&] { auftrag_verwerfen(e.u.ablage, e.a); })) break;
        e.u.ds.vor_jedem(nullptr);
        // The next discard reads the job again; once its record is gone nothing is left to do.
        if (auto wieder = auftrag_lesen(e.u.ablage, 7)) auftrag_verwerfen(e.u.ablage, *wieder);
        EXPECT_EQ(e.u.spiel(), e.vorher);
        EXPECT_EQ(e.u.reste(7), Texte{});
        ASSERT_LT(k, 200u);
    }
}

// Holds the reads of records at a gate once armed: a command that reads one waits there.
class TorSchutz final : public plattform::Datenschutz {
public:
    explicit TorSchutz(std::shared_ptr<plattform::Datenschutz> echt) : echt_(std::move(echt)) {}
    std::optional<std::string> schuetzen(std::string_view k, std::string_view e) override { return echt_->schuetzen(k, e); }
    std::optional<std::string> oeffnen(std::string_view g, std::string_view e) override {
        if (auto t = tor.exchange(nullptr)) t->warten();
        return echt_->oeffnen(g, e);
    }
    std::atomic<std::shared_ptr<testhilfe::Tor>> tor;

private:
    std::shared_ptr<plattform::Datenschutz> echt_;
};

TEST(Verwerfen, TheCommand) {
    testhilfe::InstallationUmfeld u;
    const Ablage a = u.ablage();
    u.bibliothek(json::array({testhilfe::eintrag(5, "1")}));
    // Nothing saved: the report goes, the page hears it, the answer is null.
    u.kern->auftraege->staende.mit([](KartenMap<AuftragStand>& m) { m[5] = AuftragStand{.karte = 5}; });
    EXPECT_TRUE(u.rufen("verwerfen", {{"karte", 5}}).is_null());
    EXPECT_FALSE(u.kern->auftraege->stand(5));
    ASSERT_EQ(u.app.ereignisse("auftrag_fertig").size(), 1u);
    EXPECT_EQ(u.app.ereignisse("auftrag_fertig")[0], (json{{"karte", 5}, {"verworfen", true}}));

    // A registered job is not discarded.
    ASSERT_TRUE(u.kern->auftraege->registrieren(5));
    EXPECT_EQ(u.fehlercode("verwerfen", 5), "laeuft_noch");
    u.kern->auftraege->austragen(5);

    // While a discard works, the same job cannot start again and the content cannot be
    // uninstalled; once it has ended, it can start.
    Auftrag job;
    job.karte = 5;
    job.kauf = 905;
    job.omsi = u.omsi.string();
    job.zwischen = u.zwischen().string();
    job.zustand = Zustand::angehalten;
    auftrag_speichern(a, job);
    auto tor_schutz = std::make_shared<TorSchutz>(u.kern->plattform.datenschutz);
    u.kern->plattform.datenschutz = tor_schutz;
    auto tor = std::make_shared<testhilfe::Tor>();
    tor_schutz->tor = tor;
    auto verworfen = std::async(std::launch::async, [&] { return u.rufen("verwerfen", {{"karte", 5}}); });
    testhilfe::warten_bis([&] { return tor->angekommen() == 1; }, "the discard to read the job");
    EXPECT_TRUE(u.installieren(5).is_null());
    EXPECT_EQ(u.fehlercode("deinstallieren", 5), "laeuft_noch");
    tor->oeffnen();
    EXPECT_TRUE(testhilfe::abwarten(verworfen, "the discard").is_null());
    EXPECT_EQ(u.schritte->aufrufe(), Texte{});
    EXPECT_FALSE(auftrag_lesen(a, 5));

    u.installieren(5);
    u.warten_auf_ende(5);
    EXPECT_FALSE(u.schritte->aufrufe().empty());
}

}  // namespace
