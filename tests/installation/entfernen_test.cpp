// Uninstalling a content: the keep rules, the backups put back, the folders pruned, the
// originals that two contents replaced, a removal killed anywhere, and the command.
#include "installation/entfernen.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "hilfe/installation_umfeld.hpp"
#include "hilfe/inhalte.hpp"
#include "installation/pruefsumme.hpp"

using namespace tarnwick;
using testhilfe::Inhalte;
using testhilfe::lesen;
using testhilfe::schreiben;
using testhilfe::Texte;

namespace {

// Size and checksum are worked out from the text given, so an entry agrees with the disk as long
// as the test writes the same text there.
Datei datei(const std::string& pfad, const std::string& inhalt, bool fremd = false, bool ersetzt = false) {
    return {pfad, inhalt.size(), pruefsumme_text(inhalt), fremd, ersetzt};
}

// The three numbers in soll are files deleted, files kept and originals put back, in this order.
// spiel shows folders in square brackets and files as path=content, and is compared whole, so a
// folder too many fails as well.
struct Fall {
    std::string name;
    std::function<void(Inhalte&)> vorher;  // the game folder, and the records of 7 and others
    Entfernergebnis soll;
    Texte spiel;  // the game folder afterwards
};

// Writes the record straight to its place without installing anything, so a case can pair it with
// a disk that disagrees, such as a listed file that is missing. Without omsi the record names the
// fixture's own game folder.
void datensatz(Inhalte& u, std::uint64_t karte, std::vector<Datei> dateien, std::string omsi = "") {
    Manifest m;
    m.karte = karte;
    m.kauf = 900 + karte;
    m.version = "1";
    m.omsi = omsi.empty() ? u.omsi.string() : omsi;
    m.dateien = std::move(dateien);
    geschuetzt_json_schreiben(u.ablage.schutz, manifest_pfad(u.ablage.daten, karte), m);
}

// The backup goes into the folder of that content, under a name derived from game folder and path
// together. This marks no entry: the case has to set ersetzt in the record itself.
void sicherung(Inhalte& u, std::uint64_t karte, const std::string& pfad, const std::string& inhalt) {
    schreiben(sicherung_ordner(u.ablage.daten, karte) / sicherungsdatei_name(u.omsi.string(), pfad), inhalt);
}

const std::string BUS = "Vehicles/Bus/a.cfg";

TEST(Deinstallieren, TheCasesOfOneContent) {
    const std::vector<Fall> faelle = {
        {"a path that another content of the same game folder lists stays",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "bus");
             datensatz(u, 7, {datei(BUS, "bus")});
             // The two records spell the path differently, and it must still count as one file, as
             // it would on Windows. An exact comparison would delete a file that 8 still lists.
             datensatz(u, 8, {datei("vehicles/bus/A.CFG", "bus")});
         },
         {0, 1, 0},
         {"Vehicles/Bus/a.cfg=bus", "[Vehicles]", "[Vehicles/Bus]", "[maps]"}},
        {"a content of another game folder does not keep it",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "bus");
             datensatz(u, 7, {datei(BUS, "bus")});
             datensatz(u, 8, {datei(BUS, "bus")}, (u.t / "anderes OMSI").string());
         },
         {1, 0, 0},
         {"[Vehicles]", "[maps]"}},
        {"a game folder that differs only in ASCII case is the same",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "bus");
             datensatz(u, 7, {datei(BUS, "bus")});
             datensatz(u, 8, {datei(BUS, "bus")}, (u.t / "omsi 2").string());
         },
         {0, 1, 0},
         {"Vehicles/Bus/a.cfg=bus", "[Vehicles]", "[Vehicles/Bus]", "[maps]"}},
        {"one with a trailing separator is another",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "bus");
             datensatz(u, 7, {datei(BUS, "bus")});
             // Folder names are not brought to one form before they are compared, so the added
             // slash makes this a different game folder and 8 holds nothing.
             datensatz(u, 8, {datei(BUS, "bus")}, u.omsi.string() + "/");
         },
         {1, 0, 0},
         {"[Vehicles]", "[maps]"}},
        {"the content's own game folder written with a trailing separator",
         [](Inhalte& u) {
             schreiben(u.omsi / "maps/Ost/a.map", "a");
             // The slash must not upset the pruning: maps/Ost goes, while maps is still recognised
             // as a top folder and left.
             datensatz(u, 7, {datei("maps/Ost/a.map", "a")}, u.omsi.string() + "/");
         },
         {1, 0, 0},
         {"[Vehicles]", "[maps]"}},
        {"a foreign file stays though nobody lists it",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "bus");
             datensatz(u, 7, {datei(BUS, "bus", true)});
         },
         {0, 1, 0},
         {"Vehicles/Bus/a.cfg=bus", "[Vehicles]", "[Vehicles/Bus]", "[maps]"}},
        {"a replaced file comes back from its backup",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "neu");
             sicherung(u, 7, BUS, "original");
             datensatz(u, 7, {datei(BUS, "neu", false, true)});
         },
         {1, 0, 1},
         {"Vehicles/Bus/a.cfg=original", "[Vehicles]", "[Vehicles/Bus]", "[maps]"}},
        {"a replaced file without its backup is only deleted",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "neu");
             // The entry speaks of an original but there is no backup. The removal goes on instead
             // of failing and counts nothing as put back.
             datensatz(u, 7, {datei(BUS, "neu", false, true)});
         },
         {1, 0, 0},
         {"[Vehicles]", "[maps]"}},
        {"a file the user deleted still gets its original back",
         [](Inhalte& u) {
             // Nothing is written to the game folder here, so Vehicles/Bus does not exist yet.
             // Putting the original back has to create it.
             sicherung(u, 7, BUS, "original");
             datensatz(u, 7, {datei(BUS, "neu", false, true)});
         },
         {0, 0, 1},
         {"Vehicles/Bus/a.cfg=original", "[Vehicles]", "[Vehicles/Bus]", "[maps]"}},
        {"a read-only file is deleted",
         [](Inhalte& u) {
             schreiben(u.omsi / BUS, "bus");
             ::chmod((u.omsi / BUS).c_str(), 0444);
             datensatz(u, 7, {datei(BUS, "bus")});
         },
         {1, 0, 0},
         {"[Vehicles]", "[maps]"}},
        {"emptied folders go deepest first, the top folders stay",
         [](Inhalte& u) {
             schreiben(u.omsi / "maps/Ost/a.map", "a");
             // maps/Ost can go once tiefer inside it is gone. c.cfg lies directly in Vehicles,
             // which ends up empty and yet stays.
             schreiben(u.omsi / "maps/Ost/tiefer/b.txt", "b");
             schreiben(u.omsi / "Vehicles/c.cfg", "c");
             datensatz(u, 7, {datei("maps/Ost/a.map", "a"), datei("maps/Ost/tiefer/b.txt", "b"), datei("Vehicles/c.cfg", "c")});
         },
         {3, 0, 0},
         {"[Vehicles]", "[maps]"}},
        {"a folder that still holds a file of nobody's stays",
         [](Inhalte& u) {
             schreiben(u.omsi / "maps/Ost/a.map", "a");
             schreiben(u.omsi / "maps/Ost/eigen.txt", "eigen");
             datensatz(u, 7, {datei("maps/Ost/a.map", "a")});
         },
         {1, 0, 0},
         {"maps/Ost/eigen.txt=eigen", "[Vehicles]", "[maps]", "[maps/Ost]"}},
        {"a folder or a link in place of a file stays and counts nowhere",
         [](Inhalte& u) {
             fs::create_directories(u.omsi / "maps/Ost/ordner");
             schreiben(u.t / "draussen", "d");
             fs::create_symlink(u.t / "draussen", u.omsi / "maps/Ost/link");
             // The entry for the link carries the size and checksum of the file it points to, so
             // content alone would pass it for the installed file. The kind of thing on disk has
             // to be looked at without following the link.
             datensatz(u, 7, {datei("maps/Ost/ordner", "x"), datei("maps/Ost/link", "d")});
         },
         {0, 0, 0},
         {"maps/Ost/link (link)", "[Vehicles]", "[maps]", "[maps/Ost]", "[maps/Ost/ordner]"}},
        {"a record without files",
         [](Inhalte& u) {
             // No entry belongs to this backup, so it is thrown away with the rest and not
             // restored.
             sicherung(u, 7, BUS, "alt");
             schreiben(beigaben_ordner(u.ablage.daten, 7) / "Handbuch.pdf", "pdf");
             datensatz(u, 7, {});
         },
         {0, 0, 0},
         {"[Vehicles]", "[maps]"}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Inhalte u;
        f.vorher(u);
        EXPECT_EQ(inhalt_deinstallieren(u.ablage, 7), f.soll);
        EXPECT_EQ(u.spiel(), f.spiel);
        EXPECT_EQ(u.reste(7), Texte{});  // record, backups and extras gone
        // With the record gone, a second removal is refused rather than reported as a success with
        // zero files.
        EXPECT_EQ(testhilfe::fehler_von([&] { inhalt_deinstallieren(u.ablage, 7); }).code, "nicht_installiert");
    }
}

// The read-only attribute is cleared before the delete (as root the delete alone would pass).
TEST(Deinstallieren, ClearsTheReadOnlyAttributeFirst) {
    Inhalte u;
    schreiben(u.omsi / BUS, "bus");
    ::chmod((u.omsi / BUS).c_str(), 0444);
    datensatz(u, 7, {datei(BUS, "bus")});
    inhalt_deinstallieren(u.ablage, 7);
    const Texte p = u.ds.protokoll();
    // Gives the place of the first log line equal to zeile, or the length of the log when there is
    // none. A clearing that did not happen therefore counts as latest and fails the comparison.
    const auto stelle = [&](const std::string& zeile) { return std::find(p.begin(), p.end(), zeile) - p.begin(); };
    const std::string ziel = (u.omsi / BUS).string();
    EXPECT_LT(stelle("schreibschutz_aufheben " + ziel), stelle("loeschen " + ziel));
}

// Two contents both replaced the same game file: the first installed backed up the original,
// the second overwrote the first one's file. Whichever goes first, the original is back once
// both are gone, and it is there to restore while the other stays.
TEST(Deinstallieren, AnOriginalTwoContentsReplacedSurvivesEitherOrder) {
    const std::string GEMEINSAM = "maps/Ost/gemeinsam.txt";
    for (bool erst_der_erste : {true, false}) {
        SCOPED_TRACE(erst_der_erste ? "the first installed goes first" : "the second installed goes first");
        Inhalte u;
        schreiben(u.omsi / GEMEINSAM, "original");
        const Texte vorher = u.spiel();
        u.installieren(7, {{GEMEINSAM, "von 7"}, {"maps/Ost/sieben.txt", "7"}});
        // Content 8 finds the text of 7 in place, not the game's. Treating that as the original
        // would bring "von 7" back at the end.
        u.installieren(8, {{GEMEINSAM, "von 8"}, {"maps/Ost/acht.txt", "8"}});
        ASSERT_EQ(lesen(u.omsi / GEMEINSAM), "von 8");

        const std::uint64_t zuerst = erst_der_erste ? 7 : 8, dann = erst_der_erste ? 8 : 7;
        // The shared path is kept because the other record lists it. The rule goes by path, so the
        // text of 8 stays even when 8 is the one that leaves.
        EXPECT_EQ(inhalt_deinstallieren(u.ablage, zuerst).behalten, 1u);
        EXPECT_EQ(lesen(u.omsi / GEMEINSAM), "von 8");
        // The one that stays can put the original back, as a check of its backups shows.
        auto bleibt = manifest_lesen(u.ablage, dann);
        ASSERT_TRUE(bleibt);
        const Datei* d = nullptr;
        for (const auto& x : bleibt->dateien)
            if (x.pfad == GEMEINSAM) d = &x;
        ASSERT_TRUE(d);
        // Both flags matter for the next removal: a foreign entry would be left in place instead
        // of giving way to the original.
        EXPECT_TRUE(d->ersetzt);
        EXPECT_FALSE(d->fremd);
        EXPECT_EQ(lesen(sicherung_ordner(u.ablage.daten, dann) / sicherungsdatei_name(u.omsi.string(), GEMEINSAM)),
                  "original");

        EXPECT_EQ(inhalt_deinstallieren(u.ablage, dann).zurueckgelegt, 1u);
        EXPECT_EQ(u.spiel(), vorher);
        EXPECT_EQ(u.reste(7), Texte{});
        EXPECT_EQ(u.reste(8), Texte{});
    }
}

// Killed before any one of its file operations, an uninstall run again ends exactly where an
// unbroken one ends, the hand-over of a shared original included; then the other content's
// removal leaves the game folder as it was.
TEST(Deinstallieren, KilledAnywhereAndRunAgainEndsAsOneRun) {
    const std::string GEMEINSAM = "maps/Ost/gemeinsam.txt";
    // Content 7 brings a shared file, a nested folder, a replaced game file of its own and an
    // extra, so the kill points fall into each kind of work.
    const auto aufbauen = [&](Inhalte& u) {
        schreiben(u.omsi / GEMEINSAM, "original");
        schreiben(u.omsi / "Vehicles/alt.cfg", "spiel");
        u.installieren(7, {{GEMEINSAM, "von 7"},
                           {"maps/Ost/tief/a.map", "a"},
                           {"maps/Ost/b.map", "b"},
                           {"Vehicles/alt.cfg", "neu"},
                           {"Handbuch.pdf", "pdf"}});
        u.installieren(8, {{GEMEINSAM, "von 8"}, {"maps/Ost/acht.txt", "8"}});
    };
    const auto stand = [](Inhalte& u) {
        Texte s = u.spiel();
        for (auto& r : u.reste(7)) s.push_back("7: " + r);
        for (auto& r : u.reste(8)) s.push_back("8: " + r);
        // The part before the equals sign is cut off, because backup names are derived from the
        // path of the game folder, which depends on the fixture. "name=original" is compared as
        // "=original".
        for (auto& d : testhilfe::dateien_unter(u.ablage.daten / "sicherung")) s.push_back("sicherung " + d.substr(d.find('=')));
        return s;
    };
    Texte soll, ende;
    std::vector<Datei> soll8;
    Texte vorher;
    {
        Inhalte u;
        schreiben(u.omsi / GEMEINSAM, "original");
        schreiben(u.omsi / "Vehicles/alt.cfg", "spiel");
        vorher = u.spiel();
        fs::remove(u.omsi / GEMEINSAM);
        fs::remove(u.omsi / "Vehicles/alt.cfg");
        aufbauen(u);
        inhalt_deinstallieren(u.ablage, 7);
        soll = stand(u);
        soll8 = manifest_lesen(u.ablage, 8).value().dateien;
        // acht.txt replaced nothing, so a marked entry must be the shared file. Without this check
        // the loop below could pass without a hand-over ever taking place.
        ASSERT_TRUE(soll8.at(1).ersetzt);  // the shared original handed over
    }
    // The number of operations is not known beforehand, so the loop has no end condition: it
    // leaves at the first k that the removal finishes without reaching.
    for (std::size_t k = 0;; ++k) {
        SCOPED_TRACE("killed before operation " + std::to_string(k));
        Inhalte u;
        aufbauen(u);
        if (!testhilfe::getoetet_vor(u.ds, k, [&] { inhalt_deinstallieren(u.ablage, 7); })) break;
        u.ds.vor_jedem(nullptr);
        // If the kill came after the record was deleted, another call would fail with
        // nicht_installiert. The comparison with soll then also proves that nothing was left to do
        // at that point.
        if (manifest_lesen(u.ablage, 7)) inhalt_deinstallieren(u.ablage, 7);
        EXPECT_EQ(stand(u), soll);
        // A lost record of 8 becomes an empty file list and fails the comparison instead of
        // throwing.
        EXPECT_EQ(manifest_lesen(u.ablage, 8).value_or(Manifest{}).dateien, soll8);
        inhalt_deinstallieren(u.ablage, 8);
        EXPECT_EQ(u.spiel(), vorher);
        ASSERT_LT(k, 200u);
    }
}

TEST(Deinstallieren, TheCommand) {
    testhilfe::InstallationUmfeld u;
    const Ablage a = u.ablage();
    const auto installieren = [&] {
        schreiben(u.omsi / "maps/Ost/a.map", "a");
        Manifest m;
        m.karte = 5;
        m.kauf = 905;
        m.version = "1";
        m.omsi = u.omsi.string();
        m.dateien = {datei("maps/Ost/a.map", "a")};
        geschuetzt_json_schreiben(a.schutz, manifest_pfad(a.daten, 5), m);
    };
    EXPECT_EQ(u.fehlercode("deinstallieren", 5), "nicht_installiert");
    installieren();

    // A registered job of the content (waiting or working): nothing is touched.
    ASSERT_TRUE(u.kern->auftraege->registrieren(5));
    EXPECT_EQ(u.fehlercode("deinstallieren", 5), "laeuft_noch");
    // Released first, so that the next refusal can come from the running game alone.
    u.kern->auftraege->austragen(5);
    u.spiel = true;
    EXPECT_EQ(u.fehlercode("deinstallieren", 5), "omsi_laeuft");
    u.spiel = false;
    // Both refusals must come before the first change on disk.
    EXPECT_TRUE(manifest_lesen(a, 5));
    EXPECT_TRUE(fs::exists(u.omsi / "maps/Ost/a.map"));

    // A saved job of the content is not looked at, and stays.
    Auftrag job;
    job.karte = 5;
    job.omsi = u.omsi.string();
    job.zwischen = u.zwischen().string();
    // This job is stored on disk but not registered, which is the difference to the refusal with
    // laeuft_noch above.
    job.zustand = Zustand::angehalten;
    auftrag_speichern(a, job);
    EXPECT_EQ(u.rufen("deinstallieren", {{"karte", 5}}), (json{{"geloescht", 1}, {"behalten", 0}, {"zurueckgelegt", 0}}));
    // Three different numbers make swapped fields visible, and comparing the text also fixes the
    // order of the keys.
    EXPECT_EQ(entfernergebnis_json({1, 2, 3}).dump(), R"({"geloescht":1,"behalten":2,"zurueckgelegt":3})");
    EXPECT_FALSE(manifest_lesen(a, 5));
    EXPECT_FALSE(fs::exists(u.omsi / "maps/Ost"));
    EXPECT_TRUE(auftrag_lesen(a, 5));
    // The content is free again.
    EXPECT_FALSE(u.kern->auftraege->jemand_registriert());
}

}  // namespace
