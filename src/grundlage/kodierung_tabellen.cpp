#include "grundlage/kodierung_tabellen.hpp"

// Start and end of the blob, from the assembler file the build generates.
extern "C" const unsigned char tarnwick_kodierung_tabellen[];
extern "C" const unsigned char tarnwick_kodierung_tabellen_ende[];

namespace tarnwick {
namespace {

std::uint32_t lesen16(std::size_t stelle) {
    const unsigned char* p = tarnwick_kodierung_tabellen + stelle;
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8;
}

std::uint32_t lesen32(std::size_t stelle) { return lesen16(stelle) | lesen16(stelle + 2) << 16; }

}  // namespace

char32_t index_codepunkt(Index index, std::uint32_t zeiger) {
    if (zeiger >= INDEXDATEIEN[static_cast<std::size_t>(index)].laenge) return 0;
    char32_t c = lesen16(index_anfang(index) + 2 * std::size_t{zeiger});
    if (index == Index::big5 && (tarnwick_kodierung_tabellen[EBENE2_ANFANG + zeiger / 8] >> (zeiger % 8) & 1))
        c |= 0x20000;
    return c;
}

char32_t gb18030_bereich_codepunkt(std::uint32_t zeiger) {
    if ((zeiger > 39419 && zeiger < 189000) || zeiger > 1237575) return 0;
    if (zeiger == 7457) return 0xE7C7;
    // The last range whose first pointer is at most `zeiger`; the first range starts at 0.
    std::uint32_t unten = 0, oben = GB18030_BEREICHE;
    while (oben - unten > 1) {
        std::uint32_t mitte = (unten + oben) / 2;
        if (lesen32(BEREICHE_ANFANG + 8 * std::size_t{mitte}) <= zeiger) unten = mitte;
        else oben = mitte;
    }
    std::size_t stelle = BEREICHE_ANFANG + 8 * std::size_t{unten};
    return lesen32(stelle + 4) + (zeiger - lesen32(stelle));
}

std::size_t tabellen_groesse() {
    return static_cast<std::size_t>(tarnwick_kodierung_tabellen_ende - tarnwick_kodierung_tabellen);
}

}  // namespace tarnwick
