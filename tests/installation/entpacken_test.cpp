/*
 * Checks how a ZIP package becomes files in a job's folder: names are cleaned, a common root is
 * taken off, game content lands below entpackt/spiel and extras below entpackt/beigaben. A test
 * fills an Umfeld, packs an archive and then calls entpacken, in several tests twice on the same
 * Umfeld to play an interrupted and a resumed run. Between two such calls the disk carries the
 * state, above all the list of finished files, by which the later run decides what it can skip.
 * Reports and the file system's log also pile up across calls, so tests clear them or count
 * differences.
 */
#include "installation/entpacken.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "hilfe/dateibaum.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "hilfe/zip_bau.hpp"
#include "installation/pfade.hpp"
#include "installation/pruefsumme.hpp"
#include "installation/zeilenliste.hpp"

using namespace tarnwick;
using testhilfe::dateien_unter;
using testhilfe::fehler_von;
using testhilfe::lesen;
using testhilfe::StoerDateisystem;
using testhilfe::TempOrdner;
using testhilfe::Vorgang;
using testhilfe::zip_link;
using testhilfe::zip_ordner;
using testhilfe::ZipEintrag;

namespace {

// An entry whose content is its name in angle brackets unless given.
ZipEintrag z(std::string name, std::optional<std::string> daten = std::nullopt, bool deflate = false) {
    ZipEintrag e;
    e.name = std::move(name);
    // Reads e.name and not name, which has been moved from by now. The default text tells from
    // which entry an unpacked file came, even after its root was taken off.
    e.daten = daten ? std::move(*daten) : "<" + e.name + ">";
    e.deflate = deflate;
    return e;
}

// Hashes the file on disk anew, so a test can hold the checksum that the unpacking reported
// against what was really written.
std::string summe(const fs::path& pfad) {
    std::error_code fehler;
    return datei_pruefsumme(pfad, fehler).text;
}

// A clock that moves on by a step at every look, as if each block took that long.
class SchrittUhr final : public Uhr {
public:
    // The counter goes up before it is multiplied, so with a step of 70 the first three looks give
    // 70, 140 and 210 ms past the base. Any look moves time on, including the one a test takes
    // itself.
    Zeitpunkt jetzt() override { return basis_.jetzt() + schritt * (++blicke_); }
    Wandzeit wandzeit() override { return basis_.wandzeit(); }
    bool schlafen(Dauer dauer, const std::atomic<bool>* abbruch) override { return basis_.schlafen(dauer, abbruch); }
    // At zero, time stands still between looks, and no interval between reports can run out.
    Dauer schritt{0};

private:
    KunstUhr basis_;
    // Atomic because a run with several threads may look at the clock from more than one of them.
    std::atomic<int> blicke_{0};
};

// One job with its disk, clock and cancel flag. The order of the members matters: schutz takes the
// address of ds, so ds is built before it and destroyed after it.
struct Umfeld {
    TempOrdner t;
    StoerDateisystem ds;
    Schutz schutz{testhilfe::eigener_datenschutz(), &ds};
    SchrittUhr uhr;
    std::atomic<bool> abbruch{false};
    Auftrag auftrag;
    struct Meldung {
        AuftragStand stand;
        Zeitpunkt wann;
    };
    std::vector<Meldung> meldungen;
    std::function<void()> bei_meldung;  // runs inside each report
    // One thread unless a test raises faeden. That keeps the order of files and operations fixed,
    // which the tests that count finished files or kill at a given operation rely on.
    Entpackoptionen optionen{1};

    Umfeld() {
        auftrag.karte = 7;
        auftrag.kauf = 1;
        auftrag.titel = {"Stadt", "Town"};
        auftrag.omsi = (t / "omsi").string();
        auftrag.zwischen = (t / "zwischen").string();
        // The step is more than a label: it sets the percent band of the reports and decides
        // whether a missing unpacked file counts as moved on or as lost.
        auftrag.schritt = Schritt::entpacken;
    }
    fs::path ordner() const { return auftrag_ordner(auftrag.zwischen, auftrag.karte); }
    fs::path paket() const { return ordner() / "paket.zip"; }
    void packen(const std::vector<ZipEintrag>& eintraege) { testhilfe::zip_schreiben(paket(), eintraege); }
    std::vector<Entpackt> entpacken() {
        Fortschritt melden = [this](const AuftragStand& stand) {
            // Taking the time here is itself a look at the clock, so each recorded report moves
            // SchrittUhr on by one more step.
            meldungen.push_back({stand, uhr.jetzt()});
            if (bei_meldung) bei_meldung();
        };
        return paket_entpacken(auftrag, paket(), schutz, abbruch, melden, uhr, optionen);
    }
    // Returns the lines as they stand on disk, so a path that was appended again shows up more
    // than once.
    std::vector<Entpackt> liste() const { return geschuetzte_zeilen_lesen<Entpackt>(schutz, entpackt_liste(auftrag)); }
    // How many files this run began to write.
    std::size_t angefangen() const {
        // Counts openings of part files in the log. The log also holds earlier runs, so a test
        // takes the count before and after a run and compares the difference.
        std::size_t n = 0;
        for (const auto& zeile : ds.protokoll())
            if (zeile.starts_with("oeffnen ") && zeile.ends_with(".teil")) ++n;
        return n;
    }
    bool teil_uebrig() const {
        // dateien_unter gives each file as path=content. Searching for the suffix together with
        // the equals sign finds names that end in .teil.
        for (const auto& d : dateien_unter(t.pfad()))
            if (d.find(".teil=") != std::string::npos) return true;
        return false;
    }
};

TEST(PfadPruefen, SafeRelativeNamesOnly) {
    // nullopt means the name is refused, while a string is the cleaned name. Literals such as
    // "\xC3\xBC" "ber" are split on purpose: a hex escape takes in all hex digits that follow, so
    // the b and e of "ber" would become part of the character. com10 passes because the device
    // names end at com9, and c..d because dots are harmful as a whole part or at its end, not
    // inside.
    const std::pair<std::string, std::optional<std::string>> faelle[] = {
        {"maps/Stadt/global.cfg", "maps/Stadt/global.cfg"},
        {"a/./b", "a/b"},
        {"a//b/", "a/b"},
        {"./maps/x", "maps/x"},
        // A leading "/" makes nothing absolute here: the name stays inside its folder.
        {"/etc/passwd", "etc/passwd"},
        {"\xC3\xBC" "ber/\xC2\xA0x", "\xC3\xBC" "ber/\xC2\xA0x"},
        {"com10/console/auxiliary.txt", "com10/console/auxiliary.txt"},
        {"a/.b/c..d", "a/.b/c..d"},
        {"", std::nullopt},
        {"./", std::nullopt},
        {"//", std::nullopt},
        {"..", std::nullopt},
        {"../x", std::nullopt},
        {"maps/../../x", std::nullopt},
        {"C:/x", std::nullopt},
        {"C:x", std::nullopt},
        {"maps/a:stream", std::nullopt},
        {"maps\\x", std::nullopt},
        {"maps/a /b", std::nullopt},
        {"maps/a.", std::nullopt},
        {"maps/a...", std::nullopt},
        {"maps/a\x01", std::nullopt},
        {"maps/\x1f", std::nullopt},
        {"maps/a\x7f", std::nullopt},
        {"maps/a\xC2\x85", std::nullopt},  // U+0085
        {"maps/a\xC2\x9F", std::nullopt},  // U+009F
        {"maps/a\xFF", std::nullopt},      // not UTF-8
        {"maps/a<b", std::nullopt},
        {"maps/a>b", std::nullopt},
        {"maps/a\"b", std::nullopt},
        {"maps/a|b", std::nullopt},
        {"maps/a?b", std::nullopt},
        {"maps/a*b", std::nullopt},
        // Windows devices, in any case and with any extension.
        {"con", std::nullopt},
        {"maps/CON.txt", std::nullopt},
        {"maps/Nul.tar.gz", std::nullopt},
        {"maps/aux /x", std::nullopt},
        {"maps/prn .cfg", std::nullopt},
        {"maps/com1", std::nullopt},
        {"maps/LPT9.x", std::nullopt},
        {"maps/com\xC2\xB9", std::nullopt},
        {"maps/CONIN$", std::nullopt},
        {"maps/conout$.log", std::nullopt},
    };
    for (const auto& [name, erwartet] : faelle) EXPECT_EQ(pfad_pruefen(name), erwartet) << name;
}

TEST(WurzelPraefix, TheMostFrequentRootOfTheGameFolders) {
    using Namen = std::vector<std::string>;
    // Each name votes for the part in front of its game folder. In x/maps/1, x/maps/2, maps/3 the
    // root x/ has two votes and the empty root one, so x/ wins. An empty string means that the
    // game folders lie at the top, which differs from nullopt, where no game folder was found at
    // all. Names are cleaned before they vote, so a//maps/y and a/maps/z both count for a/.
    const std::pair<Namen, std::optional<std::string>> faelle[] = {
        {{"Stadt/maps/Stadt/global.cfg", "Stadt/vehicles/Bus/bus.bus", "Stadt/Liesmich.txt"}, "Stadt/"},
        {{"maps/X/global.cfg", "Handbuch.pdf"}, ""},
        {{"MAPS/x"}, ""},
        {{"a/b/c/maps/x"}, "a/b/c/"},
        {{"a/b/c/d/maps/x"}, std::nullopt},  // the fifth part is too deep
        {{"a/maps"}, std::nullopt},          // the last part is never a folder
        {{"maps/"}, ""},                      // but a folder entry's is
        {{"Stadt/maps/"}, "Stadt/"},
        {{"x/maps/1", "x/maps/2", "maps/3"}, "x/"},
        {{"ab/maps/x", "c/maps/y"}, "c/"},  // equal counts: the shorter
        {{"b/maps/x", "a/maps/y"}, "a/"},   // and of equal length, one of them
        {{"Stadt\\maps\\x", "Stadt\\vehicles\\y"}, "Stadt/"},
        {{"./maps/x", "a//maps/y", "a/maps/z"}, "a/"},
        // Names that can never become files have no say.
        {{"../maps/1", "../maps/2", "../maps/3", "Stadt/maps/y"}, "Stadt/"},
        {{"Liesmich.txt", "docs/maps.pdf"}, std::nullopt},
        {{}, std::nullopt},
    };
    // An empty list has no first name to show in the message, hence the dash.
    for (const auto& [namen, erwartet] : faelle)
        EXPECT_EQ(wurzel_praefix(namen), erwartet) << (namen.empty() ? "-" : namen.front());
}

TEST(PfadEinordnen, GameContentAndExtras) {
    struct Fall {
        const char* name;
        const char* praefix;
        Inhaltsart art;
        const char* ergebnis;
    };
    // With a root such as Stadt/, all that lies below it is game content, even Liesmich.txt.
    // Without one, a path counts as game content when it begins with a game folder, in any letter
    // case. The root itself is compared exactly, so stadt/maps/x is an extra beside Stadt/. A
    // refused name comes back as ungueltig with an empty result.
    const Fall faelle[] = {
        {"Stadt/maps/x.cfg", "Stadt/", Inhaltsart::spiel, "maps/x.cfg"},
        {"Stadt/Liesmich.txt", "Stadt/", Inhaltsart::spiel, "Liesmich.txt"},
        {"Stadt/", "Stadt/", Inhaltsart::beigabe, "Stadt"},
        {"Handbuch.pdf", "Stadt/", Inhaltsart::beigabe, "Handbuch.pdf"},
        {"stadt/maps/x", "Stadt/", Inhaltsart::beigabe, "stadt/maps/x"},
        {"MAPS/Stadt/a.cfg", "", Inhaltsart::spiel, "MAPS/Stadt/a.cfg"},
        {"Handbuch.pdf", "", Inhaltsart::beigabe, "Handbuch.pdf"},
        {"docs/a.pdf", "", Inhaltsart::beigabe, "docs/a.pdf"},
        {"maps/./a//b", "", Inhaltsart::spiel, "maps/a/b"},
        {"maps/../x", "", Inhaltsart::ungueltig, ""},
    };
    for (const auto& f : faelle) {
        Einordnung e = pfad_einordnen(f.name, f.praefix);
        EXPECT_EQ(e.art, f.art) << f.name;
        EXPECT_EQ(e.name, f.ergebnis) << f.name;
    }
}

// The unpack cases: what a package gives, and where its files land.
TEST(PaketEntpacken, CasesOfPackages) {
    // One package and what must come of it. ergebnis follows the order in the archive, while spiel
    // and beigaben are in the order in which the folder is listed; the two orders differ in the
    // first case.
    struct Fall {
        const char* name;
        std::vector<ZipEintrag> eintraege;
        std::function<void(Auftrag&)> auftrag;
        std::vector<std::string> ergebnis;  // "s:" game content or "b:" an extra, then its name
        std::vector<std::string> spiel;     // files below entpackt/spiel
        std::vector<std::string> beigaben;  // files below entpackt/beigaben
        // Null means the run must succeed. Otherwise this is the expected error code, and the
        // three lists are not looked at.
        const char* fehler = nullptr;
    };
    // In code page 437 the byte 0x81 is a u with two dots, which is C3 BC in UTF-8. The literal is
    // split because b and e would otherwise be read as further hex digits.
    ZipEintrag cp437 = z("maps/\x81" "ber.txt", "u");
    // Clears the mark that the name is UTF-8, so the reader has to fall back to the code page.
    cp437.utf8 = false;
    // Refused names are skipped and the rest of the package is still unpacked. Of names equal but
    // for case the later entry wins and keeps its own place: A.txt, b.txt, a.txt gives b.txt, then
    // a.txt. Paths in reparatur and vorhanden are matched without regard to case as well. A repair
    // is all or nothing, whereas files left out through vorhanden are no error, even if just
    // extras remain.
    const std::vector<Fall> faelle = {
        {"root prefix",
         {z("Stadt/maps/Stadt/global.cfg"), z("Stadt/vehicles/Bus/bus.bus", "bus", true), z("Stadt/Liesmich.txt")},
         {},
         {"s:maps/Stadt/global.cfg", "s:vehicles/Bus/bus.bus", "s:Liesmich.txt"},
         {"Liesmich.txt=<Stadt/Liesmich.txt>", "maps/Stadt/global.cfg=<Stadt/maps/Stadt/global.cfg>",
          "vehicles/Bus/bus.bus=bus"},
         {}},
        {"no root, an extra",
         {zip_ordner("maps/"), zip_ordner("maps/X/"), z("maps/X/global.cfg", "g"), z("Handbuch.pdf", "pdf")},
         {},
         {"s:maps/X/global.cfg", "b:Handbuch.pdf"},
         {"maps/X/global.cfg=g"},
         {"Handbuch.pdf=pdf"}},
        {"a game folder in capitals keeps its case",
         {z("MAPS/Stadt/a.cfg", "a")},
         {},
         {"s:MAPS/Stadt/a.cfg"},
         {"MAPS/Stadt/a.cfg=a"},
         {}},
        {"hostile names",
         {z("maps/gut", "gut"), z("../boese", "x"), z("maps/../../boese", "x"), z("maps\\..\\..\\boese", "x"),
          z("/maps/absolut", "abs"), z("C:/maps/boese", "x"), z("C:maps/boese", "x"), z("maps/con.cfg", "x"),
          z("maps/NUL", "x"), z("maps/a.", "x"), z("maps/a /b", "x"), z("maps/a<b", "x"),
          z("maps/a\xC2\x90", "x"), zip_link("maps/link", "/etc/passwd"), zip_link("maps/hoch", "../../..")},
         {},
         {"s:maps/gut", "s:maps/absolut", "s:maps/link", "s:maps/hoch"},
         // Links come out as plain files holding their target's name.
         {"maps/absolut=abs", "maps/gut=gut", "maps/hoch=../../..", "maps/link=/etc/passwd"},
         {}},
        {"names equal but for case: the later one",
         {z("maps/A.txt", "erst"), z("maps/b.txt", "b"), z("maps/a.txt", "dann"), z("A.txt", "x"), z("a.TXT", "y")},
         {},
         {"s:maps/b.txt", "s:maps/a.txt", "b:a.TXT"},
         {"maps/a.txt=dann", "maps/b.txt=b"},
         {"a.TXT=y"}},
        {"a name that is not UTF-8 is read as the old DOS code page",
         {cp437},
         {},
         {"s:maps/\xC3\xBC" "ber.txt"},
         {"maps/\xC3\xBC" "ber.txt=u"},
         {}},
        {"no game content", {z("Liesmich.txt"), z("docs/a.pdf")}, {}, {}, {}, {}, "paket_inhalt"},
        {"only extras below a root", {z("a/maps"), z("a/b.txt")}, {}, {}, {}, {}, "paket_inhalt"},
        {"a repair unpacks only its files",
         {z("maps/X/a", "a"), z("maps/X/b", "b"), z("Handbuch.pdf")},
         [](Auftrag& a) { a.reparatur = std::vector<std::string>{"Maps/x/B"}; },
         {"s:maps/X/b"},
         {"maps/X/b=b"},
         {}},
        // It could not restore every listed file, so it must not end as done.
        {"a repair of one path the package has and one it lacks",
         {z("maps/X/a", "a"), z("maps/X/b", "b")},
         [](Auftrag& a) { a.reparatur = std::vector<std::string>{"Maps/x/B", "maps/fehlt"}; },
         {}, {}, {}, "paket_inhalt"},
        {"a repair of paths the package lacks",
         {z("maps/X/a")},
         [](Auftrag& a) { a.reparatur = std::vector<std::string>{"maps/X/c"}; },
         {}, {}, {}, "paket_inhalt"},
        {"files already in the game folder are left out",
         {z("maps/X/a", "a"), z("maps/X/b", "b")},
         [](Auftrag& a) { a.vorhanden = {{"MAPS/X/A", 1, std::string(64, 'a')}}; },
         {"s:maps/X/b"},
         {"maps/X/b=b"},
         {}},
        {"all of it there already, the extras remain",
         {z("maps/X/a", "a"), z("Liesmich.txt", "l")},
         [](Auftrag& a) { a.vorhanden = {{"maps/X/a", 1, std::string(64, 'a')}}; },
         {"b:Liesmich.txt"},
         {},
         {"Liesmich.txt=l"}},
        {"stored and deflated, empty and large",
         {z("maps/leer", "", false), z("maps/gross", std::string(3 << 20, 'g'), true), z("maps/klein", "k", true)},
         [](Auftrag&) {},
         {"s:maps/leer", "s:maps/gross", "s:maps/klein"},
         {"maps/gross=" + std::string(3 << 20, 'g'), "maps/klein=k", "maps/leer="},
         {}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umfeld u;
        // Cases without changes to the job leave this function empty, and calling an empty
        // std::function would throw.
        if (f.auftrag) f.auftrag(u.auftrag);
        u.packen(f.eintraege);
        if (f.fehler) {
            EXPECT_EQ(fehler_von([&] { u.entpacken(); }).code, f.fehler);
            EXPECT_TRUE(fs::exists(u.paket()));  // a sound package stays
            // The content is judged before the first file is written, so a refused package leaves
            // nothing unpacked.
            EXPECT_TRUE(dateien_unter(entpackt_ordner(u.auftrag)).empty());
            continue;
        }
        std::vector<Entpackt> ergebnis;
        // An unexpected error is recorded and the loop goes on, so one failing case does not hide
        // those after it.
        try {
            ergebnis = u.entpacken();
        } catch (const Fehler& e) {
            ADD_FAILURE() << e.code << ": " << e.text;
            continue;
        }
        std::vector<std::string> namen;
        for (const auto& e : ergebnis) {
            // The prefix tells game content from extras, so a file that lands in the wrong one of
            // the two folders shows up here too.
            namen.push_back((e.spiel ? "s:" : "b:") + e.pfad);
            EXPECT_EQ(e.pruefsumme, summe(entpackt_pfad(u.auftrag, e.spiel, e.pfad)));
        }
        EXPECT_EQ(namen, f.ergebnis);
        EXPECT_EQ(dateien_unter(entpackt_ordner(u.auftrag) / "spiel"), f.spiel);
        EXPECT_EQ(dateien_unter(entpackt_ordner(u.auftrag) / "beigaben"), f.beigaben);
        // Nothing anywhere but in the job folder: the package, the list and the files.
        for (const auto& d : dateien_unter(u.t.pfad())) EXPECT_TRUE(d.starts_with("zwischen/7/")) << d;
        auto liste = u.liste();
        // The list on disk and the result are compared by what they hold, not by their order, so
        // both are sorted by path first.
        std::sort(liste.begin(), liste.end(), [](auto& a, auto& b) { return a.pfad < b.pfad; });
        auto sortiert = ergebnis;
        std::sort(sortiert.begin(), sortiert.end(), [](auto& a, auto& b) { return a.pfad < b.pfad; });
        EXPECT_EQ(liste, sortiert);
    }
}

// Three files of two blocks each, so a run can be stopped inside one.
std::vector<ZipEintrag> drei_dateien() {
    // A block is 1 MiB, as the first report in the test of the reports shows, so 2 << 20 bytes
    // make two blocks. The middle file is stored and the others are deflated, which brings both
    // ways of reading into the interrupted runs.
    return {z("maps/X/a", std::string(2 << 20, 'a'), true), z("maps/X/b", std::string(2 << 20, 'b')),
            z("maps/X/c", std::string(2 << 20, 'c'), true)};
}

TEST(PaketEntpacken, AnInterruptedRunIsContinuedWithoutUnpackingTwice) {
    Umfeld u;
    u.packen(drei_dateien());
    // Cancelled inside the second file.
    std::size_t meldungen = 0;
    // Longer than the 200 ms between reports, so each block sends one. Reports one and two belong
    // to a, and the third comes after the first block of b, where the cancel is set.
    u.uhr.schritt = Dauer(250);
    u.bei_meldung = [&] {
        if (++meldungen == 3) u.abbruch = true;
    };
    EXPECT_EQ(fehler_von([&] { u.entpacken(); }).code, "abgebrochen");
    EXPECT_FALSE(u.teil_uebrig());
    // The first file was finished and listed before the cancel. The second was begun but must not
    // be listed, or the next run would take it for whole.
    ASSERT_EQ(u.liste().size(), 1u);
    EXPECT_EQ(u.liste()[0].pfad, "maps/X/a");

    u.abbruch = false;
    u.bei_meldung = nullptr;
    u.ds.aufheben();
    // Counted after the first run, whose openings are still in the log.
    const std::size_t vorher = u.angefangen();
    const auto ergebnis = u.entpacken();
    EXPECT_EQ(u.angefangen() - vorher, 2u);  // b and c only
    ASSERT_EQ(ergebnis.size(), 3u);
    for (const auto& e : ergebnis) EXPECT_EQ(e.pruefsumme, summe(entpackt_pfad(u.auftrag, true, e.pfad))) << e.pfad;
    // Three lines and not four: the reused file is not appended a second time.
    EXPECT_EQ(u.liste().size(), 3u);
}

TEST(PaketEntpacken, AProcessKilledAtAnyPointIsFinishedByTheNextRun) {
    // Killed before each operation of the step in turn: the next run gives what an unbroken
    // run gives, from files that are whole, and leaves no part file behind.
    std::vector<ZipEintrag> eintraege = drei_dateien();
    // Adds an extra, so the kill points also cover a file that goes to the other folder.
    eintraege.push_back(z("Liesmich.txt"));
    std::vector<Entpackt> soll;
    std::vector<std::string> soll_dateien;
    std::size_t schritte = 0;
    {
        Umfeld u;
        u.packen(eintraege);
        soll = u.entpacken();
        // The log of an unbroken run gives the number of operations and with it the range of kill
        // points for the loop below.
        schritte = u.ds.protokoll().size();
        soll_dateien = dateien_unter(entpackt_ordner(u.auftrag));
    }
    ASSERT_EQ(soll.size(), 4u);
    for (std::size_t k = 0; k < schritte; ++k) {
        SCOPED_TRACE("killed before operation " + std::to_string(k));
        Umfeld u;
        u.packen(eintraege);
        // Must be true: should the run get through before operation k, it would do different work
        // from the run that was counted.
        ASSERT_TRUE(testhilfe::getoetet_vor(u.ds, k, [&] { u.entpacken(); }));
        // Comparing with the whole result covers order, sizes and checksums, so lines taken over
        // from the killed run must equal freshly made ones.
        EXPECT_EQ(u.entpacken(), soll);
        EXPECT_EQ(dateien_unter(entpackt_ordner(u.auftrag)), soll_dateien);
        EXPECT_FALSE(u.teil_uebrig());
    }
}

TEST(PaketEntpacken, WhatAnEarlierRunLeftIsReusedOnlyWhenItIsWhole) {
    struct Fall {
        const char* name;
        std::function<void(Umfeld&)> danach;  // between the two runs
        // The step the job has reached when the second run starts. With the same file missing,
        // kopieren accepts its line and entfernen does not.
        Schritt schritt;
        std::size_t neu;  // files unpacked again
    };
    const Fall faelle[] = {
        {"untouched", [](Umfeld&) {}, Schritt::entpacken, 0},
        // The copy step moves unpacked files on; their lines still count.
        {"moved on by the copy", [](Umfeld& u) { fs::remove(entpackt_pfad(u.auftrag, true, "maps/X/b")); },
         Schritt::kopieren, 0},
        // Before any copy a missing file is lost, not moved: unpacked again.
        {"lost before the copy", [](Umfeld& u) { fs::remove(entpackt_pfad(u.auftrag, true, "maps/X/b")); },
         Schritt::entfernen, 1},
        {"another size on disk",
         [](Umfeld& u) { testhilfe::schreiben(entpackt_pfad(u.auftrag, true, "maps/X/b"), "kurz"); }, Schritt::kopieren,
         1},
        {"the list line of another size",
         [](Umfeld& u) {
             // Names b in another letter case and with 5 bytes instead of 1000. As the latest line
             // for that path it overrides the good one, does not fit the file on disk, and b is
             // unpacked again.
             entpackt_anhaengen(u.schutz, entpackt_liste(u.auftrag), {true, "MAPS/x/B", 5, std::string(64, '0')});
         },
         Schritt::kopieren, 1},
        {"a later line of the right size wins",
         [](Umfeld& u) {
             // Index 1 is b, since a single thread finishes the files in package order. Its good
             // line is appended after the bad one below and counts again, so nothing is unpacked.
             const auto b = u.liste()[1];
             entpackt_anhaengen(u.schutz, entpackt_liste(u.auftrag), {true, "maps/X/b", 5, std::string(64, '0')});
             entpackt_anhaengen(u.schutz, entpackt_liste(u.auftrag), b);
         },
         Schritt::kopieren, 0},
        {"the list unreadable", [](Umfeld& u) { testhilfe::schreiben(entpackt_liste(u.auftrag), "kaputt\n"); },
         Schritt::kopieren, 2},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umfeld u;
        // The sizes 4 and 1000 are far apart from the altered ones, 4 bytes of "kurz" on disk and
        // 5 in the list, so b never fits by chance.
        u.packen({z("maps/X/a", "aaaa"), z("maps/X/b", std::string(1000, 'b'), true)});
        std::vector<Entpackt> erst, dann;
        std::size_t vorher = 0;
        try {
            erst = u.entpacken();
            f.danach(u);
            u.auftrag.schritt = f.schritt;
            // Taken after the change between the runs, so the difference counts the second run
            // alone.
            vorher = u.angefangen();
            dann = u.entpacken();
        } catch (const Fehler& e) {
            ADD_FAILURE() << e.code << " " << e.text;
        }
        EXPECT_EQ(dann, erst);
        EXPECT_EQ(u.angefangen() - vorher, f.neu);
        // Checked just when something was unpacked again: in the moved-on case b is rightly
        // absent, and reading it would fail.
        if (f.neu > 0) {
            EXPECT_EQ(lesen(entpackt_pfad(u.auftrag, true, "maps/X/b")), std::string(1000, 'b'));
        }
    }
}

TEST(PaketEntpacken, ABrokenPackageIsNeverTakenForAGoodOne) {
    const std::vector<ZipEintrag> gut = {z("maps/X/a", "erste Datei"), z("maps/X/b", std::string(5000, 'b'), true),
                                         z("maps/X/c", "dritte")};
    // Builds a variant of gut with one entry altered. The change is made to a copy before packing,
    // so the archive is well formed and wrong in that one value.
    auto mit = [&](std::size_t nummer, auto&& aendern) {
        auto e = gut;
        aendern(e[nummer]);
        return e;
    };
    const std::string bytes = testhilfe::zip_bauen(gut);
    std::string gekippt = bytes;
    // Flips bits ten bytes into the compressed data of entry 1, past the start of the stream, so
    // the damage shows while unpacking.
    gekippt[testhilfe::zip_datenstelle(gut, 1) + 10] ^= 0x55;  // inside b's deflated data
    std::string gestaucht = bytes;
    // Turns the third letter of "dritte" from i into h. The length still fits and stored data has
    // no structure to break, which leaves the checksum as the sole sign.
    gestaucht[testhilfe::zip_datenstelle(gut, 2) + 2] ^= 0x01;  // c is stored: only its CRC tells

    struct Fall {
        const char* name;
        std::string paket;
        const char* code;
        // Follows from the order in the package: a fault in entry 2 leaves a and b complete, one
        // in entry 0 leaves nothing. A cut file loses the directory at its end, so no entry is
        // unpacked.
        std::size_t fertig;  // files complete before the failure
    };
    const Fall faelle[] = {
        {"a wrong CRC", testhilfe::zip_bauen(mit(2, [](auto& e) { e.crc = 1234; })), "paket_format", 2},
        {"a changed stored byte", gestaucht, "paket_format", 2},
        {"damaged deflated data", gekippt, "paket_format", 1},
        {"longer than its directory says", testhilfe::zip_bauen(mit(1, [](auto& e) { e.groesse = 4000; })),
         "paket_format", 1},
        {"shorter than its directory says", testhilfe::zip_bauen(mit(0, [](auto& e) { e.groesse = 400; })),
         "paket_format", 0},
        {"cut short", bytes.substr(0, bytes.size() - 30), "paket_format", 0},
        {"cut in half", bytes.substr(0, bytes.size() / 2), "paket_format", 0},
        {"no archive at all", "Dies ist kein ZIP.", "paket_format", 0},
        {"empty", "", "paket_format", 0},
        {"a control character in a UTF-8 name", testhilfe::zip_bauen({z("maps/\x01")}), "paket_format", 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umfeld u;
        testhilfe::schreiben(u.paket(), f.paket);
        Fehler fehler = fehler_von([&] { u.entpacken(); });
        EXPECT_EQ(fehler.code, f.code);
        EXPECT_FALSE(fehler.text.empty());
        EXPECT_FALSE(u.teil_uebrig());
        // Files finished before the failure may stay on disk. With the list gone, checked below,
        // the next run has no line by which to reuse them.
        EXPECT_EQ(dateien_unter(entpackt_ordner(u.auftrag) / "spiel").size(), f.fertig);
        // Neither the package nor what came out of it counts as good for the next run.
        EXPECT_FALSE(fs::exists(u.paket()));
        EXPECT_FALSE(fs::exists(entpackt_liste(u.auftrag)));
    }

    // A package that is missing is reported as datei and not as paket_format, so it is told apart
    // from a broken one.
    Umfeld u;
    EXPECT_EQ(fehler_von([&] { u.entpacken(); }).code, "datei");  // no package
}

TEST(PaketEntpacken, FailuresOfTheFileSystem) {
    struct Fall {
        const char* name;
        Vorgang vorgang;
        // A function and not a path, because the path depends on the temporary folder of an Umfeld
        // that does not exist yet when the table is built.
        std::function<fs::path(const Umfeld&)> pfad;
        std::size_t fertig;  // listed before the failure
    };
    auto datei = [](const char* name) {
        return [name](const Umfeld& u) { return entpackt_pfad(u.auftrag, true, name); };
    };
    auto teil = [](const char* name) {
        return [name](const Umfeld& u) {
            fs::path p = entpackt_pfad(u.auftrag, true, name);
            // += appends to the file name, giving b.teil, where / would have made a file inside a
            // folder named b.
            p += ".teil";
            return p;
        };
    };
    // File a comes first and is listed before b fails, hence 1. When the list itself cannot be
    // opened or written, even a finished file does not count, hence 0.
    const Fall faelle[] = {
        {"a folder", Vorgang::ordner_anlegen, [](const Umfeld& u) { return entpackt_pfad(u.auftrag, true, "maps/Y"); },
         1},
        {"opening the part file", Vorgang::oeffnen, teil("maps/Y/b"), 1},
        {"writing the part file", Vorgang::schreiben, teil("maps/Y/b"), 1},
        {"renaming it into place", Vorgang::umbenennen, datei("maps/Y/b"), 1},
        {"opening the list", Vorgang::oeffnen, [](const Umfeld& u) { return entpackt_liste(u.auftrag); }, 0},
        {"writing the list", Vorgang::schreiben, [](const Umfeld& u) { return entpackt_liste(u.auftrag); }, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Umfeld u;
        // Each file has a folder of its own, so a failure can be aimed at the folder of b. b spans
        // three blocks, so its part file already exists when writing or renaming fails.
        u.packen({z("maps/X/a", "a"), z("maps/Y/b", std::string(3 << 20, 'b'), true), z("maps/Z/c", "c")});
        u.ds.stoeren(f.vorgang, f.pfad(u), std::errc::no_space_on_device);
        Fehler fehler = fehler_von([&] { u.entpacken(); });
        EXPECT_EQ(fehler.code, "datei");
        // The message of the system is passed on unchanged, so the user learns that the disk is
        // full.
        EXPECT_EQ(fehler.text, std::make_error_code(std::errc::no_space_on_device).message());
        EXPECT_FALSE(u.teil_uebrig());
        EXPECT_EQ(u.liste().size(), f.fertig);
        // A full disk says nothing against the package, so it is kept, unlike one found broken.
        EXPECT_TRUE(fs::exists(u.paket()));
        // The next run, with the disk well again, finishes the job.
        u.ds.aufheben();
        EXPECT_EQ(u.entpacken().size(), 3u);
    }
}

TEST(PaketEntpacken, ReportsAtOnceThenEvery200MsAndAtTheEnd) {
    Umfeld u;
    // Names all three files, so the amount of work stays the same and the repair flag in the
    // reports can be checked.
    u.auftrag.reparatur = std::vector<std::string>{"maps/X/a", "maps/X/b", "maps/X/c"};
    u.auftrag.zustand = Zustand::laeuft;
    u.packen(drei_dateien());
    // Below 200 on purpose: several looks must go by before the next report is due.
    u.uhr.schritt = Dauer(70);
    u.entpacken();
    ASSERT_GE(u.meldungen.size(), 3u);
    // Three files of 2 MiB each.
    const std::uint64_t gesamt = 6u << 20;
    EXPECT_EQ(u.meldungen.front().stand.geladen, 1u << 20);  // the first block, at once
    // The last report is left out, because the closing one is sent however short the time since
    // the one before.
    for (std::size_t i = 1; i + 1 < u.meldungen.size(); ++i) {
        EXPECT_GE(u.meldungen[i].wann - u.meldungen[i - 1].wann, Dauer(200));
        EXPECT_GE(u.meldungen[i].stand.geladen, u.meldungen[i - 1].stand.geladen);
    }
    for (const auto& [m, _] : u.meldungen) {
        // Within the band of the job's step.
        EXPECT_DOUBLE_EQ(m.prozent, 70 + 20.0 * static_cast<double>(m.geladen) / gesamt);
        EXPECT_EQ(m.gesamt, gesamt);
        EXPECT_EQ(m.karte, 7u);
        EXPECT_EQ(m.zustand, Zustand::laeuft);
        EXPECT_EQ(m.schritt, Schritt::entpacken);
        EXPECT_TRUE(m.reparatur);
        // Unpacking gives no speed, so the rate stays 0.
        EXPECT_EQ(m.rate, 0);
    }
    EXPECT_EQ(u.meldungen.back().stand.prozent, 90);
    EXPECT_EQ(u.meldungen.back().stand.geladen, gesamt);

    // Files reused send nothing but the end; a resumed copy's job reports in its own band.
    u.meldungen.clear();
    // The files are all on disk and listed, so this run reuses them. Its one report stands at the
    // end of the band of kopieren, 100 percent, so the display does not fall back to 90.
    u.auftrag.schritt = Schritt::kopieren;
    u.entpacken();
    ASSERT_EQ(u.meldungen.size(), 1u);
    EXPECT_EQ(u.meldungen[0].stand.geladen, gesamt);
    EXPECT_EQ(u.meldungen[0].stand.prozent, 100);
}

TEST(PaketEntpacken, ACancelInsideALargeFileLeavesNoPartFile) {
    Umfeld u;
    // Eight blocks in one file. The first report comes after one of them, so the cancel has to
    // take effect between blocks and not just between files.
    u.packen({z("maps/X/gross", std::string(8 << 20, 'g'), true)});
    u.bei_meldung = [&] { u.abbruch = true; };
    EXPECT_EQ(fehler_von([&] { u.entpacken(); }).code, "abgebrochen");
    EXPECT_FALSE(u.teil_uebrig());
    // An empty list as well as an empty folder: a line without its file could later pass for one
    // the copy step has moved on.
    EXPECT_TRUE(u.liste().empty());
    EXPECT_TRUE(dateien_unter(entpackt_ordner(u.auftrag)).empty());
}

TEST(PaketEntpacken, SeveralThreadsGiveTheSameResult) {
    std::vector<ZipEintrag> viele;
    // Sizes run from 0 up to just under 9000 bytes: file 0 is empty, file 68 has 8908 bytes and
    // file 69 has 39. The seven folders are shared, so several threads may need the same one at
    // once.
    for (int i = 0; i < 300; ++i)
        viele.push_back(z("Stadt/maps/Stadt/t" + std::to_string(i % 7) + "/f" + std::to_string(i),
                          std::string(static_cast<std::size_t>(i * 131 % 9000), static_cast<char>('a' + i % 26)),
                          i % 2 == 0));
    // Keeps one thread busy for long while the others work through the small files.
    viele.push_back(z("Stadt/maps/Stadt/gross", std::string(5 << 20, 'G'), true));
    Umfeld eins, vier;
    eins.packen(viele);
    vier.packen(viele);
    vier.optionen.faeden = 4;
    const auto a = eins.entpacken();
    const auto b = vier.entpacken();
    // Compares the order too: the result follows the package and not the order in which threads
    // finish.
    EXPECT_EQ(a, b);
    EXPECT_EQ(vier.liste().size(), a.size());
    EXPECT_EQ(dateien_unter(entpackt_ordner(eins.auftrag)), dateien_unter(entpackt_ordner(vier.auftrag)));
    // The progress of all threads must add up to the total, with no block lost or counted twice.
    EXPECT_EQ(vier.meldungen.back().stand.geladen, vier.meldungen.back().stand.gesamt);

    // A failure in one thread stops the others and leaves no part file.
    Umfeld kaputt;
    auto e = viele;
    // Sits in the middle of the package, so other threads are likely to have files in hand when
    // the fault is found.
    e[150].crc = 1;
    kaputt.packen(e);
    kaputt.optionen.faeden = 4;
    EXPECT_EQ(fehler_von([&] { kaputt.entpacken(); }).code, "paket_format");
    EXPECT_FALSE(kaputt.teil_uebrig());
}

// Archives as other packers write them, and broken ones: tests/daten/pakete.
TEST(PaketEntpacken, TheFolderOfPackages) {
    const fs::path ordner = testhilfe::quelle("tests/daten/pakete");
    std::ifstream erwartung(ordner / "erwartung.txt");
    std::set<std::string> genannt;
    std::string zeile;
    while (std::getline(erwartung, zeile)) {
        if (zeile.empty() || zeile[0] == '#') continue;
        // Cuts at the first colon, since the expected result holds further ones, as in "s:maps/a".
        const std::string name = zeile.substr(0, zeile.find(':'));
        // Skips the colon and the blank after it. What follows is either an error code or the
        // unpacked names, separated by blanks.
        const std::string erwartet = zeile.substr(name.size() + 2);
        genannt.insert(name);
        SCOPED_TRACE(name);
        Umfeld u;
        // copy_file does not create missing folders.
        fs::create_directories(u.ordner());
        fs::copy_file(ordner / name, u.paket());
        std::string ergebnis;
        try {
            for (const auto& e : u.entpacken()) {
                ergebnis += (ergebnis.empty() ? "" : " ") + std::string(e.spiel ? "s:" : "b:") + e.pfad;
                EXPECT_EQ(e.pruefsumme, summe(entpackt_pfad(u.auftrag, e.spiel, e.pfad)));
            }
        } catch (const Fehler& f) {
            // Replaces the text collected so far, so a failing package is judged by its code
            // alone.
            ergebnis = f.code;
        }
        EXPECT_EQ(ergebnis, erwartet);
        EXPECT_FALSE(u.teil_uebrig());
    }
    // The other direction: a package without a line in erwartung.txt fails here. The same check
    // fails if the text file could not be opened, because then no name was collected.
    for (const auto& e : fs::directory_iterator(ordner))
        if (e.path().extension() == ".zip") {
            EXPECT_TRUE(genannt.contains(e.path().filename().string())) << e.path();
        }
}

}  // namespace
