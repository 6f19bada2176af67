#include "grundlage/kodierung.hpp"

#include <iconv.h>
#include <unicode/utf8.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

struct Kodierung {
    const char* name;
    const char* iconv;  // the glibc name of the nearest converter; null: decoded here
    std::vector<const char*> labels;
};

// The Encoding Standard's table of encodings and their labels.
const std::vector<Kodierung>& kodierungen() {
    static const std::vector<Kodierung> tabelle = {
        {"UTF-8", nullptr, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
        {"IBM866", "IBM866", {"866", "cp866", "csibm866", "ibm866"}},
        {"ISO-8859-2", "ISO-8859-2",
         {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
          "latin2"}},
        {"ISO-8859-3", "ISO-8859-3",
         {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
          "latin3"}},
        {"ISO-8859-4", "ISO-8859-4",
         {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
          "latin4"}},
        {"ISO-8859-5", "ISO-8859-5",
         {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
          "iso_8859-5:1988"}},
        {"ISO-8859-6", "ISO-8859-6",
         {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
          "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
        {"ISO-8859-7", "ISO-8859-7",
         {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
          "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
        {"ISO-8859-8", "ISO-8859-8",
         {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
          "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
        {"ISO-8859-8-I", "ISO-8859-8", {"csiso88598i", "iso-8859-8-i", "logical"}},
        {"ISO-8859-10", "ISO-8859-10",
         {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
        {"ISO-8859-13", "ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
        {"ISO-8859-14", "ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
        {"ISO-8859-15", "ISO-8859-15",
         {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
        {"ISO-8859-16", "ISO-8859-16", {"iso-8859-16"}},
        {"KOI8-R", "KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
        {"KOI8-U", "KOI8-U", {"koi8-ru", "koi8-u"}},
        {"macintosh", "MACINTOSH", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
        {"windows-874", "CP874", {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
        {"windows-1250", "CP1250", {"cp1250", "windows-1250", "x-cp1250"}},
        {"windows-1251", "CP1251", {"cp1251", "windows-1251", "x-cp1251"}},
        {"windows-1252", nullptr,
         {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
          "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
          "x-cp1252"}},
        {"windows-1253", "CP1253", {"cp1253", "windows-1253", "x-cp1253"}},
        {"windows-1254", "CP1254",
         {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
          "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
        {"windows-1255", "CP1255", {"cp1255", "windows-1255", "x-cp1255"}},
        {"windows-1256", "CP1256", {"cp1256", "windows-1256", "x-cp1256"}},
        {"windows-1257", "CP1257", {"cp1257", "windows-1257", "x-cp1257"}},
        {"windows-1258", "CP1258", {"cp1258", "windows-1258", "x-cp1258"}},
        {"x-mac-cyrillic", "MAC-CYRILLIC", {"x-mac-cyrillic", "x-mac-ukrainian"}},
        {"GBK", "GB18030",
         {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk"}},
        {"gb18030", "GB18030", {"gb18030"}},
        {"Big5", "BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
        {"EUC-JP", "EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
        {"ISO-2022-JP", "ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
        {"Shift_JIS", "CP932",
         {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis"}},
        {"EUC-KR", "CP949",
         {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
          "ksc5601", "ksc_5601", "windows-949"}},
        {"replacement", nullptr,
         {"csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr", "replacement"}},
        {"UTF-16BE", nullptr, {"unicodefffe", "utf-16be"}},
        {"UTF-16LE", nullptr,
         {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
        {"x-user-defined", nullptr, {"x-user-defined"}},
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

// windows-1252 differs from Latin-1 only in 0x80 to 0x9F.
constexpr std::array<char16_t, 32> WINDOWS_1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string windows1252_dekodieren(std::string_view bytes) {
    std::string aus;
    aus.reserve(bytes.size() * 2);
    for (char z : bytes) {
        auto b = static_cast<unsigned char>(z);
        anhaengen(aus, b >= 0x80 && b <= 0x9F ? WINDOWS_1252[b - 0x80] : b);
    }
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

// Other legacy encodings through iconv; a byte it cannot read becomes U+FFFD.
std::string iconv_dekodieren(std::string_view bytes, const char* name) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8_ersetzen(bytes);
    std::string aus;
    std::array<char, 4096> puffer;
    auto* ein = const_cast<char*>(bytes.data());
    std::size_t rest = bytes.size();
    for (;;) {
        char* ziel = puffer.data();
        std::size_t frei = puffer.size();
        std::size_t r = rest ? iconv(cd, &ein, &rest, &ziel, &frei) : iconv(cd, nullptr, nullptr, &ziel, &frei);
        int fehler = errno;
        aus.append(puffer.data(), static_cast<std::size_t>(ziel - puffer.data()));
        if (r != static_cast<std::size_t>(-1)) {
            if (rest == 0) break;
            continue;
        }
        if (fehler == E2BIG) continue;
        anhaengen(aus, ERSATZ);
        if (fehler == EINVAL) break;  // incomplete sequence at the end
        ++ein;
        --rest;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return aus;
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

std::string klein(std::string_view s) {
    std::string aus(s);
    for (auto& c : aus)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return aus;
}

}  // namespace

std::optional<std::string> kodierung_fuer_label(std::string_view label) {
    while (!label.empty() && ascii_leer(label.front())) label.remove_prefix(1);
    while (!label.empty() && ascii_leer(label.back())) label.remove_suffix(1);
    std::string gesucht = klein(label);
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
    // media-type = type "/" subtype *( OWS ";" OWS parameter ), parameter = token "=" ( token / quoted-string )
    std::size_t i = 0;
    auto ows = [&] {
        while (i < typ.size() && (typ[i] == ' ' || typ[i] == '\t')) ++i;
    };
    auto token = [&] {
        std::size_t anfang = i;
        while (i < typ.size() && tokenzeichen(typ[i])) ++i;
        return typ.substr(anfang, i - anfang);
    };
    ows();
    if (token().empty() || i >= typ.size() || typ[i] != '/') return std::nullopt;
    ++i;
    if (token().empty()) return std::nullopt;
    std::optional<std::string> zeichensatz;
    for (;;) {
        ows();
        if (i == typ.size()) break;
        if (typ[i] != ';') return std::nullopt;
        ++i;
        ows();
        std::string name = klein(token());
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
            wert = std::string(token());
            if (wert.empty()) return std::nullopt;
        }
        if (name == "charset" && !zeichensatz) zeichensatz = std::move(wert);
    }
    return zeichensatz;
}

std::string dekodieren(std::string_view bytes, std::string_view name) {
    const Kodierung* k = finden(name);
    if (!k || name == "UTF-8") return utf8_ersetzen(bytes);
    if (name == "UTF-16LE") return utf16_dekodieren(bytes, false);
    if (name == "UTF-16BE") return utf16_dekodieren(bytes, true);
    if (name == "windows-1252") return windows1252_dekodieren(bytes);
    if (name == "x-user-defined") return benutzerdefiniert_dekodieren(bytes);
    if (name == "replacement") return bytes.empty() ? std::string() : std::string("\xEF\xBF\xBD");
    return iconv_dekodieren(bytes, k->iconv);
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
