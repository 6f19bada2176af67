#include <gtest/gtest.h>

#include "grundlage/text.hpp"

using namespace tarnwick;

TEST(Kleinschreiben, FullUnicodeMapping) {
    const std::pair<const char*, const char*> faelle[] = {
        {"Maps/MyMap/Global.CFG", "maps/mymap/global.cfg"},
        // İ has no one-letter lower case: i followed by U+0307 COMBINING DOT ABOVE.
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},
        // ß is lower case already; its upper form ẞ maps back to it.
        {"Stra\xC3\x9F" "e", "stra\xC3\x9F" "e"},
        {"STRA\xE1\xBA\x9E" "E", "stra\xC3\x9F" "e"},
        // Σ is σ inside a word and ς at its end.
        {"\xCE\xA3", "\xCF\x83"},
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},
        // A full stop is case-ignorable: the word goes on behind it, so the sigma is not final.
        {"\xCE\x9F\xCE\xA3.CFG", "\xCE\xBF\xCF\x83.cfg"},
        {"\xCE\x9F\xCE\xA3/CFG", "\xCE\xBF\xCF\x82/cfg"},
        {"\xC3\x84RGER/\xC3\x96L", "\xC3\xA4rger/\xC3\xB6l"},
        {"", ""},
        // Ill-formed bytes become U+FFFD, one per maximal subpart.
        {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},
        {"\xE2\x82" "X", "\xEF\xBF\xBD" "x"},
    };
    for (auto [ein, aus] : faelle) EXPECT_EQ(kleinschreiben(ein), aus) << ein;
}

TEST(Utf8Ersetzen, OnlyIllFormedBytesChange) {
    EXPECT_EQ(utf8_ersetzen("Gr\xC3\xBC\xC3\x9F" "e"), "Gr\xC3\xBC\xC3\x9F" "e");
    EXPECT_EQ(utf8_ersetzen("a\xC3"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_ersetzen("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate in UTF-8
}

TEST(AsciiGleich, OnlyAsciiLettersFold) {
    struct Fall {
        const char* a;
        const char* b;
        bool gleich;
    } faelle[] = {
        {"D:\\OMSI 2", "d:\\omsi 2", true},
        {"D:\\OMSI 2", "D:\\OMSI 2\\", false},
        {"\xC3\x84", "\xC3\xA4", false},  // Ä and ä
        {"openOMSI.exe", "OPENOMSI.EXE", true},
        {"@", "`", false},                // 0x40 and 0x60 differ by the case bit but are no letters
        {"", "", true},
    };
    for (const auto& f : faelle) EXPECT_EQ(ascii_gleich(f.a, f.b), f.gleich) << f.a << " / " << f.b;
}
