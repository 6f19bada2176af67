#include "grundlage/kodierung.hpp"

#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

#include "grundlage/kodierung_tabellen.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

enum class Art : std::uint8_t {
    utf8, utf16le, utf16be, einzelbyte, gb18030, big5, euc_jp, iso_2022_jp, shift_jis, euc_kr, ersatz,
    benutzerdefiniert,
};

struct Kodierung {
    const char* name;
    Art art;
    Index index;  // the single-byte encodings' index
    std::vector<const char*> labels;
};

// The Encoding Standard's table of encodings and their labels.
const std::vector<Kodierung>& kodierungen() {
    static const std::vector<Kodierung> tabelle = {
        {"UTF-8", Art::utf8, {}, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
        {"IBM866", Art::einzelbyte, Index::ibm866, {"866", "cp866", "csibm866", "ibm866"}},
        {"ISO-8859-2", Art::einzelbyte, Index::iso_8859_2,
         {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
          "latin2"}},
        {"ISO-8859-3", Art::einzelbyte, Index::iso_8859_3,
         {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
          "latin3"}},
        {"ISO-8859-4", Art::einzelbyte, Index::iso_8859_4,
         {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
          "latin4"}},
        {"ISO-8859-5", Art::einzelbyte, Index::iso_8859_5,
         {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
          "iso_8859-5:1988"}},
        {"ISO-8859-6", Art::einzelbyte, Index::iso_8859_6,
         {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
          "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
        {"ISO-8859-7", Art::einzelbyte, Index::iso_8859_7,
         {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
          "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {"ISO-8859-8", Art::einzelbyte, Index::iso_8859_8,
         {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
          "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
        {"ISO-8859-8-I", Art::einzelbyte, Index::iso_8859_8, {"csiso88598i", "iso-8859-8-i", "logical"}},
        {"ISO-8859-10", Art::einzelbyte, Index::iso_8859_10,
         {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {"ISO-8859-13", Art::einzelbyte, Index::iso_8859_13, {"iso-8859-13", "iso8859-13", "iso885913"}},
        {"ISO-8859-14", Art::einzelbyte, Index::iso_8859_14, {"iso-8859-14", "iso8859-14", "iso885914"}},
        {"ISO-8859-15", Art::einzelbyte, Index::iso_8859_15,
         {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {"ISO-8859-16", Art::einzelbyte, Index::iso_8859_16, {"iso-8859-16"}},
        {"KOI8-R", Art::einzelbyte, Index::koi8_r, {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {"KOI8-U", Art::einzelbyte, Index::koi8_u, {"koi8-ru", "koi8-u"}},
        {"macintosh", Art::einzelbyte, Index::macintosh, {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {"windows-874", Art::einzelbyte, Index::windows_874, {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {"windows-1250", Art::einzelbyte, Index::windows_1250, {"cp1250", "windows-1250", "x-cp1250"}},
        {"windows-1251", Art::einzelbyte, Index::windows_1251, {"cp1251", "windows-1251", "x-cp1251"}},
        {"windows-1252", Art::einzelbyte, Index::windows_1252,
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
          "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
          "x-cp1252"}},
        {"windows-1253", Art::einzelbyte, Index::windows_1253, {"cp1253", "windows-1253", "x-cp1253"}},
        {"windows-1254", Art::einzelbyte, Index::windows_1254,
         {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
          "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
        {"windows-1255", Art::einzelbyte, Index::windows_1255, {"cp1255", "windows-1255", "x-cp1255"}},
        {"windows-1256", Art::einzelbyte, Index::windows_1256, {"cp1256", "windows-1256", "x-cp1256"}},
        {"windows-1257", Art::einzelbyte, Index::windows_1257, {"cp1257", "windows-1257", "x-cp1257"}},
        {"windows-1258", Art::einzelbyte, Index::windows_1258, {"cp1258", "windows-1258", "x-cp1258"}},
        {"x-mac-cyrillic", Art::einzelbyte, Index::x_mac_cyrillic, {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {"GBK", Art::gb18030, {},
         {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
        {"gb18030", Art::gb18030, {}, {"gb18030"}},
        {"Big5", Art::big5, {}, {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"EUC-JP", Art::euc_jp, {}, {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {"ISO-2022-JP", Art::iso_2022_jp, {}, {"csiso2022jp", "iso-2022-jp"}},
        {"Shift_JIS", Art::shift_jis, {},
         {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
        {"EUC-KR", Art::euc_kr, {},
         {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
          "ksc5601", "ksc_5601", "windows-949"}},
        {"replacement", Art::ersatz, {},
         {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
        {"UTF-16BE", Art::utf16be, {}, {"unicodefffe", "utf-16be"}},
        {"UTF-16LE", Art::utf16le, {},
         {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
        {"x-user-defined", Art::benutzerdefiniert, {}, {"x-user-defined"}},
    };
    return tabelle;
}

const Kodierung* finden(std::string_view name) {
    for (const auto& k : kodierungen())
        if (name == k.name) return &k;
    return nullptr;
}

constexpr char32_t ERSATZ = 0xFFFD;

void anhaengen(std::string& aus, char32_t c) {
    char puffer[U8_MAX_LENGTH];
    std::int32_t laenge = 0;
    U8_APPEND_UNSAFE(puffer, laenge, static_cast<UChar32>(c));
    aus.append(puffer, static_cast<std::size_t>(laenge));
}

std::string utf16_dekodieren(std::string_view bytes, bool gross) {
    std::string aus;
    aus.reserve(bytes.size());
    std::optional<unsigned> fuehrend_byte;
    std::optional<char16_t> fuehrend_ersatz;
    for (char z : bytes) {
        auto b = static_cast<unsigned char>(z);
        if (!fuehrend_byte) {
            fuehrend_byte = b;
            continue;
        }
        auto einheit = static_cast<char16_t>(gross ? (*fuehrend_byte << 8) | b : (b << 8) | *fuehrend_byte);
        fuehrend_byte.reset();
        if (fuehrend_ersatz) {
            char16_t hoch = *fuehrend_ersatz;
            fuehrend_ersatz.reset();
            if (einheit >= 0xDC00 && einheit <= 0xDFFF) {
                anhaengen(aus, 0x10000 + ((char32_t(hoch) - 0xD800) << 10) + (einheit - 0xDC00));
                continue;
            }
            anhaengen(aus, ERSATZ);  // and the unit is read again below
        }
        if (einheit >= 0xD800 && einheit <= 0xDBFF) {
            fuehrend_ersatz = einheit;
        } else if (einheit >= 0xDC00 && einheit <= 0xDFFF) {
            anhaengen(aus, ERSATZ);
        } else {
            anhaengen(aus, einheit);
        }
    }
    if (fuehrend_byte || fuehrend_ersatz) anhaengen(aus, ERSATZ);
    return aus;
}

std::string benutzerdefiniert_dekodieren(std::string_view bytes) {
    std::string aus;
    for (char z : bytes) {
        auto b = static_cast<unsigned char>(z);
        anhaengen(aus, b < 0x80 ? char32_t(b) : char32_t(0xF780 + b - 0x80));
    }
    return aus;
}

std::string einzelbyte_dekodieren(std::string_view bytes, Index index) {
    std::string aus;
    aus.reserve(bytes.size() * 2);
    for (char z : bytes) {
        auto b = static_cast<unsigned char>(z);
        if (b < 0x80) {
            aus += z;
            continue;
        }
        char32_t c = index_codepunkt(index, b - 0x80u);
        anhaengen(aus, c ? c : ERSATZ);
    }
    return aus;
}

// Appends `c` unless it is 0 (the index has nothing there); says whether it did.
bool ausgeben(std::string& aus, char32_t c) {
    if (c == 0) return false;
    anhaengen(aus, c);
    return true;
}

// The frame shared by Big5, EUC-KR and Shift_JIS: `einzeln` handles a byte outside ASCII when no
// lead byte is pending and says whether it is one; `paar` decodes a lead and the byte after it
// and says whether that gave a character. A failed pair is one U+FFFD, and an ASCII byte after a
// lead is read again, so a lead byte can never hide a quote or a bracket.
template <class Einzeln, class Paar>
std::string paarweise_dekodieren(std::string_view bytes, Einzeln einzeln, Paar paar) {
    std::string aus;
    aus.reserve(bytes.size() * 2);
    unsigned lead = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned b = static_cast<unsigned char>(bytes[i]);
        if (lead != 0) {
            unsigned l = lead;
            lead = 0;
            if (paar(aus, l, b)) continue;
            anhaengen(aus, ERSATZ);
            if (b < 0x80) --i;
        } else if (b < 0x80) {
            aus += static_cast<char>(b);
        } else if (einzeln(aus, b)) {
            lead = b;
        }
    }
    if (lead != 0) anhaengen(aus, ERSATZ);
    return aus;
}

// A byte that is neither ASCII nor a lead byte where it stands.
bool fehlerhaft(std::string& aus) {
    anhaengen(aus, ERSATZ);
    return false;
}

std::string big5_dekodieren(std::string_view bytes) {
    return paarweise_dekodieren(
        bytes, [](std::string& aus, unsigned b) { return (b >= 0x81 && b <= 0xFE) || fehlerhaft(aus); },
        [](std::string& aus, unsigned lead, unsigned b) {
            if (!((b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE))) return false;
            std::uint32_t zeiger = (lead - 0x81) * 157 + (b - (b < 0x7F ? 0x40 : 0x62));
            // Four pointers stand for a letter with a combining mark, which no single code point is.
            switch (zeiger) {
                case 1133: return ausgeben(aus, 0x00CA) && ausgeben(aus, 0x0304);
                case 1135: return ausgeben(aus, 0x00CA) && ausgeben(aus, 0x030C);
                case 1164: return ausgeben(aus, 0x00EA) && ausgeben(aus, 0x0304);
                case 1166: return ausgeben(aus, 0x00EA) && ausgeben(aus, 0x030C);
                default: return ausgeben(aus, index_codepunkt(Index::big5, zeiger));
            }
        });
}

std::string euc_kr_dekodieren(std::string_view bytes) {
    return paarweise_dekodieren(
        bytes, [](std::string& aus, unsigned b) { return (b >= 0x81 && b <= 0xFE) || fehlerhaft(aus); },
        [](std::string& aus, unsigned lead, unsigned b) {
            return b >= 0x41 && b <= 0xFE && ausgeben(aus, index_codepunkt(Index::euc_kr, (lead - 0x81) * 190 + (b - 0x41)));
        });
}

std::string shift_jis_dekodieren(std::string_view bytes) {
    return paarweise_dekodieren(
        bytes,
        [](std::string& aus, unsigned b) {
            if (b == 0x80) return !ausgeben(aus, 0x80);
            if (b >= 0xA1 && b <= 0xDF) return !ausgeben(aus, 0xFF61 - 0xA1 + b);
            return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC) || fehlerhaft(aus);
        },
        [](std::string& aus, unsigned lead, unsigned b) {
            if (!((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC))) return false;
            std::uint32_t zeiger = (lead - (lead < 0xA0 ? 0x81 : 0xC1)) * 188 + b - (b < 0x7F ? 0x40 : 0x41);
            // Windows' user-defined characters, in the private use area.
            if (zeiger >= 8836 && zeiger <= 10715) return ausgeben(aus, 0xE000 - 8836 + zeiger);
            return ausgeben(aus, index_codepunkt(Index::jis0208, zeiger));
        });
}

std::string euc_jp_dekodieren(std::string_view bytes) {
    std::string aus;
    aus.reserve(bytes.size() * 2);
    unsigned lead = 0;
    bool jis0212 = false;  // after 0x8F: the next two bytes are JIS X 0212
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned b = static_cast<unsigned char>(bytes[i]);
        if (lead == 0x8E && b >= 0xA1 && b <= 0xDF) {
            lead = 0;
            anhaengen(aus, 0xFF61 - 0xA1 + b);
        } else if (lead == 0x8F && b >= 0xA1 && b <= 0xFE) {
            jis0212 = true;
            lead = b;
        } else if (lead != 0) {
            unsigned l = lead;
            lead = 0;
            char32_t c = 0;
            if (l >= 0xA1 && l <= 0xFE && b >= 0xA1 && b <= 0xFE)
                c = index_codepunkt(jis0212 ? Index::jis0212 : Index::jis0208, (l - 0xA1) * 94 + b - 0xA1);
            jis0212 = false;
            if (ausgeben(aus, c)) continue;
            anhaengen(aus, ERSATZ);
            if (b < 0x80) --i;
        } else if (b < 0x80) {
            aus += static_cast<char>(b);
        } else if (b == 0x8E || b == 0x8F || (b >= 0xA1 && b <= 0xFE)) {
            lead = b;
        } else {
            anhaengen(aus, ERSATZ);
        }
    }
    if (lead != 0) anhaengen(aus, ERSATZ);
    return aus;
}

std::string gb18030_dekodieren(std::string_view bytes) {
    std::string aus;
    aus.reserve(bytes.size() * 2);
    unsigned erstes = 0, zweites = 0, drittes = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned b = static_cast<unsigned char>(bytes[i]);
        if (drittes != 0) {
            if (b < 0x30 || b > 0x39) {
                // Only the first byte is used up: the second, third and this one are read again.
                erstes = zweites = drittes = 0;
                anhaengen(aus, ERSATZ);
                i -= 3;
                continue;
            }
            std::uint32_t zeiger = (erstes - 0x81) * (10 * 126 * 10) + (zweites - 0x30) * (10 * 126) +
                                   (drittes - 0x81) * 10 + b - 0x30;
            erstes = zweites = drittes = 0;
            char32_t c = gb18030_bereich_codepunkt(zeiger);
            anhaengen(aus, c ? c : ERSATZ);
        } else if (zweites != 0) {
            if (b >= 0x81 && b <= 0xFE) {
                drittes = b;
                continue;
            }
            erstes = zweites = 0;
            anhaengen(aus, ERSATZ);
            i -= 2;
        } else if (erstes != 0) {
            if (b >= 0x30 && b <= 0x39) {
                zweites = b;
                continue;
            }
            unsigned l = erstes;
            erstes = 0;
            char32_t c = 0;
            if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE))
                c = index_codepunkt(Index::gb18030, (l - 0x81) * 190 + (b - (b < 0x7F ? 0x40 : 0x41)));
            if (ausgeben(aus, c)) continue;
            anhaengen(aus, ERSATZ);
            if (b < 0x80) --i;
        } else if (b < 0x80) {
            aus += static_cast<char>(b);
        } else if (b == 0x80) {
            anhaengen(aus, 0x20AC);
        } else if (b <= 0xFE) {
            erstes = b;
        } else {
            anhaengen(aus, ERSATZ);
        }
    }
    if (erstes != 0 || zweites != 0 || drittes != 0) anhaengen(aus, ERSATZ);
    return aus;
}

std::string iso_2022_jp_dekodieren(std::string_view bytes) {
    enum class Zustand { ascii, roman, katakana, lead, trail, escape_anfang, escape };
    Zustand zustand = Zustand::ascii;
    Zustand ausgabe_zustand = Zustand::ascii;  // where an escape sequence returns to
    unsigned lead = 0;
    // True right after an escape sequence: a second one straight after it is an error, so that
    // escapes cannot hide text between them.
    bool ausgabe = false;
    std::string aus;
    aus.reserve(bytes.size() * 2);
    std::size_t i = 0;
    for (;;) {
        const bool ende = i == bytes.size();
        const unsigned b = ende ? 0 : static_cast<unsigned char>(bytes[i++]);
        switch (zustand) {
            case Zustand::ascii:
            case Zustand::roman:
            case Zustand::katakana:
            case Zustand::lead:
                if (ende) return aus;
                if (b == 0x1B) {
                    zustand = Zustand::escape_anfang;
                    continue;
                }
                ausgabe = false;
                if (zustand == Zustand::ascii && b < 0x80 && b != 0x0E && b != 0x0F) {
                    aus += static_cast<char>(b);
                } else if (zustand == Zustand::roman && b < 0x80 && b != 0x0E && b != 0x0F) {
                    anhaengen(aus, b == 0x5C ? 0x00A5 : b == 0x7E ? 0x203E : b);
                } else if (zustand == Zustand::katakana && b >= 0x21 && b <= 0x5F) {
                    anhaengen(aus, 0xFF61 - 0x21 + b);
                } else if (zustand == Zustand::lead && b >= 0x21 && b <= 0x7E) {
                    lead = b;
                    zustand = Zustand::trail;
                } else {
                    anhaengen(aus, ERSATZ);
                }
                continue;
            case Zustand::trail:
                if (!ende && b == 0x1B) {
                    zustand = Zustand::escape_anfang;
                    anhaengen(aus, ERSATZ);
                    continue;
                }
                zustand = Zustand::lead;
                if (!ende && b >= 0x21 && b <= 0x7E) {
                    char32_t c = index_codepunkt(Index::jis0208, (lead - 0x21) * 94 + b - 0x21);
                    anhaengen(aus, c ? c : ERSATZ);
                } else {
                    anhaengen(aus, ERSATZ);
                }
                continue;
            case Zustand::escape_anfang:
                if (!ende && (b == 0x24 || b == 0x28)) {
                    lead = b;
                    zustand = Zustand::escape;
                    continue;
                }
                if (!ende) --i;
                ausgabe = false;
                zustand = ausgabe_zustand;
                anhaengen(aus, ERSATZ);
                continue;
            case Zustand::escape: {
                const unsigned l = lead;
                lead = 0;
                std::optional<Zustand> neu;
                if (!ende && l == 0x28 && b == 0x42) neu = Zustand::ascii;
                if (!ende && l == 0x28 && b == 0x4A) neu = Zustand::roman;
                if (!ende && l == 0x28 && b == 0x49) neu = Zustand::katakana;
                if (!ende && l == 0x24 && (b == 0x40 || b == 0x42)) neu = Zustand::lead;
                if (neu) {
                    zustand = ausgabe_zustand = *neu;
                    if (ausgabe) anhaengen(aus, ERSATZ);
                    ausgabe = true;
                    continue;
                }
                // Not an escape this decoder knows: its bytes after ESC are read again as text.
                i -= ende ? 1 : 2;
                ausgabe = false;
                zustand = ausgabe_zustand;
                anhaengen(aus, ERSATZ);
                continue;
            }
        }
    }
}

bool ascii_leer(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

bool tokenzeichen(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
        case '-': case '.': case '^': case '_': case '`': case '|': case '~': return true;
        default: return false;
    }
}

}  // namespace

std::optional<std::string> kodierung_fuer_label(std::string_view label) {
    while (!label.empty() && ascii_leer(label.front())) label.remove_prefix(1);
    while (!label.empty() && ascii_leer(label.back())) label.remove_suffix(1);
    std::string gesucht = ascii_klein(label);
    for (const auto& k : kodierungen())
        for (const char* l : k.labels)
            if (gesucht == l) return std::string(k.name);
    return std::nullopt;
}

std::optional<std::string> zeichensatz_aus_typ(std::string_view typ) {
    for (char c : typ) {
        auto b = static_cast<unsigned char>(c);
        if (!(b == '\t' || (b >= 0x20 && b < 0x7F))) return std::nullopt;
    }
    // media-type = type "/" subtype *( OWS ";" OWS [ parameter ] ),
    // parameter = token "=" ( token / quoted-string ): empty parameters (";;", a final ";") are allowed.
    std::size_t i = 0;
    auto ows = [&] {
        while (i < typ.size() && (typ[i] == ' ' || typ[i] == '\t')) ++i;
    };
    // An unquoted value may also hold ":", as labels such as "iso_8859-1:1987" do.
    auto token = [&](bool wert) {
        std::size_t anfang = i;
        while (i < typ.size() && (tokenzeichen(typ[i]) || (wert && typ[i] == ':'))) ++i;
        return typ.substr(anfang, i - anfang);
    };
    ows();
    if (token(false).empty() || i >= typ.size() || typ[i] != '/') return std::nullopt;
    ++i;
    if (token(false).empty()) return std::nullopt;
    std::optional<std::string> zeichensatz;
    for (;;) {
        ows();
        if (i == typ.size()) break;
        if (typ[i] != ';') return std::nullopt;
        ++i;
        ows();
        if (i == typ.size() || typ[i] == ';') continue;
        std::string name = ascii_klein(token(false));
        if (name.empty() || i >= typ.size() || typ[i] != '=') return std::nullopt;
        ++i;
        std::string wert;
        if (i < typ.size() && typ[i] == '"') {
            ++i;
            bool zu = false;
            while (i < typ.size()) {
                char c = typ[i++];
                if (c == '"') {
                    zu = true;
                    break;
                }
                if (c == '\\' && i < typ.size()) c = typ[i++];
                wert += c;
            }
            if (!zu) return std::nullopt;
        } else {
            wert = std::string(token(true));
            if (wert.empty()) return std::nullopt;
        }
        if (name == "charset" && !zeichensatz) zeichensatz = std::move(wert);
    }
    return zeichensatz;
}

std::string dekodieren(std::string_view bytes, std::string_view name) {
    const Kodierung* k = finden(name);
    switch (k ? k->art : Art::utf8) {
        case Art::utf8: return utf8_ersetzen(bytes);
        case Art::utf16le: return utf16_dekodieren(bytes, false);
        case Art::utf16be: return utf16_dekodieren(bytes, true);
        case Art::einzelbyte: return einzelbyte_dekodieren(bytes, k->index);
        case Art::gb18030: return gb18030_dekodieren(bytes);
        case Art::big5: return big5_dekodieren(bytes);
        case Art::euc_jp: return euc_jp_dekodieren(bytes);
        case Art::iso_2022_jp: return iso_2022_jp_dekodieren(bytes);
        case Art::shift_jis: return shift_jis_dekodieren(bytes);
        case Art::euc_kr: return euc_kr_dekodieren(bytes);
        case Art::ersatz: return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
        case Art::benutzerdefiniert: return benutzerdefiniert_dekodieren(bytes);
    }
    return utf8_ersetzen(bytes);
}

std::string antworttext(std::string_view bytes, const std::optional<std::string>& inhaltstyp) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return utf8_ersetzen(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFE\xFF") return utf16_dekodieren(bytes.substr(2), true);
    if (bytes.substr(0, 2) == "\xFF\xFE") return utf16_dekodieren(bytes.substr(2), false);
    std::string kodierung = "UTF-8";
    if (inhaltstyp)
        if (auto zs = zeichensatz_aus_typ(*inhaltstyp))
            if (auto k = kodierung_fuer_label(*zs)) kodierung = *k;
    return dekodieren(bytes, kodierung);
}

}  // namespace tarnwick
