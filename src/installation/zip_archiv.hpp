// Reading a ZIP archive with libzip: the archive opened once, its entries' names and sizes
// from the central directory, and an entry's bytes as a stream whose length and CRC-32 are
// checked at its end. Neither the archive nor an entry is ever held whole. Several threads may
// read entries of one archive at once (its directory is held once).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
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
inline constexpr std::size_t ZIP_BLOCK = 1 << 20;

class ZipArchiv {
public:
    // Opens the archive and reads its central directory; `streng` compares each entry's local
    // header with the directory too. Throws Fehler `codes.datei` with the system's text when the
    // file is missing or cannot be opened, `codes.format` with the reader's text when it is no
    // readable ZIP archive, and "abgebrochen" when `abbruch` is set while it is opened.
    ZipArchiv(const std::filesystem::path& pfad, ZipFehlercodes codes, bool streng = false,
              const std::atomic<bool>* abbruch = nullptr);
    ~ZipArchiv();
    ZipArchiv(ZipArchiv&& anderes) noexcept;
    ZipArchiv& operator=(ZipArchiv&& anderes) noexcept;

    std::uint64_t anzahl() const;
    // The entry's name and size. Throws `codes.format`.
    ZipAngaben eintrag(std::uint64_t index) const;
    // Streams the entry's decompressed bytes to `block` until it answers false. True when the
    // entry was read to its end and checked, false when `block` stopped it. Throws
    // `codes.format` with the reader's text when the entry cannot be opened, read or
    // decompressed, when it yields more or fewer bytes than the directory says (nothing beyond
    // that size is handed on), or when its CRC-32 is wrong; what `block` throws goes through.
    bool lesen(std::uint64_t index, const std::function<bool(std::string_view)>& block);

private:
    zip* za_ = nullptr;
    ZipFehlercodes codes_;
    std::unique_ptr<std::mutex> m_;  // libzip's calls, one at a time
};

}  // namespace tarnwick
