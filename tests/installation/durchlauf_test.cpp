// The whole installation against the stand-in studio with real packages: prepared,
// downloaded, unpacked, the replaced version removed, copied; paused in each step and killed
// in each step, then resumed; and at the end everything removed again for the uninstaller.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdint>

#include <map>

#include "hilfe/dateibaum.hpp"
#include "hilfe/installation_umfeld.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "hilfe/zip_bau.hpp"
#include "installation/entfernen.hpp"
#include "installation/entpacken.hpp"
#include "installation/pruefsumme.hpp"
#include "pakete.hpp"
#include "server/api.hpp"

using namespace tarnwick;
using testhilfe::InstallationUmfeld;
using testhilfe::ZipEintrag;
using testhilfe::dateien_unter;
using testhilfe::eintrag;
using testhilfe::ordner_unter;

namespace {

using Texte = std::vector<std::string>;

// The original game file that each version of the map replaces.
constexpr const char* GEMEINSAM = "maps/Ost/gemeinsam.txt";

// A map of many small files (version A), its successor B with fewer files and one of its
// own, and a bus of a few large files. The shared file comes first in each archive.
std::vector<ZipEintrag> karte_a() {
    std::vector<ZipEintrag> e{{GEMEINSAM, "A"}};
    for (int i = 0; i < 300; ++i)
        e.push_back({"maps/Ost/kachel_" + std::to_string(i) + ".map", std::string(200 + i, char('a' + i % 26)),
                     i % 3 == 0});
    return e;
}
std::vector<ZipEintrag> karte_b() {
    std::vector<ZipEintrag> e{{GEMEINSAM, "B"}};
    for (int i = 0; i < 10; ++i) e.push_back({"maps/Ost/kachel_" + std::to_string(i) + ".map", "neu " + std::to_string(i)});
    e.push_back({"maps/Ost/neu.txt", "nur in B"});
    // Large enough that the download and the unpack take several blocks.
    std::string gross(2u << 20, '\0');
    for (std::size_t k = 0; k < gross.size(); ++k) gross[k] = static_cast<char>((k * 2654435761u) >> 13);
    e.push_back({"maps/Ost/gelaende.bin", std::move(gross)});
    return e;
}
std::vector<ZipEintrag> bus() {
    std::vector<ZipEintrag> e;
    for (int i = 0; i < 3; ++i) {
        std::string d(3u << 20, '\0');
        for (std::size_t k = 0; k < d.size(); k += 97) d[k] = static_cast<char>(k * 31 + i);
        e.push_back({"Vehicles/Bus/textur_" + std::to_string(i) + ".dds", std::move(d), i == 1});
    }
    return e;
}

// The game folder as the installs find it.
void spielordner_anlegen(const fs::path& omsi) {
    testhilfe::schreiben(omsi / GEMEINSAM, "original");
    testhilfe::schreiben(omsi / "Vehicles/alt.cfg", "spiel");
}

// What the game folder and the data folder's record folders hold, to compare whole.
Texte bestand(const fs::path& omsi) {
    Texte aus = dateien_unter(omsi);
    for (auto& o : ordner_unter(omsi)) aus.push_back("[" + o + "]");
    return aus;
}

// The installed record lists exactly the package's files with their sizes and checksums, and
// the game folder holds them.
void wie_im_paket(const Manifest& m, const std::vector<ZipEintrag>& paket, const fs::path& omsi) {
    std::map<std::string, const ZipEintrag*> soll;
    for (const auto& e : paket) soll[e.name] = &e;
    ASSERT_EQ(m.dateien.size(), soll.size());
    for (const Datei& d : m.dateien) {
        SCOPED_TRACE(d.pfad);
        auto it = soll.find(d.pfad);
        ASSERT_NE(it, soll.end());
        EXPECT_EQ(d.groesse, it->second->daten.size());
        EXPECT_EQ(d.pruefsumme, pruefsumme_text(it->second->daten));
        EXPECT_TRUE(testhilfe::lesen(omsi / d.pfad) == it->second->daten);
    }
}

// The core state with the program's steps and the studio's packages: karte 5 (A) and 6 (B)
// are two versions under one key, 7 is the bus.
struct Studio {
    InstallationUmfeld u;
    testhilfe::Umgebung testmodus{"LAUNCHER_DATEN", u.daten.c_str()};  // the studio's addresses are http
    studio::Pakete pakete{u.server};

    explicit Studio(std::shared_ptr<Auftragsschritte> schritte = standard_schritte()) {
        u.kern->auftraege->schritte = std::move(schritte);
        spielordner_anlegen(u.omsi);
        anbieten(5, "a.zip", karte_a());
        anbieten(6, "b.zip", karte_b());
        anbieten(7, "bus.zip", bus());
        u.bibliothek(json::array({eintrag(5, "1", "ost"), eintrag(6, "2", "ost"), eintrag(7, "1", "bus")}));
    }
    void anbieten(std::uint64_t karte, const std::string& name, const std::vector<ZipEintrag>& paket,
                  std::vector<double> prozente = {}) {
        pakete.anbieten(name, testhilfe::zip_bauen(paket));
        pakete.vorbereitung(900 + karte, name, std::move(prozente));
    }
    // Installs and waits for the end; the job's last report.
    void installieren(std::uint64_t karte) {
        u.installieren(karte);
        u.warten_auf_ende(karte);
    }
    Ablage ablage() const { return u.ablage(); }
};

TEST(Durchlauf, InstalledReplacedAndAllRemoved) {
    Studio s;
    const Texte vorher = bestand(s.u.omsi);

    s.installieren(5);
    s.installieren(7);
    for (auto [karte, paket] : {std::pair{5, karte_a()}, std::pair{7, bus()}}) {
        SCOPED_TRACE(karte);
        auto m = manifest_lesen(s.ablage(), karte);
        ASSERT_TRUE(m);
        wie_im_paket(*m, paket, s.u.omsi);
        EXPECT_FALSE(auftrag_lesen(s.ablage(), karte));
        EXPECT_FALSE(fs::exists(s.u.zwischen() / std::to_string(karte)));
    }
    const fs::path sicherung5 = sicherung_ordner(s.u.daten, 5) / sicherungsdatei_name(s.u.omsi.string(), GEMEINSAM);
    EXPECT_EQ(testhilfe::lesen(sicherung5), "original");
    EXPECT_EQ(s.u.app.ereignisse("auftrag_fertig").size(), 2u);

    // B replaces A: A's files and record go, its backup is put back and taken again by B.
    s.installieren(6);
    auto b = manifest_lesen(s.ablage(), 6);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->version, "2");
    wie_im_paket(*b, karte_b(), s.u.omsi);
    EXPECT_FALSE(manifest_lesen(s.ablage(), 5));
    EXPECT_FALSE(fs::exists(sicherung_ordner(s.u.daten, 5)));
    EXPECT_FALSE(fs::exists(s.u.omsi / "maps/Ost/kachel_10.map"));
    EXPECT_FALSE(fs::exists(s.u.omsi / "maps/Ost/kachel_299.map"));
    EXPECT_EQ(testhilfe::lesen(sicherung_ordner(s.u.daten, 6) / sicherungsdatei_name(s.u.omsi.string(), GEMEINSAM)),
              "original");

    // The uninstaller's removal: nothing while the game runs, then everything.
    const Texte installiert = bestand(s.u.omsi);
    inhalte_entfernen(s.ablage(), [] { return true; });
    EXPECT_EQ(bestand(s.u.omsi), installiert);
    EXPECT_EQ(manifeste_lesen(s.ablage()).size(), 2u);
    inhalte_entfernen(s.ablage(), [] { return false; });
    EXPECT_EQ(bestand(s.u.omsi), vorher);
    EXPECT_TRUE(manifeste_lesen(s.ablage()).empty());
    EXPECT_EQ(dateien_unter(s.u.daten / "sicherung"), Texte{});
}

// A check finds what was deleted and changed by hand; the repair job downloads the package
// again and brings back exactly those files, leaving every other file and the record alone.
TEST(Durchlauf, CheckedAndRepairedExactlyTheDamagedFiles) {
    Studio s;
    s.installieren(5);
    const auto vorher = manifest_lesen(s.ablage(), 5);
    ASSERT_TRUE(vorher);
    const Texte heil = bestand(s.u.omsi);
    const auto knoten = [&](const std::string& pfad) {
        struct stat st {};
        ::stat((s.u.omsi / pfad).c_str(), &st);
        return st.st_ino;
    };
    const ino_t unberuehrt = knoten("maps/Ost/kachel_8.map");
    fs::remove(s.u.omsi / "maps/Ost/kachel_3.map");
    std::string sieben = testhilfe::lesen(s.u.omsi / "maps/Ost/kachel_7.map");
    sieben[0] ^= 1;
    testhilfe::schreiben(s.u.omsi / "maps/Ost/kachel_7.map", sieben);

    EXPECT_EQ(s.u.rufen("pruefen", {{"karte", 5}}), (json{{"dateien", 301}, {"fehlend", 1}, {"veraendert", 1}}));
    s.u.rufen("reparieren", {{"karte", 5}});
    s.u.warten_auf_ende(5);
    auto fertig = s.u.app.ereignisse("auftrag_fertig");
    ASSERT_FALSE(fertig.empty());
    EXPECT_EQ(fertig.back()["reparatur"], true);
    EXPECT_EQ(bestand(s.u.omsi), heil);
    EXPECT_EQ(knoten("maps/Ost/kachel_8.map"), unberuehrt);
    EXPECT_EQ(manifest_lesen(s.ablage(), 5), vorher);
    EXPECT_FALSE(auftrag_lesen(s.ablage(), 5));
    EXPECT_EQ(s.u.rufen("pruefen", {{"karte", 5}}), (json{{"dateien", 301}, {"fehlend", 0}, {"veraendert", 0}}));
}

// The program's steps, paused (the job's own cancel) at the first report of one step; each
// copy call notes what the unpack left, to tell reuse from a second unpack.
class Anhalter final : public testhilfe::EchteSchritte {
public:
    Anhalter(std::string halt, Auftraege* auftraege) : halt_(std::move(halt)), auftraege_(auftraege) {}

    void beginn(const std::string& schritt, const Auftrag*) override {
        if (schritt != "ende") aufrufe.push_back(schritt);
    }
    Fortschritt melder(const std::string& schritt, std::uint64_t karte, const Fortschritt& f) override {
        if (schritt != halt_ || angehalten_) return f;
        angehalten_ = true;
        return [this, karte, f](const AuftragStand& s) {
            f(s);
            auftraege_->abbrechen(karte);
        };
    }
    Manifest kopieren(const Auftrag& a, const AuftragUmgebung& u, const std::vector<Entpackt>& e,
                      const std::atomic<bool>& abbruch, const Fortschritt& f) override {
        // The files the unpack has finished, by their identity on disk.
        std::map<std::string, ino_t> knoten;
        for (const auto& x : e) {
            struct stat st {};
            if (::stat(entpackt_pfad(a, x.spiel, x.pfad).c_str(), &st) == 0) knoten[x.pfad] = st.st_ino;
        }
        entpackt_knoten.push_back(std::move(knoten));
        return EchteSchritte::kopieren(a, u, e, abbruch, f);
    }

    Texte aufrufe;
    std::vector<std::map<std::string, ino_t>> entpackt_knoten;

private:
    std::string halt_;
    Auftraege* auftraege_;
    bool angehalten_ = false;
};

TEST(Durchlauf, PausedInEachStepAndResumedWithoutDoingAStepTwice) {
    struct Fall {
        const char* schritt;
        Texte aufrufe;  // of both runs
    };
    const Fall faelle[] = {
        {"vorbereiten", {"vorbereiten", "vorbereiten", "laden", "entpacken", "entfernen", "kopieren"}},
        {"laden", {"vorbereiten", "laden", "vorbereiten", "laden", "entpacken", "entfernen", "kopieren"}},
        {"entpacken", {"vorbereiten", "laden", "entpacken", "entpacken", "entfernen", "kopieren"}},
        {"kopieren", {"vorbereiten", "laden", "entpacken", "entfernen", "kopieren", "entpacken", "entfernen", "kopieren"}},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.schritt);
        Studio s;
        s.installieren(5);  // replaced by the job under test
        auto anhalter = std::make_shared<Anhalter>(f.schritt, s.u.kern->auftraege.get());
        s.u.kern->auftraege->schritte = anhalter;
        // For the pause in the preparation, one poll before the package is ready.
        if (std::string(f.schritt) == "vorbereiten") s.anbieten(6, "b.zip", karte_b(), {50});
        s.installieren(6);
        auto gespeichert = auftrag_lesen(s.ablage(), 6);
        ASSERT_TRUE(gespeichert);
        EXPECT_EQ(gespeichert->zustand, Zustand::angehalten);
        EXPECT_EQ(schritt_wort(gespeichert->schritt), std::string(f.schritt));
        s.installieren(6);

        EXPECT_EQ(anhalter->aufrufe, f.aufrufe);
        auto b = manifest_lesen(s.ablage(), 6);
        ASSERT_TRUE(b);
        wie_im_paket(*b, karte_b(), s.u.omsi);
        EXPECT_FALSE(manifest_lesen(s.ablage(), 5));
        EXPECT_FALSE(auftrag_lesen(s.ablage(), 6));
        // One backup of the original, made once.
        EXPECT_EQ(testhilfe::lesen(sicherung_ordner(s.u.daten, 6) / sicherungsdatei_name(s.u.omsi.string(), GEMEINSAM)),
                  "original");
        // The package crossed the wire once: the resumed download asked for the rest only.
        Texte bereiche;
        for (const auto& a : s.u.server.anfragen("/pakete/b.zip")) bereiche.push_back(a.kopfwert("range"));
        EXPECT_EQ(std::count(bereiche.begin(), bereiche.end(), ""), 1) << testing::PrintToString(bereiche);
        if (std::string(f.schritt) == "laden") {
            ASSERT_EQ(bereiche.size(), 3u);
            EXPECT_TRUE(bereiche[2].starts_with("bytes=") && bereiche[2] != "bytes=0-") << bereiche[2];
        }
        // A copy paused: the files unpacked before are used as they were, not unpacked again.
        if (std::string(f.schritt) == "kopieren") {
            ASSERT_EQ(anhalter->entpackt_knoten.size(), 2u);
            for (const auto& [pfad, knoten] : anhalter->entpackt_knoten[1]) {
                auto vorher = anhalter->entpackt_knoten[0].find(pfad);
                ASSERT_NE(vorher, anhalter->entpackt_knoten[0].end()) << pfad;
                EXPECT_EQ(vorher->second, knoten) << pfad;
            }
        }
    }
}

// The pipeline without a core state, on a file system that notes every operation, for runs
// that a child process makes and that are killed in the middle.
struct Lauf {
    testhilfe::TempOrdner t;
    testhilfe::Umgebung testmodus{"LAUNCHER_DATEN", (t / "daten").c_str()};
    studio::Server server;
    studio::Pakete pakete{server};
    KunstUhr uhr;
    testhilfe::StoerDateisystem ds;
    std::shared_ptr<plattform::Datenschutz> schutz = testhilfe::eigener_datenschutz();
    const fs::path omsi = t / "OMSI 2";

    Lauf() {
        spielordner_anlegen(omsi);
        pakete.anbieten("a.zip", testhilfe::zip_bauen(karte_a()));
        pakete.vorbereitung(904, "a.zip");
        pakete.anbieten("b.zip", testhilfe::zip_bauen(karte_b()));
        pakete.vorbereitung(905, "b.zip");
    }
    Ablage ablage() { return {t / "daten", {schutz, &ds}}; }
    // A fresh environment; a child process must not use its parent's HTTP client.
    AuftragUmgebung umgebung(std::shared_ptr<Auftragsschritte> schritte = standard_schritte()) {
        AuftragUmgebung u;
        u.token = std::string(64, 'a');
        u.sprache = "de";
        u.ablage = ablage();
        u.api = api_bauen(server.adresse(), uhr);
        u.uhr = &uhr;
        u.schritte = std::move(schritte);
        u.spiel = {[] { return false; }, [](std::string_view) { return true; }};
        return u;
    }
    Auftrag auftrag(std::uint64_t karte, std::vector<std::uint64_t> ersetzt = {}) {
        Auftrag a;
        a.karte = karte;
        a.kauf = 900 + karte;
        a.version = std::to_string(karte);
        a.titel = {"Ost", "Ost"};
        a.omsi = omsi.string();
        a.zwischen = (t / "zwischen").string();
        a.ersetzt = std::move(ersetzt);
        return a;
    }
    Manifest ausfuehren(Auftrag a, std::shared_ptr<Auftragsschritte> schritte = standard_schritte()) {
        std::atomic<bool> abbruch{false};
        return auftrag_ausfuehren(a, umgebung(std::move(schritte)), abbruch, [](const AuftragStand&) {});
    }
    // A installed as 4; the job under test installs B as 5 in its place.
    void vorher() { ausfuehren(auftrag(4)); }

    // Files by their checksums, so that a difference reads well.
    Texte stand() {
        Texte aus;
        auto dazu = [&](const std::string& vorn, const fs::path& ordner) {
            for (auto& d : dateien_unter(ordner)) {
                const auto gleich = d.find('=');
                aus.push_back(vorn + (gleich == std::string::npos
                                          ? d
                                          : d.substr(0, gleich) + " " + pruefsumme_text(d.substr(gleich + 1)).substr(0, 8)));
            }
        };
        dazu("", omsi);
        for (auto& o : ordner_unter(omsi)) aus.push_back("[" + o + "]");
        // Backups are named after the game folder, which each run has its own of.
        const std::string name = sicherungsdatei_name(omsi.string(), GEMEINSAM);
        const std::size_t vorher = aus.size();
        dazu("sicherung/", t / "daten" / "sicherung");
        for (std::size_t i = vorher; i < aus.size(); ++i)
            if (auto p = aus[i].find(name); p != std::string::npos) aus[i].replace(p, name.size(), "gemeinsam");
        dazu("zwischen/", t / "zwischen");
        return aus;
    }
};

// Notes at which operation of the file system each step began.
class Zaehler final : public testhilfe::EchteSchritte {
public:
    explicit Zaehler(const std::atomic<std::size_t>& vorgaenge) : vorgaenge_(vorgaenge) {}
    void beginn(const std::string& schritt, const Auftrag*) override { grenzen.emplace_back(schritt, vorgaenge_.load()); }
    std::vector<std::pair<std::string, std::size_t>> grenzen;

private:
    const std::atomic<std::size_t>& vorgaenge_;
};

TEST(Durchlauf, KilledInEachStepAndResumedAtTheNextStart) {
#if defined(__SANITIZE_THREAD__)
    // The child downloads from the stand-in studio, whose thread runs in the parent, and
    // starts threads of its own: ThreadSanitizer gives up on threads after a threaded fork.
    GTEST_SKIP() << "ThreadSanitizer cannot follow threads started after a fork of a threaded process";
#endif
    // The run without a kill, and how many operations each of its steps takes.
    Texte soll;
    std::vector<Datei> soll_dateien;
    std::vector<std::pair<std::string, std::size_t>> laengen;
    {
        Lauf l;
        l.vorher();
        std::atomic<std::size_t> vorgaenge{0};  // the unpack's threads count too
        l.ds.vor_jedem([&] { ++vorgaenge; });
        auto zaehler = std::make_shared<Zaehler>(vorgaenge);
        soll_dateien = l.ausfuehren(l.auftrag(5, {4}), zaehler).dateien;
        soll = l.stand();
        auto g = zaehler->grenzen;
        g.insert(g.begin(), {"anfang", 0});
        g.emplace_back("", vorgaenge);
        for (std::size_t i = 0; i + 1 < g.size(); ++i) laengen.emplace_back(g[i].first, g[i + 1].second - g[i].second);
    }
    ASSERT_EQ(laengen.size(), 7u);
    // Killed at the first operation of each step, in its middle, and at the last one of the
    // run. Counted from the step's own start: the download's blocks vary from run to run.
    std::vector<std::pair<std::string, std::size_t>> tode;
    for (const auto& [schritt, n] : laengen) {
        if (n == 0) continue;
        tode.emplace_back(schritt, 0);
        if (n > 2) tode.emplace_back(schritt, n / 2);
    }
    tode.emplace_back("ende", laengen.back().second - 1);
    ASSERT_GE(tode.size(), 10u);

    for (const auto& [schritt, k] : tode) {
        SCOPED_TRACE(schritt + ", killed before its operation " + std::to_string(k));
        Lauf l;
        l.vorher();
        ASSERT_TRUE(testhilfe::getoetet_vor(l.ds, SIZE_MAX, [&, schritt = schritt, k = k] {
            std::atomic<std::size_t> vorgaenge{0};
            auto zaehler = std::make_shared<Zaehler>(vorgaenge);
            l.ds.vor_jedem([&] {
                for (const auto& [s, beginn] : zaehler->grenzen)
                    if (s == schritt && vorgaenge - beginn == k) ::raise(SIGKILL);
                if (schritt == "anfang" && vorgaenge == k) ::raise(SIGKILL);
                ++vorgaenge;
            });
            l.ausfuehren(l.auftrag(5, {4}), zaehler);
        }));
        // The next start resumes the saved job; without one the job begins as it did.
        l.ds.vor_jedem([] {});
        Auftrag wieder = auftrag_lesen(l.ablage(), 5).value_or(l.auftrag(5, {4}));
        Manifest m;
        try {
            m = l.ausfuehren(wieder);
        } catch (const Fehler& f) {
            FAIL() << "the resumed run failed: " << f.code << " " << f.text;
        }
        EXPECT_EQ(m.dateien, soll_dateien);
        EXPECT_EQ(l.stand(), soll);
        EXPECT_FALSE(manifest_lesen(l.ablage(), 4));
        EXPECT_TRUE(manifest_lesen(l.ablage(), 5));
        EXPECT_FALSE(auftrag_lesen(l.ablage(), 5));
    }
}

}  // namespace
