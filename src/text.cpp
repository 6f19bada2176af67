#include "text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace tarnwick {

std::string_view trimmen(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    auto laenge = static_cast<std::int32_t>(text.size());
    std::int32_t anfang = 0;
    while (anfang < laenge) {
        std::int32_t i = anfang;
        UChar32 c;
        U8_NEXT(s, i, laenge, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        anfang = i;
    }
    std::int32_t ende = laenge;
    while (ende > anfang) {
        std::int32_t i = ende;
        UChar32 c;
        U8_PREV(s, anfang, i, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        ende = i;
    }
    return text.substr(static_cast<std::size_t>(anfang), static_cast<std::size_t>(ende - anfang));
}

bool gueltiges_utf8(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    auto laenge = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < laenge;) {
        UChar32 c;
        U8_NEXT(s, i, laenge, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace tarnwick
