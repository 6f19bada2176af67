#include "direktstart/kalender.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "direktstart/beschreibung.hpp"
#include "direktstart/fahrplan.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

// Dates are taken apart and rebuilt in 64 bits, so that no step overflows; only a result
// that fits the 32-bit form is a date.
std::int64_t abrunden_teilen(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
std::int64_t rest(std::int64_t a, std::int64_t b) { return a - b * abrunden_teilen(a, b); }

std::optional<std::int32_t> als_datum(std::int64_t zahl) {
    if (zahl < 0 || zahl > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(zahl);
}

// Days since 1 March of year 0, from the year beginning in March.
std::int64_t tagnummer(std::int32_t datum) {
    std::int64_t j = datum / 10000, m = (datum / 100) % 100, t = datum % 100;
    if (m <= 2) --j;
    std::int64_t m_maerz = rest(m + 9, 12);
    std::int64_t aera = abrunden_teilen(j, 400);
    std::int64_t jahr_der_aera = j - 400 * aera;
    std::int64_t tag_im_jahr = (153 * m_maerz + 2) / 5 + t - 1;
    std::int64_t tag_der_aera = 365 * jahr_der_aera + jahr_der_aera / 4 - jahr_der_aera / 100 + tag_im_jahr;
    return 146097 * aera + tag_der_aera;
}

struct Tagteile {
    std::int64_t jahr, monat, tag;
};

// Year, month and day of a day number.
Tagteile teile_aus(std::int64_t nummer) {
    std::int64_t aera = abrunden_teilen(nummer, 146097);
    std::int64_t tag_der_aera = nummer - 146097 * aera;
    std::int64_t jahr_der_aera =
        (tag_der_aera - tag_der_aera / 1460 + tag_der_aera / 36524 - tag_der_aera / 146096) / 365;
    std::int64_t tag_im_jahr = tag_der_aera - (365 * jahr_der_aera + jahr_der_aera / 4 - jahr_der_aera / 100);
    std::int64_t m_maerz = (5 * tag_im_jahr + 2) / 153;
    std::int64_t t = tag_im_jahr - (153 * m_maerz + 2) / 5 + 1;
    std::int64_t m = m_maerz < 10 ? m_maerz + 3 : m_maerz - 9;
    return {jahr_der_aera + 400 * aera + (m <= 2), m, t};
}

// The YYYYMMDD number of a day number; none when it does not fit the 32-bit form.
std::optional<std::int32_t> datum_aus(std::int64_t nummer) {
    Tagteile d = teile_aus(nummer);
    if (d.jahr < 0) return std::nullopt;
    return als_datum(d.jahr * 10000 + d.monat * 100 + d.tag);
}

std::string zwei_stellen(std::int64_t zahl) { return (zahl < 10 ? "0" : "") + std::to_string(zahl); }

std::string text_aus(const Tagteile& d) {
    std::string jahr = std::to_string(d.jahr);
    if (jahr.size() < 4) jahr.insert(0, 4 - jahr.size(), '0');
    return jahr + "-" + zwei_stellen(d.monat) + "-" + zwei_stellen(d.tag);
}

int wochentag_der_nummer(std::int64_t nummer) { return static_cast<int>(rest(nummer + 2, 7)); }

struct Kandidat {
    std::int32_t datum;
    bool sonntag;
    bool feiertag;
    std::int32_t bits;
    std::string_view art;
};

}  // namespace

std::optional<std::int32_t> datum_lesen(std::string_view text) {
    text = trimmen(text);
    std::vector<std::int64_t> zahlen;
    while (true) {
        std::size_t ende = text.find('-');
        if (auto z = ganzzahl<std::int32_t>(text.substr(0, ende))) zahlen.push_back(*z);
        if (ende == std::string_view::npos) break;
        text.remove_prefix(ende + 1);
    }
    if (zahlen.size() != 3) return std::nullopt;
    auto [jahr, monat, tag] = std::tuple{zahlen[0], zahlen[1], zahlen[2]};
    if (monat < 1 || monat > 12 || tag < 1 || tag > 31) return std::nullopt;
    return als_datum(jahr * 10000 + monat * 100 + tag);
}

std::int32_t startdatum(const Spec& spec) {
    if (spec.datum_ab)
        if (auto d = datum_lesen(*spec.datum_ab)) return *d;
    return STANDARD_STARTDATUM;
}

int wochentag(std::int32_t datum) { return wochentag_der_nummer(tagnummer(datum)); }

std::string datum_text(std::int32_t datum, std::int64_t tage_spaeter) {
    if (tage_spaeter == 0) return text_aus({datum / 10000, (datum / 100) % 100, datum % 100});
    return text_aus(teile_aus(tagnummer(datum) + tage_spaeter));
}

bool feiertag(const Fahrplan& plan, std::int32_t datum) {
    return std::find(plan.feiertage.begin(), plan.feiertage.end(), datum) != plan.feiertage.end();
}

bool in_ferien(const Fahrplan& plan, std::int32_t datum) {
    return std::any_of(plan.ferien.begin(), plan.ferien.end(),
                       [&](const auto& bereich) { return bereich.first <= datum && datum <= bereich.second; });
}

namespace {

std::string_view art_aus(int tag, bool frei, bool ferien) {
    if (tag == 6 || frei) return TAGESARTEN[3];
    if (tag == 5) return TAGESARTEN[2];
    if (ferien) return TAGESARTEN[1];
    return TAGESARTEN[0];
}

std::int32_t bits_aus(int tag, bool frei, bool ferien) { return (frei ? 128 : 1 << tag) | (ferien ? 512 : 256); }

Kandidat kandidat(const Fahrplan& plan, std::int32_t datum, int tag) {
    bool frei = feiertag(plan, datum);
    bool ferien = in_ferien(plan, datum);
    return {datum, tag == 6, frei, bits_aus(tag, frei, ferien), art_aus(tag, frei, ferien)};
}

bool passt(const Kandidat& k, std::string_view art, std::int32_t maske) {
    return k.art == art && (k.bits & ~maske) == 0;
}

}  // namespace

std::int32_t tagesbits(const Fahrplan& plan, std::int32_t datum) {
    return bits_aus(wochentag(datum), feiertag(plan, datum), in_ferien(plan, datum));
}

std::string_view tagesart(const Fahrplan& plan, std::int32_t datum) {
    return art_aus(wochentag(datum), feiertag(plan, datum), in_ferien(plan, datum));
}

bool tag_passt(const Fahrplan& plan, std::int32_t datum, std::string_view art, std::int32_t maske) {
    return passt(kandidat(plan, datum, wochentag(datum)), art, maske);
}

std::optional<std::int32_t> erster_tag(const Fahrplan& plan, std::int32_t maske, std::string_view art,
                                       std::int32_t start) {
    // A day type that is none of the four fits no day; the passes would find that too, only
    // after building every day.
    if (std::find(TAGESARTEN.begin(), TAGESARTEN.end(), art) == TAGESARTEN.end()) return std::nullopt;
    std::vector<Kandidat> tage;
    tage.reserve(400);
    std::int64_t beginn = tagnummer(start);
    for (std::int64_t i = 0; i < 400; ++i) {
        auto datum = datum_aus(beginn + i);
        if (!datum) break;
        tage.push_back(kandidat(plan, *datum, wochentag_der_nummer(beginn + i)));
    }
    auto suchen = [&](auto&& auch) -> std::optional<std::int32_t> {
        for (const auto& k : tage)
            if (auch(k) && passt(k, art, maske)) return k.datum;
        return std::nullopt;
    };
    if (art == TAGESARTEN[3]) {
        if (auto d = suchen([](const Kandidat& k) { return k.sonntag && !k.feiertag; })) return d;
        if (auto d = suchen([](const Kandidat& k) { return k.sonntag; })) return d;
    }
    return suchen([](const Kandidat&) { return true; });
}

}  // namespace tarnwick
