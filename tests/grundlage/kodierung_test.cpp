#include <gtest/gtest.h>

#include "grundlage/kodierung.hpp"

using namespace tarnwick;

TEST(Kodierung, LabelsOfTheStandard) {
    const std::pair<const char*, const char*> faelle[] = {
        {"utf-8", "UTF-8"},          {" UTF8\t", "UTF-8"},          {"unicode-1-1-utf-8", "UTF-8"},
        {"ISO-8859-1", "windows-1252"}, {"latin1", "windows-1252"}, {"us-ascii", "windows-1252"},
        {"iso-8859-9", "windows-1254"}, {"utf-16", "UTF-16LE"},      {"UTF-16BE", "UTF-16BE"},
        {"sjis", "Shift_JIS"},       {"gb2312", "GBK"},             {"koi8-u", "KOI8-U"},
        {"iso-2022-kr", "replacement"}, {"x-user-defined", "x-user-defined"},
    };
    for (auto [label, name] : faelle) EXPECT_EQ(kodierung_fuer_label(label), name) << label;
    for (const char* unbekannt : {"", "utf-7", "latin-1", "utf 8", "iso8859_1"})
        EXPECT_EQ(kodierung_fuer_label(unbekannt), std::nullopt) << unbekannt;
}

TEST(Kodierung, CharsetOfTheContentType) {
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"application/json; charset=ISO-8859-1", "ISO-8859-1"},
        {"text/plain;charset=\"koi8-r\"", "koi8-r"},
        {"text/plain ; Charset=utf-16 ; x=y", "utf-16"},
        {"text/plain; x=\"a;b\"; charset=latin1", "latin1"},
        {"application/json", std::nullopt},
        {"json; charset=latin1", std::nullopt},        // no media type
        {"text/plain; charset", std::nullopt},         // a parameter without value
        {"text/plain; charset=\"latin1", std::nullopt},  // an open quote
        {"text/pl\xC3\xA4in; charset=latin1", std::nullopt},  // not plain visible ASCII
        {"", std::nullopt},
    };
    for (const auto& [typ, zeichensatz] : faelle) EXPECT_EQ(zeichensatz_aus_typ(typ), zeichensatz) << typ;
}

TEST(Kodierung, DecodingWithReplacement) {
    const std::tuple<std::string, const char*, std::string> faelle[] = {
        {"a\xC3\xA4", "UTF-8", "a\xC3\xA4"},
        {"\xF0\x9F\x98" "A", "UTF-8", "\xEF\xBF\xBD" "A"},         // a cut sequence is one U+FFFD
        {"\xE0\x80\x80", "UTF-8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: one each
        {"\xED\xA0\x80", "UTF-8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xC3", "UTF-8", "\xEF\xBF\xBD"},
        {"\x80\xE4\xFF", "windows-1252", "\xE2\x82\xAC\xC3\xA4\xC3\xBF"},
        {"\x81", "windows-1252", "\xC2\x81"},
        {std::string("a\0\x3D\xD8\x00\xDE", 6), "UTF-16LE", "a\xF0\x9F\x98\x80"},
        {std::string("\x00" "a\xD8\x3D", 4), "UTF-16BE", "a\xEF\xBF\xBD"},  // a lone high surrogate
        {std::string("\x00\xDC" "a\x00", 4), "UTF-16LE", "\xEF\xBF\xBD" "a"},
        {std::string("a\0b", 3), "UTF-16LE", "a\xEF\xBF\xBD"},  // an odd byte at the end
        {"\xC0\xE1", "windows-1251", "\xD0\x90\xD0\xB1"},
        {"\x82\xA0", "Shift_JIS", "\xE3\x81\x82"},
        {"a\x81\x82", "x-user-defined", "a\xEF\x9E\x81\xEF\x9E\x82"},
        {"abc", "replacement", "\xEF\xBF\xBD"},
        {"", "replacement", ""},
    };
    for (const auto& [bytes, kodierung, text] : faelle) EXPECT_EQ(dekodieren(bytes, kodierung), text) << kodierung;
}

TEST(Kodierung, ByteOrderMarkWinsOverTheHeader) {
    const std::string latin1 = "text/plain; charset=latin1";
    EXPECT_EQ(antworttext("\xEF\xBB\xBF\xC3\xA4", latin1), "\xC3\xA4");
    EXPECT_EQ(antworttext(std::string("\xFF\xFE\xE4\x00", 4), latin1), "\xC3\xA4");
    EXPECT_EQ(antworttext(std::string("\xFE\xFF\x00\xE4", 4), std::nullopt), "\xC3\xA4");
    EXPECT_EQ(antworttext("\xE4", latin1), "\xC3\xA4");
    EXPECT_EQ(antworttext("\xE4", std::nullopt), "\xEF\xBF\xBD");
    EXPECT_EQ(antworttext("\xE4", std::string("text/plain; charset=nix")), "\xEF\xBF\xBD");
    // Only one mark is dropped; a second one stays in the text.
    EXPECT_EQ(antworttext("\xEF\xBB\xBF\xEF\xBB\xBF" "a", std::nullopt), "\xEF\xBB\xBF" "a");
}
