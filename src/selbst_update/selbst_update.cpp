#include "selbst_update/selbst_update.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tarnwick {
namespace {

// A part of a version: an optional "+" and decimal digits that fit 64 bits, else 0.
std::uint64_t teil_lesen(std::string_view teil) {
    if (teil.starts_with('+')) teil.remove_prefix(1);
    if (teil.empty()) return 0;
    std::uint64_t wert = 0;
    auto [ende, fehler] = std::from_chars(teil.data(), teil.data() + teil.size(), wert);
    if (fehler != std::errc() || ende != teil.data() + teil.size()) return 0;
    return wert;
}

std::vector<std::uint64_t> teile(std::string_view version) {
    version = version.substr(0, version.find('-'));
    std::vector<std::uint64_t> aus;
    for (;;) {
        auto punkt = version.find('.');
        aus.push_back(teil_lesen(version.substr(0, punkt)));
        if (punkt == std::string_view::npos) break;
        version.remove_prefix(punkt + 1);
    }
    return aus;
}

bool hexziffer(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Control characters of both C0 and C1 (code points 0 to 31 and 127 to 159).
bool steuerzeichen(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    return false;
}

}  // namespace

bool version_neuer(std::string_view a, std::string_view b) {
    auto x = teile(a);
    auto y = teile(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        std::uint64_t p = i < x.size() ? x[i] : 0;
        std::uint64_t q = i < y.size() ? y[i] : 0;
        if (p != q) return p > q;
    }
    return false;
}

std::optional<Neufassung> neufassung_lesen(std::string_view basis, const json& stand) {
    if (!stand.is_object()) return std::nullopt;
    auto l = stand.find("launcher");
    if (l == stand.end() || !l->is_object()) return std::nullopt;
    const json& r = *l;
    auto text = [&](const char* name) -> const json* {
        auto it = r.find(name);
        return it != r.end() && it->is_string() ? &*it : nullptr;
    };
    const json *version = text("version"), *adresse = text("adresse"), *sha = text("sha256");
    if (!version || !adresse || !sha) return std::nullopt;
    auto g = r.find("groesse");
    // Whole numbers only (a value written 1.0 is read as a float), and none below 0.
    if (g == r.end() || !g->is_number_integer() || (!g->is_number_unsigned() && g->get<std::int64_t>() < 0))
        return std::nullopt;

    Neufassung n{version->get<std::string>(), adresse->get<std::string>(), sha->get<std::string>(),
                 g->get<std::uint64_t>()};
    std::transform(n.sha256.begin(), n.sha256.end(), n.sha256.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (!basis.starts_with("https://") && !basis.starts_with("http://127.0.0.1:")) return std::nullopt;
    if (!n.adresse.starts_with(std::string(basis) + "/launcher/")) return std::nullopt;
    if (n.adresse.find_first_of(" \\") != std::string::npos || steuerzeichen(n.adresse)) return std::nullopt;
    if (n.adresse.find("..") != std::string::npos) return std::nullopt;
    if (n.sha256.size() != 64 || !std::all_of(n.sha256.begin(), n.sha256.end(), hexziffer)) return std::nullopt;
    if (n.groesse < 1 || n.groesse > SETUP_GRENZE) return std::nullopt;
    return n;
}

std::string setup_name(std::string_view version) {
    std::string sauber;
    for (char c : version) {
        if (sauber.size() == 32) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
            sauber += c;
    }
    return "Tarnwick-Launcher-Setup-" + sauber + ".exe";
}

}  // namespace tarnwick
