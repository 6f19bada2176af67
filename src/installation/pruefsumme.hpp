// Checksums of installed files: BLAKE3 (32 bytes, unkeyed) as 64 lower-case hex digits.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>
#include <string_view>
#include <system_error>

#include <blake3.h>

namespace tarnwick {

// Feeds bytes in pieces; the unpack step hashes what it writes without reading it again.
class Blake3 {
public:
    Blake3();
    void aufnehmen(std::string_view bytes);
    // The digest of everything taken so far; more may follow.
    std::string text() const;

private:
    blake3_hasher hasher_;
};

// The digest of `bytes` in its text form.
std::string pruefsumme_text(std::string_view bytes);

struct Pruefsumme {
    std::string text;
    std::uint64_t groesse = 0;  // the bytes read
};

// The checksum of a file's whole content, read once front to back in blocks of 1 MiB. A
// read that reports a closed pipe ends the input like the end of the file. On failure
// `fehler` holds the system error and the result is empty; it never throws for I/O.
Pruefsumme datei_pruefsumme(const std::filesystem::path& pfad, std::error_code& fehler);
// The same with the caller's buffer (one per thread, reused for every file).
Pruefsumme datei_pruefsumme(const std::filesystem::path& pfad, std::error_code& fehler, std::span<char> puffer);

// One large input hashed in pieces on several threads: BLAKE3 is a tree whose subtrees of a
// power of two of 1 KiB chunks can be hashed apart and joined, giving the same digest as one
// pass. An input of at most one piece has no tree to split; hash it whole.
using Verkettung = std::array<std::uint8_t, 32>;  // a subtree's chaining value

// The piece size of the split: 1 MiB, the block size of the reads.
inline constexpr std::size_t BAUM_STUECK = std::size_t{1} << 20;

// The chaining value of the piece `bytes` that begins at byte `anfang` of the input; `anfang`
// is a multiple of the piece size, and every piece but the last has exactly that size.
Verkettung baum_stueck(std::string_view bytes, std::uint64_t anfang);
// The digest text of an input of `laenge` bytes (more than one piece) from its pieces'
// chaining values in order.
std::string baum_wurzel(const std::vector<Verkettung>& stuecke, std::uint64_t laenge,
                        std::size_t stueck = BAUM_STUECK);

}  // namespace tarnwick
