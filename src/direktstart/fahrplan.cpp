#include "direktstart/fahrplan.hpp"

#include <unicode/ustring.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <type_traits>

#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/pfade.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view ERSATZZEICHEN = "\xEF\xBF\xBD";

bool ziffer(char c) { return c >= '0' && c <= '9'; }

// A decimal float after every "," became ".": optional sign, digits with an optional
// fraction (at least one digit), optional exponent; inf, infinity and nan in any case.
// Beyond the range of a double it is infinite or zero, as a decimal reader rounds.
std::optional<double> gleitzahl(std::string_view roh) {
    std::string wert(roh);
    std::replace(wert.begin(), wert.end(), ',', '.');
    std::string_view rest = wert;
    bool negativ = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
        negativ = rest[0] == '-';
        rest.remove_prefix(1);
    }
    if (ascii_gleich(rest, "inf") || ascii_gleich(rest, "infinity"))
        return negativ ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (ascii_gleich(rest, "nan")) return std::numeric_limits<double>::quiet_NaN();

    std::size_t i = 0;
    std::size_t vorne = 0, hinten = 0;
    while (i < rest.size() && ziffer(rest[i])) ++i, ++vorne;
    std::size_t punkt = i;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && ziffer(rest[i])) ++i, ++hinten;
    }
    if (vorne + hinten == 0) return std::nullopt;
    std::size_t mantisse_ende = i;
    if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
        ++i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
        std::size_t exponent_ziffern = 0;
        while (i < rest.size() && ziffer(rest[i])) ++i, ++exponent_ziffern;
        if (exponent_ziffern == 0) return std::nullopt;
    }
    if (i != rest.size()) return std::nullopt;

    double zahl = 0;
    auto [stelle, fehler] = std::from_chars(rest.data(), rest.data() + rest.size(), zahl);
    if (fehler == std::errc::result_out_of_range) {
        // Where the first significant digit stands, against the exponent, tells overflow
        // from underflow.
        std::int64_t groesse = 0;
        std::size_t erste = rest.find_first_not_of("0.");
        if (erste < mantisse_ende) {
            groesse = erste < punkt ? static_cast<std::int64_t>(punkt - erste)
                                    : -static_cast<std::int64_t>(erste - punkt - 1);
        }
        if (mantisse_ende < rest.size()) {
            std::string_view exp = rest.substr(mantisse_ende + 1);
            bool minus = !exp.empty() && exp[0] == '-';
            if (!exp.empty() && (exp[0] == '+' || exp[0] == '-')) exp.remove_prefix(1);
            std::int64_t e = 0;
            for (char c : exp) e = std::min<std::int64_t>(e * 10 + (c - '0'), 1'000'000'000);
            groesse += minus ? -e : e;
        }
        zahl = groesse > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (fehler != std::errc{} || stelle != rest.data() + rest.size()) {
        return std::nullopt;
    }
    return negativ ? -zahl : zahl;
}

// One byte of ISO 8859-1 as the character of the same code point.
void latin1_anhaengen(std::string& aus, unsigned char c) {
    if (c < 0x80) {
        aus += static_cast<char>(c);
    } else {
        aus += static_cast<char>(0xC0 | (c >> 6));
        aus += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf16le_dekodieren(std::string_view bytes) {
    std::u16string einheiten(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < einheiten.size(); ++i)
        einheiten[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                             (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    if (einheiten.empty()) return {};
    // At most three UTF-8 bytes per UTF-16 unit, U+FFFD included.
    std::string aus(einheiten.size() * 3, '\0');
    std::int32_t laenge = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8WithSub(aus.data(), static_cast<std::int32_t>(aus.size()), &laenge,
                       reinterpret_cast<const UChar*>(einheiten.data()), static_cast<std::int32_t>(einheiten.size()),
                       0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(ERSATZZEICHEN);
    aus.resize(static_cast<std::size_t>(laenge));
    return aus;
}

// Every key line of the text with its index, in file order.
std::vector<Schluessel> schluessel_liste(const std::vector<std::string_view>& zeilen) {
    std::vector<Schluessel> aus;
    for (std::size_t i = 0; i < zeilen.size(); ++i)
        if (auto s = schluesselzeile(zeilen[i], i)) aus.push_back(std::move(*s));
    return aus;
}

// The values of a file: a fixed line after its keyword line, trimmed; none beyond the end.
class Werte {
public:
    explicit Werte(std::string_view text) : zeilen_(zeilen_teilen(text)), schluessel_(schluessel_liste(zeilen_)) {}

    const std::vector<Schluessel>& schluessel() const { return schluessel_; }

    std::optional<std::string_view> wert(const Schluessel& s, std::size_t versatz) const {
        if (s.zeile + versatz >= zeilen_.size()) return std::nullopt;
        return trimmen(zeilen_[s.zeile + versatz]);
    }
    std::string text(const Schluessel& s, std::size_t versatz) const { return std::string(wert(s, versatz).value_or("")); }
    template <class T>
    std::optional<T> zahl(const Schluessel& s, std::size_t versatz) const {
        auto w = wert(s, versatz);
        return w ? ganzzahl<T>(*w) : std::nullopt;
    }
    std::optional<double> gleit(const Schluessel& s, std::size_t versatz) const {
        auto w = wert(s, versatz);
        return w ? gleitzahl(*w) : std::nullopt;
    }

private:
    std::vector<std::string_view> zeilen_;
    std::vector<Schluessel> schluessel_;
};

struct Eintrag {
    std::string stamm;
    fs::path pfad;
};

struct LinienDatei {
    std::pair<std::uint64_t, std::string> ordnung;  // sortierzahl of the stem
    Eintrag datei;
};

// Stem and extension of a listed name: the extension follows the last "."; a name that
// begins with its only "." and ".." have none.
std::optional<std::pair<std::string, std::string>> stamm_und_endung(const std::string& name) {
    std::size_t punkt = name.rfind('.');
    if (name == ".." || punkt == std::string::npos || punkt == 0) return std::nullopt;
    return std::pair{name.substr(0, punkt), ascii_klein(name.substr(punkt + 1))};
}

// The game's own files, read whole as before: no bound of ours.
constexpr std::size_t OHNE_GRENZE = std::numeric_limits<std::size_t>::max();

std::optional<std::string> text_lesen(plattform::Dateisystem& ds, const fs::path& pfad) {
    std::string bytes;
    if (ds.lesen(pfad, OHNE_GRENZE, bytes)) return std::nullopt;
    return text_dekodieren(bytes);
}

}  // namespace

const Fahrt* Fahrplan::fahrt_suchen(std::string_view name) const {
    auto it = fahrten.find(ascii_klein(name));
    return it == fahrten.end() ? nullptr : &it->second;
}

const std::string& Fahrplan::halt_name(std::int64_t id) const {
    static const std::string leer;
    auto it = halte.find(id);
    return it == halte.end() ? leer : it->second;
}

template <class T>
std::optional<T> ganzzahl(std::string_view wert) {
    std::string_view ziffern = wert;
    if (!ziffern.empty() && (ziffern[0] == '+' || (std::is_signed_v<T> && ziffern[0] == '-'))) ziffern.remove_prefix(1);
    if (ziffern.empty() || !std::all_of(ziffern.begin(), ziffern.end(), ziffer)) return std::nullopt;
    // from_chars takes the "-" itself but no "+".
    const char* anfang = wert[0] == '+' ? wert.data() + 1 : wert.data();
    const char* ende = wert.data() + wert.size();
    T zahl{};
    auto [stelle, fehler] = std::from_chars(anfang, ende, zahl);
    if (fehler != std::errc{} || stelle != ende) return std::nullopt;
    return zahl;
}
template std::optional<std::int32_t> ganzzahl(std::string_view);
template std::optional<std::int64_t> ganzzahl(std::string_view);
template std::optional<std::uint64_t> ganzzahl(std::string_view);

std::string text_dekodieren(std::string_view bytes) {
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return utf16le_dekodieren(bytes.substr(2));
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    if (gueltiges_utf8(bytes)) return std::string(bytes);
    std::string aus;
    aus.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) latin1_anhaengen(aus, c);
    return aus;
}

std::vector<std::string_view> zeilen_teilen(std::string_view text) {
    std::vector<std::string_view> aus;
    while (!text.empty()) {
        std::size_t ende = text.find('\n');
        std::string_view zeile = text.substr(0, ende);
        text = ende == std::string_view::npos ? std::string_view{} : text.substr(ende + 1);
        while (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        aus.push_back(zeile);
    }
    return aus;
}

std::optional<Schluessel> schluesselzeile(std::string_view zeile, std::size_t index) {
    std::string_view t = trimmen(zeile);
    if (t.size() <= 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
    return Schluessel{index, ascii_klein(t.substr(1, t.size() - 2))};
}

Linie ttl_lesen(std::string_view stamm, std::string_view text) {
    Linie linie{std::string(stamm)};
    Werte w(text);
    for (const auto& s : w.schluessel()) {
        if (s.wort == "newtour") {
            Tour tour;
            tour.name = w.text(s, 1);
            tour.tage = w.zahl<std::int32_t>(s, 3).value_or(1023);
            linie.touren.push_back(std::move(tour));
        } else if (s.wort == "addtrip") {
            // Runs before the first tour belong to none.
            if (linie.touren.empty()) continue;
            auto zeit = w.gleit(s, 3);
            if (!zeit) continue;
            linie.touren.back().fahrten.push_back({w.text(s, 1), w.zahl<std::uint64_t>(s, 2).value_or(0), *zeit});
        } else if (s.wort == "userallowed") {
            linie.erlaubt = true;
        }
    }
    return linie;
}

Fahrt ttp_lesen(std::string_view stamm, std::string_view text) {
    Fahrt fahrt{std::string(stamm)};
    Werte w(text);
    for (const auto& s : w.schluessel()) {
        if (s.wort == "trip") {
            fahrt.ziel = w.text(s, 2);
            fahrt.zusatz = w.text(s, 3);
        } else if (s.wort == "station_typ2") {
            if (auto id = w.zahl<std::int64_t>(s, 1)) fahrt.halte.push_back(*id);
        } else if (s.wort == "profile") {
            fahrt.profile.push_back({{}, w.gleit(s, 2).value_or(0)});
        } else if (s.wort == "profile_man_dep_time") {
            auto station = w.zahl<std::uint64_t>(s, 1);
            auto minuten = w.gleit(s, 2);
            if (station && minuten && !fahrt.profile.empty())
                fahrt.profile.back().abfahrten.emplace_back(*station, *minuten);
        }
    }
    return fahrt;
}

std::unordered_map<std::int64_t, std::string> halte_lesen(std::string_view text) {
    std::unordered_map<std::int64_t, std::string> halte;
    Werte w(text);
    for (const auto& s : w.schluessel())
        if (s.wort == "busstop")
            if (auto id = w.zahl<std::int64_t>(s, 3)) halte[*id] = w.text(s, 1);
    return halte;
}

Feiertage feiertage_lesen(std::string_view text) {
    Feiertage aus;
    Werte w(text);
    for (const auto& s : w.schluessel()) {
        if (s.wort == "holiday") {
            if (auto tag = w.zahl<std::int32_t>(s, 1)) aus.feiertage.push_back(*tag);
        } else if (s.wort == "holidays") {
            auto erster = w.zahl<std::int32_t>(s, 1);
            auto letzter = w.zahl<std::int32_t>(s, 2);
            if (erster && letzter) aus.ferien.emplace_back(*erster, *letzter);
        }
    }
    return aus;
}

std::pair<std::uint64_t, std::string> sortierzahl(std::string_view stamm) {
    std::size_t n = 0;
    while (n < stamm.size() && ziffer(stamm[n])) ++n;
    auto zahl = n == 0 ? std::nullopt : ganzzahl<std::uint64_t>(stamm.substr(0, n));
    return {zahl.value_or(std::numeric_limits<std::uint64_t>::max()), ascii_klein(stamm)};
}

Fahrplan fahrplan_laden(const fs::path& karten_ordner, plattform::Dateisystem& ds) {
    const fs::path ttdata = pfad_verbinden(karten_ordner, "TTData");
    std::vector<LinienDatei> linien_dateien;
    std::map<std::string, Eintrag> fahrt_dateien;  // ASCII-lowercased stem
    std::error_code fehler;
    fs::directory_iterator it(ttdata, fehler);
    if (fehler) throw fehler_aus("direkt_fahrplan", fehler);
    // An entry that fails while listing ends the listing; what was listed counts.
    for (; !fehler && it != fs::directory_iterator(); it.increment(fehler)) {
        auto teile = stamm_und_endung(pfad_text(it->path().filename()));
        if (!teile) continue;
        auto& [stamm, endung] = *teile;
        if (endung == "ttl") linien_dateien.push_back({sortierzahl(stamm), {stamm, it->path()}});
        else if (endung == "ttp") fahrt_dateien[ascii_klein(stamm)] = {stamm, it->path()};
    }
    std::stable_sort(linien_dateien.begin(), linien_dateien.end(),
                     [](const LinienDatei& a, const LinienDatei& b) { return a.ordnung < b.ordnung; });

    Fahrplan plan;
    for (const auto& [ordnung, datei] : linien_dateien) {
        std::string bytes;
        if (auto f = ds.lesen(datei.pfad, OHNE_GRENZE, bytes)) throw fehler_aus("direkt_fahrplan", f);
        plan.linien.push_back(ttl_lesen(datei.stamm, text_dekodieren(bytes)));
    }

    // Each named trip file is read once; trip files that no tour names stay unread.
    std::set<std::string> namen;
    for (const auto& linie : plan.linien)
        for (const auto& tour : linie.touren)
            for (const auto& fahrt : tour.fahrten) namen.insert(ascii_klein(fahrt.name));
    for (const auto& name : namen) {
        auto datei = fahrt_dateien.find(name);
        if (datei == fahrt_dateien.end()) continue;
        if (auto text = text_lesen(ds, datei->second.pfad))
            plan.fahrten.emplace(name, ttp_lesen(datei->second.stamm, *text));
    }

    if (auto text = text_lesen(ds, pfad_verbinden(ttdata, "Busstops.cfg"))) plan.halte = halte_lesen(*text);
    if (auto text = text_lesen(ds, pfad_verbinden(karten_ordner, "Holidays.txt"))) {
        auto tage = feiertage_lesen(*text);
        plan.feiertage = std::move(tage.feiertage);
        plan.ferien = std::move(tage.ferien);
    }
    return plan;
}

bool relpfad_gueltig(std::string_view pfad) {
    if (pfad.empty() || pfad.front() == '/' || pfad.front() == '\\') return false;
    while (true) {
        std::size_t ende = pfad.find_first_of("/\\");
        std::string_view teil = pfad.substr(0, ende);
        if (teil.empty() || teil == ".." || teil.find(':') != std::string_view::npos ||
            teil.find('\0') != std::string_view::npos)
            return false;
        if (ende == std::string_view::npos) return true;
        pfad.remove_prefix(ende + 1);
    }
}

bool datei_vorhanden(const fs::path& basis, std::string_view relativ) {
    if (!relpfad_gueltig(relativ)) return false;
    std::string pfad(relativ);
    std::replace(pfad.begin(), pfad.end(), '\\', '/');
    std::error_code fehler;
    return fs::is_regular_file(pfad_verbinden(basis, pfad), fehler);
}

}  // namespace tarnwick
