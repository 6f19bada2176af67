// Base64 of RFC 4648 with the standard alphabet ("+" and "/"), with "=" padding or without.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

enum class Fuellung { mit, ohne };

// The bytes of a strictly canonical text: with padding a length that is a multiple of four
// and padding only at the end; without, no "=" at all and no length that leaves a single
// character over; the unused bits of the last group zero, and nothing else (no line break,
// no blank). None for anything else. The empty text gives no bytes.
std::optional<std::string> base64_lesen(std::string_view text, Fuellung fuellung = Fuellung::mit);

// The canonical text of `bytes`.
std::string base64_schreiben(std::string_view bytes, Fuellung fuellung = Fuellung::mit);

}  // namespace tarnwick
