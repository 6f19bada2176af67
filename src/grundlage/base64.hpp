// Base64 of RFC 4648 with the standard alphabet ("+" and "/") and "=" padding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The bytes of a strictly canonical text: a length that is a multiple of four, padding only
// at the end, the unused bits of the last group zero, and nothing else (no line break, no
// blank). None for anything else. The empty text gives no bytes.
std::optional<std::string> base64_lesen(std::string_view text);

// The canonical text of `bytes`, with padding.
std::string base64_schreiben(std::string_view bytes);

}  // namespace tarnwick
