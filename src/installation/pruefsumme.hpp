// Checksums of installed files: BLAKE3 (32 bytes, unkeyed) as 64 lower-case hex digits.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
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

}  // namespace tarnwick
