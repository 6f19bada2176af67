// Unicode helpers over UTF-8 text (ICU).
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// Removes every Unicode white-space character (White_Space property) from both ends.
std::string_view trimmen(std::string_view text);

// Whether the bytes are valid UTF-8.
bool gueltiges_utf8(std::string_view text);

}  // namespace tarnwick
