#include "installation/auftrag.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "hilfe/installation_umfeld.hpp"
#include "hilfe/zip_archiv.hpp"
#include "pakete.hpp"
#include "installation/installieren.hpp"
#include "konto/konto.hpp"

using namespace tarnwick;
using testhilfe::InstallationUmfeld;
using testhilfe::Tor;
using testhilfe::eintrag;

namespace {

using Texte = std::vector<std::string>;

std::vector<std::string> zustaende(const std::vector<json>& berichte) {
    std::vector<std::string> aus;
    for (const auto& b : berichte) aus.push_back(b["zustand"].get<std::string>() + "/" + b["schritt"].get<std::string>());
    return aus;
}

TEST(Auftrag, AJobFromTheLibraryRunsThroughThePipeline) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "1.0")}));
    auto tor = std::make_shared<Tor>();
    u.schritte->tore["vorbereiten"] = tor;
    testhilfe::schreiben(u.zwischen() / "5/paket.zip.teil", std::string(300, 'x'));

    EXPECT_EQ(u.installieren(5), nullptr);
    // Registered and saved as waiting before its task works.
    EXPECT_TRUE(u.kern->auftraege->jemand_registriert());
    testhilfe::warten_bis([&] { return tor->angekommen() == 1; }, "the preparation");
    auto erster = u.berichte(5).front();
    EXPECT_EQ(erster["zustand"], "wartet");
    EXPECT_EQ(erster["geladen"], 300);  // the part file on disk
    EXPECT_EQ(auftrag_lesen(u.ablage(), 5)->zustand, Zustand::laeuft);
    tor->oeffnen();
    u.warten_auf_ende(5);

    EXPECT_EQ(u.schritte->aufrufe(), (Texte{"vorbereiten 5", "verzeichnis 5", "platz 300 5", "laden 5", "entpacken 5",
                                           "kopieren 5"}));
    EXPECT_EQ(zustaende(u.berichte(5)),
              (Texte{"wartet/vorbereiten", "laeuft/vorbereiten", "laeuft/laden", "laeuft/entpacken", "laeuft/entpacken",
                     "laeuft/kopieren", "laeuft/kopieren"}));
    // The installed record is written; the job's files and record are gone.
    auto manifest = manifest_lesen(u.ablage(), 5);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->version, "1.0");
    EXPECT_EQ(manifest->omsi, u.omsi.string());
    EXPECT_FALSE(auftrag_lesen(u.ablage(), 5));
    EXPECT_FALSE(fs::exists(auftrag_pfad(u.daten, 5)));
    EXPECT_FALSE(fs::exists(u.zwischen() / "5"));
    EXPECT_FALSE(u.kern->auftraege->stand(5));
    auto fertig = u.app.ereignisse("auftrag_fertig");
    ASSERT_EQ(fertig.size(), 1u);
    EXPECT_EQ(fertig[0], (json{{"karte", 5}, {"version", "1.0"}, {"reparatur", false}}));
    // "auftrag_fertig" is the last event; no report says "fertig".
    EXPECT_EQ(u.app.ereignisse().back().first, "auftrag_fertig");
}

TEST(Auftrag, ADoubleStartGivesOneTaskAndOneWaitingReport) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "1.0")}));
    auto tor = std::make_shared<Tor>();
    u.schritte->tore["vorbereiten"] = tor;
    u.installieren(5);
    u.installieren(5);
    testhilfe::warten_bis([&] { return tor->angekommen() == 1; }, "the preparation");
    u.installieren(5);  // while it works
    tor->oeffnen();
    u.warten_auf_ende(5);
    EXPECT_EQ(tor->angekommen(), 1);
    auto berichte = u.berichte(5);
    EXPECT_EQ(std::count_if(berichte.begin(), berichte.end(), [](const json& b) { return b["zustand"] == "wartet"; }), 1);
    EXPECT_EQ(u.app.ereignisse("auftrag_fertig").size(), 1u);
}

TEST(Auftrag, JobsRunOneAfterTheOtherInTheOrderTheyBeganToWait) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(1, "1"), eintrag(2, "1", "q"), eintrag(3, "1", "r")}));
    auto tor = std::make_shared<Tor>();
    u.schritte->tore["vorbereiten 1"] = tor;
    u.installieren(1);
    testhilfe::warten_bis([&] { return tor->angekommen() == 1; }, "the first job");
    u.installieren(3);
    testhilfe::warten_bis([&] { return u.kern->auftraege->slot.wartende() == 1; }, "the second job to wait");
    u.installieren(2);
    testhilfe::warten_bis([&] { return u.kern->auftraege->slot.wartende() == 2; }, "the third job to wait");
    EXPECT_EQ(u.berichte(3).back()["zustand"], "wartet");
    tor->oeffnen();
    u.warten_auf_ende(1);
    u.warten_auf_ende(2);
    u.warten_auf_ende(3);
    Texte vorbereitet;
    for (auto& a : u.schritte->aufrufe())
        if (a.rfind("vorbereiten", 0) == 0) vorbereitet.push_back(a);
    EXPECT_EQ(vorbereitet, (Texte{"vorbereiten 1", "vorbereiten 3", "vorbereiten 2"}));
    // Each job had the slot alone: every step of one comes before the next one's first.
    auto aufrufe = u.schritte->aufrufe();
    EXPECT_EQ(aufrufe[5], "kopieren 1");
    EXPECT_EQ(aufrufe[6], "vorbereiten 3");
}

TEST(Auftrag, CancellingAWaitingJobPausesItWithoutTheServer) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(1, "1"), eintrag(2, "1", "q")}));
    auto tor = std::make_shared<Tor>();
    u.schritte->tore["vorbereiten 1"] = tor;
    u.installieren(1);
    testhilfe::warten_bis([&] { return tor->angekommen() == 1; }, "the first job");
    u.installieren(2);
    testhilfe::warten_bis([&] { return u.kern->auftraege->slot.wartende() == 1; }, "the second job to wait");
    EXPECT_EQ(u.rufen("abbrechen", {{"karte", 2}}), nullptr);
    u.warten_auf_ende(2);  // at once, while the first still holds the slot
    EXPECT_TRUE(u.kern->auftraege->slot.belegt());
    EXPECT_EQ(auftrag_lesen(u.ablage(), 2)->zustand, Zustand::angehalten);
    EXPECT_EQ(u.berichte(2).back()["zustand"], "angehalten");
    EXPECT_EQ(u.berichte(2).back()["fehler"], nullptr);
    tor->oeffnen();
    u.warten_auf_ende(1);
    for (auto& a : u.schritte->aufrufe()) EXPECT_EQ(a.back(), '1') << a;
    EXPECT_TRUE(u.server.anfragen().empty());
    // A cancel for a content without a job changes nothing.
    EXPECT_EQ(u.rufen("abbrechen", {{"karte", 77}}), nullptr);
}

TEST(Auftrag, CancelledWhileBusyThenStartedAgainResumes) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "1")}));
    auto tor = std::make_shared<Tor>();
    u.schritte->tore["laden"] = tor;
    u.installieren(5);
    testhilfe::warten_bis([&] { return tor->angekommen() == 1; }, "the download");
    u.rufen("abbrechen", {{"karte", 5}});
    u.installieren(5);  // still registered: nothing happens
    tor->oeffnen();
    u.warten_auf_ende(5);
    auto gespeichert = auftrag_lesen(u.ablage(), 5);
    ASSERT_TRUE(gespeichert);
    EXPECT_EQ(gespeichert->zustand, Zustand::angehalten);
    EXPECT_EQ(gespeichert->schritt, Schritt::laden);
    EXPECT_EQ(gespeichert->prozent, 37);  // the last report's percentage
    EXPECT_EQ(u.berichte(5).back()["geladen"], 500);  // the larger of the last report and the disk
    EXPECT_EQ(u.berichte(5).back()["gesamt"], 1000);

    u.schritte->tore.clear();
    u.installieren(5);
    u.warten_auf_ende(5);
    EXPECT_TRUE(manifest_lesen(u.ablage(), 5));
    // The second run asked for the package again (its directory is known by now).
    EXPECT_EQ(u.schritte->aufrufe(), (Texte{"vorbereiten 5", "verzeichnis 5", "platz 0 5", "laden 5", "vorbereiten 5",
                                           "platz 0 5", "laden 5", "entpacken 5", "kopieren 5"}));
}

// The program's package steps (preparation, remote directory, space, download) with the
// stand-ins for the rest; notes the package that the unpack gets.
class PaketSchritte final : public testhilfe::EchteSchritte {
public:
    using EchteSchritte::EchteSchritte;
    void beginn(const std::string& schritt, const Auftrag* a) override {
        if (schritt == "entpacken") paket_inhalt = testhilfe::lesen(auftrag_ordner(a->zwischen, a->karte) / "paket.zip");
    }
    std::string paket_inhalt;
};

// A package from the stand-in studio: prepared, its directory read, downloaded; paused in
// the middle of the download, and started again it asks for the package anew and resumes
// from the part file with the stored entity tag.
TEST(Auftrag, ThePackageComesFromTheStudioAndResumes) {
    InstallationUmfeld u;
    testhilfe::Umgebung testmodus("LAUNCHER_DATEN", u.daten.c_str());  // the studio's address is http
    studio::Pakete pakete(u.server);
    std::vector<testhilfe::ZipDatei> dateien;
    for (int i = 0; i < 40; ++i) dateien.push_back({"maps/ost/" + std::to_string(i) + ".sli", std::string(20000, 'a' + i % 26)});
    const std::string zip = testhilfe::zip_archiv({.dateien = dateien});
    pakete.anbieten("ost.zip", zip);
    pakete.vorbereitung(905, "ost.zip");
    pakete.stoeren("ost.zip", {{}, {.haengen_nach = 300000}});  // the tail, then the download stalls
    auto schritte = std::make_shared<PaketSchritte>(u.schritte);
    u.kern->auftraege->schritte = schritte;
    u.bibliothek(json::array({eintrag(5, "1.0")}));

    u.installieren(5);
    const fs::path teil = u.zwischen() / "5" / "paket.zip.teil";
    testhilfe::warten_bis([&] { return fs::exists(teil) && fs::file_size(teil) == 300000; }, "the first bytes");
    u.rufen("abbrechen", {{"karte", 5}});
    u.warten_auf_ende(5);
    auto gespeichert = auftrag_lesen(u.ablage(), 5);
    ASSERT_TRUE(gespeichert);
    EXPECT_EQ(gespeichert->zustand, Zustand::angehalten);
    EXPECT_EQ(gespeichert->gesamt_zip, zip.size());
    EXPECT_EQ(gespeichert->entpackt_gesamt, 40u * 20000);
    EXPECT_EQ(gespeichert->etag, pakete.etag("ost.zip"));

    u.installieren(5);
    u.warten_auf_ende(5);
    EXPECT_TRUE(manifest_lesen(u.ablage(), 5));
    EXPECT_TRUE(schritte->paket_inhalt == zip);
    auto anfragen = u.server.anfragen("/pakete/ost.zip");
    ASSERT_EQ(anfragen.size(), 3u);
    EXPECT_EQ(anfragen[0].kopfwert("range"), "bytes=-131072");
    EXPECT_EQ(anfragen[1].kopfwert("range"), "");
    EXPECT_EQ(anfragen[2].kopfwert("range"), "bytes=300000-");
    EXPECT_EQ(anfragen[2].kopfwert("if-range"), pakete.etag("ost.zip"));
    EXPECT_EQ(u.server.anfragen("/konto/api/download/905/link").size(), 2u);
    // The resumed download's first report counts the bytes that were on disk.
    std::vector<std::uint64_t> geladen;
    for (const auto& b : u.berichte(5))
        if (b["schritt"] == "laden" && b["zustand"] == "laeuft" && b["geladen"] > 0) geladen.push_back(b["geladen"]);
    ASSERT_GE(geladen.size(), 2u);
    EXPECT_LE(geladen.front(), 300000u);  // the first run's
    EXPECT_TRUE(std::any_of(geladen.begin(), geladen.end(), [](auto g) { return g > 300000; }));
}

TEST(Auftrag, AJobThatEndsHasWrittenItsEndBeforeItCanBeStartedAgain) {
    // The old task must not save its end over the record of the new start.
    for (int runde = 0; runde < 20; ++runde) {
        InstallationUmfeld u;
        u.bibliothek(json::array({eintrag(5, "1")}));
        auto versuche = std::make_shared<std::atomic<int>>(0);
        auto tor = std::make_shared<Tor>();
        u.schritte->anders["vorbereiten"] = [versuche, tor](Auftrag&) {
            if ((*versuche)++ == 0) throw fehler_code("netz");
            tor->warten();
        };
        u.installieren(5);
        // Start again as soon as the first run lets go.
        testhilfe::warten_bis(
            [&] {
                u.installieren(5);
                return tor->angekommen() == 1;
            },
            "the second run");
        EXPECT_EQ(auftrag_lesen(u.ablage(), 5)->zustand, Zustand::laeuft);
        tor->oeffnen();
        u.warten_auf_ende(5);
        EXPECT_TRUE(manifest_lesen(u.ablage(), 5));
    }
}

TEST(Auftrag, AFailedSaveLeavesNoRegisteredJob) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "1")}));
    testhilfe::schreiben(u.daten / "auftraege", "a file in the folder's place");
    EXPECT_EQ(u.fehlercode("installieren", 5), "datei");
    EXPECT_FALSE(u.kern->auftraege->jemand_registriert());
    EXPECT_TRUE(u.app.ereignisse().empty());
    fs::remove(u.daten / "auftraege");
    EXPECT_EQ(u.fehlercode("installieren", 5), "");
    u.warten_auf_ende(5);
    EXPECT_TRUE(manifest_lesen(u.ablage(), 5));
}

TEST(Auftrag, ErrorsEndTheJobAsFailed) {
    struct Fall {
        const char* name;
        const char* schritt;
        std::function<void(Auftrag&)> tun;
        Fehler erwartet;
    };
    const Fall faelle[] = {
        {"a step's error", "laden", [](Auftrag&) { throw fehler_mit_text("netz", "weg"); }, fehler_mit_text("netz", "weg")},
        {"something else thrown", "entpacken", [](Auftrag&) { throw std::runtime_error("kaputt"); },
         fehler_mit_text("intern", "kaputt")},
        {"no room", "platz", [](Auftrag&) { throw fehler_code("platz"); }, fehler_code("platz")},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        InstallationUmfeld u;
        u.bibliothek(json::array({eintrag(5, "1")}));
        u.schritte->anders[f.schritt] = f.tun;
        u.installieren(5);
        u.warten_auf_ende(5);
        auto gespeichert = auftrag_lesen(u.ablage(), 5);
        ASSERT_TRUE(gespeichert);
        EXPECT_EQ(gespeichert->zustand, Zustand::fehler);
        EXPECT_EQ(gespeichert->fehler, f.erwartet);
        auto letzter = u.berichte(5).back();
        EXPECT_EQ(letzter["zustand"], "fehler");
        EXPECT_EQ(fehler_lesen(letzter["fehler"]), f.erwartet);
        EXPECT_EQ(u.kern->auftraege->stand(5)->zustand, Zustand::fehler);  // the report stays
        EXPECT_FALSE(manifest_lesen(u.ablage(), 5));
        EXPECT_TRUE(u.app.ereignisse("auftrag_fertig").empty());
        EXPECT_TRUE(token_lesen(*u.kern));
    }
}

TEST(Auftrag, SignedOutTheJobFailsAndTheSignInIsForgotten) {
    {
        InstallationUmfeld u(false);
        u.bibliothek(json::array({eintrag(5, "1")}));
        u.installieren(5);
        u.warten_auf_ende(5);
        EXPECT_EQ(auftrag_lesen(u.ablage(), 5)->fehler, fehler_code("anmeldung"));
        EXPECT_TRUE(u.schritte->aufrufe().empty());
    }
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "1")}));
    u.schritte->anders["vorbereiten"] = [](Auftrag&) { throw fehler_mit_text("anmeldung", "abgelaufen"); };
    u.installieren(5);
    u.warten_auf_ende(5);
    EXPECT_EQ(auftrag_lesen(u.ablage(), 5)->zustand, Zustand::fehler);
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_EQ(u.bund->anzahl(), 0u);
    EXPECT_FALSE(fs::exists(u.daten / "bibliothek.json"));
}

TEST(Auftrag, TheGameAndTheFolderAreCheckedAgain) {
    {
        // The game starts while the job unpacks: nothing is removed or copied.
        InstallationUmfeld u;
        u.bibliothek(json::array({eintrag(5, "2"), eintrag(4, "1")}));
        geschuetzt_json_schreiben(u.ablage().schutz, manifest_pfad(u.daten, 4), Manifest{4, 1, {}, {"", ""}, "1"});
        u.schritte->anders["entpacken"] = [&](Auftrag&) { u.spiel = true; };
        u.installieren(5);
        u.warten_auf_ende(5);
        auto gespeichert = auftrag_lesen(u.ablage(), 5);
        EXPECT_EQ(gespeichert->fehler, fehler_code("omsi_laeuft"));
        EXPECT_EQ(gespeichert->schritt, Schritt::entpacken);
        EXPECT_EQ(gespeichert->ersetzt, (std::vector<std::uint64_t>{4}));
        EXPECT_EQ(u.schritte->aufrufe().back(), "entpacken 5");
        // Started again later, it unpacks again and goes on.
        u.spiel = false;
        u.schritte->anders.clear();
        u.installieren(5);
        u.warten_auf_ende(5);
        auto aufrufe = u.schritte->aufrufe();
        EXPECT_EQ(Texte(aufrufe.end() - 3, aufrufe.end()), (Texte{"entpacken 5", "entfernen 4 0", "kopieren 5"}));
        auto berichte = u.berichte(5);
        auto entfernen = std::find_if(berichte.begin(), berichte.end(), [](const json& b) { return b["schritt"] == "entfernen"; });
        ASSERT_NE(entfernen, berichte.end());
        EXPECT_EQ((*entfernen)["prozent"], 90.0);
    }
    {
        // The game folder no longer passes: "omsi_pfad" before anything is asked.
        InstallationUmfeld u;
        u.bibliothek(json::array({eintrag(5, "1")}));
        u.kern->auftraege->spiel.ordner_gueltig = [](std::string_view) { return false; };
        Auftrag a = auftrag_aus_bibliothek(*u.kern, 5);
        auftrag_starten(u.app, *u.kern, a);
        u.warten_auf_ende(5);
        EXPECT_EQ(auftrag_lesen(u.ablage(), 5)->fehler, fehler_code("omsi_pfad"));
        EXPECT_TRUE(u.schritte->aufrufe().empty());
    }
}

TEST(Auftrag, AStartedAgainJobSkipsWhatItHas) {
    struct Fall {
        const char* name;
        Schritt schritt;
        const char* paket;  // the version noted beside "paket.zip"; null: no package
        bool groesse_bekannt;
        Texte aufrufe;
        double unpack_prozent;
    };
    const Fall faelle[] = {
        {"download known size", Schritt::laden, nullptr, true, {"vorbereiten 5", "platz 0 5", "laden 5", "entpacken 5", "kopieren 5"}, 70},
        {"package complete", Schritt::laden, "3", false, {"entpacken 5", "kopieren 5"}, 70},
        {"a package of another version", Schritt::laden, "2", false,
         {"vorbereiten 5", "verzeichnis 5", "platz 0 5", "laden 5", "entpacken 5", "kopieren 5"}, 70},
        {"a package of no known version", Schritt::laden, "", false,
         {"vorbereiten 5", "verzeichnis 5", "platz 0 5", "laden 5", "entpacken 5", "kopieren 5"}, 70},
        {"unpacking", Schritt::entpacken, nullptr, false, {"entpacken 5", "kopieren 5"}, 70},
        {"copying", Schritt::kopieren, nullptr, false, {"entpacken 5", "kopieren 5"}, 92},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        InstallationUmfeld u;
        Auftrag a;
        a.karte = 5;
        a.kauf = 1;
        a.titel = {"T", "T"};
        a.version = "3";
        a.omsi = u.omsi.string();
        a.zwischen = u.zwischen().string();
        a.schritt = f.schritt;
        a.zustand = Zustand::angehalten;
        if (f.groesse_bekannt) a.entpackt_gesamt = 10;
        auftrag_speichern(u.ablage(), a);
        if (f.paket) {
            testhilfe::schreiben(u.zwischen() / "5/paket.zip", "PK");
            if (*f.paket) testhilfe::schreiben(u.zwischen() / "5/paket.version", f.paket);
        }
        // The library is not needed: the saved job is taken as it is.
        u.installieren(5);
        u.warten_auf_ende(5);
        EXPECT_EQ(u.schritte->aufrufe(), f.aufrufe);
        auto berichte = u.berichte(5);
        auto entpacken = std::find_if(berichte.begin(), berichte.end(),
                                      [](const json& b) { return b["zustand"] == "laeuft" && b["prozent"] >= 70.0; });
        ASSERT_NE(entpacken, berichte.end());
        EXPECT_EQ((*entpacken)["prozent"], f.unpack_prozent);
        EXPECT_EQ(manifest_lesen(u.ablage(), 5)->version, "3");
    }
}

TEST(Auftrag, AKeptPackageStaysAndIsUsedAgain) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(5, "1")}));
    u.kern->einstellungen->aendern([](Einstellungen e) {
        e.paket_behalten = true;
        return e;
    });
    u.installieren(5);
    u.warten_auf_ende(5);
    EXPECT_TRUE(fs::exists(u.zwischen() / "5/paket.zip"));
    EXPECT_FALSE(fs::exists(u.zwischen() / "5/paket.zip.teil"));
    u.installieren(5);
    u.warten_auf_ende(5);
    auto aufrufe = u.schritte->aufrufe();
    EXPECT_EQ(Texte(aufrufe.end() - 2, aufrufe.end()), (Texte{"entpacken 5", "kopieren 5"}));
    EXPECT_EQ(std::count(aufrufe.begin(), aufrufe.end(), "laden 5"), 1);
    // An update of the content does not take the kept package of the old version.
    u.bibliothek(json::array({eintrag(5, "2")}));
    u.installieren(5);
    u.warten_auf_ende(5);
    aufrufe = u.schritte->aufrufe();
    EXPECT_EQ(std::count(aufrufe.begin(), aufrufe.end(), "laden 5"), 2);
    EXPECT_EQ(testhilfe::lesen(u.zwischen() / "5/paket.version"), "2");
    EXPECT_EQ(manifest_lesen(u.ablage(), 5)->version, "2");
}

TEST(Auftrag, CleanUpRemovesTheJobsFiles) {
    InstallationUmfeld u;
    Auftrag a;
    a.karte = 8;
    a.zwischen = u.zwischen().string();
    const fs::path ordner = u.zwischen() / "8";
    for (const char* datei : {"entpackt/maps/a.txt", "entpackt.liste", "paket.zip.teil", "paket.zip"})
        testhilfe::schreiben(ordner / datei, "x");
    testhilfe::schreiben(kopierjournal_pfad(u.daten, 8), "x");
    auftrag_speichern(u.ablage(), a);
    auftrag_aufraeumen(a, u.ablage(), true);
    EXPECT_EQ(std::distance(fs::directory_iterator(ordner), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(ordner / "paket.zip"));
    EXPECT_FALSE(fs::exists(kopierjournal_pfad(u.daten, 8)));
    EXPECT_FALSE(fs::exists(auftrag_pfad(u.daten, 8)));
    auftrag_aufraeumen(a, u.ablage(), false);
    EXPECT_FALSE(fs::exists(ordner));
}

}  // namespace

namespace {

TEST(Auftrag, TheEndOfTheRunPausesEveryJobAndWaitsForIt) {
    InstallationUmfeld u;
    u.bibliothek(json::array({eintrag(1, "1"), eintrag(2, "1", "q")}));
    auto tor = std::make_shared<Tor>();
    u.schritte->tore["laden 1"] = tor;
    u.installieren(1);
    testhilfe::warten_bis([&] { return tor->angekommen() == 1; }, "the download");
    u.installieren(2);
    testhilfe::warten_bis([&] { return u.kern->auftraege->slot.wartende() == 1; }, "the second job to wait");

    std::promise<bool> beendet;
    auto zukunft = beendet.get_future();
    std::thread schliessen([&] { beendet.set_value(u.kern->laufzeit->beenden(std::chrono::seconds(30))); });
    u.warten_auf_ende(2);  // the waiting job gives up at once
    tor->oeffnen();        // the working one stops at its next look at the flag
    EXPECT_TRUE(testhilfe::abwarten(zukunft, "the end of the run"));
    schliessen.join();
    EXPECT_FALSE(u.kern->auftraege->jemand_registriert());
    for (std::uint64_t karte : {1, 2}) EXPECT_EQ(auftrag_lesen(u.ablage(), karte)->zustand, Zustand::angehalten);
    EXPECT_EQ(auftrag_lesen(u.ablage(), 1)->schritt, Schritt::laden);
    EXPECT_FALSE(manifest_lesen(u.ablage(), 1));
}

}  // namespace
