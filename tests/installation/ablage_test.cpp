#include "installation/ablage.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;

namespace {

Auftrag auftrag(std::uint64_t karte, Zustand zustand = Zustand::wartet) {
    Auftrag a;
    a.karte = karte;
    a.kauf = 1;
    a.titel = {"T", "T"};
    a.omsi = "/spiel";
    a.zwischen = "/zw";
    a.zustand = zustand;
    return a;
}

Manifest manifest(std::uint64_t karte) {
    Manifest m;
    m.karte = karte;
    m.kauf = 2;
    m.titel = {"K", "M"};
    m.version = "1";
    m.dateien = {{"maps/a", 1, std::string(64, 'c')}};
    return m;
}

std::vector<std::uint64_t> karten(const auto& datensaetze) {
    std::vector<std::uint64_t> aus;
    for (const auto& d : datensaetze) aus.push_back(d.karte);
    std::sort(aus.begin(), aus.end());
    return aus;
}

struct Umfeld {
    TempOrdner t;
    Ablage ablage{t.pfad(), {testhilfe::eigener_datenschutz(), &echtes_dateisystem()}};
    const fs::path& daten() const { return ablage.daten; }
};

TEST(Ablage, Paths) {
    const fs::path d = "/daten";
    EXPECT_EQ(manifest_pfad(d, 42), fs::path("/daten") / "installiert" / "42.dat");
    EXPECT_EQ(sicherung_ordner(d, 42), fs::path("/daten") / "sicherung" / "42");
    EXPECT_EQ(beigaben_ordner(d, 42), fs::path("/daten") / "beigaben" / "42");
    EXPECT_EQ(auftrag_pfad(d, 0), fs::path("/daten") / "auftraege" / "0.dat");
    EXPECT_EQ(kopierjournal_pfad(d, 18446744073709551615u), fs::path("/daten") / "auftraege" / "18446744073709551615.liste");
}

TEST(Ablage, SaveCreatesTheFolderAndReadsBack) {
    Umfeld u;
    EXPECT_TRUE(manifeste_lesen(u.ablage).empty());
    EXPECT_TRUE(auftraege_lesen(u.ablage).empty());
    EXPECT_FALSE(manifest_lesen(u.ablage, 5));
    EXPECT_FALSE(auftrag_lesen(u.ablage, 5));
    auftrag_speichern(u.ablage, auftrag(5));
    EXPECT_TRUE(fs::is_regular_file(u.daten() / "auftraege/5.dat"));
    EXPECT_EQ(auftrag_lesen(u.ablage, 5), auftrag(5));
    geschuetzt_json_schreiben(u.ablage.schutz, manifest_pfad(u.daten(), 5), manifest(5));
    EXPECT_EQ(manifest_lesen(u.ablage, 5), manifest(5));
    // A save replaces the record whole.
    auftrag_speichern(u.ablage, auftrag(5, Zustand::fehler));
    EXPECT_EQ(auftrag_lesen(u.ablage, 5)->zustand, Zustand::fehler);
    EXPECT_EQ(auftraege_lesen(u.ablage).size(), 1u);
}

TEST(Ablage, ListingTakesOnlyReadableRecordsOfTheirName) {
    Umfeld u;
    const fs::path ordner = u.daten() / "installiert";
    const Schutz& s = u.ablage.schutz;
    Schutz anderer{testhilfe::eigener_datenschutz(), &echtes_dateisystem()};
    geschuetzt_json_schreiben(s, ordner / "7.dat", manifest(7));
    geschuetzt_json_schreiben(anderer, ordner / "8.dat", manifest(8));  // another user's
    geschuetzt_json_schreiben(s, ordner / "9.DAT", manifest(9));
    geschuetzt_json_schreiben(s, ordner / "10.neu", manifest(10));
    geschuetzt_json_schreiben(s, ordner / ".dat", manifest(11));
    geschuetzt_json_schreiben(s, ordner / "12.dat.liste", manifest(12));
    geschuetzt_json_schreiben(s, ordner / "a.13.dat", manifest(13));
    geschuetzt_json_schreiben(s, ordner / "014.dat", manifest(14));
    geschuetzt_json_schreiben(s, ordner / "+15.dat", manifest(15));
    geschuetzt_schreiben(s, ordner / "16.dat", "{}");
    testhilfe::schreiben(ordner / "notes.txt", "x");
    fs::create_directory(ordner / "17.dat");
    EXPECT_EQ(karten(manifeste_lesen(u.ablage)), std::vector<std::uint64_t>{7});
    // Nothing is removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 12);
}

TEST(Ablage, ARecordUnderAnotherNumberCountsNowhere) {
    Umfeld u;
    const Schutz& s = u.ablage.schutz;
    // 5.dat holds the job of 7.
    geschuetzt_json_schreiben(s, auftrag_pfad(u.daten(), 5), auftrag(7, Zustand::laeuft));
    EXPECT_TRUE(auftraege_lesen(u.ablage).empty());
    EXPECT_FALSE(auftrag_lesen(u.ablage, 5));
    EXPECT_FALSE(auftrag_lesen(u.ablage, 7));
    // The job of 7 saved: one record of 7, listed once, read under its own number only.
    auftrag_speichern(u.ablage, auftrag(7, Zustand::angehalten));
    auto alle = auftraege_lesen(u.ablage);
    ASSERT_EQ(alle.size(), 1u);
    EXPECT_EQ(alle[0].zustand, Zustand::angehalten);
    EXPECT_EQ(auftrag_lesen(u.ablage, 7)->zustand, Zustand::angehalten);
    EXPECT_FALSE(auftrag_lesen(u.ablage, 5));

    geschuetzt_json_schreiben(s, manifest_pfad(u.daten(), 5), manifest(7));
    geschuetzt_json_schreiben(s, manifest_pfad(u.daten(), 7), manifest(7));
    EXPECT_EQ(karten(manifeste_lesen(u.ablage)), std::vector<std::uint64_t>{7});
    EXPECT_FALSE(manifest_lesen(u.ablage, 5));
}

TEST(Ablage, StartUpPausesWaitingAndRunningJobs) {
    Umfeld u;
    for (auto [karte, zustand] : {std::pair{1, Zustand::wartet}, {2, Zustand::laeuft}, {3, Zustand::angehalten}}) {
        auftrag_speichern(u.ablage, auftrag(karte, zustand));
    }
    Auftrag fehler = auftrag(4, Zustand::fehler);
    fehler.fehler = fehler_mit_text("netz", "weg");
    auftrag_speichern(u.ablage, fehler);
    const std::string vorher3 = testhilfe::lesen(auftrag_pfad(u.daten(), 3));
    const std::string vorher4 = testhilfe::lesen(auftrag_pfad(u.daten(), 4));

    auftraege_anhalten(gespeicherte_auftraege(u.ablage));

    EXPECT_EQ(auftrag_lesen(u.ablage, 1)->zustand, Zustand::angehalten);
    EXPECT_EQ(auftrag_lesen(u.ablage, 2)->zustand, Zustand::angehalten);
    auto zwei = auftrag_lesen(u.ablage, 2);
    zwei->zustand = Zustand::laeuft;
    EXPECT_EQ(zwei, auftrag(2, Zustand::laeuft));  // nothing else changed
    EXPECT_EQ(testhilfe::lesen(auftrag_pfad(u.daten(), 3)), vorher3);
    EXPECT_EQ(testhilfe::lesen(auftrag_pfad(u.daten(), 4)), vorher4);
}

}  // namespace
