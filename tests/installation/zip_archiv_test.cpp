#include "installation/zip_archiv.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "grundlage/fehler.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/zip_packen.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
using testhilfe::Zipteil;
namespace fs = std::filesystem;

namespace {

const ZipFehlercodes CODES{"datei_code", "format_code"};

std::string gross(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7919 % 26)));
    return s;
}

Fehler fehler_beim_lesen(const fs::path& pfad) {
    try {
        ZipArchiv zip(pfad, CODES);
        for (std::uint64_t i = 0; i < zip.anzahl(); ++i) zip.lesen(i, [](std::string_view) {});
    } catch (const Fehler& f) {
        return f;
    }
    return {"kein Fehler", "", {}};
}

}  // namespace

TEST(ZipArchiv, NamesSizesAndStreamedBytesInIndexOrder) {
    TempOrdner t;
    const std::string inhalt = gross(300 * 1024);
    testhilfe::zip_packen(t / "a.zip", {{"gross.bin", inhalt, true}, {"ordner/", ""}, {"ä/b.txt", "b"}});
    ZipArchiv zip(t / "a.zip", CODES);
    ASSERT_EQ(zip.anzahl(), 3u);
    EXPECT_EQ(zip.eintrag(0).name, "gross.bin");
    EXPECT_EQ(zip.eintrag(0).groesse, inhalt.size());
    EXPECT_EQ(zip.eintrag(1).name, "ordner/");
    EXPECT_EQ(zip.eintrag(2).name, "ä/b.txt");

    std::string gelesen;
    std::size_t bloecke = 0;
    EXPECT_EQ(zip.lesen(0, [&](std::string_view b) {
        EXPECT_LE(b.size(), ZIP_BLOCK);
        gelesen += b;
        ++bloecke;
    }),
              inhalt.size());
    EXPECT_EQ(gelesen, inhalt);
    EXPECT_GT(bloecke, 1u);  // streamed, not in one piece
}

TEST(ZipArchiv, BrokenArchivesAndEntriesAreRefusedWithTheirCodes) {
    TempOrdner t;
    testhilfe::zip_packen(t / "gut.zip", {{"a.dll", "0123456789"}, {"b.dll", "abcdefghij"}});
    const std::string gut = testhilfe::lesen(t / "gut.zip");

    struct Fall {
        const char* was;
        std::function<std::string()> bytes;  // none: no file
        const char* code;
        const char* text;  // empty: any
    };
    const Fall faelle[] = {
        {"no file", nullptr, "datei_code", "No such file or directory"},
        {"no ZIP archive", [] { return std::string("nur Text, kein Archiv"); }, "format_code", "Not a zip archive"},
        {"directory cut off", [&] { return gut.substr(0, gut.size() - 30); }, "format_code", ""},
        {"wrong CRC",
         [&] {
             std::string b = gut;
             b[b.find("abcdefghij")] = 'X';
             return b;
         },
         "format_code", "CRC error"},
        {"longer than the directory says",
         [&] {
             std::string b = gut;
             testhilfe::u32_setzen(b, testhilfe::zip_zentral(b, "b.dll") + 24, 4);
             testhilfe::u32_setzen(b, testhilfe::zip_lokal(b, "b.dll") + 24, 4);
             return b;
         },
         "format_code", "Zip archive inconsistent"},
        {"shorter than the directory says",
         [&] {
             std::string b = gut;
             testhilfe::u32_setzen(b, testhilfe::zip_zentral(b, "b.dll") + 24, 11);
             testhilfe::u32_setzen(b, testhilfe::zip_lokal(b, "b.dll") + 24, 11);
             return b;
         },
         "format_code", "Zip archive inconsistent"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        const fs::path pfad = t / "kaputt.zip";
        fs::remove(pfad);
        if (f.bytes) testhilfe::schreiben(pfad, f.bytes());
        const Fehler fehler = fehler_beim_lesen(pfad);
        EXPECT_EQ(fehler.code, f.code);
        if (*f.text) EXPECT_EQ(fehler.text, f.text);
        else EXPECT_FALSE(fehler.text.empty());
    }
}

TEST(ZipArchiv, NothingBeyondTheDirectorysSizeIsHandedOn) {
    TempOrdner t;
    testhilfe::zip_packen(t / "a.zip", {{"a.dll", std::string(200000, 'x'), true}});
    std::string b = testhilfe::lesen(t / "a.zip");
    testhilfe::u32_setzen(b, testhilfe::zip_zentral(b, "a.dll") + 24, 1000);
    testhilfe::u32_setzen(b, testhilfe::zip_lokal(b, "a.dll") + 24, 1000);
    testhilfe::schreiben(t / "a.zip", b);

    ZipArchiv zip(t / "a.zip", CODES);
    std::uint64_t erhalten = 0;
    EXPECT_THROW(zip.lesen(0, [&](std::string_view block) { erhalten += block.size(); }), Fehler);
    EXPECT_LE(erhalten, 1000u);
}
