#include "hilfe/zip_archiv.hpp"

#include <array>

namespace testhilfe {
namespace {

std::uint32_t crc32(const std::string& d) {
    static const auto tabelle = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : d) c = tabelle[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void le(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct Aufbau {
    std::string bytes;
    ZipLage lage;
};

Aufbau bauen(const ZipBild& bild) {
    Aufbau a;
    std::string& aus = a.bytes;
    std::string verzeichnis;
    for (const ZipDatei& d : bild.dateien) {
        const std::uint64_t stelle = aus.size();
        const std::uint64_t groesse = d.groesse.value_or(d.daten.size());
        const std::uint32_t crc = crc32(d.daten);
        const std::uint64_t voll = 0xFFFFFFFF;
        le(aus, 0x04034b50, 4);
        le(aus, d.zip64 ? 45 : 20, 2);
        le(aus, 0x0800, 2);  // UTF-8 names
        le(aus, 0, 2);       // stored
        le(aus, 0, 2);
        le(aus, 0x21, 2);  // 1980-01-01
        le(aus, crc, 4);
        le(aus, d.zip64 ? voll : d.daten.size(), 4);
        le(aus, d.zip64 ? voll : groesse, 4);
        le(aus, d.name.size(), 2);
        le(aus, d.zip64 ? 20 : 0, 2);
        aus += d.name;
        if (d.zip64) {
            le(aus, 1, 2);
            le(aus, 16, 2);
            le(aus, groesse, 8);
            le(aus, d.daten.size(), 8);
        }
        aus += d.daten;

        std::string extra;
        if (d.zip64) {
            le(extra, 1, 2);
            le(extra, 24, 2);
            le(extra, groesse, 8);
            le(extra, d.daten.size(), 8);
            le(extra, stelle, 8);
        }
        std::string& v = verzeichnis;
        le(v, 0x02014b50, 4);
        le(v, (3 << 8) | 45, 2);
        le(v, d.zip64 ? 45 : 20, 2);
        le(v, 0x0800, 2);
        le(v, 0, 2);
        le(v, 0, 2);
        le(v, 0x21, 2);
        le(v, crc, 4);
        le(v, d.zip64 ? voll : d.daten.size(), 4);
        le(v, d.zip64 ? voll : groesse, 4);
        le(v, d.name.size(), 2);
        le(v, extra.size(), 2);
        le(v, 0, 2);
        le(v, 0, 2);
        le(v, 0, 2);
        le(v, d.name.ends_with('/') ? 0x10 : 0, 4);
        le(v, d.zip64 ? voll : stelle, 4);
        v += d.name;
        v += extra;
    }
    aus += std::string(bild.fuellung, 'F');
    a.lage.verzeichnis = aus.size();
    a.lage.verzeichnis_groesse = verzeichnis.size();
    aus += verzeichnis;
    const std::uint64_t n = bild.dateien.size();
    if (bild.zip64) {
        a.lage.zip64_ende = aus.size();
        le(aus, 0x06064b50, 4);
        le(aus, 44 + bild.zip64_zusatz, 8);
        le(aus, (3 << 8) | 45, 2);
        le(aus, 45, 2);
        le(aus, 0, 4);
        le(aus, 0, 4);
        le(aus, n, 8);
        le(aus, n, 8);
        le(aus, verzeichnis.size(), 8);
        le(aus, a.lage.verzeichnis, 8);
        aus += std::string(bild.zip64_zusatz, 'Z');
        le(aus, 0x07064b50, 4);
        le(aus, 0, 4);
        le(aus, a.lage.zip64_ende, 8);
        le(aus, 1, 4);
    }
    le(aus, 0x06054b50, 4);
    le(aus, 0, 2);
    le(aus, 0, 2);
    le(aus, bild.zip64 ? 0xFFFF : n, 2);
    le(aus, bild.zip64 ? 0xFFFF : n, 2);
    le(aus, bild.zip64 ? 0xFFFFFFFF : verzeichnis.size(), 4);
    le(aus, bild.zip64 ? 0xFFFFFFFF : a.lage.verzeichnis, 4);
    le(aus, bild.kommentar.size(), 2);
    aus += bild.kommentar;
    return a;
}

}  // namespace

std::string zip_archiv(const ZipBild& bild) { return bauen(bild).bytes; }

ZipLage zip_lage(const ZipBild& bild) { return bauen(bild).lage; }

}  // namespace testhilfe
