// Unicode helpers over UTF-8 text (ICU), and the platform layer's UTF-8 and ASCII rules.
#pragma once

#include <string>
#include <string_view>

#include "plattform/zeichen.hpp"

namespace tarnwick {

// Shared with the platform layer: gueltiges_utf8, utf8_ersetzen (ill-formed sequences as
// U+FFFD, maximal subparts), nur_ascii, ascii_klein, ascii_gleich.
using plattform::ascii_gleich;
using plattform::ascii_klein;
using plattform::gueltiges_utf8;
using plattform::nur_ascii;
using plattform::utf8_ersetzen;

// Removes every Unicode white-space character (White_Space property) from both ends.
std::string_view trimmen(std::string_view text);

// Full Unicode lower-case mapping without a locale (İ gives i and a combining dot, Σ at the
// end of a word gives ς, ß stays ß); ill-formed bytes become U+FFFD first.
std::string kleinschreiben(std::string_view text);

// Valid UTF-8 without a control character or space: none of the code points 0 to 32 and
// 127 to 159 (the rule for addresses and request paths).
bool ohne_steuerzeichen(std::string_view text);

}  // namespace tarnwick
