// Checking update signatures in minisign's format: a public-key file (a comment line and
// "Ed", key id and Ed25519 key in Base64) and a signature file (a comment line, the
// signature line, the trusted comment and the global signature over both).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct MinisignSchluessel {
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 32> schluessel{};
};

struct Minisignatur {
    bool vorgehasht = false;  // "ED": over the BLAKE2b-512 of the file; "Ed": over the file
    std::array<std::uint8_t, 8> id{};
    std::array<std::uint8_t, 64> signatur{};
    std::string vertrauter_kommentar;
    std::array<std::uint8_t, 64> globale_signatur{};
};

// The key of a public-key file's text; none when the text is not exactly such a file.
std::optional<MinisignSchluessel> minisign_schluessel_lesen(std::string_view text);
// The same from the Base64 of that file's text (the form in which the program carries it).
std::optional<MinisignSchluessel> minisign_schluessel_aus_base64(std::string_view text);

// The parts of a signature file's text; none when it is not exactly such a file or names
// another algorithm than "Ed" and "ED".
std::optional<Minisignatur> minisignatur_lesen(std::string_view text);

// Whether the signature belongs to the key (key id) and the global signature covers the
// signature and its trusted comment. Says nothing about the file yet.
bool minisignatur_passt(const MinisignSchluessel& schluessel, const Minisignatur& signatur);

// The whole check of a file's bytes: `minisignatur_passt` and the signature over the bytes
// (or over their BLAKE2b-512).
bool minisign_pruefen(const MinisignSchluessel& schluessel, const Minisignatur& signatur, std::string_view inhalt);

// The same for a file on disk, read in pieces for "ED"; false when it cannot be read.
bool minisign_datei_pruefen(const MinisignSchluessel& schluessel, const Minisignatur& signatur,
                            const std::filesystem::path& datei);

}  // namespace tarnwick
