#include "openomsi/fassung.hpp"

#include <algorithm>
#include <charconv>

#include "grundlage/text.hpp"

namespace tarnwick {

std::string_view ohne_kleine_v(std::string_view text) {
    text = trimmen(text);
    while (!text.empty() && text.front() == 'v') text.remove_prefix(1);
    return text;
}

std::string_view ohne_v(std::string_view text) {
    text = trimmen(text);
    while (!text.empty() && (text.front() == 'v' || text.front() == 'V')) text.remove_prefix(1);
    return text;
}

bool fassung_gueltig(std::string_view text) {
    if (text.empty() || text.size() > 32) return false;
    if (text.front() < '0' || text.front() > '9') return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

std::vector<std::uint64_t> fassung_zerlegen(std::string_view text) {
    text = ohne_v(text);
    std::vector<std::uint64_t> zahlen;
    for (;;) {
        std::size_t ende = std::min(text.find_first_of(".-+"), text.size());
        std::string_view stueck = text.substr(0, ende);
        if (stueck.empty() || !std::all_of(stueck.begin(), stueck.end(), [](char c) { return c >= '0' && c <= '9'; }))
            break;
        std::uint64_t zahl = 0;
        auto [p, ec] = std::from_chars(stueck.data(), stueck.data() + stueck.size(), zahl);
        if (ec != std::errc() || p != stueck.data() + stueck.size()) break;  // beyond 64 bits
        zahlen.push_back(zahl);
        if (ende == text.size()) break;
        text.remove_prefix(ende + 1);
    }
    return zahlen;
}

Vergleich fassung_vergleichen(std::string_view a, std::string_view b) {
    auto x = fassung_zerlegen(a);
    auto y = fassung_zerlegen(b);
    if (x.empty() || y.empty()) return Vergleich::unvergleichbar;
    std::size_t n = std::max(x.size(), y.size());
    x.resize(n, 0);
    y.resize(n, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return x[i] < y[i] ? Vergleich::kleiner : Vergleich::groesser;
    return Vergleich::gleich;
}

}  // namespace tarnwick
