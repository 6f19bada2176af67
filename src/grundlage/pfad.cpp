#include "grundlage/pfad.hpp"

#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

bool trenner(char c) { return c == '\\' || c == '/'; }

bool ascii_buchstabe(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Windows prefixes, as the platform's path parser reads them.
enum class Praefixart { keiner, laufwerk, unc, verbatim, verbatim_laufwerk, verbatim_unc, geraet };

struct Praefix {
    Praefixart art = Praefixart::keiner;
    std::size_t laenge = 0;
};

// Matches `muster` at the start, "\" in it standing for either separator.
bool beginnt_mit(std::string_view text, std::string_view muster) {
    if (text.size() < muster.size()) return false;
    for (std::size_t i = 0; i < muster.size(); ++i) {
        if (muster[i] == '\\' ? !trenner(text[i]) : text[i] != muster[i]) return false;
    }
    return true;
}

// The length of the next component and whether a separator follows it; verbatim paths
// separate with "\" only.
std::size_t komponente(std::string_view text, bool verbatim) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (verbatim ? text[i] == '\\' : trenner(text[i])) return i;
    return text.size();
}

// \\server\share or \\?\UNC\server\share: the share with its separator counts only when
// it is not empty.
std::size_t server_und_freigabe(std::string_view rest, bool verbatim, bool& beide) {
    std::size_t server = komponente(rest, verbatim);
    std::size_t laenge = server;
    std::size_t freigabe = 0;
    if (server < rest.size()) {
        freigabe = komponente(rest.substr(server + 1), verbatim);
        if (freigabe > 0) laenge = server + 1 + freigabe;
    }
    beide = server > 0 && freigabe > 0;
    return laenge;
}

Praefix praefix(std::string_view p) {
    if (beginnt_mit(p, "\\\\")) {
        std::string_view rest = p.substr(2);
        // A verbatim prefix means what it says only when written with backslashes.
        if (p.substr(0, 4) == "\\\\?\\") {
            rest = p.substr(4);
            if (beginnt_mit(rest, "UNC\\")) {
                bool beide = false;
                return {Praefixart::verbatim_unc, 8 + server_und_freigabe(rest.substr(4), true, beide)};
            }
            if (rest.size() >= 2 && ascii_buchstabe(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '\\'))
                return {Praefixart::verbatim_laufwerk, 6};
            return {Praefixart::verbatim, 4 + komponente(rest, true)};
        }
        if (beginnt_mit(rest, ".\\")) return {Praefixart::geraet, 4 + komponente(rest.substr(2), false)};
        bool beide = false;
        std::size_t laenge = server_und_freigabe(rest, false, beide);
        if (beide) return {Praefixart::unc, 2 + laenge};
        return {};
    }
    if (p.size() >= 2 && ascii_buchstabe(p[0]) && p[1] == ':') return {Praefixart::laufwerk, 2};
    return {};
}

bool windows_absolut(std::string_view p) {
    Praefix v = praefix(p);
    switch (v.art) {
        case Praefixart::keiner: return false;
        // Only a drive needs a root of its own: C:x is relative to C:'s current folder.
        case Praefixart::laufwerk: return p.size() > 2 && trenner(p[2]);
        default: return true;
    }
}

std::string posix_anfuegen(std::string_view basis, std::string_view teil) {
    if (!teil.empty() && teil.front() == '/') return std::string(teil);
    std::string aus(basis);
    if (!aus.empty() && aus.back() != '/') aus += '/';
    aus += teil;
    return aus;
}

std::string windows_anfuegen(std::string_view basis, std::string_view teil) {
    Praefix b = praefix(basis);
    bool trenner_noetig = !basis.empty() && !trenner(basis.back());
    if (b.art == Praefixart::laufwerk && b.laenge == basis.size()) trenner_noetig = false;
    if (windows_absolut(teil) || praefix(teil).art != Praefixart::keiner) return std::string(teil);
    if (!teil.empty() && trenner(teil.front())) return std::string(basis.substr(0, b.laenge)).append(teil);
    std::string aus(basis);
    if (trenner_noetig) aus += '\\';
    aus += teil;
    return aus;
}

}  // namespace

std::string pfad_normal(std::string_view pfad) {
    std::string aus(pfad);
    for (char& c : aus)
        if (c == '/') c = '\\';
    while (!aus.empty() && aus.back() == '\\') aus.pop_back();
    return kleinschreiben(aus);
}

std::string pfad_ohne_endtrenner(std::string_view pfad, Pfadstil stil) {
    // A root without its separator would name something else: C: is the drive's current
    // folder, and an empty text is no folder at all.
    std::size_t wurzel = 0;
    if (stil == Pfadstil::windows) wurzel = praefix(pfad).laenge;
    if (wurzel < pfad.size() && (stil == Pfadstil::windows ? trenner(pfad[wurzel]) : pfad[wurzel] == '/')) ++wurzel;
    std::size_t ende = pfad.size();
    while (ende > wurzel && trenner(pfad[ende - 1])) --ende;
    return std::string(pfad.substr(0, ende));
}

bool pfad_liegt_in(std::string_view pfad, std::string_view ordner) {
    std::string o = pfad_normal(ordner);
    if (o.empty()) return false;
    o += '\\';
    return pfad_normal(pfad).starts_with(o);
}

std::optional<std::string> pfad_anfang(std::string_view pfad) {
    if (pfad.empty()) return std::nullopt;
    if (Praefix v = praefix(pfad); v.art != Praefixart::keiner) return kleinschreiben(pfad.substr(0, v.laenge));
    if (trenner(pfad.front())) return "\\";
    return kleinschreiben(pfad.substr(0, komponente(pfad, false)));
}

bool pfad_absolut(std::string_view pfad, Pfadstil stil) {
    if (stil == Pfadstil::posix) return !pfad.empty() && pfad.front() == '/';
    return windows_absolut(pfad);
}

std::string pfad_anfuegen(std::string_view basis, std::string_view teil, Pfadstil stil) {
    return stil == Pfadstil::posix ? posix_anfuegen(basis, teil) : windows_anfuegen(basis, teil);
}

std::string pfad_verbinden_text(std::string_view basis, std::string_view relativ, Pfadstil stil) {
    const char sep = stil == Pfadstil::posix ? '/' : '\\';
    auto endet_mit_trenner = [&](const std::string& s) {
        return !s.empty() && (s.back() == '/' || (stil == Pfadstil::windows && s.back() == '\\'));
    };
    std::string aus(basis);
    while (!relativ.empty()) {
        std::size_t ende = relativ.find('/');
        std::string_view teil = relativ.substr(0, ende);
        relativ = ende == std::string_view::npos ? std::string_view{} : relativ.substr(ende + 1);
        if (teil.empty() || teil == ".") continue;
        if (!aus.empty() && !endet_mit_trenner(aus)) aus += sep;
        aus += teil;
    }
    return aus;
}

std::string pfad_text(const std::filesystem::path& pfad) {
    auto u = pfad.u8string();
    return utf8_ersetzen(std::string_view(reinterpret_cast<const char*>(u.data()), u.size()));
}

std::filesystem::path pfad_aus_text(std::string_view text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

bool pfad_innerhalb(const std::filesystem::path& innen, const std::filesystem::path& aussen) {
    auto i = innen.begin();
    for (auto a = aussen.begin(); a != aussen.end(); ++a, ++i) {
        if (a->empty()) continue;  // a closing separator
        if (i == innen.end() || *i != *a) return false;
    }
    return true;
}

bool pfadtext_gueltig(std::string_view text) {
    return text.find('\0') == std::string_view::npos && text.size() <= plattform::laengster_pfad() &&
           gueltiges_utf8(text);
}

bool dateinamenzeichen(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

std::string dateiname_saeubern(std::string_view name) {
    std::string aus;
    for (char c : name)
        if (dateinamenzeichen(c)) aus += c;
    return aus;
}

}  // namespace tarnwick
