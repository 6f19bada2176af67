#include "grundlage/url.hpp"

#include <algorithm>
#include <vector>

#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

bool c0_oder_leer(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ziffer(char c) { return c >= '0' && c <= '9'; }
bool trenner(char c) { return c == '/' || c == '\\'; }  // both end a segment in http(s)

// The standard's percent-encode sets, as far as these schemes use them.
enum class Satz { pfad, abfrage, fragment, benutzer };

bool kodieren_in(Satz satz, unsigned char b) {
    if (b < 0x20 || b > 0x7E) return true;
    switch (satz) {
        case Satz::fragment: return b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
        case Satz::abfrage: return b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '\'';
        case Satz::pfad:
        case Satz::benutzer: break;
    }
    const bool im_pfad = b == ' ' || b == '"' || b == '#' || b == '<' || b == '>' || b == '?' || b == '`' || b == '{' ||
                         b == '}';
    if (satz == Satz::pfad) return im_pfad;
    return im_pfad || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') || b == '|';
}

std::string kodiert(std::string_view text, Satz satz) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string aus;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (kodieren_in(satz, b)) {
            aus += '%';
            aus += HEX[b >> 4];
            aus += HEX[b & 15];
        } else {
            aus += c;
        }
    }
    return aus;
}

int hexwert(char c) {
    if (ziffer(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string prozent_auf(std::string_view text) {
    std::string aus;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexwert(text[i + 1]) >= 0 && hexwert(text[i + 2]) >= 0) {
            aus += static_cast<char>(hexwert(text[i + 1]) * 16 + hexwert(text[i + 2]));
            i += 2;
        } else {
            aus += text[i];
        }
    }
    return aus;
}

std::vector<std::string_view> teilen(std::string_view text, char an) {
    std::vector<std::string_view> teile;
    for (std::size_t anfang = 0;;) {
        std::size_t ende = text.find(an, anfang);
        teile.push_back(text.substr(anfang, ende == std::string_view::npos ? ende : ende - anfang));
        if (ende == std::string_view::npos) return teile;
        anfang = ende + 1;
    }
}

// One number of an IPv4 host: decimal, octal after "0", hexadecimal after "0x"; none when
// it is no number or exceeds 2^32 (which no host allows anyway).
std::optional<std::uint64_t> ipv4_zahl(std::string_view t) {
    if (t.empty()) return std::nullopt;
    int basis = 10;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        basis = 16;
        t.remove_prefix(2);
    } else if (t.size() >= 2 && t[0] == '0') {
        basis = 8;
        t.remove_prefix(1);
    }
    std::uint64_t wert = 0;
    for (char c : t) {
        const int z = hexwert(c);
        if (z < 0 || z >= basis) return std::nullopt;
        wert = wert * basis + static_cast<std::uint64_t>(z);
        if (wert > 0xFFFFFFFFull) wert = 0x100000000ull;  // saturates: too large for any part
    }
    return wert;
}

bool endet_mit_zahl(std::string_view domain) {
    auto teile = teilen(domain, '.');
    if (teile.back().empty()) {
        if (teile.size() == 1) return false;
        teile.pop_back();
    }
    std::string_view letzte = teile.back();
    if (!letzte.empty() && std::all_of(letzte.begin(), letzte.end(), ziffer)) return true;
    return ipv4_zahl(letzte).has_value();
}

std::optional<std::string> ipv4_lesen(std::string_view domain) {
    auto teile = teilen(domain, '.');
    if (teile.back().empty() && teile.size() > 1) teile.pop_back();
    if (teile.size() > 4) return std::nullopt;
    std::vector<std::uint64_t> zahlen;
    for (auto t : teile) {
        auto z = ipv4_zahl(t);
        if (!z) return std::nullopt;
        zahlen.push_back(*z);
    }
    for (std::size_t i = 0; i + 1 < zahlen.size(); ++i)
        if (zahlen[i] > 255) return std::nullopt;
    if (zahlen.back() >= (1ull << (8 * (5 - zahlen.size())))) return std::nullopt;
    std::uint64_t adresse = zahlen.back();
    for (std::size_t i = 0; i + 1 < zahlen.size(); ++i) adresse += zahlen[i] << (8 * (3 - i));
    return std::to_string(adresse >> 24) + "." + std::to_string((adresse >> 16) & 255) + "." +
           std::to_string((adresse >> 8) & 255) + "." + std::to_string(adresse & 255);
}

bool verbotener_hostcode(unsigned char b) {
    if (b <= 0x20 || b == 0x7F) return true;
    for (char c : std::string_view("#%/:<>?@[\\]^|"))
        if (b == static_cast<unsigned char>(c)) return true;
    return false;
}

// The host of an http(s) address; none for a failure and for what is not read here.
std::optional<std::string> host_lesen(std::string_view roh) {
    if (roh.empty() || roh.front() == '[') return std::nullopt;
    std::string domain = prozent_auf(roh);
    if (!nur_ascii(domain)) return std::nullopt;
    domain = ascii_klein(std::string_view(domain));
    for (auto label : teilen(domain, '.'))
        if (label.starts_with("xn--")) return std::nullopt;
    for (char c : domain)
        if (verbotener_hostcode(static_cast<unsigned char>(c))) return std::nullopt;
    if (endet_mit_zahl(domain)) return ipv4_lesen(domain);
    return domain;
}

bool punkt(std::string_view s) { return s == "." || ascii_gleich(s, "%2e"); }
bool punktpunkt(std::string_view s) {
    return s == ".." || ascii_gleich(s, ".%2e") || ascii_gleich(s, "%2e.") || ascii_gleich(s, "%2e%2e");
}

}  // namespace

std::uint16_t standardport(std::string_view schema) { return schema == "https" ? 443 : 80; }

std::optional<Url> url_lesen(std::string_view eingabe) {
    if (!gueltiges_utf8(eingabe)) return std::nullopt;
    while (!eingabe.empty() && c0_oder_leer(eingabe.front())) eingabe.remove_prefix(1);
    while (!eingabe.empty() && c0_oder_leer(eingabe.back())) eingabe.remove_suffix(1);
    std::string s;
    for (char c : eingabe)
        if (c != '\t' && c != '\n' && c != '\r') s += c;

    Url url;
    std::size_t i = 0;
    if (s.empty() || !alpha(s[0])) return std::nullopt;
    while (i < s.size() && (alpha(s[i]) || ziffer(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
    if (i == s.size() || s[i] != ':') return std::nullopt;
    url.schema = ascii_klein(std::string_view(s).substr(0, i));
    if (url.schema != "http" && url.schema != "https") return std::nullopt;
    ++i;
    while (i < s.size() && trenner(s[i])) ++i;

    // The authority: up to the first "/", "\", "?" or "#"; user part before its last "@".
    std::size_t ende = i;
    while (ende < s.size() && !trenner(s[ende]) && s[ende] != '?' && s[ende] != '#') ++ende;
    std::string_view autoritaet = std::string_view(s).substr(i, ende - i);
    if (auto at = autoritaet.rfind('@'); at != std::string_view::npos) {
        std::string_view info = autoritaet.substr(0, at);
        auto doppelpunkt = info.find(':');
        url.benutzer = kodiert(info.substr(0, doppelpunkt), Satz::benutzer);
        if (doppelpunkt != std::string_view::npos) url.passwort = kodiert(info.substr(doppelpunkt + 1), Satz::benutzer);
        autoritaet.remove_prefix(at + 1);
    }
    std::string_view hostteil = autoritaet, portteil;
    bool hat_port = false;
    bool klammer = false;
    for (std::size_t k = 0; k < autoritaet.size(); ++k) {
        if (autoritaet[k] == '[') klammer = true;
        else if (autoritaet[k] == ']') klammer = false;
        else if (autoritaet[k] == ':' && !klammer) {
            hostteil = autoritaet.substr(0, k);
            portteil = autoritaet.substr(k + 1);
            hat_port = true;
            break;
        }
    }
    auto host = host_lesen(hostteil);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
    if (hat_port && !portteil.empty()) {
        std::uint32_t port = 0;
        for (char c : portteil) {
            if (!ziffer(c)) return std::nullopt;
            port = port * 10 + static_cast<std::uint32_t>(c - '0');
            if (port > 65535) return std::nullopt;
        }
        if (port != standardport(url.schema)) url.port = static_cast<std::uint16_t>(port);
    }

    // The path, segment by segment.
    i = ende;
    if (i < s.size() && trenner(s[i])) ++i;
    std::vector<std::string> segmente;
    std::string_view rest = std::string_view(s).substr(i);
    std::size_t pfadende = rest.find_first_of("?#");
    std::string_view pfad = rest.substr(0, pfadende);
    for (std::size_t anfang = 0;;) {
        std::size_t k = anfang;
        while (k < pfad.size() && !trenner(pfad[k])) ++k;
        std::string_view segment = pfad.substr(anfang, k - anfang);
        const bool letztes = k == pfad.size();
        if (punktpunkt(segment)) {
            if (!segmente.empty()) segmente.pop_back();
            if (letztes) segmente.emplace_back();
        } else if (punkt(segment)) {
            if (letztes) segmente.emplace_back();
        } else {
            segmente.push_back(kodiert(segment, Satz::pfad));
        }
        if (letztes) break;
        anfang = k + 1;
    }
    for (const auto& segment : segmente) url.pfad += "/" + segment;
    if (url.pfad.empty()) url.pfad = "/";

    if (pfadende != std::string_view::npos) {
        rest.remove_prefix(pfadende);
        std::size_t raute = rest.find('#');
        if (rest.front() == '?')
            url.abfrage = kodiert(rest.substr(1, raute == std::string_view::npos ? raute : raute - 1), Satz::abfrage);
        if (raute != std::string_view::npos) url.fragment = kodiert(rest.substr(raute + 1), Satz::fragment);
    }
    return url;
}

}  // namespace tarnwick
