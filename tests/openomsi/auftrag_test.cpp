#include "openomsi/auftrag.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "hilfe/netz.hpp"
#include "hilfe/openomsi_feed.hpp"
#include "hilfe/pe_bild.hpp"
#include "kern/zwischenordner.hpp"
#include "openomsi/stand.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/startmerker.hpp"

using namespace tarnwick;
using testhilfe::fehler_der_antwort;
using testhilfe::fehler_erwartet;
using testhilfe::openomsi_phase;
using namespace std::chrono_literals;
using R = Rueckgabe::Art;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

const std::string VERSION = "0.9.3";

// The stand-in set-up served as the release's set-up program; its behaviour comes from the
// environment of the test.
struct Umfeld : testhilfe::OpenomsiFeedUmfeld {
    const std::string setup = testhilfe::lesen(FEED_SETUP);
    fs::path protokoll = t / "protokoll";
    Umgebung protokoll_schalter{"FEED_SETUP_PROTOKOLL", protokoll.c_str()};
    Umgebung code{"FEED_SETUP_CODE", nullptr};
    Umgebung haengen{"FEED_SETUP_HAENGEN", nullptr};
    Umgebung inhalt{"FEED_SETUP_INHALT", nullptr};

    Umfeld() {
        veroeffentlichen(VERSION, setup, "archive");
        // The test clock runs the 900 s at once; a set-up that ends is seen ended at its first look.
        prozesse->erst_nach_ende = true;
    }

    fs::path geladene_datei() const { return zwischenordner(OPENOMSI_ORDNER) / setup_name(VERSION); }
    bool setup_lief() const { return fs::exists(protokoll); }
    std::future<Rueckgabe> im_hintergrund() {
        return std::async(std::launch::async, [this] { return rufen("openomsi_installieren"); });
    }
};


}  // namespace

// A whole installation: the phases in order, the set-up run on the checked file, which then
// goes, and the installation it made with the version of its executable.
TEST(OpenomsiInstallieren, InstallsThroughTheSetupAndReportsThePhases) {
    Umfeld u;
    const fs::path pe = u.t / "openomsi-fixture.exe";
    testhilfe::schreiben(pe, testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"0.9.3")).bytes);
    Umgebung inhalt("FEED_SETUP_INHALT", ("pe:" + pe.string()).c_str());
    u.puffer_fuellen();

    Rueckgabe r = u.rufen("openomsi_installieren");
    ASSERT_EQ(r.art, R::Erfolg) << r.json;
    EXPECT_EQ(r.json, R"({"installation":{"ordner":")" + u.ziel().string() + R"(","version":"0.9.3","quelle":"setup"}})");

    const std::uint64_t n = u.setup.size();
    const auto ereignisse = u.ereignisse();
    ASSERT_GE(ereignisse.size(), 4u);
    EXPECT_EQ(ereignisse.front(), openomsi_phase("suche", 0, 0));
    EXPECT_EQ(ereignisse[1], openomsi_phase("laden", 0, n));
    EXPECT_EQ(ereignisse[ereignisse.size() - 2], openomsi_phase("laden", n, n));
    EXPECT_EQ(ereignisse.back(), openomsi_phase("installieren", n, n));
    for (std::size_t i = 2; i + 1 < ereignisse.size(); ++i) {
        EXPECT_EQ(ereignisse[i]["phase"], "laden");
        EXPECT_GT(ereignisse[i]["geladen"], ereignisse[i - 1]["geladen"]);
    }
    // The keys in this order.
    EXPECT_EQ(u.app.ereignisse().front().second, R"({"phase":"suche","geladen":0,"gesamt":0})");

    EXPECT_TRUE(u.setup_lief());
    EXPECT_FALSE(fs::exists(u.geladene_datei()));
    EXPECT_EQ(u.f.anfragen(feed::RELEASE_PFAD).size(), 1u);
    EXPECT_TRUE(u.frei());
    EXPECT_TRUE(u.puffer_leer());
}

// Every way an installation ends: after each the slot is free, the cached state forgotten, the
// downloaded file gone, and the set-up ran only after a good download.
TEST(OpenomsiInstallieren, Outcomes) {
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> vorbereiten;
        json erwartet;  // the Fehler, or the installation
        bool geladen;   // the set-up file was asked for
        bool setup;     // the set-up was started
    };
    auto anders_veroeffentlichen = [](std::function<void(json&)> aendern) {
        return [=](Umfeld& u) {
            json setup = u.setup_asset;
            aendern(setup);
            u.f.release(feed::Feed::release_record("v" + VERSION, {setup, u.zip_asset}));
        };
    };
    const std::uint64_t mib = 1 << 20;
    const Fall faelle[] = {
        {"the switch offers no add-on", [](Umfeld& u) { u.schalter({{"angebot", false}}); },
         fehler_erwartet("openomsi_aus"), false, false},
        {"the release is blocked", [](Umfeld& u) { u.schalter({{"gesperrt", {"0.9.3"}}}); },
         fehler_erwartet("openomsi_kaputt", "", {{"version", "0.9.3"}}), false, false},
        {"the release is faulty", [](Umfeld& u) { u.f.health({{"bad", {"v0.9.3"}}}); },
         fehler_erwartet("openomsi_kaputt", "", {{"version", "0.9.3"}}), false, false},
        {"only the archive", [](Umfeld& u) { u.veroeffentlichen(VERSION, std::nullopt, "archive"); },
         fehler_erwartet("openomsi_release"), false, false},
        {"the feed fails",
         [](Umfeld& u) { u.f.release_antwort(studio::Antwort::json({{"message", "down"}}, 503)); },
         fehler_erwartet("openomsi_github", "Status 503"), false, false},
        {"cancelled while looking",
         [](Umfeld& u) {
             u.stand([&u](const studio::Anfrage&) {
                 openomsi_abbrechen(*u.kern);
                 return studio::Antwort::ok({{"openomsi", json::object()}});
             });
         },
         fehler_erwartet("abgebrochen"), false, false},
        {"a wrong checksum",
         anders_veroeffentlichen([](json& a) { a["digest"] = "sha256:" + std::string(64, 'a'); }),
         fehler_erwartet("openomsi_pruefsumme"), true, false},
        {"a wrong size", anders_veroeffentlichen([](json& a) { a["size"] = a["size"].get<std::uint64_t>() + 1; }),
         fehler_erwartet("openomsi_pruefsumme"), true, false},
        {"the file is missing",
         [](Umfeld& u) { u.f.server().setze("GET", u.setup_pfad(VERSION), studio::Antwort::fehler("x", "", 404)); },
         fehler_erwartet("openomsi_github", "Status 404"), true, false},
        {"too little space: 5 x 50 MiB with 200 MiB free",
         [&](Umfeld& u) {
             anders_veroeffentlichen([&](json& a) { a["size"] = 50 * mib; })(u);
             u.volumen->frei = 200 * mib;
         },
         fehler_erwartet("platz", "", {{"noetig", 250 * mib}, {"frei", 200 * mib}, {"ordner", "/mnt/platte"}}), false,
         false},
        {"just enough space", [&](Umfeld& u) { u.volumen->frei = 5 * u.setup.size(); }, json("marker"), true, true},
        {"free space unknown", [](Umfeld& u) { u.volumen->frei = std::nullopt; }, json("marker"), true, true},
        {"the set-up ends with code 2", [](Umfeld&) { ::setenv("FEED_SETUP_CODE", "2", 1); },
         fehler_erwartet("openomsi_setup", "Code 2"), true, true},
        {"the set-up installs nothing", [](Umfeld&) { ::setenv("FEED_SETUP_INHALT", "nichts", 1); },
         fehler_erwartet("openomsi_setup", "nicht gefunden"), true, true},
        {"the set-up hangs",
         [](Umfeld& u) {
             ::setenv("FEED_SETUP_HAENGEN", "1", 1);
             u.prozesse->erst_nach_ende = false;
         },
         fehler_erwartet("openomsi_setup", "Zeit"), true, true},
        {"the set-up demands elevation",
         [](Umfeld& u) { u.prozesse->start_fehler = std::error_code(plattform::ERHOEHUNG_NOETIG, std::system_category()); },
         fehler_erwartet("openomsi_admin"), true, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        u.puffer_fuellen();
        f.vorbereiten(u);
        Rueckgabe r = u.rufen("openomsi_installieren");
        json erwartet = f.erwartet;
        if (erwartet == "marker")
            erwartet = {{"installation", {{"ordner", u.ziel().string()}, {"version", nullptr}, {"quelle", "setup"}}}};
        if (erwartet.contains("installation")) {
            ASSERT_EQ(r.art, R::Erfolg) << r.json;
            EXPECT_EQ(json::parse(r.json), erwartet);
        } else {
            EXPECT_EQ(fehler_der_antwort(r), erwartet);
        }
        EXPECT_EQ(!u.f.anfragen(u.setup_pfad(VERSION)).empty(), f.geladen);
        EXPECT_EQ(!u.prozesse->befehle().empty(), f.setup);
        if (!f.setup) {
            EXPECT_FALSE(u.setup_lief());
        }
        EXPECT_FALSE(fs::exists(u.geladene_datei()));
        EXPECT_TRUE(u.frei());
        EXPECT_TRUE(u.puffer_leer());
        ASSERT_FALSE(u.ereignisse().empty());
        EXPECT_EQ(u.ereignisse().front(), openomsi_phase("suche", 0, 0));
        if (!f.geladen) {
            EXPECT_EQ(u.ereignisse().size(), 1u);
        }
    }
}

// A second call while the first downloads fails at once; a cancel ends the download, removes
// its file and runs nothing; only then is the slot free.
TEST(OpenomsiInstallieren, TwoCallsAndACancelDuringTheDownload) {
    Umfeld u;
    studio::Antwort stockend{200, u.setup, "application/octet-stream"};
    stockend.haengen_nach = u.setup.size() / 2;
    u.f.server().setze("GET", u.setup_pfad(VERSION), stockend);

    auto erster = u.im_hintergrund();
    ASSERT_TRUE(testhilfe::warten_bis([&] {
        auto e = u.ereignisse();
        return !e.empty() && e.back()["phase"] == "laden" && e.back()["geladen"] > 0;
    })) << "the download did not begin";
    EXPECT_TRUE(fs::exists(u.geladene_datei()));

    EXPECT_EQ(fehler_der_antwort(u.rufen("openomsi_installieren")), fehler_erwartet("laeuft_noch"));
    EXPECT_EQ(u.kern->openomsi->openomsi_art.kopie(), "installieren");
    Rueckgabe stand = u.rufen("openomsi_stand");
    ASSERT_EQ(stand.art, R::Erfolg) << stand.json;
    EXPECT_EQ(json::parse(stand.json)["laedt"], true);
    EXPECT_TRUE(testhilfe::laeuft_noch(erster));

    Rueckgabe abbrechen = u.rufen("openomsi_abbrechen");
    EXPECT_EQ(abbrechen.art, R::Erfolg);
    EXPECT_EQ(abbrechen.json, "null");
    EXPECT_EQ(fehler_der_antwort(testhilfe::abwarten(erster, "the cancelled installation")), fehler_erwartet("abgebrochen"));
    EXPECT_FALSE(fs::exists(u.geladene_datei()));
    EXPECT_FALSE(u.setup_lief());
    EXPECT_TRUE(u.frei());
    EXPECT_EQ(json::parse(u.rufen("openomsi_stand").json)["laedt"], false);
    u.f.server().stoppen();
}

TEST(OpenomsiAbbrechen, WithoutAJobChangesNothing) {
    Umfeld u;
    Rueckgabe r = u.rufen("openomsi_abbrechen");
    EXPECT_EQ(r.art, R::Erfolg);
    EXPECT_EQ(r.json, "null");
    EXPECT_TRUE(u.frei());
    // The next installation begins with a fresh flag.
    Rueckgabe danach = u.rufen("openomsi_installieren");
    EXPECT_EQ(danach.art, R::Erfolg) << danach.json;
}

// One event per new whole percent, or after 250 ms on the clock.
TEST(OpenomsiFortschritt, ANewPercentOr250Milliseconds) {
    testhilfe::AufnahmeApp app;
    KunstUhr uhr;
    Fortschrittsbremse bremse(uhr);
    auto melden = [&](std::uint64_t geladen, std::uint64_t gesamt) {
        const std::size_t vorher = app.ereignisse().size();
        openomsi_fortschritt_melden(bremse, app, geladen, gesamt);
        return app.ereignisse().size() > vorher;
    };
    EXPECT_TRUE(melden(0, 1000));   // the first percent
    EXPECT_FALSE(melden(9, 1000));  // still 0 %
    uhr.vorstellen(249ms);
    EXPECT_FALSE(melden(9, 1000));
    uhr.vorstellen(1ms);
    EXPECT_TRUE(melden(9, 1000));   // 250 ms since the last event
    EXPECT_FALSE(melden(9, 1000));
    EXPECT_TRUE(melden(10, 1000));  // 1 %
    EXPECT_FALSE(melden(19, 1000));
    EXPECT_TRUE(melden(1000, 1000));
    EXPECT_EQ(app.ereignisse("openomsi").back(), openomsi_phase("laden", 1000, 1000));
    // An unknown total counts the bytes as percent.
    EXPECT_TRUE(melden(5, 0));
    EXPECT_FALSE(melden(5, 0));
    EXPECT_TRUE(melden(6, 0));
}

TEST(LadenMitAbbruch, TheFlagBeforeAndDuringTheDownload) {
    auto flag = neuer_abbruch();
    int laeufe = 0;
    EXPECT_EQ(laden_mit_abbruch(flag, [&](const Abbruch&) { ++laeufe; }), Ladeausgang::fertig);
    // A cancel that the download saw.
    EXPECT_EQ(laden_mit_abbruch(flag,
                                [&](const Abbruch& a) {
                                    a->store(true);
                                    throw fehler_code("abgebrochen");
                                }),
              Ladeausgang::abgebrochen);
    // Set before: the download does not begin.
    EXPECT_EQ(laden_mit_abbruch(flag, [&](const Abbruch&) { ++laeufe; }), Ladeausgang::abgebrochen);
    EXPECT_EQ(laeufe, 1);
    auto neu = neuer_abbruch();
    auto aus = testhilfe::ausgang([&] { return laden_mit_abbruch(neu, [](const Abbruch&) { throw fehler_code("netz"); }); });
    EXPECT_EQ(std::get<Fehler>(aus).code, "netz");
}

// The nearest existing part of the folder decides; unknown space passes.
TEST(OpenomsiPlatzPruefen, NeedAgainstTheFreeSpaceOfTheVolume) {
    testhilfe::TempOrdner t;
    testhilfe::VolumenFake volumen;
    const fs::path ziel = t / "fehlt" / "noch" / "openOMSI";
    volumen.frei = 100;
    EXPECT_NO_THROW(openomsi_platz_pruefen(ziel, 100, volumen));
    auto aus = testhilfe::ausgang([&] {
        openomsi_platz_pruefen(ziel, 101, volumen);
        return true;
    });
    EXPECT_EQ(std::get<Fehler>(aus),
              fehler_wert_setzen(fehler_code("platz"), json{{"noetig", 101}, {"frei", 100}, {"ordner", "/mnt/platte"}}));
    volumen.wurzel_pfad = std::nullopt;  // no root: the folder found stands for it
    aus = testhilfe::ausgang([&] {
        openomsi_platz_pruefen(ziel, 101, volumen);
        return true;
    });
    EXPECT_EQ(std::get<Fehler>(aus).wert->at("ordner"), t.pfad().string());
    volumen.frei = std::nullopt;
    EXPECT_NO_THROW(openomsi_platz_pruefen(ziel, UINT64_MAX, volumen));
    // The system's volume names the mount point.
    auto system = testhilfe::ausgang([&] {
        openomsi_platz_pruefen(ziel, UINT64_MAX, plattform::system_volumen());
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<Fehler>(system));
    EXPECT_EQ(std::get<Fehler>(system).wert->at("ordner"), plattform::volumen_wurzel(t.pfad())->string());
}
