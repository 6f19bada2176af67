#include <gtest/gtest.h>

#include <functional>

#include "hilfe/hilfe.hpp"
#include "hilfe/pe_bild.hpp"
#include "openomsi/exe_fassung.hpp"

using namespace tarnwick;
using testhilfe::PeBild;
using testhilfe::TempOrdner;
using testhilfe::Versionsinfo;
using testhilfe::VersionsTabelle;

namespace {

ExeFassung fassung_von(const std::string& bytes) {
    TempOrdner t;
    testhilfe::schreiben(t / "openomsi.exe", bytes);
    return exe_fassung_lesen(t / "openomsi.exe");
}

ExeFassung fassung_von(const Versionsinfo& info) { return fassung_von(testhilfe::pe_bild(testhilfe::versionsinfo(info)).bytes); }

VersionsTabelle tabelle(std::string code, std::u16string produkt, std::u16string version = u"1.0") {
    return {std::move(code), {{"ProductName", std::move(produkt)}, {"ProductVersion", std::move(version)}}};
}

const ExeFassung OPENOMSI{"openOMSI", "1.4.2"};

}  // namespace

TEST(ExeFassung, ReadsProductAndCleanedVersionFromBothImageKinds) {
    for (bool plus : {true, false}) {
        auto bild = testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"1.4.2 (Beta)"), {.pe32plus = plus});
        EXPECT_EQ(fassung_von(bild.bytes), OPENOMSI) << plus;
    }
    // Another language than US English, and a file without any version resource.
    EXPECT_EQ(fassung_von(testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"1.4.2"), {.sprache = 0x0407}).bytes),
              OPENOMSI);
    EXPECT_EQ(fassung_von(testhilfe::pe_bild({}, {.ohne_version = true}).bytes), ExeFassung{});
    EXPECT_EQ(exe_fassung_lesen("/nicht/da/openomsi.exe"), ExeFassung{});
}

TEST(ExeFassung, TranslationCodesInOrderAndTheFirstThatYieldsAStringDecides) {
    struct Fall {
        const char* was;
        Versionsinfo info;
        ExeFassung erwartet;
    };
    std::vector<std::uint32_t> sechzehn_fremde;
    for (std::uint32_t i = 0; i < 16; ++i) sechzehn_fremde.push_back(0x04B00000u | (0x0411 + i));
    auto siebzehn = sechzehn_fremde;
    siebzehn.push_back(0x04B00407);

    const Fall faelle[] = {
        {"the listed code before the fallbacks",
         {{0x04B00407}, false, {tabelle("040904b0", u"openOMSI"), tabelle("040704b0", u"Deutsch", u"2.0")}},
         {"Deutsch", "2.0"}},
        {"a listed code without a table falls through to the fallbacks",
         {{0x04E40405}, false, {tabelle("040904b0", u"openOMSI")}},
         {"openOMSI", "1.0"}},
        {"no translation list: 040904b0 first",
         {{}, true, {tabelle("000004b0", u"C"), tabelle("040904e4", u"B"), tabelle("040904b0", u"A")}},
         {"A", "1.0"}},
        {"then 040904e4", {{}, true, {tabelle("000004b0", u"C"), tabelle("040904e4", u"B")}}, {"B", "1.0"}},
        {"then 000004b0", {{}, true, {tabelle("000004b0", u"C")}}, {"C", "1.0"}},
        {"an empty translation list", {{}, false, {tabelle("000004b0", u"C")}}, {"C", "1.0"}},
        {"no code matches", {{}, true, {tabelle("04090000", u"X")}}, {}},
        {"table keys match in any case", {{0x04B00407}, false, {tabelle("040704B0", u"Gross")}}, {"Gross", "1.0"}},
        // The first code with either string decides, also when it has only one of them.
        {"only a version under the first code",
         {{0x04B00407}, false,
          {{"040704b0", {{"ProductVersion", u"2.0"}}}, tabelle("040904b0", u"openOMSI")}},
         {std::nullopt, "2.0"}},
        {"only a name under the first code",
         {{0x04B00407}, false, {{"040704b0", {{"ProductName", u"Nur"}}}, tabelle("040904b0", u"openOMSI")}},
         {"Nur", std::nullopt}},
        {"blank strings count as missing",
         {{0x04B00407}, false, {tabelle("040704b0", u"  ", u" "), tabelle("040904b0", u"openOMSI")}},
         {"openOMSI", "1.0"}},
        {"only the first 16 translations count",
         {siebzehn, false, {tabelle("040704b0", u"Siebzehnte"), tabelle("000004b0", u"openOMSI")}},
         {"openOMSI", "1.0"}},
        {"the sixteenth still counts",
         {sechzehn_fremde, false, {tabelle("042004b0", u"Sechzehnte"), tabelle("040904b0", u"openOMSI")}},
         {"Sechzehnte", "1.0"}},
    };
    for (const auto& f : faelle) EXPECT_EQ(fassung_von(f.info), f.erwartet) << f.was;
}

TEST(ExeFassung, StringAndVersionLimits) {
    struct Fall {
        const char* was;
        std::u16string produkt, version;
        ExeFassung erwartet;
    };
    const std::string vierzig(40, '7');
    const Fall faelle[] = {
        {"a 41-character version is cut to 40", u"openOMSI", std::u16string(41, u'7'), {"openOMSI", vierzig}},
        {"cleaning keeps letters, digits and .+-", u"openOMSI", u"1.5.0-rc1+7", {"openOMSI", "1.5.0-rc1+7"}},
        {"the first other character ends it", u"openOMSI", u"2.0_final", {"openOMSI", "2.0"}},
        {"blanks around are trimmed first", u" openOMSI ", u"\u00A01.4.2 (Beta) ", {"openOMSI", "1.4.2"}},
        {"nothing left of the version", u"openOMSI", u"(Beta)", {"openOMSI", std::nullopt}},
        {"a name of 300 units is cut to 256", std::u16string(300, u'n'), u"1", {std::string(256, 'n'), "1"}},
        {"a NUL ends the string", std::u16string(u"open\0OMSI", 9), u"1", {"open", "1"}},
        {"an unpaired surrogate becomes U+FFFD", std::u16string(u"a") + char16_t(0xD800) + u"b", u"1",
         {"a\xEF\xBF\xBD" "b", "1"}},
        {"non-ASCII text is decoded", u"Bus\u00E4\U0001F68C", u"1", {"Bus\xC3\xA4\xF0\x9F\x9A\x8C", "1"}},
    };
    for (const auto& f : faelle) {
        Versionsinfo info{{0x04B00409}, false, {{"040904b0", {{"ProductName", f.produkt}, {"ProductVersion", f.version}}}}};
        EXPECT_EQ(fassung_von(info), f.erwartet) << f.was;
    }
}

TEST(ExeFassung, CleaningRules) {
    const std::pair<const char*, const char*> faelle[] = {
        {"1.4.2", "1.4.2"}, {"1.4.2 (Beta)", "1.4.2"}, {"1.5.0-rc1+7", "1.5.0-rc1+7"},
        {"2.0_final", "2.0"}, {"  v3 ", "v3"},     {"", ""},
        {"(1.0)", ""},      {"1.0\xC3\xA4", "1.0"},
    };
    for (auto [ein, aus] : faelle) EXPECT_EQ(fassung_saeubern(ein), aus) << ein;
}

TEST(ExeFassung, VersionDataUpTo4MiBIsRead) {
    const std::string info = testhilfe::versionsinfo(u"openOMSI", u"1.4.2");
    auto mit_groesse = [&](std::size_t groesse) {
        std::string daten = info;
        daten.resize(groesse, '\0');
        return fassung_von(testhilfe::pe_bild(daten).bytes);
    };
    EXPECT_EQ(mit_groesse(VERSIONSDATEN_GRENZE), OPENOMSI);
    EXPECT_EQ(mit_groesse(VERSIONSDATEN_GRENZE + 1), ExeFassung{});
}

TEST(ExeFassung, BrokenFilesGiveNoVersion) {
    const PeBild gut = testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"1.4.2"));
    ASSERT_EQ(fassung_von(gut.bytes), OPENOMSI);
    using Aendern = std::function<void(PeBild&)>;
    auto kuerzen = [](std::function<std::size_t(const PeBild&)> laenge) -> Aendern {
        return [=](PeBild& b) { b.bytes.resize(laenge(b)); };
    };
    const std::size_t abschnitt = gut.abschnitte;
    struct Fall {
        const char* was;
        Aendern aendern;
    };
    const Fall faelle[] = {
        {"empty file", kuerzen([](const PeBild&) { return 0; })},
        {"only MZ", kuerzen([](const PeBild&) { return 2; })},
        {"DOS header cut", kuerzen([](const PeBild&) { return 63; })},
        {"file header cut", kuerzen([](const PeBild& b) { return b.pe_kopf + 10; })},
        {"optional header cut", kuerzen([](const PeBild& b) { return b.optional_kopf + 50; })},
        {"section table cut", kuerzen([](const PeBild& b) { return b.abschnitte + 20; })},
        {"root directory cut", kuerzen([](const PeBild& b) { return b.wurzel + 10; })},
        {"data entry cut", kuerzen([](const PeBild& b) { return b.daten_eintrag + 8; })},
        {"version data cut", kuerzen([](const PeBild& b) { return b.versionsdaten + 40; })},
        {"no MZ", [](PeBild& b) { b.bytes[0] = 'X'; }},
        {"no PE signature", [](PeBild& b) { b.bytes[b.pe_kopf + 1] = 'X'; }},
        {"unknown optional header kind", [](PeBild& b) { b.u16(b.optional_kopf, 0x0107); }},
        {"header offset past the end", [](PeBild& b) { b.u32(0x3C, 0xFFFFFFF0); }},
        {"optional header too small", [](PeBild& b) { b.u16(b.pe_kopf + 20, 40); }},
        {"optional header larger than the file", [](PeBild& b) { b.u16(b.pe_kopf + 20, 0xFFFF); }},
        {"only two data directories", [](PeBild& b) { b.u32(b.datenverzeichnisse - 4, 2); }},
        {"no resource directory", [](PeBild& b) { b.u32(b.datenverzeichnisse + 16, 0); }},
        {"resource address in no section", [](PeBild& b) { b.u32(b.datenverzeichnisse + 16, 0x9000); }},
        {"65535 sections", [](PeBild& b) { b.u16(b.pe_kopf + 6, 0xFFFF); }},
        {"no sections", [](PeBild& b) { b.u16(b.pe_kopf + 6, 0); }},
        {"section data past the end", [=](PeBild& b) { b.u32(abschnitt + 20, 0xFFFFFE00); }},
        {"section far above the resources", [=](PeBild& b) { b.u32(abschnitt + 12, 0xFFFFF000); }},
        {"directory with 65535 + 65535 entries", [](PeBild& b) {
             b.u16(b.wurzel + 12, 0xFFFF);
             b.u16(b.wurzel + 14, 0xFFFF);
         }},
        {"type entry points past the end", [](PeBild& b) { b.u32(b.wurzel + 20, 0x80000000u | 0x7FFFFFF0u); }},
        {"type entry is data, not a directory", [](PeBild& b) { b.u32(b.wurzel + 20, 0x48); }},
        {"no name 1", [](PeBild& b) { b.u32(b.typ_verzeichnis + 16, 2); }},
        {"language entry is a directory", [](PeBild& b) { b.u32(b.sprach_verzeichnis + 20, 0x80000000u | 0x48); }},
        {"language entry points past the end", [](PeBild& b) { b.u32(b.sprach_verzeichnis + 20, 0x7FFFFFF0u); }},
        {"version data address past the end", [](PeBild& b) { b.u32(b.daten_eintrag, 0xFFFFFF00); }},
        {"version data larger than its section", [](PeBild& b) { b.u32(b.daten_eintrag + 4, 0x10000); }},
        {"version data of size 0", [](PeBild& b) { b.u32(b.daten_eintrag + 4, 0); }},
        {"version data over 4 MiB", [](PeBild& b) { b.u32(b.daten_eintrag + 4, 0xFFFFFFFF); }},
        // Trees that point back into themselves.
        {"type entry points at the root", [](PeBild& b) { b.u32(b.wurzel + 20, 0x80000000u); }},
        {"name entry points at the type directory", [](PeBild& b) { b.u32(b.typ_verzeichnis + 20, 0x80000000u | 0x18); }},
        {"language entry points at the root", [](PeBild& b) { b.u32(b.sprach_verzeichnis + 20, 0x80000000u); }},
        {"root with both ids pointing at itself", [](PeBild& b) {
             b.u16(b.wurzel + 14, 2);
             b.u32(b.wurzel + 16, 1);
             b.u32(b.wurzel + 20, 0x80000000u);
             b.u32(b.wurzel + 24, 16);
             b.u32(b.wurzel + 28, 0x80000000u);
         }},
        // The version block itself.
        {"version block of length 0", [](PeBild& b) { b.u16(b.versionsdaten, 0); }},
        {"version block shorter than its header", [](PeBild& b) { b.u16(b.versionsdaten, 5); }},
        {"root key without its NUL", [](PeBild& b) {
             for (std::size_t i = b.versionsdaten + 6; i < b.bytes.size(); ++i)
                 if (b.bytes[i] == 0) b.bytes[i] = 'x';
         }},
    };
    for (const auto& f : faelle) {
        PeBild b = gut;
        f.aendern(b);
        EXPECT_EQ(fassung_von(b.bytes), ExeFassung{}) << f.was;
    }
}

// Whatever single byte is broken or wherever the file ends, the reader answers without
// reading outside the file (the sanitizer run watches the memory).
TEST(ExeFassung, EveryByteAndEveryLengthIsSafe) {
    const PeBild gut = testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"1.4.2"));
    TempOrdner t;
    const auto pfad = t / "openomsi.exe";
    const std::size_t ende = gut.bytes.size();
    for (std::size_t stelle = 0; stelle < ende; ++stelle)
        for (char wert : {'\0', '\x7F', '\xFF'}) {
            std::string b = gut.bytes;
            b[stelle] = wert;
            testhilfe::schreiben(pfad, b);
            (void)exe_fassung_lesen(pfad);
        }
    for (std::size_t laenge = 0; laenge < ende; ++laenge) {
        testhilfe::schreiben(pfad, gut.bytes.substr(0, laenge));
        const ExeFassung f = exe_fassung_lesen(pfad);
        const std::size_t daten_ende = gut.versionsdaten + static_cast<unsigned char>(gut.bytes[gut.daten_eintrag + 4]) +
                                       256u * static_cast<unsigned char>(gut.bytes[gut.daten_eintrag + 5]);
        EXPECT_EQ(f, laenge < daten_ende ? ExeFassung{} : OPENOMSI) << laenge;
    }
}

TEST(ExeFassung, VersionBlockChildrenAreBoundedByTheirParent) {
    // A string whose stated length runs past its block: only the block's own bytes are read.
    std::string info = testhilfe::versionsinfo(u"openOMSI", u"1.4.2");
    const std::string name = std::string("P\0r\0o\0d\0u\0c\0t\0N\0a\0m\0e\0\0\0", 24);
    const auto stelle = info.find(name);
    ASSERT_NE(stelle, std::string::npos);
    const std::size_t block = stelle - 6;
    info[block + 2] = '\xFF', info[block + 3] = '\xFF';
    EXPECT_EQ(fassung_von(testhilfe::pe_bild(info).bytes), OPENOMSI);

    // A child of length 0 ends the walk of its parent.
    std::string leer = testhilfe::versionsinfo(u"openOMSI", u"1.4.2");
    const std::size_t sfi = leer.find(std::string("S\0t\0r\0i\0n\0g\0F\0", 14)) - 6;
    leer[sfi] = 0, leer[sfi + 1] = 0;
    EXPECT_EQ(fassung_von(testhilfe::pe_bild(leer).bytes), ExeFassung{});

    // A child longer than its parent is cut at the parent's end.
    std::string lang = testhilfe::versionsinfo(u"openOMSI", u"1.4.2");
    lang[sfi] = '\xFF', lang[sfi + 1] = '\xFF';
    EXPECT_EQ(fassung_von(testhilfe::pe_bild(lang).bytes), OPENOMSI);
}

// The machine field: only from a PE header that lies within the first 4096 bytes.
TEST(PeMaschine, HeaderWithinTheFirst4096Bytes) {
    auto bild = [](std::uint16_t maschine) {
        PeBild b = testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"1.0"));
        b.u16(b.pe_kopf + 4, maschine);
        return b;
    };
    // A header moved to offset e: the bytes before it are the DOS stub, so e + 6 must lie in 4096.
    auto verschoben = [](std::uint32_t e, std::size_t laenge) {
        std::string bytes(laenge, '\0');
        bytes[0] = 'M', bytes[1] = 'Z';
        for (int i = 0; i < 4; ++i) bytes[0x3C + i] = static_cast<char>(e >> (8 * i));
        if (std::uint64_t{e} + 6 <= laenge) {
            bytes.replace(e, 4, std::string("PE\0\0", 4));
            bytes[e + 4] = static_cast<char>(0x64), bytes[e + 5] = static_cast<char>(0xAA);
        }
        return bytes;
    };
    struct Fall {
        const char* was;
        std::optional<std::string> bytes;  // none: no file
        std::optional<std::uint16_t> erwartet;
    };
    const std::string x64 = bild(0x8664).bytes;
    const Fall faelle[] = {
        {"x64 image", x64, 0x8664},
        {"ARM64 image", bild(PE_ARM64).bytes, PE_ARM64},
        {"i386 image", bild(0x014C).bytes, 0x014C},
        {"no file", std::nullopt, std::nullopt},
        {"empty file", "", std::nullopt},
        {"63 bytes", x64.substr(0, 63), std::nullopt},
        {"no MZ", "ZM" + x64.substr(2), std::nullopt},
        {"no PE signature", std::string(x64).replace(bild(0).pe_kopf, 2, "NE"), std::nullopt},
        {"signature without its zero bytes", std::string(x64).replace(bild(0).pe_kopf + 2, 1, "x"), std::nullopt},
        {"header at 4090 in a long file", verschoben(4090, 8192), 0xAA64},
        {"header at 4091 in a long file", verschoben(4091, 8192), std::nullopt},
        {"header offset past the file", verschoben(0x7FFFFFF0u, 200), std::nullopt},
        {"header cut after its signature", verschoben(100, 200).substr(0, 105), std::nullopt},
        {"header offset at the largest value", verschoben(0xFFFFFFFFu, 200), std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        TempOrdner t;
        if (f.bytes) testhilfe::schreiben(t / "openomsi.exe", *f.bytes);
        EXPECT_EQ(pe_maschine_lesen(t / "openomsi.exe"), f.erwartet);
    }
}
