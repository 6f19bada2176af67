// The search for hand-installed content against the stand-in studio's recognition lists, the
// folder walk over hostile game folders, and the adoption of what was found.
#include "spielstart/vorhanden.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "erkennung.hpp"
#include "grundlage/base64.hpp"
#include "hilfe/installation_umfeld.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "hilfe/zip_bau.hpp"
#include "installation/ablage.hpp"
#include "installation/pruefsumme.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "pakete.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {
namespace {

using testhilfe::eintrag;
using testhilfe::InstallationUmfeld;
using testhilfe::schreiben;
using testhilfe::StoerDateisystem;
using testhilfe::Vorgang;
using Dateien = studio::Spieldateien;

// The salt goes into both the list entries and the keys the search computes, so the two sides
// match only when they use the same one. It is also the salt that `erkennung_lesen` expects in a
// reply.
const std::string SALZ = "0123456789abcdef0123456789abcdef";

// The map "ost" (karte 5 and 6, two versions) and the bus (karte 7).
Dateien karte_ost() {
    // The sizes are 16, 3000, 0 and 4 bytes, and later checks rely on them: the files sum to 3020
    // in a record. The empty file is there because its content key is built from size 0 and CRC 0.
    return {{"maps/Ostwalde/global.cfg", "[name]\nOstwalde\n"},
            {"maps/Ostwalde/tile_0.map", std::string(3000, 'k')},
            {"maps/Ostwalde/Chrono/leer.txt", ""},
            {"Sceneryobjects/Ostwalde/haus.o3d", "haus"}};
}
Dateien karte_ost_neu() {
    // Starts from the older version, changes one file and adds one. With `karte_ost()` on disk
    // this list therefore has five files, of which three match, one differs and one is missing, so
    // the older version is the better find.
    Dateien d = karte_ost();
    d[0].second = "[name]\nOstwalde 2\n";
    d.push_back({"maps/Ostwalde/tile_1.map", "neu"});
    return d;
}
Dateien bus() { return {{"Vehicles/Bus/bus.bus", "bus"}, {"Vehicles/Bus/model/bus.cfg", "model"}}; }

// Writes under the spelling given in the list, so a test that wants another spelling on disk has
// to change the paths first.
void legen(const fs::path& omsi, const Dateien& dateien) {
    for (const auto& [pfad, inhalt] : dateien) schreiben(omsi / pfad, inhalt);
}

// Builds the reply with the studio's own code and parses it with the launcher's, so a find in
// these tests means both sides computed the same keys. The purchase number is derived from the
// map: map 5 gets 905.
Erkennung liste(const std::string& schluessel, std::uint64_t karte, const Dateien& dateien,
                const studio::Erkennungsmarken& marken = {}) {
    return erkennung_lesen(karte, 900 + karte, schluessel, SALZ,
                           json{{"salz", SALZ}, {"eintraege", studio::erkennung_eintraege(SALZ, dateien, marken)}});
}

// The game folder, read directly.
struct Ordner {
    // Must stay declared before `omsi`, whose initializer uses it.
    testhilfe::TempOrdner t;
    const fs::path omsi = t / "OMSI 2";
    // Logs the file operations and can make chosen ones fail; `gelesen` works from that log.
    StoerDateisystem ds;
    KunstUhr uhr;
    // The search gets this flag by reference, so a test can set it while the search is running.
    std::atomic<bool> abbruch{false};
    // Progress values in the order they were reported. They add up over several searches on the
    // same object.
    std::vector<double> berichte;

    Ordner() {
        fs::create_directories(omsi / "maps");
        fs::create_directories(omsi / "Vehicles");
    }
    // `eigene` holds path keys of files that already belong to a record of this folder, made with
    // the same salt as the lists.
    std::vector<Produktfund> suchen(const std::vector<Erkennung>& listen, const Fingerabdruecke& eigene = {}) {
        return omsi_ordner_durchsuchen(
            omsi.string(), listen, SALZ, eigene, abbruch, [&](double p) { berichte.push_back(p); }, ds, uhr);
    }
    // Gives the files the search tried to read, relative to the game folder, in the order of the
    // first attempt. A failed attempt counts too, since it is logged as well.
    std::vector<std::string> gelesen() const {
        std::vector<std::string> aus;
        for (const auto& z : ds.protokoll())
            if (z.rfind("lesen ", 0) == 0) {
                // Cuts the six characters of "lesen " from the front and, where present, the two
                // of " !" from the end, leaving the bare path.
                const auto p = fs::path(z.substr(6, z.size() - 6 - (z.ends_with(" !") ? 2 : 0)));
                const auto rel = p.lexically_relative(omsi).generic_string();
                // A large file is read in blocks and so appears in the log several times; it is
                // wanted once.
                if (std::find(aus.begin(), aus.end(), rel) == aus.end()) aus.push_back(rel);
            }
        return aus;
    }
};

TEST(Fingerabdruck, KeysAsTheStudioComputesThem) {
    // The two marks differ so that a path key and a content key are not computed from the same
    // input. Both sides must agree on them, otherwise no list matches any file.
    EXPECT_NE(PFAD_MARKE, INHALT_MARKE);
    EXPECT_EQ(PFAD_MARKE.size(), 3u);
    EXPECT_EQ(INHALT_MARKE.size(), 3u);
    EXPECT_EQ(std::string(PFAD_MARKE), studio::PFAD_MARKE);
    EXPECT_EQ(std::string(INHALT_MARKE), studio::INHALT_MARKE);
    // The studio's records: a path key of any spelling, the content key of the bytes with the
    // CRC-32 in eight digits, "0" for the empty file.
    const Dateien d = {{"Maps/Straße/ÄRGER.cfg", "abc"}, {"maps/x/leer.txt", ""}};
    // The list is made from one spelling and looked up below with another. That includes Ä against
    // ä, so folding plain ASCII letters would not be enough.
    const Erkennung e = liste("p", 1, d);
    ASSERT_EQ(e.eintraege.size(), 2u);
    const auto k = pfad_schluessel(SALZ, "MAPS/straße/ärger.CFG");
    ASSERT_TRUE(e.eintraege.contains(k));
    // 0x352441c2 is the CRC-32 of "abc", and 3 is its length. The path is given in lower case, so
    // the content key has to fold case just as the path key does.
    EXPECT_EQ(e.eintraege.at(k), inhalt_schluessel(SALZ, "maps/straße/ärger.cfg", 3, 0x352441c2));
    EXPECT_EQ(e.eintraege.at(pfad_schluessel(SALZ, "maps/x/leer.txt")),
              inhalt_schluessel(SALZ, "maps/x/leer.txt", 0, 0));
    // The parts are joined without a separator, so a boundary between them leaves no trace in the
    // key. Marks of equal length keep the start of the input unambiguous.
    EXPECT_EQ(fingerabdruck({"a", "bc"}), fingerabdruck({"abc"}));
    // A key depends on the salt, so keys from one search are of no use in another that has its own
    // salt.
    EXPECT_NE(pfad_schluessel(SALZ, "maps/x"), pfad_schluessel("ffffffffffffffffffffffffffffffff", "maps/x"));
}

TEST(Fingerabdruck, RepliesThatAreNoList) {
    // These 32 equal bytes are two records of 16 bytes with the same path key, which is why the
    // map ends up with one entry.
    const std::string zwei = base64_schreiben(std::string(32, 'a'));
    // The salt decides first: with the right one, an absent, non-string or empty `eintraege` is an
    // empty list. Text that is present must be padded base64 of whole records. So 17 bytes are
    // refused, and so are 16 bytes without padding, although their length fits.
    struct Fall {
        json antwort;
        bool gut;
        std::size_t eintraege;
    } faelle[] = {
        {{{"salz", SALZ}, {"eintraege", zwei}}, true, 1},  // the second record replaces the first
        {{{"salz", SALZ}}, true, 0},
        {{{"salz", SALZ}, {"eintraege", 5}}, true, 0},
        {{{"salz", SALZ}, {"eintraege", ""}}, true, 0},
        {{{"salz", "anders"}, {"eintraege", zwei}}, false, 0},
        {{{"eintraege", zwei}}, false, 0},
        {{{"salz", SALZ}, {"eintraege", base64_schreiben(std::string(17, 'a'))}}, false, 0},
        {{{"salz", SALZ}, {"eintraege", "no base64!"}}, false, 0},
        {{{"salz", SALZ}, {"eintraege", base64_schreiben(std::string(16, 'a'), Fuellung::ohne)}}, false, 0},
        {json::array(), false, 0},
    };
    // If a bad reply is accepted, `EXPECT_TRUE(f.gut)` fails inside the try block; if a good one
    // is refused, the handler fails. Neither mistake passes unnoticed.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.antwort.dump());
        try {
            const Erkennung e = erkennung_lesen(4, 5, "p", SALZ, f.antwort);
            EXPECT_TRUE(f.gut);
            EXPECT_EQ(e.eintraege.size(), f.eintraege);
            // Map and purchase come from the arguments, since the reply does not carry them.
            EXPECT_EQ(e.karte, 4u);
            EXPECT_EQ(e.kauf, 5u);
        } catch (const Fehler& fehler) {
            EXPECT_FALSE(f.gut);
            EXPECT_EQ(fehler.code, "server");
        }
    }
}

TEST(Durchsuchen, CompleteFindKeepsTheSpellingOnDisk) {
    Ordner o;
    Dateien auf_platte = karte_ost();
    // One file lies under another spelling of its folders. Where the file system tells case apart,
    // the map is then spread over two trees, `Maps/OSTWALDE` and `maps/Ostwalde`, and the search
    // has to bring both together.
    auf_platte[0].first = "Maps/OSTWALDE/Global.cfg";
    legen(o.omsi, auf_platte);
    // One unlisted file lies among the listed ones and one directly in the game folder. Neither
    // may be counted or opened.
    legen(o.omsi, {{"maps/Ostwalde/fremd.txt", "nicht gelistet"}, {"Omsi.exe", "x"}});
    const auto funde = o.suchen({liste("ost", 5, karte_ost())});
    ASSERT_EQ(funde.size(), 1u);
    const Produktfund& f = funde[0];
    EXPECT_EQ(f.ergebnis, "vollstaendig");
    EXPECT_EQ(f.gesamt, 4u);
    EXPECT_EQ(f.passend, 4u);
    EXPECT_EQ(f.abweichend, 0u);
    EXPECT_EQ(f.fehlend, 0u);
    EXPECT_EQ(f.omsi, o.omsi.string());
    // The order ignores case: "chrono", "global.cfg" and "tile_0.map" under the map, then
    // "sceneryobjects". A plain byte order would put `Maps/` first and `Sceneryobjects/` before
    // `maps/`. The paths keep the spelling found on disk, not the one in the list.
    const std::vector<Datei> erwartet = {
        {"maps/Ostwalde/Chrono/leer.txt", 0, pruefsumme_text(""), false, false},
        {"Maps/OSTWALDE/Global.cfg", 16, pruefsumme_text("[name]\nOstwalde\n"), false, false},
        {"maps/Ostwalde/tile_0.map", 3000, pruefsumme_text(std::string(3000, 'k')), false, false},
        {"Sceneryobjects/Ostwalde/haus.o3d", 4, pruefsumme_text("haus"), false, false},
    };
    EXPECT_EQ(f.dateien, erwartet);
    // Only listed files are opened.
    auto gelesen = o.gelesen();
    // The order of reading is not part of the contract, so it is sorted away here. This is a byte
    // order, with capitals first.
    std::sort(gelesen.begin(), gelesen.end());
    EXPECT_EQ(gelesen, (std::vector<std::string>{"Maps/OSTWALDE/Global.cfg", "Sceneryobjects/Ostwalde/haus.o3d",
                                                 "maps/Ostwalde/Chrono/leer.txt", "maps/Ostwalde/tile_0.map"}));
    // The search first reports 10 and 20, then climbs to 100. Equal values in a row are allowed,
    // falling ones are not.
    ASSERT_GE(o.berichte.size(), 4u);
    EXPECT_EQ(o.berichte[0], 10);
    EXPECT_EQ(o.berichte[1], 20);
    EXPECT_EQ(o.berichte.back(), 100);
    EXPECT_TRUE(std::is_sorted(o.berichte.begin(), o.berichte.end()));
}

// The thresholds: with and without paths that belong to one product alone.
TEST(Durchsuchen, WhenAVersionCountsAsFound) {
    // The paths depend on the folder name, the contents on the index alone.
    const auto viele = [](const std::string& ordner, int n) {
        Dateien d;
        for (int i = 0; i < n; ++i) d.push_back({ordner + "/f" + std::to_string(i), "inhalt " + std::to_string(i)});
        return d;
    };
    const Dateien gemein = viele("maps/gemein", 10);
    // Ten files per case. If every path is shared, half must be present: 5 is enough, 4 is not.
    // With exclusive paths 3 are enough and 2 are not. Files with other bytes count as present for
    // the threshold, but one of them is enough to rule out "vollstaendig".
    struct Fall {
        const char* name;
        int da;              // of the first product's files, these are on disk
        int anders = 0;      // of those, with other bytes
        bool geteilt;        // every path is also another product's
        bool eigen = false;  // every path is in a record of this folder
        const char* ergebnis;
    } faelle[] = {
        {"shared, 5 of 10 present", 5, 0, true, false, "teilweise"},
        {"shared, 5 of 10 present, 2 of them other", 5, 2, true, false, "teilweise"},
        {"shared, 4 of 10 present", 4, 0, true, false, "keins"},
        {"recorded here, 5 of 10", 5, 0, false, true, "teilweise"},
        {"exclusive, 3 of 10", 3, 0, false, false, "teilweise"},
        {"exclusive, 2 of 10", 2, 0, false, false, "keins"},
        {"exclusive, all", 10, 0, false, false, "vollstaendig"},
        {"exclusive, all, one other", 10, 1, false, false, "teilweise"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        Ordner o;
        // In a shared case the first product takes the common files itself, and a second list with
        // the same files is added below. That leaves it without a path of its own.
        const Dateien a = f.geteilt ? gemein : viele("maps/a", 10);
        // The first `da` files are written, and the first `anders` of them with other bytes. With
        // 5 and 2, files 0 and 1 differ, 2 to 4 match and 5 to 9 are missing.
        for (int i = 0; i < f.da; ++i)
            schreiben(o.omsi / a[static_cast<std::size_t>(i)].first,
                      i < f.anders ? "anders" : a[static_cast<std::size_t>(i)].second);
        std::vector<Erkennung> listen = {liste("a", 1, a)};
        if (f.geteilt) listen.push_back(liste("b", 2, gemein));
        Fingerabdruecke eigene;
        if (f.eigen)
            for (const auto& [p, _] : a) eigene.insert(pfad_schluessel(SALZ, p));
        const auto funde = o.suchen(listen, eigene);
        EXPECT_EQ(funde[0].ergebnis, f.ergebnis);
        // The three counters split the list without overlap: for 5 present and 2 of them other
        // they are 3, 2 and 5, together 10.
        EXPECT_EQ(funde[0].passend, static_cast<std::uint64_t>(f.da - f.anders));
        EXPECT_EQ(funde[0].abweichend, static_cast<std::uint64_t>(f.anders));
        EXPECT_EQ(funde[0].fehlend, static_cast<std::uint64_t>(10 - f.da));
        // The find carries the matching files alone. Changed ones are counted but not listed.
        EXPECT_EQ(funde[0].dateien.size(), funde[0].passend);
    }
    // Eight exclusive paths (of twelve): two exclusive finds are enough, one is not.
    for (auto [da, ergebnis] : {std::pair{2, "teilweise"}, std::pair{1, "keins"}}) {
        Ordner o;
        Dateien a = viele("maps/a", 8);
        const Dateien geteilt = viele("maps/gemein", 4);
        a.insert(a.end(), geteilt.begin(), geteilt.end());
        legen(o.omsi, geteilt);  // shared finds never count as exclusive ones
        for (int i = 0; i < da; ++i)
            schreiben(o.omsi / a[static_cast<std::size_t>(i)].first, a[static_cast<std::size_t>(i)].second);
        const auto funde = o.suchen({liste("a", 1, a), liste("b", 2, geteilt)});
        EXPECT_EQ(funde[0].ergebnis, ergebnis) << da;
        // All four files of the second product are there, so it is complete although each of its
        // paths is shared.
        EXPECT_EQ(funde[1].ergebnis, "vollstaendig");
    }
    // With an empty list nothing is missing, yet 0 of 0 must not count as a complete find.
    Ordner o;
    const auto funde = o.suchen({liste("leer", 3, {})});
    EXPECT_EQ(funde[0].gesamt, 0u);
    EXPECT_EQ(funde[0].ergebnis, "keins");
}

TEST(Durchsuchen, HostileFolders) {
    Ordner o;
    // Ten listed files, all written as ordinary ones first. The steps below then spoil some of
    // them, so that each kind of obstacle shows up in one of the three counters.
    const Dateien d = {{"maps/a/1.txt", "eins"},   {"maps/a/2.txt", "zwei"},
                       {"maps/a/3.txt", "drei"},   {"maps/b/4.txt", "vier"},
                       {"maps/c/5.txt", "fuenf"},  {"Texture/6.dds", "sechs"},
                       {"sounds/7.wav", "sieben"}, {"weather/8.cfg", "acht"},
                       {"maps/fifo", ""},          {"maps/d/10.txt", std::string(3u << 20, 'z')}};
    legen(o.omsi, d);
    // A loop of links, a link to a folder outside with a listed file, and a content folder
    // that is a link: none is followed.
    fs::create_directory_symlink("..", o.omsi / "maps" / "a" / "schleife");
    schreiben(o.t / "aussen" / "11.txt", "elf");
    fs::create_directory_symlink(o.t / "aussen", o.omsi / "maps" / "aussen");
    fs::create_directory_symlink(o.t / "aussen", o.omsi / "Humans");
    fs::create_symlink(o.omsi / "maps" / "a" / "1.txt", o.omsi / "maps" / "b" / "link.txt");
    // A FIFO where a listed file should be is not a file (and is never waited on).
    fs::remove(o.omsi / "maps" / "fifo");
    // Opening a FIFO for reading blocks until someone opens it for writing, and nobody does here.
    // A search that tried would hang.
    ASSERT_EQ(::mkfifo((o.omsi / "maps" / "fifo").c_str(), 0600), 0);
    // A file too large to matter that no list names is never opened.
    {
        std::ofstream gross(o.omsi / "maps" / "gross.bin");
        // Seeking to the last byte and writing just that gives a size of 1 TiB. On a file system
        // with sparse files it takes up hardly any space, but reading it would take very long.
        gross.seekp((std::uint64_t{1} << 40) - 1);
        gross.put('x');
    }
    // A folder that cannot be listed, a file that cannot be opened, one that fails while it
    // is read (in its second block).
    o.ds.stoeren(Vorgang::auflisten, o.omsi / "maps" / "c", std::errc::permission_denied);
    o.ds.stoeren(Vorgang::lesen, o.omsi / "Texture" / "6.dds", std::errc::permission_denied);
    // Counts the reads of `10.txt`. Opening the file is the first, so the third falls into the
    // second block, when part of the content has already gone through the checksum.
    int bloecke = 0;
    o.ds.pruefer([&](Vorgang v, const fs::path& p) -> std::error_code {
        if (v == Vorgang::lesen && p.filename() == "10.txt" && ++bloecke == 3)
            return std::make_error_code(std::errc::io_error);
        return {};
    });
    // The three entries behind links carry the right contents. If a link were followed, the file
    // would match and `passend` would rise above 6.
    Dateien gelistet = d;
    gelistet.push_back({"maps/aussen/11.txt", "elf"});
    gelistet.push_back({"Humans/11.txt", "elf"});
    gelistet.push_back({"maps/b/link.txt", "eins"});
    const auto funde = o.suchen({liste("a", 1, gelistet)});
    // Thirteen files are listed, and 6 + 2 + 5 accounts for all of them. A file that is there but
    // cannot be read counts as different, while one in a folder that cannot be listed counts as
    // missing.
    EXPECT_EQ(funde[0].passend, 6u);     // 1 2 3 4 7 8
    EXPECT_EQ(funde[0].abweichend, 2u);  // 6 unreadable, 10 broken off
    EXPECT_EQ(funde[0].fehlend, 5u);     // 5 behind the folder, the FIFO, three behind links
    EXPECT_EQ(funde[0].ergebnis, "teilweise");
    auto gelesen = o.gelesen();
    std::sort(gelesen.begin(), gelesen.end());
    // `6.dds` and `10.txt` appear because their reads were attempted. The FIFO, the links and
    // `gross.bin` are absent, so they were sorted out before any read.
    EXPECT_EQ(gelesen, (std::vector<std::string>{"Texture/6.dds", "maps/a/1.txt", "maps/a/2.txt", "maps/a/3.txt",
                                                 "maps/b/4.txt", "maps/d/10.txt", "sounds/7.wav", "weather/8.cfg"}));

    // The game folder itself cannot be listed.
    o.ds.stoeren(Vorgang::auflisten, o.omsi, std::errc::permission_denied);
    try {
        o.suchen({liste("a", 1, gelistet)});
        ADD_FAILURE() << "no error";
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "datei");
        EXPECT_FALSE(f.text.empty());
    }
}

TEST(Durchsuchen, CancelInsideALargeFile) {
    Ordner o;
    // 8 MiB, so that the file takes many blocks and a cancel in the middle can be told from one
    // that waits for the end of the file.
    legen(o.omsi, {{"maps/gross.bin", std::string(8u << 20, 'g')}, {"maps/klein.txt", "k"}});
    int bloecke = 0;
    o.ds.pruefer([&](Vorgang v, const fs::path& p) -> std::error_code {
        // Sets the flag during the third read but reports no error, so the flag alone must end the
        // search.
        if (v == Vorgang::lesen && p.filename() == "gross.bin" && ++bloecke == 3) o.abbruch = true;
        return {};
    });
    try {
        // The list gives `gross.bin` the content "x". It holds keys and not sizes, so the search
        // cannot dismiss the file by its length and has to read it.
        o.suchen({liste("a", 1, {{"maps/gross.bin", "x"}, {"maps/klein.txt", "k"}})});
        ADD_FAILURE() << "no error";
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "abgebrochen");
    }
    // After the flag is set in the third read, at most one more may follow. The flag is therefore
    // checked between blocks, not just between files.
    EXPECT_LE(bloecke, 4);
}

// The commands against the stand-in studio.
struct Suche {
    InstallationUmfeld u;
    // Shared with the core, so the test can inject failures and read the log while the core uses
    // the same object.
    std::shared_ptr<StoerDateisystem> ds = std::make_shared<StoerDateisystem>();
    // Two versions of "ost" and one of "bus". The library handler reads this at each request, so
    // entries that a test adds later show up in the next search.
    json inhalte = json::array({eintrag(5, "1", "ost"), eintrag(6, "2", "ost"), eintrag(7, "1", "bus")});
    std::map<std::uint64_t, Dateien> listen = {{5, karte_ost()}, {6, karte_ost_neu()}, {7, bus()}};

    // The library handler captures `this`, so an object of this type must stay where it was built
    // and must not be copied or moved.
    Suche() {
        u.kern->plattform.dateisystem = ds;
        u.server.setze("GET", "/konto/api/bibliothek", [this](const studio::Anfrage&) {
            return studio::Antwort::ok({{"inhalte", inhalte}});
        });
        erkennung();
    }
    // Can be called again to replace the lists with ones computed from other marks. Any token that
    // is not empty is accepted as signed in.
    void erkennung(studio::Erkennungsmarken marken = {}) {
        studio::erkennung_einrichten(
            u.server, listen, [](const std::string& t) { return !t.empty(); }, marken);
    }
    json suchen(json argumente = json::object()) { return u.rufen("vorhandene_suchen", std::move(argumente)); }
    // Returns the code of the error, or an empty string if the command went through. Exceptions of
    // another type pass on and fail the test.
    std::string fehlercode(const std::string& befehl, json argumente = json::object()) {
        try {
            u.rufen(befehl, std::move(argumente));
            return "";
        } catch (const Fehler& f) {
            return f.code;
        }
    }
    json uebernehmen(std::uint64_t karte) { return u.rufen("vorhandene_uebernehmen", {{"karte", karte}}); }
    // Reads the finds that the last successful search left for `vorhandene_uebernehmen`. They are
    // sorted so that a comparison does not depend on the order of the map.
    std::vector<std::uint64_t> funde() {
        std::vector<std::uint64_t> aus;
        u.kern->spielstart->suche.suchfunde.mit([&](const KartenMap<Produktfund>& m) {
            for (const auto& [k, _] : m) aus.push_back(k);
        });
        std::sort(aus.begin(), aus.end());
        return aus;
    }
};

// `karte` is a json value and not a number, because a product without a usable list is reported
// with null.
json produkt(const std::string& schluessel, json karte, const std::string& ergebnis, int gesamt, int passend,
             int abweichend, int fehlend) {
    return {{"schluessel", schluessel}, {"karte", karte},           {"ergebnis", ergebnis}, {"gesamt", gesamt},
            {"passend", passend},       {"abweichend", abweichend}, {"fehlend", fehlend}};
}

TEST(VorhandeneSuchen, HandInstalledMapFoundAndAdopted) {
    Suche s;
    legen(s.u.omsi, karte_ost());
    // `durchsucht` counts products and not versions: three lists are requested here, for maps 5, 6
    // and 7, but they belong to two products.
    const json antwort = s.suchen();
    // Of the two versions the complete one wins; the bus is not there.
    EXPECT_EQ(
        antwort,
        (json{{"produkte", {produkt("ost", 5, "vollstaendig", 4, 4, 0, 0), produkt("bus", 7, "keins", 2, 0, 0, 2)}},
              {"durchsucht", 2}}));
    // Just the winning version is kept for adoption. Map 6 lost to map 5, and map 7 was "keins".
    EXPECT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));
    // One salt of 32 hex digits for every request, and nothing but the salt is sent.
    const auto anfragen = s.u.server.anfragen();
    std::vector<std::string> wege;
    std::set<std::string> salze;
    for (const auto& a : anfragen)
        if (a.pfad.find("/erkennung/") != std::string::npos) {
            wege.push_back(a.pfad);
            EXPECT_EQ(a.methode, "POST");
            EXPECT_EQ(a.parameter.size(), 1u);
            // The body must be exactly the salt field, so nothing about the files on disk can
            // travel along with it.
            EXPECT_EQ(a.body, "salz=" + a.parameterwert("salz"));
            salze.insert(a.parameterwert("salz"));
        }
    EXPECT_EQ(wege,
              (std::vector<std::string>{"/konto/api/erkennung/5", "/konto/api/erkennung/6", "/konto/api/erkennung/7"}));
    ASSERT_EQ(salze.size(), 1u);
    EXPECT_EQ(salze.begin()->size(), 32u);
    EXPECT_EQ(salze.begin()->find_first_not_of("0123456789abcdef"), std::string::npos);
    const auto berichte = s.u.app.ereignisse("suche");
    ASSERT_FALSE(berichte.empty());
    EXPECT_EQ(berichte.front()["prozent"], 0);
    EXPECT_EQ(berichte.back()["prozent"], 100);
    // The flag exists while a search runs and is taken away at its end. A cancel that comes later
    // finds nothing to set.
    EXPECT_FALSE(s.u.kern->spielstart->suche.such_abbruch.kopie());

    EXPECT_EQ(s.uebernehmen(5), (json{{"art", "fertig"}, {"dateien", 4}}));
    const auto m = manifest_lesen(s.u.ablage(), 5);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->kauf, 905u);
    EXPECT_EQ(m->produkt, "produkt-ost");
    EXPECT_EQ(m->titel, (Titel{"Karte 5", "Map 5"}));
    EXPECT_EQ(m->version, "1");
    EXPECT_EQ(m->omsi, s.u.omsi.string());
    // The sum of the sizes found on disk: 16 + 3000 + 0 + 4 = 3020.
    EXPECT_EQ(m->groesse, 16u + 3000u + 0u + 4u);
    EXPECT_TRUE(m->beigaben.empty());
    EXPECT_EQ(m->dateien.size(), 4u);
    // Seconds since 1970; the bound rules out a field left at 0.
    EXPECT_GT(m->installiert_am, 1700000000u);
    for (const auto& d : m->dateien) {
        EXPECT_FALSE(d.fremd);
        EXPECT_FALSE(d.ersetzt);
        EXPECT_EQ(d.pruefsumme, pruefsumme_text(testhilfe::lesen(s.u.omsi / d.pfad)));
    }
    // Adoption uses up the find, so a second call no longer knows the map.
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "unbekannt");
    // The map counts as the launcher's own now: it is no candidate, and its files are no
    // evidence of anything else.
    s.u.server.vergessen();
    EXPECT_EQ(s.suchen(), (json{{"produkte", {produkt("bus", 7, "keins", 2, 0, 0, 2)}}, {"durchsucht", 1}}));
    EXPECT_EQ(s.u.server.anfragen("/konto/api/erkennung/5").size(), 0u);
}

TEST(VorhandeneSuchen, OneProductAndTheCandidates) {
    Suche s;
    legen(s.u.omsi, bus());
    // This entry and the next are well formed but not searchable: one is not available, the other
    // exists locally only. The three after them have a negative map, a fractional purchase number
    // and no object at all, and must be passed over without failing the search.
    s.inhalte.push_back({{"karte", 8}, {"kauf", 908}, {"schluessel", "weg"}, {"verfuegbar", false}});
    s.inhalte.push_back({{"karte", 9}, {"kauf", 909}, {"schluessel", "lokal"}, {"nur_lokal", true}});
    s.inhalte.push_back({{"karte", -1}, {"kauf", 1}, {"schluessel", "minus"}});
    s.inhalte.push_back({{"karte", 10}, {"kauf", 1.5}, {"schluessel", "halb"}});
    s.inhalte.push_back("kein objekt");
    // A valid entry, but `listen` has nothing for map 11, so the studio has no list to give.
    s.inhalte.push_back({{"karte", 11}, {"kauf", 911}, {"schluessel", "ohne_liste"}});
    EXPECT_EQ(s.suchen({{"schluessel", "bus"}}),
              (json{{"produkte", {produkt("bus", 7, "vollstaendig", 2, 2, 0, 0)}}, {"durchsucht", 1}}));
    s.u.server.vergessen();
    // A version without a list is skipped: the product is listed without a version.
    const json alle = s.suchen();
    // The products are ost, bus and ohne_liste. One without a list still counts as searched.
    EXPECT_EQ(alle["durchsucht"], 3);
    EXPECT_EQ(alle["produkte"][2], produkt("ohne_liste", nullptr, "keins", 0, 0, 0, 0));
    EXPECT_EQ(
        s.u.server.anfragen("/konto/api/erkennung/8").size() + s.u.server.anfragen("/konto/api/erkennung/9").size(),
        0u);
    // No candidates: no request at all.
    s.u.server.vergessen();
    // The library may still be fetched, which is why the loop below looks for list requests alone.
    EXPECT_EQ(s.suchen({{"schluessel", "nichts"}}), (json{{"produkte", json::array()}, {"durchsucht", 0}}));
    for (const auto& a : s.u.server.anfragen()) EXPECT_EQ(a.pfad.find("erkennung"), std::string::npos) << a.pfad;
    // A product with a saved job is managed here.
    Auftrag job;
    // The job belongs to map 6, yet version 5 is no candidate either: a saved job takes the whole
    // product out of the search.
    job.karte = 6;
    job.omsi = s.u.omsi.string();
    auftrag_speichern(s.u.ablage(), job);
    EXPECT_EQ(s.suchen({{"schluessel", "ost"}})["durchsucht"], 0);
}

TEST(VorhandeneSuchen, FailuresKeepTheLastResult) {
    Suche s;
    legen(s.u.omsi, karte_ost());
    // Leaves map 5 as the find that each failing search below must keep.
    s.suchen();
    ASSERT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));

    // A reply with another salt fails the whole search.
    s.u.server.setze("POST", "/konto/api/erkennung/6", studio::Antwort::ok({{"salz", SALZ}, {"eintraege", ""}}));
    EXPECT_EQ(s.fehlercode("vorhandene_suchen"), "server");
    EXPECT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));
    // A cancel during the requests ends the search before the next one.
    s.u.server.setze("POST", "/konto/api/erkennung/6", [&](const studio::Anfrage& a) {
        vorhandene_abbrechen(*s.u.kern);
        return studio::Antwort::ok({{"salz", a.parameterwert("salz")}, {"eintraege", ""}});
    });
    s.u.server.vergessen();
    EXPECT_EQ(s.fehlercode("vorhandene_suchen"), "abgebrochen");
    EXPECT_EQ(s.u.server.anfragen("/konto/api/erkennung/7").size(), 0u);
    EXPECT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));
    EXPECT_FALSE(s.u.kern->spielstart->suche.such_abbruch.kopie());
    // A request that hangs ends with the cancel.
    studio::Antwort haengt;
    // The server does not answer this request, so the search can end just by the cancel reaching
    // into the waiting request.
    haengt.haengen = true;
    s.u.server.setze("POST", "/konto/api/erkennung/6", haengt);
    // The main thread is stuck inside the search, so the cancel has to come from another one. It
    // waits for the flag because a cancel without a running search has no effect and the search
    // would then go on hanging.
    std::thread abbrecher([&] {
        testhilfe::warten_bis([&] { return !s.u.server.anfragen("/konto/api/erkennung/6").empty(); }, "the request");
        testhilfe::warten_bis([&] { return bool(s.u.kern->spielstart->suche.such_abbruch.kopie()); }, "the flag");
        s.u.rufen("vorhandene_abbrechen");
    });
    s.u.server.vergessen();
    EXPECT_EQ(s.fehlercode("vorhandene_suchen"), "abgebrochen");
    // The thread uses `s` by reference, so it must be finished before the test goes on.
    abbrecher.join();
    // "netz" ends the search; "anmeldung" forgets the sign-in first.
    s.u.server.setze("POST", "/konto/api/erkennung/6", studio::Antwort::fehler("gesperrt", "", 403));
    EXPECT_EQ(s.fehlercode("vorhandene_suchen"), "gesperrt");
    s.u.server.setze("POST", "/konto/api/erkennung/6", studio::Antwort::fehler("anmeldung", "", 401));
    EXPECT_EQ(s.fehlercode("vorhandene_suchen"), "anmeldung");
    // A 401 means the token is no longer accepted, so it is dropped. The search after that reports
    // "anmeldung" again, and the finds survive both.
    EXPECT_FALSE(token_lesen(*s.u.kern));
    EXPECT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));
    EXPECT_EQ(s.fehlercode("vorhandene_suchen"), "anmeldung");
    // With no search running a cancel does nothing.
    EXPECT_EQ(s.fehlercode("vorhandene_abbrechen"), "");
}

TEST(VorhandeneSuchen, GameFolderRules) {
    Suche s;
    // No path set, a blank one, and one that does not exist: all three give the same code.
    for (std::optional<std::string> pfad : {std::optional<std::string>(), std::optional<std::string>(" "),
                                            std::optional<std::string>((s.u.t / "fehlt").string())}) {
        s.u.kern->einstellungen->aendern([&](Einstellungen e) {
            e.omsi_pfad = pfad;
            return e;
        });
        EXPECT_EQ(s.fehlercode("vorhandene_suchen"), "omsi_pfad");
    }
    // The folder is checked before anything is sent, so not even the library is requested.
    EXPECT_TRUE(s.u.server.anfragen().empty());
    // The studio computed its lists with other tags: nothing matches.
    Suche andere;
    // Salt and format of the replies are right, but the path keys come from other marks. The
    // search runs through without an error and finds nothing, although all files are there.
    andere.erkennung({"XXp", "XXi"});
    legen(andere.u.omsi, karte_ost());
    EXPECT_EQ(andere.suchen()["produkte"][0]["ergebnis"], "keins");
}

TEST(VorhandeneUebernehmen, ChangedFoldersAndFiles) {
    Suche s;
    legen(s.u.omsi, karte_ost());
    s.suchen();
    // Deleted after the search: "geaendert", and the find is gone.
    fs::remove(s.u.omsi / "maps/Ostwalde/Chrono/leer.txt");
    // A changed folder discards the find, so the next call gives "unbekannt" and a new search is
    // needed.
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "geaendert");
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "unbekannt");
    legen(s.u.omsi, karte_ost());

    // Other bytes of the same size in the folder searched: taken with the checksum of the search.
    s.suchen();
    // Same length, other bytes. In the folder that was searched, adoption does not read the
    // contents again, so this change is not noticed.
    schreiben(s.u.omsi / "Sceneryobjects/Ostwalde/haus.o3d", "HAUS");
    EXPECT_EQ(s.uebernehmen(5)["art"], "fertig");
    // Index 3 is `haus.o3d`, because the files keep the case-blind order of the search. The record
    // holds the checksum of "haus" while "HAUS" lies on disk.
    EXPECT_EQ(manifest_lesen(s.u.ablage(), 5)->dateien[3].pruefsumme, pruefsumme_text("haus"));
    // Without its record the map is a candidate again, and restoring the old bytes makes it a
    // complete find for the next step.
    fs::remove(manifest_pfad(s.u.daten, 5));
    schreiben(s.u.omsi / "Sceneryobjects/Ostwalde/haus.o3d", "haus");

    // Another copy of the game chosen after the search: its files are read, and only the
    // same bytes are adopted, with the new folder in the record.
    s.suchen();
    const fs::path kopie = s.u.t / "OMSI Kopie";
    fs::create_directories(kopie / "maps");
    fs::create_directories(kopie / "Vehicles");
    legen(kopie, karte_ost());
    // 2999 times 'k' plus 'X' is again 3000 bytes, so comparing sizes would not reveal the
    // difference; the bytes have to be read.
    schreiben(kopie / "maps/Ostwalde/tile_0.map", std::string(2999, 'k') + "X");
    s.u.kern->einstellungen->aendern([&](Einstellungen e) {
        e.omsi_pfad = kopie.string();
        return e;
    });
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "geaendert");
    schreiben(kopie / "maps/Ostwalde/tile_0.map", std::string(3000, 'k'));
    // The refused call used up the find, so a new search is needed. It runs in the copy, since the
    // setting still points there, and only then is the setting turned back.
    s.suchen();
    s.u.kern->einstellungen->aendern([&](Einstellungen e) {
        e.omsi_pfad = s.u.omsi.string();
        return e;
    });
    // The first copy now, read again: the same bytes there.
    EXPECT_EQ(s.uebernehmen(5)["art"], "fertig");
    EXPECT_EQ(manifest_lesen(s.u.ablage(), 5)->omsi, s.u.omsi.string());
}

TEST(VorhandeneUebernehmen, Refusals) {
    Suche s;
    legen(s.u.omsi, karte_ost());
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "unbekannt");  // no search yet
    s.suchen();
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 7}}), "unbekannt");  // "keins" is not kept
    // The refusals from here on must leave the find in place, so that the user can try again
    // without a new search. The check at the end relies on that.
    s.u.spiel = true;
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "omsi_laeuft");
    s.u.spiel = false;
    // Map 5 now counts as having a running job, and it is taken out again before the next case.
    s.u.kern->auftraege->registrieren(5);
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "laeuft_noch");
    s.u.kern->auftraege->austragen(5);
    // The entry left the cached library: "unbekannt", and the find stays.
    const json cache = json::parse(testhilfe::lesen(s.u.daten / "bibliothek.json"));
    s.u.bibliothek(json::array({eintrag(6, "2", "ost")}));
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "unbekannt");
    EXPECT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));
    s.u.bibliothek(cache);
    // The record cannot be written: the find stays for another try.
    s.ds->stoeren(Vorgang::umbenennen, manifest_pfad(s.u.daten, 5), std::errc::no_space_on_device, 1);
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "datei");
    EXPECT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));
    EXPECT_FALSE(manifest_lesen(s.u.ablage(), 5));
    // Another version installed meanwhile.
    Manifest m;
    // Map 6 is the other version of "ost" in the same game folder, so its record alone blocks the
    // adoption of map 5.
    m.karte = 6;
    m.omsi = s.u.omsi.string();
    geschuetzt_json_schreiben(s.u.ablage().schutz, manifest_pfad(s.u.daten, 6), m);
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "schon_installiert");
    fs::remove(manifest_pfad(s.u.daten, 6));
    s.u.kern->einstellungen->aendern([&](Einstellungen e) {
        e.omsi_pfad = std::nullopt;
        return e;
    });
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 5}}), "omsi_pfad");
    EXPECT_EQ(s.funde(), (std::vector<std::uint64_t>{5}));
}

// A partial find becomes a real installation that downloads the package and copies only the
// files that are not there yet.
TEST(VorhandeneUebernehmen, PartialFindStartsAJobThatSkipsThePresentFiles) {
    Suche s;
    // Sets the variable to the data folder of this test; the object has to live until the job is
    // done.
    testhilfe::Umgebung testmodus{"LAUNCHER_DATEN", s.u.daten.c_str()};
    // This test needs a job that really downloads, unpacks and copies, so it installs the standard
    // steps.
    s.u.kern->auftraege->schritte = standard_schritte();
    studio::Pakete pakete{s.u.server};
    std::vector<testhilfe::ZipEintrag> paket;
    for (const auto& [pfad, inhalt] : karte_ost_neu()) paket.push_back({.name = pfad, .daten = inhalt});
    pakete.anbieten("ost.zip", testhilfe::zip_bauen(paket));
    // 906 is the purchase number of map 6, under which the job asks for its package.
    pakete.vorbereitung(906, "ost.zip");
    // Version 6 on disk, but for one file missing and one changed.
    Dateien da = karte_ost_neu();
    // Removes `tile_0.map`, after which index 1 is the empty `leer.txt`, which now gets contents.
    // Of the five files three match, one differs and one is missing. Version 5 has just `haus.o3d`
    // in common with this folder, so version 6 wins.
    da.erase(da.begin() + 1);
    da[1].second = "geaendert";
    legen(s.u.omsi, da);
    const json antwort = s.suchen();
    EXPECT_EQ(antwort["produkte"][0], produkt("ost", 6, "teilweise", 5, 3, 1, 1));
    // The inode tells whether the file is still the same one later. A replacement by a new file
    // with equal bytes would not show in the contents.
    struct stat vorher {};
    ASSERT_EQ(::stat((s.u.omsi / "maps/Ostwalde/global.cfg").c_str(), &vorher), 0);

    // A partial find cannot be recorded as it is, so adoption starts a job and returns before it
    // is finished. Until then a second call is refused, and afterwards the find is gone.
    EXPECT_EQ(s.uebernehmen(6), (json{{"art", "auftrag"}}));
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 6}}), "laeuft_noch");
    s.u.warten_auf_ende(6);
    EXPECT_EQ(s.fehlercode("vorhandene_uebernehmen", {{"karte", 6}}), "unbekannt");
    const auto m = manifest_lesen(s.u.ablage(), 6);
    ASSERT_TRUE(m) << s.u.app.ereignisse("auftrag").back().dump();
    // The record covers the whole version, including the files that were there before the job.
    EXPECT_EQ(m->dateien.size(), 5u);
    // The changed `leer.txt` must be empty again and the missing tile present, so differing files
    // are replaced by those from the package.
    for (const auto& [pfad, inhalt] : karte_ost_neu()) EXPECT_EQ(testhilfe::lesen(s.u.omsi / pfad), inhalt) << pfad;
    // The present files stayed as they were: not unpacked, not moved.
    struct stat nachher {};
    ASSERT_EQ(::stat((s.u.omsi / "maps/Ostwalde/global.cfg").c_str(), &nachher), 0);
    EXPECT_EQ(vorher.st_ino, nachher.st_ino);
    // Apart from reading and listing, no logged operation may name one of these two files. This
    // also catches a file that was moved away and put back, which the inode would not show.
    for (const auto& z : s.ds->protokoll()) {
        if (z.rfind("lesen ", 0) == 0 || z.rfind("auflisten ", 0) == 0) continue;  // the search's reads
        EXPECT_EQ(z.find("global.cfg"), std::string::npos) << z;
        EXPECT_EQ(z.find("haus.o3d"), std::string::npos) << z;
    }
}

}  // namespace
}  // namespace tarnwick
