// Reading a ZIP archive with libzip: the archive opened once, its entries' names and sizes
// from the central directory, and an entry's bytes as a stream whose length and CRC-32 are
// checked at its end. Neither the archive nor an entry is ever held whole. One thread at a
// time uses an archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

struct zip;

namespace tarnwick {

// The codes of the Fehler a reader throws: `datei` for what the file system says (the file
// cannot be opened or read), `format` for what the archive reader finds wrong.
struct ZipFehlercodes {
    std::string datei;
    std::string format;
};

struct ZipAngaben {
    // As the archive spells it, in UTF-8 (a name without the UTF-8 flag is read as CP437; the
    // reader turns a NUL inside a name into a blank).
    std::string name;
    std::uint64_t groesse = 0;  // uncompressed, as the central directory says
};

// Blocks handed to `lesen` are at most this long.
inline constexpr std::size_t ZIP_BLOCK = 64 * 1024;

class ZipArchiv {
public:
    // Opens the archive and reads its central directory. Throws Fehler `codes.datei` with the
    // system's text when the file cannot be opened or read, `codes.format` with the reader's
    // text when it is no readable ZIP archive.
    ZipArchiv(const std::filesystem::path& pfad, ZipFehlercodes codes);
    ~ZipArchiv();
    ZipArchiv(const ZipArchiv&) = delete;
    ZipArchiv& operator=(const ZipArchiv&) = delete;

    std::uint64_t anzahl() const;
    // The entry's name and size. Throws `codes.format`.
    ZipAngaben eintrag(std::uint64_t index) const;
    // Streams the entry's decompressed bytes to `block` and answers their number. Throws
    // `codes.format` with the reader's text when the entry cannot be opened, read or
    // decompressed, when it yields more or fewer bytes than the directory says (nothing beyond
    // that size is handed on), or when its CRC-32 is wrong; what `block` throws goes through.
    std::uint64_t lesen(std::uint64_t index, const std::function<void(std::string_view)>& block) const;

private:
    zip* za_ = nullptr;
    ZipFehlercodes codes_;
};

}  // namespace tarnwick
