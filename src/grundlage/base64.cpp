#include "grundlage/base64.hpp"

#include <array>
#include <cstdint>

namespace tarnwick {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> werte() {
    std::array<std::int8_t, 256> w{};
    for (auto& x : w) x = -1;
    for (int i = 0; i < 64; ++i) w[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    return w;
}
constexpr auto WERTE = werte();

}  // namespace

std::optional<std::string> base64_lesen(std::string_view text, Fuellung fuellung) {
    std::size_t fuell = 0;
    if (fuellung == Fuellung::mit) {
        if (text.size() % 4 != 0) return std::nullopt;
        if (!text.empty() && text.back() == '=') fuell = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
    } else if (text.size() % 4 == 1) {
        return std::nullopt;  // six bits make no byte
    }
    std::string aus;
    aus.reserve(text.size() / 4 * 3);
    const std::size_t zeichen = text.size() - fuell;
    std::uint32_t puffer = 0;
    int bits = 0;
    for (std::size_t i = 0; i < zeichen; ++i) {
        auto w = WERTE[static_cast<unsigned char>(text[i])];
        if (w < 0) return std::nullopt;  // also a "=" before the end
        puffer = (puffer << 6) | static_cast<std::uint32_t>(w);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            aus += static_cast<char>((puffer >> bits) & 0xFF);
        }
    }
    // What is left over must be the zero bits of the last group: 4 after two characters
    // ("=="), 2 after three ("=").
    if (bits > 0 && (puffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return aus;
}

std::string base64_schreiben(std::string_view bytes, Fuellung fuellung) {
    std::string aus;
    aus.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                          static_cast<unsigned char>(bytes[i + 2]);
        aus += ALPHABET[n >> 18];
        aus += ALPHABET[(n >> 12) & 63];
        aus += ALPHABET[(n >> 6) & 63];
        aus += ALPHABET[n & 63];
    }
    if (std::size_t rest = bytes.size() - i) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        aus += ALPHABET[n >> 18];
        aus += ALPHABET[(n >> 12) & 63];
        if (rest == 2) aus += ALPHABET[(n >> 6) & 63];
        if (fuellung == Fuellung::mit) aus.append(3 - rest, '=');
    }
    return aus;
}

}  // namespace tarnwick
