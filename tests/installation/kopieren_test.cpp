#include "installation/kopieren.hpp"

#include <gtest/gtest.h>


#include <algorithm>

#include "hilfe/dateibaum.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "hilfe/zip_bau.hpp"
#include "installation/entfernen.hpp"
#include "installation/entpacken.hpp"
#include "installation/pfade.hpp"
#include "installation/pruefsumme.hpp"
#include "installation/zeilenliste.hpp"

using namespace tarnwick;
using testhilfe::dateien_unter;
using testhilfe::fehler_von;
using testhilfe::lesen;
using testhilfe::ordner_unter;
using testhilfe::schreiben;
using testhilfe::StoerDateisystem;
using testhilfe::TempOrdner;
using testhilfe::Vorgang;
using testhilfe::ZipEintrag;

namespace tarnwick {
void PrintTo(const Datei& d, std::ostream* os) {
    *os << d.pfad << " " << d.groesse << " " << d.pruefsumme.substr(0, 8) << (d.fremd ? " fremd" : "")
        << (d.ersetzt ? " ersetzt" : "");
}
}  // namespace tarnwick

namespace {

std::string summe(const std::string& inhalt) { return pruefsumme_text(inhalt); }

struct Umfeld {
    TempOrdner t;
    StoerDateisystem ds;
    Ablage ablage{t / "daten", {testhilfe::eigener_datenschutz(), &ds}};
    KunstUhr uhr;
    std::atomic<bool> abbruch{false};
    Auftrag auftrag;
    std::vector<std::pair<double, std::uint64_t>> meldungen;  // percentage, files
    std::function<void()> bei_meldung;

    Umfeld() {
        auftrag.karte = 7;
        auftrag.kauf = 70;
        auftrag.produkt = "stadt";
        auftrag.titel = {"Stadt", "Town"};
        auftrag.version = "2.0";
        auftrag.omsi = (t / "omsi").string();
        auftrag.zwischen = (t / "zwischen").string();
        auftrag.schritt = Schritt::kopieren;
        fs::create_directories(spiel() / "maps");
    }
    fs::path spiel() const { return t / "omsi"; }
    fs::path sicherung(const std::string& pfad) const {
        return sicherung_ordner(ablage.daten, auftrag.karte) / sicherungsdatei_name(auftrag.omsi, pfad);
    }
    // The package unpacked as the unpack step leaves it.
    std::vector<Entpackt> entpacken(const std::vector<std::pair<std::string, std::string>>& dateien) {
        std::vector<ZipEintrag> eintraege;
        for (const auto& [name, inhalt] : dateien) eintraege.push_back({.name = name, .daten = inhalt});
        const fs::path paket = auftrag_ordner(auftrag.zwischen, auftrag.karte) / "paket.zip";
        testhilfe::zip_schreiben(paket, eintraege);
        return paket_entpacken(auftrag, paket, ablage.schutz, abbruch, [](const AuftragStand&) {}, uhr, {1});
    }
    Manifest kopieren(const std::vector<Entpackt>& entpackt) {
        Fortschritt melden = [this](const AuftragStand& stand) {
            meldungen.emplace_back(stand.prozent, stand.geladen);
            if (bei_meldung) bei_meldung();
        };
        return paket_kopieren(auftrag, ablage, entpackt, abbruch, melden, uhr);
    }
    // What the pipeline's clean-up leaves after a job: no job folder, no journal.
    void aufraeumen() {
        fs::remove_all(auftrag_ordner(auftrag.zwischen, auftrag.karte));
        fs::remove(kopierjournal_pfad(ablage.daten, auftrag.karte));
    }
    void installiert(const Manifest& m) { geschuetzt_json_schreiben(ablage.schutz, manifest_pfad(ablage.daten, m.karte), m); }
    std::vector<Datei> journal() const { return zeilen_lesen(ablage.schutz, kopierjournal_pfad(ablage.daten, 7)); }
    std::size_t sicherungen() const {
        std::size_t n = 0;
        for (const auto& zeile : ds.protokoll())
            if (zeile.starts_with("kopieren ") && zeile.find("/sicherung/") != std::string::npos) ++n;
        return n;
    }
};

Datei datei(const std::string& pfad, const std::string& inhalt, bool fremd = false, bool ersetzt = false) {
    return {pfad, inhalt.size(), summe(inhalt), fremd, ersetzt};
}

Manifest anderer(std::uint64_t karte, std::string omsi, std::vector<Datei> dateien) {
    Manifest m;
    m.karte = karte;
    m.kauf = 1;
    m.titel = {"A", "A"};
    m.version = "1";
    m.omsi = std::move(omsi);
    m.dateien = std::move(dateien);
    return m;
}

TEST(PaketKopieren, AFirstInstallation) {
    Umfeld u;
    u.uhr.vorstellen(Dauer(0));
    const auto entpackt = u.entpacken({{"maps/Stadt/global.cfg", "g"},
                                       {"Vehicles/Bus/b.bus", "bus"},
                                       {"maps/Stadt/A.map", "karte"},
                                       {"Handbuch.pdf", "pdf"}});
    const Manifest m = u.kopieren(entpackt);
    EXPECT_EQ(dateien_unter(u.spiel()), (std::vector<std::string>{"Vehicles/Bus/b.bus=bus", "maps/Stadt/A.map=karte",
                                                                  "maps/Stadt/global.cfg=g"}));
    EXPECT_EQ(dateien_unter(beigaben_ordner(u.ablage.daten, 7)), std::vector<std::string>{"Handbuch.pdf=pdf"});
    EXPECT_TRUE(dateien_unter(entpackt_ordner(u.auftrag)).empty());
    EXPECT_FALSE(fs::exists(sicherung_ordner(u.ablage.daten, 7)));

    EXPECT_EQ(m.karte, 7u);
    EXPECT_EQ(m.kauf, 70u);
    EXPECT_EQ(m.produkt, "stadt");
    EXPECT_EQ(m.titel, (Titel{"Stadt", "Town"}));
    EXPECT_EQ(m.version, "2.0");
    EXPECT_EQ(m.omsi, u.auftrag.omsi);
    EXPECT_EQ(m.installiert_am,
              static_cast<std::uint64_t>(
                  std::chrono::duration_cast<std::chrono::seconds>(u.uhr.wandzeit().time_since_epoch()).count()));
    // Sorted by the lower-cased path.
    EXPECT_EQ(m.dateien, (std::vector<Datei>{datei("maps/Stadt/A.map", "karte"), datei("maps/Stadt/global.cfg", "g"),
                                             datei("Vehicles/Bus/b.bus", "bus")}));
    EXPECT_EQ(m.groesse, 9u);
    EXPECT_EQ(m.beigaben, std::vector<std::string>{"Handbuch.pdf"});
    EXPECT_EQ(u.journal().size(), 3u);
    // Files counted: the first at once, the last at the end.
    ASSERT_GE(u.meldungen.size(), 2u);
    EXPECT_EQ(u.meldungen.front(), (std::pair<double, std::uint64_t>{92, 0}));
    EXPECT_EQ(u.meldungen.back(), (std::pair<double, std::uint64_t>{100, 3}));
}

// What a file already standing in the game folder makes of the new one.
TEST(PaketKopieren, TheFileAlreadyThere) {
    struct Fall {
        const char* name;
        std::function<void(Umfeld&)> vorher;
        Datei erwartet;
        const char* sicherung;  // the backup's content, or null for none
    };
    const Fall faelle[] = {
        {"none", [](Umfeld&) {}, datei("maps/a.txt", "neu"), nullptr},
        {"identical and nobody's", [](Umfeld& u) { schreiben(u.spiel() / "maps/A.txt", "neu"); },
         datei("maps/a.txt", "neu", true), nullptr},
        {"identical and another content's",
         [](Umfeld& u) {
             schreiben(u.spiel() / "maps/a.txt", "neu");
             u.installiert(anderer(8, u.auftrag.omsi, {datei("MAPS/A.TXT", "neu")}));
         },
         datei("maps/a.txt", "neu"), nullptr},
        {"identical and another game folder's content's",
         [](Umfeld& u) {
             schreiben(u.spiel() / "maps/a.txt", "neu");
             u.installiert(anderer(8, u.auftrag.omsi + "2", {datei("maps/a.txt", "neu")}));
         },
         datei("maps/a.txt", "neu", true), nullptr},
        {"different: backed up", [](Umfeld& u) { schreiben(u.spiel() / "maps/a.txt", "alt"); },
         datei("maps/a.txt", "neu", false, true), "alt"},
        {"of the same size but different", [](Umfeld& u) { schreiben(u.spiel() / "maps/a.txt", "ne!"); },
         datei("maps/a.txt", "neu", false, true), "ne!"},
        {"different and read-only",
         [](Umfeld& u) {
             schreiben(u.spiel() / "maps/a.txt", "alt");
             fs::permissions(u.spiel() / "maps/a.txt", fs::perms::owner_read);
         },
         datei("maps/a.txt", "neu", false, true), "alt"},
        {"different and another content's: overwritten without a backup",
         [](Umfeld& u) {
             schreiben(u.spiel() / "maps/a.txt", "alt");
             u.installiert(anderer(8, "  " + u.auftrag.omsi, {}));  // another folder, no say
             u.installiert(anderer(9, u.auftrag.omsi, {datei("maps/a.txt", "alt")}));
         },
         datei("maps/a.txt", "neu"), nullptr},
        // A folder name in other capitals is the same folder, as records compare them.
        {"different and the content's in a folder spelt otherwise",
         [](Umfeld& u) {
             schreiben(u.spiel() / "maps/a.txt", "alt");
             std::string omsi = u.auftrag.omsi;
             std::transform(omsi.begin(), omsi.end(), omsi.begin(), ::toupper);
             u.installiert(anderer(9, omsi, {datei("maps/a.txt", "alt")}));
         },
         datei("maps/a.txt", "neu"), nullptr},
        {"a link to elsewhere: replaced, its target untouched",
         [](Umfeld& u) {
             schreiben(u.t / "woanders", "fremd");
             fs::create_symlink(u.t / "woanders", u.spiel() / "maps/a.txt");
         },
         datei("maps/a.txt", "neu"), nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umfeld u;
        f.vorher(u);
        const auto entpackt = u.entpacken({{"maps/a.txt", "neu"}});
        const Manifest m = u.kopieren(entpackt);
        ASSERT_EQ(m.dateien.size(), 1u);
        EXPECT_EQ(m.dateien[0], f.erwartet);
        EXPECT_EQ(u.journal(), m.dateien);
        const fs::path ziel = pfad_verbinden(u.spiel(), "maps/a.txt");
        EXPECT_EQ(lesen(ziel), "neu");
        EXPECT_FALSE(fs::is_symlink(ziel));
        EXPECT_TRUE(dateien_unter(entpackt_ordner(u.auftrag)).empty());
        if (f.sicherung) {
            EXPECT_EQ(lesen(u.sicherung("maps/a.txt")), f.sicherung);
        } else {
            EXPECT_FALSE(fs::exists(sicherung_ordner(u.ablage.daten, 7)));
        }
        if (fs::exists(u.t / "woanders")) {
            EXPECT_EQ(lesen(u.t / "woanders"), "fremd");
        }
    }
}

TEST(PaketKopieren, AnInterruptedCopyContinuesWithoutASecondBackup) {
    Umfeld u;
    schreiben(u.spiel() / "maps/a.txt", "alt a");
    schreiben(u.spiel() / "maps/b.txt", "alt b");
    const auto entpackt = u.entpacken({{"maps/a.txt", "neu a"}, {"maps/b.txt", "neu b"}, {"maps/c.txt", "neu c"}});
    // b cannot be moved (in use): the copy stops there, a is in and backed up, b backed up.
    u.ds.stoeren(Vorgang::umbenennen, entpackt_pfad(u.auftrag, true, "maps/b.txt"), std::errc::device_or_resource_busy);
    u.ds.stoeren(Vorgang::kopieren, entpackt_pfad(u.auftrag, true, "maps/b.txt"), std::errc::device_or_resource_busy);
    Fehler fehler = fehler_von([&] { u.kopieren(entpackt); });
    EXPECT_EQ(fehler.code, "kopieren");
    EXPECT_EQ(fehler.text, std::make_error_code(std::errc::device_or_resource_busy).message());
    EXPECT_FALSE(fehler.wert);
    EXPECT_EQ(lesen(u.spiel() / "maps/a.txt"), "neu a");
    EXPECT_EQ(lesen(u.spiel() / "maps/b.txt"), "alt b");
    EXPECT_EQ(u.sicherungen(), 2u);

    // The next run (the unpack reuses its list) takes a from the journal and moves b as decided.
    u.ds.aufheben();
    const auto wieder = paket_entpacken(u.auftrag, auftrag_ordner(u.auftrag.zwischen, 7) / "paket.zip", u.ablage.schutz,
                                        u.abbruch, [](const AuftragStand&) {}, u.uhr, {1});
    EXPECT_EQ(wieder, entpackt);
    const Manifest m = u.kopieren(wieder);
    EXPECT_EQ(u.sicherungen(), 2u);
    EXPECT_EQ(m.dateien, (std::vector<Datei>{datei("maps/a.txt", "neu a", false, true),
                                             datei("maps/b.txt", "neu b", false, true), datei("maps/c.txt", "neu c")}));
    EXPECT_EQ(lesen(u.sicherung("maps/a.txt")), "alt a");
    EXPECT_EQ(lesen(u.sicherung("maps/b.txt")), "alt b");
    EXPECT_EQ(dateien_unter(u.spiel()),
              (std::vector<std::string>{"maps/a.txt=neu a", "maps/b.txt=neu b", "maps/c.txt=neu c"}));
}

TEST(PaketKopieren, AFileIsDecidedOnceWhateverTheRunsSawOfIt) {
    // Killed after a's line and before its move: the source is still there, the game folder
    // still holds the original, and the line says it was backed up.
    Umfeld u;
    schreiben(u.spiel() / "maps/a.txt", "alt");
    auto entpackt = u.entpacken({{"maps/a.txt", "neu"}});
    schreiben(u.sicherung("maps/a.txt"), "alt");
    datei_anhaengen(u.ablage.schutz, kopierjournal_pfad(u.ablage.daten, 7), datei("maps/a.txt", "neu", false, true));
    EXPECT_EQ(u.kopieren(entpackt).dateien, std::vector<Datei>{datei("maps/a.txt", "neu", false, true)});
    EXPECT_EQ(u.sicherungen(), 0u);
    EXPECT_EQ(lesen(u.sicherung("maps/a.txt")), "alt");

    // Killed after a move across drives had copied and renamed but not yet deleted the
    // source: the file in the game folder is the content's own, not a foreign one.
    Umfeld v;
    auto e2 = v.entpacken({{"maps/a.txt", "neu"}});
    schreiben(v.spiel() / "maps/a.txt", "neu");
    datei_anhaengen(v.ablage.schutz, kopierjournal_pfad(v.ablage.daten, 7), datei("maps/a.txt", "neu"));
    EXPECT_EQ(v.kopieren(e2).dateien, std::vector<Datei>{datei("maps/a.txt", "neu")});
    EXPECT_FALSE(fs::exists(entpackt_pfad(v.auftrag, true, "maps/a.txt")));
}

TEST(PaketKopieren, AProcessKilledAtAnyPointIsFinishedByTheNextRun) {
    // A backup, an identical file, one moved across drives and an extra: the run is killed
    // before each of its operations in turn, and the next run (unpack, then copy) must end
    // where an unbroken run ends, with the original in the backup and nothing half-made.
    const auto vorbereiten = [](Umfeld& u) {
        schreiben(u.spiel() / "maps/a.txt", "alt a");
        schreiben(u.spiel() / "maps/b.txt", "neu b");
        const auto entpackt = u.entpacken(
            {{"maps/a.txt", "neu a"}, {"maps/b.txt", "neu b"}, {"maps/c/c.txt", "neu c"}, {"Liesmich.txt", "l"}});
        u.ds.stoeren(Vorgang::umbenennen, entpackt_pfad(u.auftrag, true, "maps/c/c.txt"), std::errc::cross_device_link);
        return entpackt;
    };
    const auto stand = [](const Umfeld& u) {
        std::vector<std::string> aus = dateien_unter(u.t / "omsi");
        // The backup's name depends on the game folder, which differs from run to run.
        const std::string a = u.sicherung("maps/a.txt").filename().string();
        for (auto d : dateien_unter(sicherung_ordner(u.ablage.daten, 7)))
            aus.push_back("sicherung/" + (d.starts_with(a + "=") ? "maps/a.txt" + d.substr(a.size()) : d));
        for (const auto& d : dateien_unter(u.ablage.daten / "beigaben")) aus.push_back("beigaben/" + d);
        return aus;
    };
    Manifest soll;
    std::vector<std::string> soll_stand;
    std::size_t schritte = 0;
    {
        Umfeld u;
        const auto entpackt = vorbereiten(u);
        const std::size_t vorher = u.ds.protokoll().size();
        soll = u.kopieren(entpackt);
        schritte = u.ds.protokoll().size() - vorher;
        soll_stand = stand(u);
    }
    ASSERT_EQ(soll.dateien, (std::vector<Datei>{datei("maps/a.txt", "neu a", false, true),
                                                datei("maps/b.txt", "neu b", true), datei("maps/c/c.txt", "neu c")}));
    ASSERT_GT(schritte, 10u);
    for (std::size_t k = 0; k < schritte; ++k) {
        SCOPED_TRACE("killed before operation " + std::to_string(k));
        Umfeld u;
        const auto entpackt = vorbereiten(u);
        ASSERT_TRUE(testhilfe::getoetet_vor(u.ds, k, [&] { u.kopieren(entpackt); }));
        const auto wieder = paket_entpacken(u.auftrag, auftrag_ordner(u.auftrag.zwischen, 7) / "paket.zip",
                                            u.ablage.schutz, u.abbruch, [](const AuftragStand&) {}, u.uhr, {1});
        const Manifest m = u.kopieren(wieder);
        EXPECT_EQ(m.dateien, soll.dateien);
        EXPECT_EQ(m.beigaben, soll.beigaben);
        EXPECT_EQ(stand(u), soll_stand);
    }
}

TEST(PaketKopieren, FailuresLeaveTheGameFolderAsItWas) {
    struct Fall {
        const char* name;
        Vorgang vorgang;
        std::function<fs::path(const Umfeld&)> pfad;
        const char* code;
        std::errc art;
    };
    const Fall faelle[] = {
        {"the journal", Vorgang::oeffnen, [](const Umfeld& u) { return kopierjournal_pfad(u.ablage.daten, 7); },
         "datei", std::errc::no_space_on_device},
        {"the backup", Vorgang::kopieren,
         [](const Umfeld& u) {
             fs::path p = u.sicherung("maps/a.txt");
             p += ".teil";
             return p;
         },
         "datei", std::errc::no_space_on_device},
        {"the backup folder", Vorgang::ordner_anlegen,
         [](const Umfeld& u) { return sicherung_ordner(u.ablage.daten, 7); }, "datei", std::errc::permission_denied},
        {"a read-only folder", Vorgang::umbenennen,
         [](const Umfeld& u) { return entpackt_pfad(u.auftrag, true, "maps/a.txt"); }, "kopieren",
         std::errc::permission_denied},
        // The rename fails and so does the copy that stands in for it.
        {"a full disk", Vorgang::umbenennen,
         [](const Umfeld& u) { return entpackt_pfad(u.auftrag, true, "maps/a.txt"); }, "kopieren",
         std::errc::no_space_on_device},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umfeld u;
        schreiben(u.spiel() / "maps/a.txt", "alt");
        const auto entpackt = u.entpacken({{"maps/a.txt", "neu"}});
        u.ds.stoeren(f.vorgang, f.pfad(u), f.art);
        u.ds.stoeren(Vorgang::kopieren, entpackt_pfad(u.auftrag, true, "maps/a.txt"), f.art);
        Fehler fehler = fehler_von([&] { u.kopieren(entpackt); });
        EXPECT_EQ(fehler.code, f.code);
        EXPECT_EQ(fehler.text, std::make_error_code(f.art).message());
        EXPECT_EQ(dateien_unter(u.spiel()), std::vector<std::string>{"maps/a.txt=alt"});
        EXPECT_TRUE(fs::exists(entpackt_pfad(u.auftrag, true, "maps/a.txt")));
        // And nothing half-made that a later run could take for a backup.
        for (const auto& d : dateien_unter(u.ablage.daten)) EXPECT_EQ(d.find(".teil"), std::string::npos) << d;
        u.ds.aufheben();
        EXPECT_EQ(u.kopieren(entpackt).dateien, std::vector<Datei>{datei("maps/a.txt", "neu", false, true)});
        EXPECT_EQ(lesen(u.sicherung("maps/a.txt")), "alt");
    }
}

TEST(PaketKopieren, AMoveAcrossFileSystemsCopies) {
    Umfeld u;
    schreiben(u.spiel() / "maps/a.txt", "alt");
    const auto entpackt = u.entpacken({{"maps/a.txt", "neu"}, {"Liesmich.txt", "l"}});
    u.ds.stoeren(Vorgang::umbenennen, entpackt_pfad(u.auftrag, true, "maps/a.txt"), std::errc::cross_device_link);
    u.ds.stoeren(Vorgang::umbenennen, entpackt_pfad(u.auftrag, false, "Liesmich.txt"), std::errc::cross_device_link);
    const Manifest m = u.kopieren(entpackt);
    EXPECT_EQ(m.dateien, std::vector<Datei>{datei("maps/a.txt", "neu", false, true)});
    EXPECT_EQ(dateien_unter(u.spiel()), std::vector<std::string>{"maps/a.txt=neu"});
    EXPECT_EQ(dateien_unter(beigaben_ordner(u.ablage.daten, 7)), std::vector<std::string>{"Liesmich.txt=l"});
    EXPECT_TRUE(dateien_unter(entpackt_ordner(u.auftrag)).empty());
}

TEST(PaketKopieren, NothingLeavesTheGameFolderThroughALink) {
    Umfeld u;
    fs::create_directories(u.t / "draussen");
    fs::create_directory_symlink(u.t / "draussen", u.spiel() / "Vehicles");
    const auto entpackt = u.entpacken({{"maps/a.txt", "a"}, {"vehicles/Bus/b.bus", "b"}});
    Fehler fehler = fehler_von([&] { u.kopieren(entpackt); });
    EXPECT_EQ(fehler.code, "kopieren");
    EXPECT_EQ(fehler.text, std::make_error_code(std::errc::too_many_symbolic_link_levels).message());
    EXPECT_TRUE(dateien_unter(u.t / "draussen").empty());
    EXPECT_EQ(lesen(u.spiel() / "maps/a.txt"), "a");

    // Deeper down as well.
    Umfeld v;
    fs::create_directories(v.t / "draussen");
    fs::create_directory_symlink(v.t / "draussen", v.spiel() / "maps/Stadt");
    const auto e2 = v.entpacken({{"maps/Stadt/tief/x", "x"}});
    EXPECT_EQ(fehler_von([&] { v.kopieren(e2); }).code, "kopieren");
    EXPECT_TRUE(dateien_unter(v.t / "draussen").empty());
}

TEST(PaketKopieren, AFolderInTheWay) {
    Umfeld u;
    fs::create_directories(u.spiel() / "maps/a.txt/innen");
    const auto entpackt = u.entpacken({{"maps/a.txt", "a"}});
    Fehler fehler = fehler_von([&] { u.kopieren(entpackt); });
    EXPECT_EQ(fehler.code, "kopieren");
    EXPECT_EQ(fehler.text, std::make_error_code(std::errc::is_a_directory).message());
}

TEST(PaketKopieren, UpdatingTheSameGameFolder) {
    Umfeld u;
    schreiben(u.spiel() / "maps/ersetzt.txt", "original");
    schreiben(u.spiel() / "maps/geteilt.txt", "original g");
    schreiben(u.spiel() / "maps/fremd.txt", "da");
    u.installiert(anderer(8, u.auftrag.omsi, {datei("maps/geteilt.txt", "v1 g")}));
    u.auftrag.version = "1.0";
    const Manifest v1 = u.kopieren(u.entpacken({{"maps/ersetzt.txt", "v1"},
                                                 {"maps/geteilt.txt", "v1 g"},
                                                 {"maps/fremd.txt", "da"},
                                                 {"maps/Stadt/alt/weg.txt", "weg"},
                                                 {"maps/Stadt/bleibt.txt", "b1"},
                                                 {"Handbuch.pdf", "h1"}}));
    EXPECT_EQ(v1.dateien, (std::vector<Datei>{datei("maps/ersetzt.txt", "v1", false, true), datei("maps/fremd.txt", "da", true),
                                              datei("maps/geteilt.txt", "v1 g"), datei("maps/Stadt/alt/weg.txt", "weg"),
                                              datei("maps/Stadt/bleibt.txt", "b1")}));
    u.installiert(v1);
    u.aufraeumen();

    // Version 2 changes two files, keeps one, drops the replaced one and the one in its own
    // folder, and brings a new extra.
    u.auftrag.version = "2.0";
    const Manifest v2 = u.kopieren(u.entpacken({{"maps/geteilt.txt", "v2 g"},
                                                 {"maps/fremd.txt", "da"},
                                                 {"maps/Stadt/bleibt.txt", "b2"},
                                                 {"Neu.pdf", "n"}}));
    // No new backup; flags kept from the earlier record.
    EXPECT_EQ(u.sicherungen(), 1u);
    EXPECT_EQ(v2.dateien, (std::vector<Datei>{datei("maps/fremd.txt", "da", true), datei("maps/geteilt.txt", "v2 g"),
                                              datei("maps/Stadt/bleibt.txt", "b2")}));
    EXPECT_EQ(v2.version, "2.0");
    EXPECT_EQ(v2.beigaben, std::vector<std::string>{"Neu.pdf"});
    // The dropped replaced file is the original again; the dropped folder is gone.
    EXPECT_EQ(dateien_unter(u.spiel()),
              (std::vector<std::string>{"maps/Stadt/bleibt.txt=b2", "maps/ersetzt.txt=original", "maps/fremd.txt=da",
                                        "maps/geteilt.txt=v2 g"}));
    EXPECT_EQ(ordner_unter(u.spiel()), (std::vector<std::string>{"maps", "maps/Stadt"}));
    EXPECT_FALSE(fs::exists(u.sicherung("maps/ersetzt.txt")));
}

TEST(PaketKopieren, ASecondGameFolderKeepsItsOwnOriginals) {
    Umfeld u;
    const std::string erster = u.auftrag.omsi;
    schreiben(u.spiel() / "maps/a.txt", "original 1");
    const Manifest m1 = u.kopieren(u.entpacken({{"maps/a.txt", "neu"}}));
    u.installiert(m1);
    u.aufraeumen();

    // The same content into another game folder: its record for the first one is ignored.
    u.auftrag.omsi = (u.t / "omsi2").string();
    schreiben(u.t / "omsi2/maps/a.txt", "original 2");
    const Manifest m2 = u.kopieren(u.entpacken({{"maps/a.txt", "neu"}}));
    EXPECT_EQ(m2.dateien, std::vector<Datei>{datei("maps/a.txt", "neu", false, true)});
    EXPECT_EQ(lesen(sicherung_ordner(u.ablage.daten, 7) / sicherungsdatei_name(erster, "maps/a.txt")), "original 1");
    EXPECT_EQ(lesen(u.sicherung("maps/a.txt")), "original 2");

    // Removing it from the second folder puts back that folder's own original.
    Entfernlauf lauf(u.ablage, m2.omsi, {}, sicherung_ordner(u.ablage.daten, 7));
    lauf.datei_entfernen(m2.dateien[0]);
    EXPECT_EQ(lauf.ergebnis(), (Entfernergebnis{1, 0, 1}));
    EXPECT_EQ(lesen(u.t / "omsi2/maps/a.txt"), "original 2");
    EXPECT_EQ(lesen(u.spiel() / "maps/a.txt"), "neu");
}

TEST(PaketKopieren, ARepairKeepsTheRecordAndRenewsItsFiles) {
    Umfeld u;
    schreiben(u.spiel() / "maps/a.txt", "original");
    const Manifest m1 = u.kopieren(u.entpacken({{"maps/a.txt", "a"}, {"maps/b.txt", "b"}, {"Liesmich.txt", "l"}}));
    u.installiert(m1);
    u.aufraeumen();

    schreiben(u.spiel() / "maps/b.txt", "kaputt");
    u.uhr.vorstellen(Dauer(5000));
    u.auftrag.reparatur = std::vector<std::string>{"maps/B.txt"};
    u.meldungen.clear();
    const Manifest m2 = u.kopieren(u.entpacken({{"maps/a.txt", "a"}, {"maps/b.txt", "b"}, {"Liesmich.txt", "l"}}));
    EXPECT_EQ(m2, m1);  // the same files, flags, time and extras
    EXPECT_EQ(lesen(u.spiel() / "maps/b.txt"), "b");
    EXPECT_EQ(lesen(u.sicherung("maps/a.txt")), "original");
    EXPECT_EQ(u.sicherungen(), 1u);
    for (const auto& [prozent, _] : u.meldungen) EXPECT_LT(prozent, 100);  // no final report

    // A repair without a record of this game folder: only the repaired files.
    Umfeld v;
    v.auftrag.reparatur = std::vector<std::string>{"maps/b.txt"};
    const Manifest m3 = v.kopieren(v.entpacken({{"maps/a.txt", "a"}, {"maps/b.txt", "b"}, {"Liesmich.txt", "l"}}));
    EXPECT_EQ(m3.dateien, std::vector<Datei>{datei("maps/b.txt", "b")});
    EXPECT_TRUE(m3.beigaben.empty());
}

TEST(PaketKopieren, ExtrasAndFilesAlreadyPresent) {
    Umfeld u;
    // An extra moved by an earlier run is still listed.
    schreiben(beigaben_ordner(u.ablage.daten, 7) / "docs/Alt.pdf", "alt");
    u.auftrag.vorhanden = {datei("maps/Vorhanden.txt", "v"), datei("MAPS/a.txt", "x")};
    auto entpackt = u.entpacken({{"maps/a.txt", "a"}, {"maps/b.txt", "b"}, {"docs/Alt.pdf", "alt"}, {"Neu.pdf", "n"}});
    fs::remove(entpackt_pfad(u.auftrag, false, "docs/Alt.pdf"));
    // The unpack left out what is present; a present file that the copy brings too counts once.
    u.auftrag.vorhanden.push_back(datei("maps/B.txt", "alt b"));
    const Manifest m = u.kopieren(entpackt);
    EXPECT_EQ(m.beigaben, (std::vector<std::string>{"docs/Alt.pdf", "Neu.pdf"}));
    EXPECT_EQ(m.dateien, (std::vector<Datei>{datei("MAPS/a.txt", "x"), datei("maps/b.txt", "b"),
                                             datei("maps/Vorhanden.txt", "v")}));
    EXPECT_EQ(m.groesse, 3u);
}

TEST(PaketKopieren, ACancelStopsBeforeTheNextFile) {
    Umfeld u;
    const auto entpackt = u.entpacken({{"maps/a.txt", "a"}, {"maps/b.txt", "b"}});
    u.bei_meldung = [&] { u.abbruch = true; };
    EXPECT_EQ(fehler_von([&] { u.kopieren(entpackt); }).code, "abgebrochen");
    EXPECT_EQ(dateien_unter(u.spiel()), std::vector<std::string>{"maps/a.txt=a"});
    u.abbruch = false;
    u.bei_meldung = nullptr;
    EXPECT_EQ(u.kopieren(entpackt).dateien.size(), 2u);
    EXPECT_EQ(dateien_unter(u.spiel()), (std::vector<std::string>{"maps/a.txt=a", "maps/b.txt=b"}));
}

}  // namespace
