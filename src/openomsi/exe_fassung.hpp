// The version data of an executable, read from its PE resource section by this module itself
// (a file format, not a system call): the resource tree, the version resource and its
// VS_VERSIONINFO block with StringFileInfo and VarFileInfo, answered as the system's version
// calls answer them. Every offset and length is checked against the file and the block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The machine field of a Windows executable's PE header that marks an ARM64 build.
inline constexpr std::uint16_t PE_ARM64 = 0xAA64;
// How much of the file's start the machine field is looked for in.
inline constexpr std::size_t PE_KOPF_GRENZE = 4096;

// The machine field (the 16 bits at offset 4 of the PE header) when the header lies within
// the file's first 4096 bytes; none when the file cannot be read or is no PE file. Reads at
// most 4096 bytes; never fails.
std::optional<std::uint16_t> pe_maschine_lesen(const std::filesystem::path& pfad);

// "ProductName" and the cleaned "ProductVersion" of an executable.
struct ExeFassung {
    std::optional<std::string> produkt;
    std::optional<std::string> version;

    bool operator==(const ExeFassung&) const = default;
};

// The largest version resource that is read, in bytes.
inline constexpr std::uint32_t VERSIONSDATEN_GRENZE = 4u << 20;
// The longest string value taken, in UTF-16 units; the longest cleaned version, in characters.
inline constexpr std::size_t VERSIONSWERT_GRENZE = 256;
inline constexpr std::size_t FASSUNG_GRENZE = 40;
// How many entries of the translation list count, and the codes tried after them.
inline constexpr std::size_t UEBERSETZUNGEN_GRENZE = 16;
inline constexpr std::array<std::string_view, 3> ERSATZ_CODES{"040904b0", "040904e4", "000004b0"};

// Both fields none when the file cannot be read, has no version resource or only a broken one,
// or one larger than 4 MiB. Blocking; never fails.
ExeFassung exe_fassung_lesen(const std::filesystem::path& pfad);

// The bytes of the file's version resource (RT_VERSION, name 1; of its languages the neutral
// one, else US English, else the first); none when there is none, it is empty or larger than
// 4 MiB, or any structure on the way is broken. Blocking; never fails.
std::optional<std::string> versionsdaten_lesen(const std::filesystem::path& pfad);

// The answer from a VS_VERSIONINFO block: the codes of the translation list (at most 16,
// "llllcccc" in lower-case hex), then the fallback codes; the first code under which
// "ProductName" or "ProductVersion" is present decides.
ExeFassung versionsdaten_auswerten(std::string_view daten);

// The string "\StringFileInfo\<code>\<name>" of a VS_VERSIONINFO block (keys matched without
// regard to ASCII case): at most 256 UTF-16 units up to the first NUL, decoded with U+FFFD for
// unpaired surrogates, trimmed; none when missing, of length 0 or blank.
std::optional<std::string> versionswert_lesen(std::string_view daten, std::string_view code, std::string_view name);

// From the start of the trimmed text, the ASCII letters, digits, ".", "+" and "-" up to the
// first other character, at most 40 ("1.4.2 (Beta)" gives "1.4.2", "2.0_final" gives "2.0").
std::string fassung_saeubern(std::string_view text);

}  // namespace tarnwick
