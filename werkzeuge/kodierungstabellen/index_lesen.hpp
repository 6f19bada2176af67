// Reads an index file of the Encoding Standard: lines of a decimal pointer, a tab and the code
// point as 0x followed by hex digits (a comment may follow); "#" starts a comment line. Shared by
// the table generator and the decoding tests, which compare the decoders with the same files.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick::kodierungstabellen {

inline std::vector<std::pair<std::uint32_t, std::uint32_t>> index_lesen(const std::string& pfad) {
    std::ifstream ein(pfad);
    if (!ein) throw std::runtime_error("cannot read " + pfad);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> eintraege;
    std::string zeile;
    for (int nummer = 1; std::getline(ein, zeile); ++nummer) {
        if (zeile.empty() || zeile[0] == '#') continue;
        std::size_t zeiger_ende = 0, punkt_ende = 0;
        unsigned long zeiger = 0, punkt = 0;
        try {
            zeiger = std::stoul(zeile, &zeiger_ende, 10);
            std::size_t tab = zeile.find('\t', zeiger_ende);
            if (tab == std::string::npos || zeile.compare(tab + 1, 2, "0x") != 0) throw std::invalid_argument("");
            punkt = std::stoul(zeile.substr(tab + 3), &punkt_ende, 16);
        } catch (const std::logic_error&) {
            throw std::runtime_error(pfad + ":" + std::to_string(nummer) + ": not a pointer and a code point");
        }
        if (punkt == 0 || punkt > 0x10FFFF || zeiger > 0xFFFFFFFFul)
            throw std::runtime_error(pfad + ":" + std::to_string(nummer) + ": out of range");
        eintraege.emplace_back(static_cast<std::uint32_t>(zeiger), static_cast<std::uint32_t>(punkt));
    }
    return eintraege;
}

}  // namespace tarnwick::kodierungstabellen
