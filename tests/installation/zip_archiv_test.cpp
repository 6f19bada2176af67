#include "installation/zip_archiv.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "grundlage/fehler.hpp"
#include "hilfe/dateibaum.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/zip_bau.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
using testhilfe::ZipEintrag;
namespace fs = std::filesystem;

namespace {

const ZipFehlercodes CODES{"datei_code", "format_code"};

std::string muster(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7919 % 26)));
    return s;
}

}  // namespace

TEST(ZipArchiv, NamesSizesAndBytesStreamedInBlocksUntilTheReaderStops) {
    TempOrdner t;
    const std::string inhalt = muster(3 * ZIP_BLOCK + 5);
    testhilfe::zip_schreiben(t / "a.zip", {{.name = "gross.bin", .daten = inhalt, .deflate = true},
                                           testhilfe::zip_ordner("ordner/"),
                                           {.name = "\xC3\xA4/b.txt", .daten = "b"}});
    ZipArchiv zip(t / "a.zip", CODES);
    ASSERT_EQ(zip.anzahl(), 3u);
    EXPECT_EQ(zip.eintrag(0).name, "gross.bin");
    EXPECT_EQ(zip.eintrag(0).groesse, inhalt.size());
    EXPECT_EQ(zip.eintrag(1).name, "ordner/");
    EXPECT_EQ(zip.eintrag(2).name, "\xC3\xA4/b.txt");

    std::string gelesen;
    std::size_t bloecke = 0;
    EXPECT_TRUE(zip.lesen(0, [&](std::string_view b) {
        EXPECT_LE(b.size(), ZIP_BLOCK);
        gelesen += b;
        return ++bloecke > 0;
    }));
    EXPECT_EQ(gelesen, inhalt);
    EXPECT_GT(bloecke, 1u);

    bloecke = 0;
    EXPECT_FALSE(zip.lesen(0, [&](std::string_view) { return ++bloecke < 2; }));
    EXPECT_EQ(bloecke, 2u);
    // The archive reads on after a stop.
    EXPECT_TRUE(zip.lesen(2, [&](std::string_view b) { return b == "b"; }));
}

TEST(ZipArchiv, TheFileSystemsAndTheReadersFailuresHaveTheirCodes) {
    TempOrdner t;
    testhilfe::schreiben(t / "text.zip", "nur Text, kein Archiv");
    testhilfe::zip_schreiben(t / "crc.zip", {{.name = "a.dll", .daten = "0123456789", .crc = 1234}});
    auto lesen = [&](const fs::path& pfad) {
        return testhilfe::fehler_von([&] {
            ZipArchiv zip(pfad, CODES, true);
            zip.lesen(0, [](std::string_view) { return true; });
        });
    };
    EXPECT_EQ(lesen(t / "fehlt.zip"), fehler_aus_art("datei_code", std::errc::no_such_file_or_directory));
    EXPECT_EQ(lesen(t / "text.zip"), fehler_mit_text("format_code", "Not a zip archive"));
    EXPECT_EQ(lesen(t / "crc.zip"), fehler_mit_text("format_code", "CRC error"));
}

TEST(ZipArchiv, NothingBeyondTheDirectorysSizeIsHandedOn) {
    TempOrdner t;
    testhilfe::zip_schreiben(
        t / "a.zip", {{.name = "a.dll", .daten = std::string(3 * ZIP_BLOCK, 'x'), .deflate = true, .groesse = 1000}});
    ZipArchiv zip(t / "a.zip", CODES);
    std::uint64_t erhalten = 0;
    EXPECT_EQ(testhilfe::fehler_von([&] {
                  zip.lesen(0, [&](std::string_view block) {
                      erhalten += block.size();
                      return true;
                  });
              }),
              fehler_mit_text("format_code", "Zip archive inconsistent"));
    EXPECT_EQ(erhalten, 0u);
}

// One archive, its directory held once, read by several threads at once: stored and deflated
// entries, small and spanning blocks, each whole and in its own bytes.
TEST(ZipArchiv, SeveralThreadsReadOneArchiveAtOnce) {
    TempOrdner t;
    std::vector<ZipEintrag> eintraege;
    std::vector<std::string> inhalte;
    for (int i = 0; i < 24; ++i) {
        std::string inhalt = muster(static_cast<std::size_t>(i % 4 == 0 ? 2 * ZIP_BLOCK + 17 * i : 100 + 997 * i));
        inhalt[static_cast<std::size_t>(i)] = static_cast<char>('0' + i % 10);
        inhalte.push_back(inhalt);
        eintraege.push_back({.name = "e" + std::to_string(i), .daten = std::move(inhalt), .deflate = i % 2 == 1});
    }
    testhilfe::zip_schreiben(t / "a.zip", eintraege);
    ZipArchiv zip(t / "a.zip", CODES, true);
    std::vector<std::vector<std::string>> gelesen(4, std::vector<std::string>(inhalte.size()));
    {
        std::vector<std::jthread> faeden;
        for (std::size_t f = 0; f < gelesen.size(); ++f)
            faeden.emplace_back([&, f] {
                for (std::size_t k = 0; k < inhalte.size(); ++k) {
                    // Another order per thread: turned, and backwards for every other one.
                    const std::size_t j = (k + 7 * f) % inhalte.size();
                    const std::size_t i = f % 2 ? inhalte.size() - 1 - j : j;
                    EXPECT_TRUE(zip.lesen(i, [&](std::string_view b) {
                        gelesen[f][i] += b;
                        return true;
                    }));
                }
            });
    }
    for (const auto& g : gelesen)
        for (std::size_t i = 0; i < inhalte.size(); ++i) EXPECT_TRUE(g[i] == inhalte[i]) << "entry " << i;
}

// A large directory takes a while to read: a cancel stops the open; once open, the flag is
// never looked at again, so an entry is never cut short by it.
TEST(ZipArchiv, ACancelStopsTheOpenButNotTheReads) {
    TempOrdner t;
    testhilfe::zip_schreiben(t / "a.zip", {{.name = "a.txt", .daten = muster(5000), .deflate = true}});
    std::atomic<bool> abbruch{true};
    EXPECT_EQ(testhilfe::fehler_von([&] { ZipArchiv(t / "a.zip", CODES, true, &abbruch); }).code, "abgebrochen");
    abbruch = false;
    ZipArchiv zip(t / "a.zip", CODES, true, &abbruch);
    abbruch = true;
    std::string gelesen;
    EXPECT_TRUE(zip.lesen(0, [&](std::string_view b) {
        gelesen += b;
        return true;
    }));
    EXPECT_EQ(gelesen, muster(5000));
}
