// The Encoding Standard's indexes as the decoders read them. The build turns the index files of
// werkzeuge/kodierungstabellen/whatwg into one blob that is linked in; this header fixes its
// layout, so the generator and the reader share it:
//   every index in the order of `Index`: `laenge` code points, 16 bits little-endian each, 0 for none;
//   then one bit per Big5 pointer (least significant first): the code point lies in plane 2;
//   then the gb18030 ranges: `GB18030_BEREICHE` pairs of pointer and code point, 32 bits each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarnwick {

enum class Index : std::uint8_t {
    big5, euc_kr, gb18030, jis0208, jis0212,
    ibm866, iso_8859_2, iso_8859_3, iso_8859_4, iso_8859_5, iso_8859_6, iso_8859_7, iso_8859_8,
    iso_8859_10, iso_8859_13, iso_8859_14, iso_8859_15, iso_8859_16, koi8_r, koi8_u, macintosh,
    windows_874, windows_1250, windows_1251, windows_1252, windows_1253, windows_1254, windows_1255,
    windows_1256, windows_1257, windows_1258, x_mac_cyrillic,
};

struct Indexdatei {
    const char* datei;
    std::uint32_t laenge;  // pointers 0 .. laenge - 1
};

inline constexpr std::array<Indexdatei, 32> INDEXDATEIEN = {{
    {"index-big5.txt", 126 * 157},
    {"index-euc-kr.txt", 126 * 190},
    {"index-gb18030.txt", 126 * 190},
    {"index-jis0208.txt", 60 * 188},  // Shift_JIS reaches past the 94 x 94 of EUC-JP
    {"index-jis0212.txt", 94 * 94},
    {"index-ibm866.txt", 128},
    {"index-iso-8859-2.txt", 128},
    {"index-iso-8859-3.txt", 128},
    {"index-iso-8859-4.txt", 128},
    {"index-iso-8859-5.txt", 128},
    {"index-iso-8859-6.txt", 128},
    {"index-iso-8859-7.txt", 128},
    {"index-iso-8859-8.txt", 128},
    {"index-iso-8859-10.txt", 128},
    {"index-iso-8859-13.txt", 128},
    {"index-iso-8859-14.txt", 128},
    {"index-iso-8859-15.txt", 128},
    {"index-iso-8859-16.txt", 128},
    {"index-koi8-r.txt", 128},
    {"index-koi8-u.txt", 128},
    {"index-macintosh.txt", 128},
    {"index-windows-874.txt", 128},
    {"index-windows-1250.txt", 128},
    {"index-windows-1251.txt", 128},
    {"index-windows-1252.txt", 128},
    {"index-windows-1253.txt", 128},
    {"index-windows-1254.txt", 128},
    {"index-windows-1255.txt", 128},
    {"index-windows-1256.txt", 128},
    {"index-windows-1257.txt", 128},
    {"index-windows-1258.txt", 128},
    {"index-x-mac-cyrillic.txt", 128},
}};

inline constexpr const char* GB18030_BEREICHSDATEI = "index-gb18030-ranges.txt";
inline constexpr std::uint32_t GB18030_BEREICHE = 207;

// Where each index starts in the blob, and where the parts after them start.
inline constexpr std::size_t index_anfang(Index index) {
    std::size_t anfang = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(index); ++i) anfang += 2 * INDEXDATEIEN[i].laenge;
    return anfang;
}
inline constexpr std::size_t EBENE2_ANFANG = index_anfang(Index::x_mac_cyrillic) + 2 * 128;
inline constexpr std::size_t BEREICHE_ANFANG = EBENE2_ANFANG + (INDEXDATEIEN[0].laenge + 7) / 8;
inline constexpr std::size_t TABELLEN_GROESSE = BEREICHE_ANFANG + 8 * std::size_t{GB18030_BEREICHE};

// The code point for `zeiger` in `index`, or 0 when the index has none there.
char32_t index_codepunkt(Index index, std::uint32_t zeiger);

// The gb18030 ranges code point for `zeiger` (a four-byte sequence), or 0 when there is none.
char32_t gb18030_bereich_codepunkt(std::uint32_t zeiger);

// The linked blob's size in bytes (TABELLEN_GROESSE when the build is sound).
std::size_t tabellen_groesse();

}  // namespace tarnwick
