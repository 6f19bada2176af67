#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "../../werkzeuge/kodierungstabellen/index_lesen.hpp"
#include "grundlage/kodierung.hpp"
#include "grundlage/kodierung_tabellen.hpp"

using namespace tarnwick;

namespace {

// The Standard's own files, the same ones the build makes the tables from.
const std::string DATEN = std::string(TARNWICK_QUELLEN) + "/werkzeuge/kodierungstabellen/whatwg/";

std::string utf8(std::u32string_view text) {
    std::string aus;
    for (char32_t c : text) {
        if (c < 0x80) {
            aus += static_cast<char>(c);
        } else if (c < 0x800) {
            aus += static_cast<char>(0xC0 | c >> 6);
            aus += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            aus += static_cast<char>(0xE0 | c >> 12);
            aus += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            aus += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            aus += static_cast<char>(0xF0 | c >> 18);
            aus += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            aus += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            aus += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return aus;
}

// An index file as a table from pointer to code point (0: none) with at least `laenge` entries.
std::vector<char32_t> index_laden(const std::string& datei, std::size_t laenge) {
    std::vector<char32_t> index(laenge, 0);
    for (auto [zeiger, punkt] : kodierungstabellen::index_lesen(DATEN + datei)) {
        if (zeiger >= index.size()) index.resize(zeiger + 1, 0);
        index[zeiger] = punkt;
    }
    return index;
}

nlohmann::json kodierungen_json() {
    std::ifstream ein(DATEN + "encodings.json");
    return nlohmann::json::parse(ein);
}

std::string klein(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string hex(std::string_view bytes) {
    std::string aus;
    char puffer[4];
    for (unsigned char b : bytes) {
        std::snprintf(puffer, sizeof puffer, "%02X ", b);
        aus += puffer;
    }
    return aus;
}

}  // namespace

TEST(Kodierung, TheLinkedTablesHaveTheirLayoutsSize) { EXPECT_EQ(tabellen_groesse(), TABELLEN_GROESSE); }

TEST(Kodierung, EveryLabelOfTheStandardInCaseAndWhiteSpaceForms) {
    std::size_t labels = 0;
    for (const auto& gruppe : kodierungen_json()) {
        for (const auto& k : gruppe["encodings"]) {
            const std::string name = k["name"];
            for (const std::string label : k["labels"]) {
                std::string gross = label, gemischt = label;
                for (std::size_t i = 0; i < label.size(); ++i) {
                    gross[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[i])));
                    if (i % 2) gemischt[i] = gross[i];
                }
                for (const std::string& form :
                     {label, gross, gemischt, " " + label, label + "\t\n", "\f\r " + gross + " \t"}) {
                    EXPECT_EQ(kodierung_fuer_label(form), name) << "[" << form << "]";
                }
                ++labels;
            }
        }
    }
    EXPECT_GT(labels, 200u);
    // Near misses stay unknown: no alias matching beyond case and white space around.
    for (const char* unbekannt : {"", "utf-7", "latin-1", "utf 8", "iso8859_1", "utf-8\v", "\xC2\xA0utf-8", "utf\0-8"})
        EXPECT_EQ(kodierung_fuer_label(unbekannt), std::nullopt) << unbekannt;
}

TEST(Kodierung, SingleByteEncodingsFollowTheirIndexes) {
    std::size_t kodierungen = 0;
    for (const auto& gruppe : kodierungen_json()) {
        if (gruppe["heading"] != "Legacy single-byte encodings") continue;
        for (const auto& k : gruppe["encodings"]) {
            const std::string name = k["name"];
            const std::string datei = "index-" + klein(name == "ISO-8859-8-I" ? "ISO-8859-8" : name) + ".txt";
            const auto index = index_laden(datei, 128);
            for (unsigned b = 0; b < 0x100; ++b) {
                const char32_t erwartet = b < 0x80 ? b : index[b - 0x80] ? index[b - 0x80] : 0xFFFD;
                EXPECT_EQ(dekodieren(std::string(1, static_cast<char>(b)), name), utf8(std::u32string(1, erwartet)))
                    << name << " byte " << hex(std::string(1, static_cast<char>(b)));
            }
            ++kodierungen;
        }
    }
    EXPECT_EQ(kodierungen, 28u);
}

// Every pointer of each double-byte index, as the bytes that name it: the decoder gives the
// index's code point, or for a hole one U+FFFD and, when the trail byte is ASCII, that byte.
TEST(Kodierung, DoubleByteEncodingsFollowTheirIndexes) {
    struct Fall {
        const char* kodierung;
        const char* datei;
        std::size_t laenge;
        std::function<std::string(std::size_t)> bytes;  // the bytes of a pointer
        std::function<std::u32string(std::size_t, char32_t)> erwartet;  // from the index's entry
    };
    auto zwei = [](unsigned a, unsigned b) { return std::string{static_cast<char>(a), static_cast<char>(b)}; };
    auto aus_index = [](std::size_t, char32_t c) { return std::u32string(1, c); };
    auto big5 = [](std::size_t p, char32_t c) -> std::u32string {
        switch (p) {
            case 1133: return U"\u00CA\u0304";
            case 1135: return U"\u00CA\u030C";
            case 1164: return U"\u00EA\u0304";
            case 1166: return U"\u00EA\u030C";
            default: return std::u32string(1, c);
        }
    };
    auto gb = [&](std::size_t p) { return zwei(0x81 + p / 190, p % 190 + (p % 190 < 0x3F ? 0x40 : 0x41)); };
    auto jis = [&](std::size_t p) { return zwei(0xA1 + p / 94, 0xA1 + p % 94); };
    const Fall faelle[] = {
        {"Big5", "index-big5.txt", 19782, [&](std::size_t p) { return zwei(0x81 + p / 157, p % 157 + (p % 157 < 0x3F ? 0x40 : 0x62)); },
         big5},
        {"EUC-KR", "index-euc-kr.txt", 23940, [&](std::size_t p) { return zwei(0x81 + p / 190, 0x41 + p % 190); },
         aus_index},
        {"gb18030", "index-gb18030.txt", 23940, gb, aus_index},
        {"GBK", "index-gb18030.txt", 23940, gb, aus_index},
        {"Shift_JIS", "index-jis0208.txt", 11280,
         [&](std::size_t p) {
             return zwei(p / 188 + (p / 188 < 0x1F ? 0x81 : 0xC1), p % 188 + (p % 188 < 0x3F ? 0x40 : 0x41));
         },
         [](std::size_t p, char32_t c) {
             return std::u32string(1, p >= 8836 && p <= 10715 ? char32_t(0xE000 + p - 8836) : c);
         }},
        {"EUC-JP", "index-jis0208.txt", 8836, jis, aus_index},
        {"EUC-JP", "index-jis0212.txt", 8836, [&](std::size_t p) { return "\x8F" + jis(p); }, aus_index},
        {"ISO-2022-JP", "index-jis0208.txt", 8836,
         [&](std::size_t p) { return "\x1B$B" + zwei(0x21 + p / 94, 0x21 + p % 94); }, aus_index},
    };
    for (const Fall& f : faelle) {
        const auto index = index_laden(f.datei, f.laenge);
        std::size_t fehler = 0;
        for (std::size_t p = 0; p < f.laenge; ++p) {
            const std::string bytes = f.bytes(p);
            std::u32string erwartet = f.erwartet(p, index[p]);
            if (erwartet == std::u32string(1, 0)) {
                erwartet = U"\uFFFD";
                const auto trail = static_cast<unsigned char>(bytes.back());
                if (trail < 0x80 && std::string_view(f.kodierung) != "ISO-2022-JP") erwartet += trail;
            }
            const std::string text = dekodieren(bytes, f.kodierung);
            if (text != utf8(erwartet) && ++fehler <= 5)
                ADD_FAILURE() << f.kodierung << " " << f.datei << " pointer " << p << " bytes " << hex(bytes) << "gave "
                              << hex(text) << "expected " << hex(utf8(erwartet));
        }
        EXPECT_EQ(fehler, 0u) << f.kodierung << " " << f.datei;
    }
}

// The Standard's own edge cases: a lead byte at the end, an invalid trail byte that is ASCII
// (read again) and one that is not (used up), gb18030's four-byte codes, ISO-2022-JP's escapes.
TEST(Kodierung, EdgeCasesOfTheMultiByteDecoders) {
    const std::tuple<const char*, std::string, std::u32string> faelle[] = {
        {"gb18030", "a\x81", U"a\uFFFD"},
        {"gb18030", "\x81\x20" "b", U"\uFFFD b"},
        {"gb18030", "\x81\x7F" "b", U"\uFFFD\u007F" "b"},
        {"gb18030", "\x81\xFF" "b", U"\uFFFD" "b"},
        {"gb18030", "\x80\xFF", U"\u20AC\uFFFD"},
        {"gb18030", "\x81\x30\x81\x30", U"\u0080"},
        {"gb18030", "\x84\x31\xA4\x39", U"\uFFFF"},
        {"gb18030", "\x81\x35\xF4\x37", U"\uE7C7"},
        {"gb18030", "\x90\x30\x81\x30", U"\U00010000"},
        {"gb18030", "\xE3\x32\x9A\x35", U"\U0010FFFF"},
        {"gb18030", "\xE3\x32\x9A\x36" "a", U"\uFFFD" "a"},  // past U+10FFFF: all four bytes are one error
        {"gb18030", "\x84\x31\xA5\x30" "a", U"\uFFFD" "a"},  // the gap between the two ranges
        {"gb18030", "\xFE\x39\xFE\x39", U"\uFFFD"},
        {"gb18030", "\x81\x30", U"\uFFFD"},
        {"gb18030", "\x81\x30\x81", U"\uFFFD"},
        {"gb18030", "\x81\x30" "A", U"\uFFFD" "0A"},
        {"gb18030", "\x81\x30\x81" "A", U"\uFFFD" "0\u4E04"},  // the third byte leads a new pair
        {"gb18030", "\x81\x30\xFF" "A", U"\uFFFD" "0\uFFFD" "A"},
        {"gb18030", "\xA3\xA0", U"\u3000"},
        {"GBK", "\x81\x30\x81\x30", U"\u0080"},
        {"Big5", "\xA4\x40\xA4", U"\u4E00\uFFFD"},
        {"Big5", "\xA4\x22" "a", U"\uFFFD\"a"},
        {"Big5", "\xA4\x80" "a", U"\uFFFD" "a"},
        {"Big5", "\x88\x62\x88\xA5", U"\u00CA\u0304\u00EA\u030C"},
        {"Big5", "\x87\x45", U"\U00027267"},
        {"Big5", "\x80\xFF", U"\uFFFD\uFFFD"},
        {"EUC-JP", "\xA4\xA2\xA4", U"\u3042\uFFFD"},
        {"EUC-JP", "\x8E\xA1\x8E\xDF", U"\uFF61\uFF9F"},
        {"EUC-JP", "\x8F\xA2\xAF", U"\u02D8"},
        {"EUC-JP", "\x8F\xA2", U"\uFFFD"},
        {"EUC-JP", "\x8F\x41", U"\uFFFD" "A"},
        {"EUC-JP", "\x8E\xE0" "a", U"\uFFFD" "a"},
        {"EUC-JP", "\xA4\x22" "a", U"\uFFFD\"a"},
        {"EUC-JP", "\xA4\x80" "a", U"\uFFFD" "a"},
        {"EUC-JP", "\x80\xFF", U"\uFFFD\uFFFD"},
        {"Shift_JIS", "\x82\xA0\x82", U"\u3042\uFFFD"},
        {"Shift_JIS", "\x82\x22" "a", U"\uFFFD\"a"},
        {"Shift_JIS", "\x82\xFD" "a", U"\uFFFD" "a"},
        {"Shift_JIS", "\x80\xA1\xDF\xA0\xFD", U"\u0080\uFF61\uFF9F\uFFFD\uFFFD"},
        {"Shift_JIS", "\xF0\x40\xF9\xFC", U"\uE000\uE757"},
        {"EUC-KR", "\xB0\xA1\x81\x41\xB0", U"\uAC00\uAC02\uFFFD"},
        {"EUC-KR", "\xB0\x22" "a", U"\uFFFD\"a"},
        {"EUC-KR", "\xB0\xFF" "a", U"\uFFFD" "a"},
        {"EUC-KR", "\x80\xFF", U"\uFFFD\uFFFD"},
        {"ISO-2022-JP", "a\x1B$B\x30\x21\x1B(Bb", U"a\u4E9C" "b"},
        {"ISO-2022-JP", "\x1B$@\x30\x21", U"\u4E9C"},
        {"ISO-2022-JP", "\x1B(J\x5C\x7E" "a", U"\u00A5\u203E" "a"},
        {"ISO-2022-JP", "\x1B(I\x21\x5F\x60", U"\uFF61\uFF9F\uFFFD"},
        {"ISO-2022-JP", "\x1B(B\x1B(Ja", U"\uFFFD" "a"},       // two escapes in a row
        {"ISO-2022-JP", "\x1B$B\x1B(B", U"\uFFFD"},             // a state with no text in it
        {"ISO-2022-JP", "a\x1B(B", U"a"},
        {"ISO-2022-JP", "\x0E\x0F\x80", U"\uFFFD\uFFFD\uFFFD"},
        {"ISO-2022-JP", "\x1B", U"\uFFFD"},
        {"ISO-2022-JP", "\x1B$", U"\uFFFD$"},
        {"ISO-2022-JP", "\x1B(X", U"\uFFFD(X"},                 // unknown escapes are text again
        {"ISO-2022-JP", "\x1B$B\x1B$", U"\uFFFD\uFFFD"},        // ... read in the state before them
        {"ISO-2022-JP", "\x1B" "a", U"\uFFFD" "a"},
        {"ISO-2022-JP", "\x1B$B\x30", U"\uFFFD"},               // a lead byte at the end
        {"ISO-2022-JP", "\x1B$B\x30\x1B(Ba", U"\uFFFD" "a"},    // an escape in place of a trail byte
        {"ISO-2022-JP", "\x1B$B\x30\x0A\x30\x21", U"\uFFFD\u4E9C"},  // the state is kept after an error
        {"ISO-2022-JP", "\x1B$B\x22\x2F", U"\uFFFD"},           // a hole in the index
        {"UTF-16LE", std::string("\x3D\xD8" "a\0", 4), U"\uFFFD" "a"},
        {"UTF-16BE", std::string("\xD8\x3D\xDE\x00", 4), U"\U0001F600"},
        {"replacement", "abc", U"\uFFFD"},
        {"x-user-defined", "a\x80\xFF", U"a\uF780\uF7FF"},
        {"UTF-8", "\xF0\x9F\x98" "A\xE0\x80\x80", U"\uFFFD" "A\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& [kodierung, bytes, erwartet] : faelle)
        EXPECT_EQ(hex(dekodieren(bytes, kodierung)), hex(utf8(erwartet))) << kodierung << " " << hex(bytes);
}

// The converter used before held back the last character of these two until a flush that
// never came, and joined a letter with a following mark into one; the Standard does neither.
TEST(Kodierung, Windows1258And1255BodiesKeepEveryCharacterAsItStands) {
    const std::tuple<const char*, std::string, std::u32string> faelle[] = {
        {"windows-1258", "{\"ok\":true}", U"{\"ok\":true}"},
        {"windows-1258", "Vi\xD2", U"Vi\u0309"},         // ends in a combining mark
        {"windows-1258", "A\xEC", U"A\u0301"},           // letter and mark stay two
        {"windows-1258", "\xEC", U"\u0301"},             // a mark alone
        {"windows-1258", "\xC3", U"\u0102"},             // ends in a letter that could take a mark
        {"windows-1258", "\xD5\xDE\xF2", U"\u01A0\u0303\u0323"},
        {"windows-1258", "a\xFE\xFF", U"a\u20AB\u00FF"},
        {"windows-1255", "{\"ok\":true}", U"{\"ok\":true}"},
        {"windows-1255", "\xF9\xD1", U"\u05E9\u05C1"},   // shin and its dot stay two
        {"windows-1255", "\xE0\xC8", U"\u05D0\u05B8"},
        {"windows-1255", "\xE0", U"\u05D0"},             // ends in a letter
        {"windows-1255", "\xC4", U"\u05B4"},             // a point alone
        {"windows-1255", "\xD4", U"\u05F0"},
        {"windows-1255", "\xFD\xFE", U"\u200E\u200F"},
        {"windows-1255", "a\xFF", U"a\uFFFD"},           // ends in a hole of the index
    };
    for (const auto& [kodierung, bytes, erwartet] : faelle) {
        const std::string typ = std::string("application/json; charset=") + kodierung;
        EXPECT_EQ(hex(antworttext(bytes, typ)), hex(utf8(erwartet))) << typ << " " << hex(bytes);
    }
}

TEST(Kodierung, CharsetOfTheContentType) {
    const std::pair<const char*, std::optional<std::string>> faelle[] = {
        {"application/json; charset=ISO-8859-1", "ISO-8859-1"},
        {"text/plain;charset=\"koi8-r\"", "koi8-r"},
        {"text/plain ; Charset=utf-16 ; x=y", "utf-16"},
        {"text/plain; x=\"a;b\"; charset=latin1", "latin1"},
        {"text/plain; charset=\"a\\\"b\"", "a\"b"},
        {"text/plain; charset=latin1; charset=koi8-r", "latin1"},  // the first one counts
        {"text/plain; charset=iso_8859-1:1987", "iso_8859-1:1987"},  // labels may hold ":"
        {"text/plain;; charset=latin1", "latin1"},                 // empty parameters are allowed
        {"text/plain; charset=latin1;", "latin1"},
        {"text/plain; charset=latin1 ; ;", "latin1"},
        {"text/plain;", std::nullopt},
        {"application/json", std::nullopt},
        {"json; charset=latin1", std::nullopt},          // no media type
        {"text:plain; charset=latin1", std::nullopt},    // ":" is no token character outside a value
        {"text/plain; char:set=latin1", std::nullopt},
        {"text/plain; charset", std::nullopt},           // a parameter without value
        {"text/plain; charset=", std::nullopt},
        {"text/plain; charset=a b", std::nullopt},
        {"text/plain; charset=\"latin1", std::nullopt},  // an open quote
        {"text/pl\xC3\xA4in; charset=latin1", std::nullopt},  // not plain visible ASCII
        {"", std::nullopt},
    };
    for (const auto& [typ, zeichensatz] : faelle) EXPECT_EQ(zeichensatz_aus_typ(typ), zeichensatz) << typ;
}

TEST(Kodierung, ByteOrderMarkWinsOverTheHeader) {
    const std::string latin1 = "text/plain; charset=latin1";
    EXPECT_EQ(antworttext("\xEF\xBB\xBF\xC3\xA4", latin1), "\xC3\xA4");
    EXPECT_EQ(antworttext(std::string("\xFF\xFE\xE4\x00", 4), latin1), "\xC3\xA4");
    EXPECT_EQ(antworttext(std::string("\xFE\xFF\x00\xE4", 4), std::nullopt), "\xC3\xA4");
    EXPECT_EQ(antworttext(std::string("\xFF\xFE\xE4\x00", 4), std::string("text/plain; charset=Shift_JIS")), "\xC3\xA4");
    EXPECT_EQ(antworttext("\xE4", latin1), "\xC3\xA4");
    EXPECT_EQ(antworttext("\xE4", std::nullopt), "\xEF\xBF\xBD");
    EXPECT_EQ(antworttext("\xE4", std::string("text/plain; charset=nix")), "\xEF\xBF\xBD");
    EXPECT_EQ(antworttext("\xE4", std::string("text/plain; charset=iso_8859-1:1987")), "\xC3\xA4");
    EXPECT_EQ(antworttext("\x82\xA0", std::string("text/plain;; charset=sjis;")), "\xE3\x81\x82");
    // Only one mark is dropped; a second one stays in the text.
    EXPECT_EQ(antworttext("\xEF\xBB\xBF\xEF\xBB\xBF" "a", std::nullopt), "\xEF\xBB\xBF" "a");
}
