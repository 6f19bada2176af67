#include "grundlage/text.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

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

std::string kleinschreiben(std::string_view text) {
    // Paths and names are nearly always ASCII; ICU is only needed beyond it.
    if (nur_ascii(text)) return ascii_klein(text);
    // UTF-16 never needs more units than UTF-8 has bytes.
    std::vector<UChar> quelle(text.size() + 1);
    std::int32_t quell_laenge = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(quelle.data(), static_cast<std::int32_t>(quelle.size()), &quell_laenge, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return utf8_ersetzen(text);

    // The root locale ("") gives the language-neutral full mapping.
    std::vector<UChar> klein(static_cast<std::size_t>(quell_laenge) + 16);
    status = U_ZERO_ERROR;
    std::int32_t klein_laenge = u_strToLower(klein.data(), static_cast<std::int32_t>(klein.size()), quelle.data(),
                                             quell_laenge, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        klein.resize(static_cast<std::size_t>(klein_laenge));
        status = U_ZERO_ERROR;
        klein_laenge = u_strToLower(klein.data(), static_cast<std::int32_t>(klein.size()), quelle.data(),
                                    quell_laenge, "", &status);
    }
    if (U_FAILURE(status)) return utf8_ersetzen(text);

    std::string aus(static_cast<std::size_t>(klein_laenge) * 3, '\0');
    std::int32_t aus_laenge = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(aus.data(), static_cast<std::int32_t>(aus.size()), &aus_laenge, klein.data(), klein_laenge, &status);
    if (U_FAILURE(status)) return utf8_ersetzen(text);
    aus.resize(static_cast<std::size_t>(aus_laenge));
    return aus;
}

bool ohne_steuerzeichen(std::string_view text) {
    if (!gueltiges_utf8(text)) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b <= 0x20 || b == 0x7F) return false;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return false;
    }
    return true;
}

}  // namespace tarnwick
