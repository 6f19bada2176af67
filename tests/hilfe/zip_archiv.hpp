// ZIP archives of a chosen layout for the tests of the remote directory and the download:
// stored entries with their true CRC-32, an archive comment, filler in front of the
// directory, the ZIP64 forms (sizes in the extra field, the ZIP64 end record and its locator,
// data of its own in that record) and sizes that claim more than the data holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testhilfe {

struct ZipDatei {
    std::string name;
    std::string daten;
    std::optional<std::uint64_t> groesse;  // the uncompressed size claimed, else the data's
    bool zip64 = false;                    // the header's sizes and offset as 0xFFFFFFFF, the values in the extra field
};

struct ZipBild {
    std::vector<ZipDatei> dateien;
    std::string kommentar;
    std::size_t fuellung = 0;   // bytes of an unlisted filler between the data and the directory
    bool zip64 = false;         // the end record points to the ZIP64 end record
    std::size_t zip64_zusatz = 0;  // extensible data in the ZIP64 end record
};

std::string zip_archiv(const ZipBild& bild);

// Where the directory of the archive begins, and its length.
struct ZipLage {
    std::uint64_t verzeichnis = 0;
    std::uint64_t verzeichnis_groesse = 0;
    std::uint64_t zip64_ende = 0;  // the ZIP64 end record, when there is one
};
ZipLage zip_lage(const ZipBild& bild);

}  // namespace testhilfe
