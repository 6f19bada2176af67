#include "plattform/zeichen.hpp"

namespace tarnwick::plattform {
namespace {

// The length of the well-formed sequence at `i`, or 0 with `weiter` set to the length of
// its maximal ill-formed subpart.
std::size_t folge(std::string_view text, std::size_t i, std::size_t& weiter) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t laenge = 0;
    unsigned char min2 = 0x80, max2 = 0xBF;
    if (c < 0x80) laenge = 1;
    else if (c >= 0xC2 && c <= 0xDF) laenge = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        laenge = 3;
        if (c == 0xE0) min2 = 0xA0;
        if (c == 0xED) max2 = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        laenge = 4;
        if (c == 0xF0) min2 = 0x90;
        if (c == 0xF4) max2 = 0x8F;
    }
    if (laenge == 0) {
        weiter = 1;
        return 0;
    }
    std::size_t j = 1;
    for (; j < laenge && i + j < text.size(); ++j) {
        const auto f = static_cast<unsigned char>(text[i + j]);
        const unsigned char lo = j == 1 ? min2 : 0x80, hi = j == 1 ? max2 : 0xBF;
        if (f < lo || f > hi) break;
    }
    if (j == laenge) return laenge;
    weiter = j;
    return 0;
}

}  // namespace

bool gueltiges_utf8(std::string_view text) {
    for (std::size_t i = 0, weiter = 0; i < text.size();) {
        std::size_t n = folge(text, i, weiter);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string utf8_ersetzen(std::string_view text) {
    if (gueltiges_utf8(text)) return std::string(text);
    std::string aus;
    aus.reserve(text.size() + 8);
    for (std::size_t i = 0, weiter = 0; i < text.size();) {
        if (std::size_t n = folge(text, i, weiter)) {
            aus.append(text.substr(i, n));
            i += n;
        } else {
            aus += "\xEF\xBF\xBD";
            i += weiter;
        }
    }
    return aus;
}

std::u16string utf16_aus_utf8(std::string_view text) {
    const std::string gut = utf8_ersetzen(text);
    std::u16string aus;
    aus.reserve(gut.size());
    for (std::size_t i = 0; i < gut.size();) {
        const auto c = static_cast<unsigned char>(gut[i]);
        const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t z = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t j = 1; j < n; ++j) z = z << 6 | (static_cast<unsigned char>(gut[i + j]) & 0x3F);
        i += n;
        if (z < 0x10000) {
            aus += static_cast<char16_t>(z);
        } else {
            z -= 0x10000;
            aus += static_cast<char16_t>(0xD800 + (z >> 10));
            aus += static_cast<char16_t>(0xDC00 + (z & 0x3FF));
        }
    }
    return aus;
}

namespace {

std::optional<std::string> utf16_wandeln(std::u16string_view text, bool ersetzen) {
    std::string aus;
    aus.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t z = text[i];
        if (z >= 0xD800 && z <= 0xDFFF) {
            const bool paar = z <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
            if (paar) {
                z = 0x10000 + ((z - 0xD800) << 10) + (text[++i] - 0xDC00);
            } else if (ersetzen) {
                z = 0xFFFD;
            } else {
                return std::nullopt;
            }
        }
        if (z < 0x80) {
            aus += static_cast<char>(z);
        } else if (z < 0x800) {
            aus += static_cast<char>(0xC0 | z >> 6);
            aus += static_cast<char>(0x80 | (z & 0x3F));
        } else if (z < 0x10000) {
            aus += static_cast<char>(0xE0 | z >> 12);
            aus += static_cast<char>(0x80 | (z >> 6 & 0x3F));
            aus += static_cast<char>(0x80 | (z & 0x3F));
        } else {
            aus += static_cast<char>(0xF0 | z >> 18);
            aus += static_cast<char>(0x80 | (z >> 12 & 0x3F));
            aus += static_cast<char>(0x80 | (z >> 6 & 0x3F));
            aus += static_cast<char>(0x80 | (z & 0x3F));
        }
    }
    return aus;
}

}  // namespace

std::optional<std::string> utf8_aus_utf16(std::u16string_view text) { return utf16_wandeln(text, false); }

std::string utf8_aus_utf16_ersetzt(std::u16string_view text) { return *utf16_wandeln(text, true); }

bool nur_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::string ascii_klein(std::string_view text) {
    std::string aus(text);
    for (char& c : aus) c = ascii_klein(c);
    return aus;
}

bool ascii_gleich(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_klein(a[i]) != ascii_klein(b[i])) return false;
    return true;
}

}  // namespace tarnwick::plattform
