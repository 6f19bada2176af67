#include "huelle/protokoll.hpp"

#include "grundlage/json.hpp"

namespace tarnwick {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sechs_bit(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

Rueckgabe text_antwort(std::string_view text) {
    return {Rueckgabe::Art::Text, json_kompakt_ersetzt(json(std::string(text))), {}};
}

std::string base64_kodieren(const Bytes& bytes) {
    std::string aus;
    aus.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= bytes[i + 2];
        aus += ALPHABET[(n >> 18) & 63];
        aus += ALPHABET[(n >> 12) & 63];
        aus += i + 1 < bytes.size() ? ALPHABET[(n >> 6) & 63] : '=';
        aus += i + 2 < bytes.size() ? ALPHABET[n & 63] : '=';
    }
    return aus;
}

Bytes base64_dekodieren(std::string_view text) {
    Bytes aus;
    std::uint32_t puffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        int w = sechs_bit(c);
        if (w < 0) continue;
        puffer = (puffer << 6) | static_cast<std::uint32_t>(w);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            aus.push_back(static_cast<std::uint8_t>((puffer >> bits) & 0xFF));
        }
    }
    return aus;
}

std::string antwort_text(const Rueckgabe& r) {
    switch (r.art) {
        case Rueckgabe::Art::Bytes: return "b" + base64_kodieren(r.bytes);
        case Rueckgabe::Art::Erfolg: return "o" + r.json;
        case Rueckgabe::Art::Fehler: return "f" + r.json;
        case Rueckgabe::Art::Text: return "t" + r.json;
    }
    return "t" + text_antwort("nicht erlaubt").json;
}

Auftrag nachricht_lesen(const Nachricht& n, bool eigene_seite,
                        const std::function<bool(const std::string&)>& operation_erlaubt) {
    Auftrag a;
    a.antwort = text_antwort("nicht erlaubt");
    if (!n.objekt) return a;
    const std::string art = n.art.value_or("");
    const std::string name = n.name.value_or("");
    if (art == "operation") {
        if (!operation_erlaubt(name)) return a;
        a.art = Auftrag::Art::operation;
        a.name = name;
        return a;
    }
    if (art != "befehl" || !eigene_seite) return a;
    // Typed arrays do not survive the message's serialisation: bytes travel as base64.
    if (n.bytes) {
        a.argumente = base64_dekodieren(*n.bytes);
    } else {
        try {
            a.argumente = json_parsen(n.json.value_or(""));
        } catch (const JsonFehler& e) {
            std::string grund = e.meldung;
            if (e.zeile) grund += " at line " + std::to_string(e.zeile) + " column " + std::to_string(e.spalte);
            a.antwort = text_antwort("invalid arguments for command " + name + ": " + grund);
            return a;
        }
    }
    a.art = Auftrag::Art::befehl;
    a.name = name;
    return a;
}

}  // namespace tarnwick
