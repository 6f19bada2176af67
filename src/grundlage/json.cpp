#include "grundlage/json.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace tarnwick {
namespace {

class Leser {
public:
    Leser(std::string_view text, DoppelterSchluessel doppelt) : t_(text), doppelt_(doppelt) {}

    json alles() {
        if (t_.size() >= 3 && std::memcmp(t_.data(), "\xEF\xBB\xBF", 3) == 0)
            fehler("expected value");
        leer();
        if (p_ >= t_.size()) fehler("EOF while parsing a value");
        json wert = wert_lesen(0);
        leer();
        if (p_ < t_.size()) fehler("trailing characters");
        return wert;
    }

private:
    std::string_view t_;
    DoppelterSchluessel doppelt_;
    std::size_t p_ = 0;

    [[noreturn]] void fehler(const std::string& meldung) const { fehler_bei(meldung, p_); }

    [[noreturn]] void fehler_bei(const std::string& meldung, std::size_t stelle) const {
        std::size_t zeile = 1, spalte = 0;
        for (std::size_t i = 0; i < stelle && i < t_.size(); ++i) {
            if (t_[i] == '\n') { ++zeile; spalte = 0; }
            else if ((static_cast<unsigned char>(t_[i]) & 0xC0) != 0x80) ++spalte;
        }
        if (stelle < t_.size()) ++spalte;
        throw JsonFehler{meldung, zeile, spalte};
    }

    void leer() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r')) ++p_;
    }

    bool ist(char c) const { return p_ < t_.size() && t_[p_] == c; }

    json wert_lesen(int tiefe) {
        if (p_ >= t_.size()) fehler("EOF while parsing a value");
        char c = t_[p_];
        switch (c) {
            case '{': return objekt(tiefe + 1);
            case '[': return feld(tiefe + 1);
            case '"': return text_lesen();
            case 't': wort("true"); return true;
            case 'f': wort("false"); return false;
            case 'n': wort("null"); return nullptr;
            default:
                if (c == '-' || (c >= '0' && c <= '9')) return zahl();
                fehler("expected value");
        }
    }

    void wort(std::string_view w) {
        if (t_.substr(p_, w.size()) != w) fehler("expected ident");
        p_ += w.size();
    }

    json objekt(int tiefe) {
        if (tiefe > JSON_TIEFE) fehler("recursion limit exceeded");
        ++p_;
        json aus = json::object();
        leer();
        if (ist('}')) { ++p_; return aus; }
        for (;;) {
            leer();
            if (!ist('"')) fehler(p_ >= t_.size() ? "EOF while parsing an object" : "key must be a string");
            std::size_t anfang = p_;
            std::string schluessel = text_roh();
            if (doppelt_ == DoppelterSchluessel::fehler && aus.contains(schluessel)) fehler_bei("duplicate field `" + schluessel + "`", anfang);
            leer();
            if (!ist(':')) fehler(p_ >= t_.size() ? "EOF while parsing an object" : "expected `:`");
            ++p_;
            leer();
            aus[schluessel] = wert_lesen(tiefe);
            leer();
            if (ist(',')) { ++p_; continue; }
            if (ist('}')) { ++p_; return aus; }
            fehler(p_ >= t_.size() ? "EOF while parsing an object" : "expected `,` or `}`");
        }
    }

    json feld(int tiefe) {
        if (tiefe > JSON_TIEFE) fehler("recursion limit exceeded");
        ++p_;
        json aus = json::array();
        leer();
        if (ist(']')) { ++p_; return aus; }
        for (;;) {
            leer();
            aus.push_back(wert_lesen(tiefe));
            leer();
            if (ist(',')) { ++p_; continue; }
            if (ist(']')) { ++p_; return aus; }
            fehler(p_ >= t_.size() ? "EOF while parsing a list" : "expected `,` or `]`");
        }
    }

    json text_lesen() { return text_roh(); }

    static void utf8_anhaengen(std::string& aus, std::uint32_t z) {
        if (z < 0x80) aus += static_cast<char>(z);
        else if (z < 0x800) { aus += static_cast<char>(0xC0 | (z >> 6)); aus += static_cast<char>(0x80 | (z & 0x3F)); }
        else if (z < 0x10000) {
            aus += static_cast<char>(0xE0 | (z >> 12));
            aus += static_cast<char>(0x80 | ((z >> 6) & 0x3F));
            aus += static_cast<char>(0x80 | (z & 0x3F));
        } else {
            aus += static_cast<char>(0xF0 | (z >> 18));
            aus += static_cast<char>(0x80 | ((z >> 12) & 0x3F));
            aus += static_cast<char>(0x80 | ((z >> 6) & 0x3F));
            aus += static_cast<char>(0x80 | (z & 0x3F));
        }
    }

    std::uint32_t hex4() {
        if (p_ + 4 > t_.size()) { p_ = t_.size(); fehler("EOF while parsing a string"); }
        std::uint32_t z = 0;
        for (int i = 0; i < 4; ++i) {
            char c = t_[p_];
            z <<= 4;
            if (c >= '0' && c <= '9') z |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') z |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') z |= static_cast<std::uint32_t>(c - 'A' + 10);
            else fehler("invalid escape");
            ++p_;
        }
        return z;
    }

    // Length of a valid UTF-8 sequence at p_, or 0.
    std::size_t utf8_laenge() const {
        auto b = [&](std::size_t i) { return static_cast<unsigned char>(t_[p_ + i]); };
        unsigned char c = b(0);
        std::size_t n = c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
        if (n == 0 || p_ + n > t_.size()) return 0;
        for (std::size_t i = 1; i < n; ++i)
            if ((b(i) & 0xC0) != 0x80) return 0;
        if (n == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;
        if (n == 4 && ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))) return 0;
        return n;
    }

    std::string text_roh() {
        ++p_;
        std::string aus;
        for (;;) {
            if (p_ >= t_.size()) fehler("EOF while parsing a string");
            unsigned char c = static_cast<unsigned char>(t_[p_]);
            if (c == '"') { ++p_; return aus; }
            if (c < 0x20) fehler("control character (\\u0000-\\u001F) found while parsing a string");
            if (c == '\\') {
                ++p_;
                if (p_ >= t_.size()) fehler("EOF while parsing a string");
                char e = t_[p_++];
                switch (e) {
                    case '"': aus += '"'; break;
                    case '\\': aus += '\\'; break;
                    case '/': aus += '/'; break;
                    case 'b': aus += '\b'; break;
                    case 'f': aus += '\f'; break;
                    case 'n': aus += '\n'; break;
                    case 'r': aus += '\r'; break;
                    case 't': aus += '\t'; break;
                    case 'u': {
                        std::uint32_t z = hex4();
                        if (z >= 0xDC00 && z <= 0xDFFF) fehler("lone leading surrogate in hex escape");
                        if (z >= 0xD800 && z <= 0xDBFF) {
                            if (t_.substr(p_, 2) != "\\u") fehler("unexpected end of hex escape");
                            p_ += 2;
                            std::uint32_t n = hex4();
                            if (n < 0xDC00 || n > 0xDFFF) fehler("lone leading surrogate in hex escape");
                            z = 0x10000 + ((z - 0xD800) << 10) + (n - 0xDC00);
                        }
                        utf8_anhaengen(aus, z);
                        break;
                    }
                    default: --p_; fehler("invalid escape");
                }
                continue;
            }
            if (c < 0x80) { aus += static_cast<char>(c); ++p_; continue; }
            std::size_t n = utf8_laenge();
            if (n == 0) fehler("invalid unicode code point");
            aus.append(t_.substr(p_, n));
            p_ += n;
        }
    }

    json zahl() {
        std::size_t anfang = p_;
        bool ganz = true;
        if (ist('-')) ++p_;
        if (ist('0')) ++p_;
        else if (p_ < t_.size() && t_[p_] >= '1' && t_[p_] <= '9') while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
        else fehler("invalid number");
        if (ist('.')) {
            ganz = false;
            ++p_;
            if (!(p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_])))) fehler("invalid number");
            while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
        }
        if (ist('e') || ist('E')) {
            ganz = false;
            ++p_;
            if (ist('+') || ist('-')) ++p_;
            if (!(p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_])))) fehler("invalid number");
            while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
        }
        const char* a = t_.data() + anfang;
        const char* e = t_.data() + p_;
        if (ganz) {
            if (*a == '-') {
                std::int64_t z{};
                if (std::from_chars(a, e, z).ec == std::errc{}) return z;
            } else {
                std::uint64_t z{};
                if (std::from_chars(a, e, z).ec == std::errc{}) return z;
            }
        }
        double d{};
        auto r = std::from_chars(a, e, d);
        if (r.ec != std::errc{} || !std::isfinite(d)) fehler_bei("number out of range", anfang);
        return d;
    }
};

template <class J>
std::string dump(const J& wert, int einzug) {
    try {
        return wert.dump(einzug, ' ', false, J::error_handler_t::strict);
    } catch (const std::exception& e) {
        throw JsonFehler{e.what()};
    }
}

}  // namespace

json json_parsen(std::string_view text, DoppelterSchluessel doppelt) { return Leser(text, doppelt).alles(); }

std::string json_text(const json& wert) { return dump(wert, 2); }
std::string json_text(const geordnet& wert) { return dump(wert, 2); }
std::string json_kompakt(const json& wert) { return dump(wert, -1); }
std::string json_kompakt(const geordnet& wert) { return dump(wert, -1); }
std::string json_kompakt_ersetzt(const json& wert) { return wert.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string json_kompakt_ersetzt(const geordnet& wert) {
    return wert.dump(-1, ' ', false, geordnet::error_handler_t::replace);
}

std::string text_oder_leer(const json& wert, std::string_view name) {
    if (!wert.is_object()) return {};
    auto it = wert.find(name);
    return it != wert.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace tarnwick
