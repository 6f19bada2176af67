// The benchmark's packages: a map of many small files and a set of four large files, each
// stored and deflated, generated once into the bench build folder and reused by later runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

struct Paketart {
    std::string name;                // also the file's name, "<name>.zip"
    bool klein = true;               // many small files, else four large ones
    bool deflate = false;            // deflated, else stored
    std::uint64_t teiler = 1;        // a tenth of the files (1: whole)
    std::uint64_t gross_mib = 1024;  // the size of each large file
};

struct Paketdatei {
    std::string pfad;  // inside the archive and relative to the game folder
    std::uint64_t groesse = 0;
};

// The files of the package, in archive order.
std::vector<Paketdatei> paket_dateien(const Paketart& art);

// Where the package's file lies in `ordner`.
fs::path paket_pfad(const Paketart& art, const fs::path& ordner);
// The package's file in `ordner`, written when it is missing (a generator change gives new names).
fs::path paket_sicherstellen(const Paketart& art, const fs::path& ordner);

}  // namespace bench
