// Unicode helpers over UTF-8 text (ICU).
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Removes every Unicode white-space character (White_Space property) from both ends.
std::string_view trimmen(std::string_view text);

// Whether the bytes are valid UTF-8.
bool gueltiges_utf8(std::string_view text);

// The text with every ill-formed UTF-8 sequence replaced by U+FFFD (maximal subparts, as
// the Unicode standard recommends); valid text comes back unchanged.
std::string utf8_ersetzen(std::string_view text);

// Full Unicode lower-case mapping without a locale (İ gives i and a combining dot, Σ at the
// end of a word gives ς, ß stays ß); ill-formed bytes become U+FFFD first.
std::string kleinschreiben(std::string_view text);

// Whether every byte is below 0x80.
bool nur_ascii(std::string_view text);

// Equal in length and byte by byte, ignoring ASCII letter case only (Ä and ä differ).
bool ascii_gleich(std::string_view a, std::string_view b);

}  // namespace tarnwick
