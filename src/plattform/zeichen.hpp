// The UTF-8 and ASCII rules that the platform layer needs at its boundary (what the system
// hands over becomes valid text there) and that the core's text module shares.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::plattform {

// Whether the bytes are valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool gueltiges_utf8(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (maximal subparts, as
// the Unicode standard recommends); valid text comes back unchanged.
std::string utf8_ersetzen(std::string_view text);

// UTF-16 as the Windows calls take and give it. From UTF-8: ill-formed sequences become
// U+FFFD first. To UTF-8: an unpaired surrogate gives none (`utf8_aus_utf16`), or U+FFFD
// (`utf8_aus_utf16_ersetzt`).
std::u16string utf16_aus_utf8(std::string_view text);
std::optional<std::string> utf8_aus_utf16(std::u16string_view text);
std::string utf8_aus_utf16_ersetzt(std::u16string_view text);

// Whether every byte is below 0x80.
bool nur_ascii(std::string_view text);

// A..Z as a..z; every other byte unchanged.
inline char ascii_klein(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
std::string ascii_klein(std::string_view text);

// Equal in length and byte by byte, ignoring ASCII letter case only (Ä and ä differ).
bool ascii_gleich(std::string_view a, std::string_view b);

}  // namespace tarnwick::plattform
