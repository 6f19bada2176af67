// ZIP archives for tests, byte by byte: names exactly as given (also ones no honest packer
// writes), duplicates, wrong checksums and sizes, link entries, and archives cut short.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testhilfe {

struct ZipEintrag {
    std::string name;  // the raw bytes of the name
    std::string daten;
    bool deflate = false;
    bool utf8 = true;                     // the name-is-UTF-8 flag
    std::optional<std::uint32_t> crc;     // in place of the true CRC-32
    std::optional<std::uint32_t> groesse; // in place of the true uncompressed size
    std::uint32_t extern_attribute = 0;   // e.g. (0120777 << 16) for a Unix link
};

// A folder entry: the name ending in "/", no data.
ZipEintrag zip_ordner(std::string name);
// A Unix link entry: its data is the link's target.
ZipEintrag zip_link(std::string name, std::string ziel);

std::string zip_bauen(const std::vector<ZipEintrag>& eintraege);
void zip_schreiben(const std::filesystem::path& pfad, const std::vector<ZipEintrag>& eintraege);

// The offset of entry `nummer`'s data in an archive built by zip_bauen.
std::size_t zip_datenstelle(const std::vector<ZipEintrag>& eintraege, std::size_t nummer);

}  // namespace testhilfe
