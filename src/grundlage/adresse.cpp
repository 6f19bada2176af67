#include "grundlage/adresse.hpp"

#include <algorithm>

namespace tarnwick {
namespace {

void prozent(std::string& aus, unsigned char b) {
    static const char* ziffern = "0123456789ABCDEF";
    aus += '%';
    aus += ziffern[b >> 4];
    aus += ziffern[b & 15];
}

int hexwert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<Adressabschnitte> adresse_abschnitte(std::string_view adresse) {
    auto trenner = adresse.find("://");
    if (trenner == std::string_view::npos || trenner == 0) return std::nullopt;
    Adressabschnitte t;
    t.schema = adresse.substr(0, trenner);
    std::string_view nach = adresse.substr(trenner + 3);
    auto ende = std::min(nach.find_first_of("/?#"), nach.size());
    t.autoritaet = nach.substr(0, ende);
    std::string_view hinten = nach.substr(ende);
    auto frage = std::min(hinten.find_first_of("?#"), hinten.size());
    t.pfad = hinten.substr(0, frage);
    t.rest = hinten.substr(frage);
    return t;
}

std::string pfad_kodieren(std::string_view pfad) {
    std::string aus;
    bool abfrage = false;
    for (char c : pfad) {
        auto b = static_cast<unsigned char>(c);
        if (!abfrage && c == '?') {
            abfrage = true;
            aus += c;
            continue;
        }
        bool kodieren = b >= 0x7F || c == ' ' || c == '"' || c == '<' || c == '>' ||
                        (abfrage ? c == '\'' : (c == '`' || c == '{' || c == '}'));
        if (kodieren) prozent(aus, b);
        else aus += c;
    }
    return aus;
}

std::string form_kodieren(const Felder& felder) {
    std::string aus;
    auto anhaengen = [&](std::string_view s) {
        for (char c : s) {
            auto b = static_cast<unsigned char>(c);
            if (c == ' ') aus += '+';
            else if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || c == '*' ||
                     c == '-' || c == '.' || c == '_')
                aus += c;
            else prozent(aus, b);
        }
    };
    for (std::size_t i = 0; i < felder.size(); ++i) {
        if (i) aus += '&';
        anhaengen(felder[i].first);
        aus += '=';
        anhaengen(felder[i].second);
    }
    return aus;
}

std::optional<std::string> abfrage_wert(std::string_view abfrage, std::string_view name) {
    std::size_t anfang = 0;
    while (anfang <= abfrage.size()) {
        std::size_t ende = abfrage.find('&', anfang);
        if (ende == std::string_view::npos) ende = abfrage.size();
        std::string_view stueck = abfrage.substr(anfang, ende - anfang);
        if (stueck.size() > name.size() && stueck.substr(0, name.size()) == name && stueck[name.size()] == '=')
            return std::string(stueck.substr(name.size() + 1));
        anfang = ende + 1;
    }
    return std::nullopt;
}

std::string prozent_dekodieren(std::string_view text) {
    std::string aus;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int h = hexwert(text[i + 1]), l = hexwert(text[i + 2]);
            if (h >= 0 && l >= 0) {
                aus += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        aus += text[i];
    }
    return aus;
}

}  // namespace tarnwick
