#include "hilfe/zip_bau.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace testhilfe {
namespace {

void u16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

void u32(std::string& s, std::uint32_t v) {
    u16(s, v & 0xFFFF);
    u16(s, v >> 16);
}

std::string roh_deflate(const std::string& daten) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    std::string aus(deflateBound(&z, daten.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(daten.data()));
    z.avail_in = static_cast<uInt>(daten.size());
    z.next_out = reinterpret_cast<Bytef*>(aus.data());
    z.avail_out = static_cast<uInt>(aus.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    aus.resize(z.total_out);
    deflateEnd(&z);
    return aus;
}

struct Gepackt {
    std::string kopf;  // the local header
    std::string daten;
    std::uint32_t crc, groesse;
};

Gepackt packen(const ZipEintrag& e) {
    Gepackt g;
    g.daten = e.deflate ? roh_deflate(e.daten) : e.daten;
    g.crc = e.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.daten.data()), static_cast<uInt>(e.daten.size()))));
    g.groesse = e.groesse.value_or(static_cast<std::uint32_t>(e.daten.size()));
    std::string& k = g.kopf;
    u32(k, 0x04034b50);
    u16(k, 20);
    u16(k, e.utf8 ? 0x0800 : 0);
    u16(k, e.deflate ? 8 : 0);
    u16(k, 0);
    u16(k, 0x21);  // 1980-01-01
    u32(k, g.crc);
    u32(k, static_cast<std::uint32_t>(g.daten.size()));
    u32(k, g.groesse);
    u16(k, static_cast<std::uint32_t>(e.name.size()));
    u16(k, 0);
    k += e.name;
    return g;
}

}  // namespace

ZipEintrag zip_ordner(std::string name) {
    ZipEintrag e;
    e.name = std::move(name);
    e.extern_attribute = (040755u << 16) | 0x10;
    return e;
}

ZipEintrag zip_link(std::string name, std::string ziel) {
    ZipEintrag e;
    e.name = std::move(name);
    e.daten = std::move(ziel);
    e.extern_attribute = 0120777u << 16;
    return e;
}

std::string zip_bauen(const std::vector<ZipEintrag>& eintraege) {
    std::string aus, verzeichnis;
    for (const auto& e : eintraege) {
        const std::uint32_t stelle = static_cast<std::uint32_t>(aus.size());
        Gepackt g = packen(e);
        aus += g.kopf;
        aus += g.daten;
        std::string& v = verzeichnis;
        u32(v, 0x02014b50);
        u16(v, (3 << 8) | 20);  // made by Unix, so the external attributes count as modes
        u16(v, 20);
        u16(v, e.utf8 ? 0x0800 : 0);
        u16(v, e.deflate ? 8 : 0);
        u16(v, 0);
        u16(v, 0x21);
        u32(v, g.crc);
        u32(v, static_cast<std::uint32_t>(g.daten.size()));
        u32(v, g.groesse);
        u16(v, static_cast<std::uint32_t>(e.name.size()));
        u16(v, 0);
        u16(v, 0);
        u16(v, 0);
        u16(v, 0);
        u32(v, e.extern_attribute);
        u32(v, stelle);
        v += e.name;
    }
    const std::uint32_t anfang = static_cast<std::uint32_t>(aus.size());
    aus += verzeichnis;
    u32(aus, 0x06054b50);
    u16(aus, 0);
    u16(aus, 0);
    u16(aus, static_cast<std::uint32_t>(eintraege.size()));
    u16(aus, static_cast<std::uint32_t>(eintraege.size()));
    u32(aus, static_cast<std::uint32_t>(verzeichnis.size()));
    u32(aus, anfang);
    u16(aus, 0);
    return aus;
}

void zip_schreiben(const std::filesystem::path& pfad, const std::vector<ZipEintrag>& eintraege) {
    std::filesystem::create_directories(pfad.parent_path());
    std::ofstream f(pfad, std::ios::binary | std::ios::trunc);
    f << zip_bauen(eintraege);
    if (!f) throw std::runtime_error("zip_schreiben");
}

std::size_t zip_datenstelle(const std::vector<ZipEintrag>& eintraege, std::size_t nummer) {
    std::size_t stelle = 0;
    for (std::size_t i = 0; i <= nummer; ++i) {
        Gepackt g = packen(eintraege[i]);
        stelle += g.kopf.size();
        if (i < nummer) stelle += g.daten.size();
    }
    return stelle;
}

}  // namespace testhilfe
