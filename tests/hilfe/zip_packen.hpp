// ZIP archives for tests, written with libzip: any entry name (also ones that climb out or
// name a drive), stored or deflated, Unix link entries; and the offsets of the header fields
// that a test changes to break an archive on purpose.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testhilfe {

struct Zipteil {
    std::string name;  // a name ending in "/" is a folder entry
    std::string daten;
    bool deflate = false;
    std::optional<std::uint32_t> unix_modus;  // e.g. 0120777 for a link whose data is its target
};

void zip_packen(const std::filesystem::path& pfad, const std::vector<Zipteil>& teile);

// The offset of the first central directory header (signature PK\1\2) whose name is `name`;
// its CRC-32 lies at +16, the uncompressed size at +24. The local header's fields lie at the
// same offsets less 2 (zip_lokal).
std::size_t zip_zentral(const std::string& bytes, const std::string& name);
std::size_t zip_lokal(const std::string& bytes, const std::string& name);
void u32_setzen(std::string& bytes, std::size_t stelle, std::uint32_t wert);

}  // namespace testhilfe
