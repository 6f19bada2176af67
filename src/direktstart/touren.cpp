#include "direktstart/touren.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "direktstart/direktdaten.hpp"
#include "direktstart/kalender.hpp"
#include "grundlage/fehler.hpp"

namespace tarnwick {
namespace {

using Grenzen = std::numeric_limits<std::int64_t>;

// A whole double as an integer: NaN as 0, beyond the 64-bit range clamped.
std::int64_t ganz(double x) {
    if (std::isnan(x)) return 0;
    if (x >= 9223372036854775808.0) return Grenzen::max();
    if (x < -9223372036854775808.0) return Grenzen::min();
    return static_cast<std::int64_t>(x);
}

// a - b held at the 64-bit range (clamped values must not wrap around).
std::int64_t minus(std::int64_t a, std::int64_t b) {
    std::int64_t aus;
    if (!__builtin_sub_overflow(a, b, &aus)) return aus;
    return b > 0 ? Grenzen::min() : Grenzen::max();
}

std::int64_t rest(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    return r < 0 ? r + b : r;
}

std::string zwei(std::int64_t zahl) { return (zahl < 10 ? "0" : "") + std::to_string(zahl); }

constexpr std::int64_t TAG = 86400;

// The profile a run uses: the one at its index, else the trip's first, else none.
const Profil* profil_von(const Fahrt& fahrt, std::uint64_t index) {
    if (index < fahrt.profile.size()) return &fahrt.profile[index];
    return fahrt.profile.empty() ? nullptr : &fahrt.profile.front();
}

// Minutes from the run's start to its departure at station `halt` by its profile; 0 at the
// first station and where the profile names no departure there.
double versatz(const Fahrt* fahrt, const TourFahrt& lauf, std::uint64_t halt) {
    if (halt == 0 || !fahrt) return 0;
    const Profil* profil = profil_von(*fahrt, lauf.profil);
    if (!profil) return 0;
    for (const auto& [station, minuten] : profil->abfahrten)
        if (station == halt) return minuten;
    return 0;
}

const LinienEintrag& angebotene_linie(const std::vector<LinienEintrag>& linien, std::string_view name) {
    const LinienEintrag* e = linie_finden(linien, name);
    if (!e) throw fehler_code("direkt_auswahl");
    return *e;
}

std::vector<TourTag> sortierte_touren(const Angebotskontext& k, const Linie& linie, std::string_view art) {
    auto liste = touren_waehlen(k, linie, art);
    nach_zeit_sortieren(linie, liste);
    return liste;
}

Angebotskontext kontext_von(const Direktdaten& d) { return {*d.fahrplan, d.spec, startdatum(d.spec)}; }

}  // namespace

std::int64_t minute_des_tages(double minuten) { return rest(ganz(std::floor(minuten + 0.000001)), 1440); }

std::string uhrzeit_text(std::int64_t minuten) { return zwei(minuten / 60) + ":" + zwei(minuten % 60); }

const LinienEintrag* linie_finden(const std::vector<LinienEintrag>& linien, std::string_view name) {
    auto it = std::find_if(linien.begin(), linien.end(), [&](const LinienEintrag& e) { return e.linie->name == name; });
    return it == linien.end() ? nullptr : &*it;
}

std::optional<std::int32_t> tour_datum(const Angebotskontext& kontext, const Linie& linie, std::string_view art,
                                       std::uint64_t tour) {
    for (const TourTag& t : touren_waehlen(kontext, linie, art))
        if (t.tour == tour) return t.datum;
    return std::nullopt;
}

json touren_bauen(const Angebotskontext& kontext, std::string_view name, std::string_view art) {
    const Linie& linie = *angebotene_linie(linien_zuordnen(kontext.fahrplan, kontext.spec, kontext.startdatum), name).linie;
    json aus = json::array();
    for (const TourTag& t : sortierte_touren(kontext, linie, art)) {
        const Tour& tour = linie.touren[t.tour];
        // A selected tour has a usable run, so it has runs.
        const TourFahrt& erste = tour.fahrten.front();
        const TourFahrt& letzte = tour.fahrten.back();
        double dauer = 0;
        if (const Fahrt* f = kontext.fahrplan.fahrt_suchen(letzte.name))
            if (const Profil* p = profil_von(*f, letzte.profil)) dauer = p->dauer;
        aus.push_back({{"id", t.tour},
                       {"nummer", tour.name},
                       {"von", uhrzeit_text(minute_des_tages(erste.zeit))},
                       {"bis", uhrzeit_text(minute_des_tages(letzte.zeit + dauer))},
                       {"fahrten", tour.fahrten.size()},
                       {"datum", datum_text(t.datum)}});
    }
    return aus;
}

json abfahrten_bauen(const Angebotskontext& kontext, std::string_view name, std::string_view art,
                     std::uint64_t tour_index) {
    const Linie& linie = *angebotene_linie(linien_zuordnen(kontext.fahrplan, kontext.spec, kontext.startdatum), name).linie;
    auto datum = tour_datum(kontext, linie, art, tour_index);
    if (!datum) throw fehler_code("direkt_auswahl");
    const Tour& tour = linie.touren[tour_index];
    json aus = json::array();
    for (std::size_t j = 0; j < tour.fahrten.size(); ++j) {
        const TourFahrt& lauf = tour.fahrten[j];
        if (!fahrt_nutzbar(kontext.fahrplan, kontext.spec, lauf.name)) continue;
        const Fahrt& fahrt = *kontext.fahrplan.fahrt_suchen(lauf.name);
        auto weg = weg_suchen(kontext.spec, lauf.name);
        std::uint64_t halt = weg ? weg->halt : 0;
        auto p = abfahrt_pruefen(kontext, linie, tour_index, *datum, j);
        aus.push_back({{"i", j},
                       {"zeit", uhrzeit_text(minute_des_tages(versatz(&fahrt, lauf, halt) + lauf.zeit))},
                       {"nacht", lauf.zeit >= 1440},
                       {"von", halt < fahrt.halte.size() ? kontext.fahrplan.halt_name(fahrt.halte[halt]) : ""},
                       {"ziel", fahrt.ziel},
                       {"start", p ? json(p->uhrzeit.substr(0, 5)) : json(nullptr)},
                       {"datum", p ? json(p->datum) : json(nullptr)}});
    }
    return aus;
}

std::optional<Startpunkt> abfahrt_pruefen(const Angebotskontext& kontext, const Linie& linie, std::uint64_t tour_index,
                                          std::int32_t datum, std::uint64_t lauf_index) {
    if (tour_index >= linie.touren.size()) return std::nullopt;
    const Tour& tour = linie.touren[tour_index];
    if (lauf_index >= tour.fahrten.size()) return std::nullopt;
    const TourFahrt& lauf = tour.fahrten[lauf_index];
    if (!fahrt_nutzbar(kontext.fahrplan, kontext.spec, lauf.name)) return std::nullopt;
    auto weg = weg_suchen(kontext.spec, lauf.name);
    const double versetzt = versatz(kontext.fahrplan.fahrt_suchen(lauf.name), lauf, weg ? weg->halt : 0);

    // Seconds: the run's departure, its departure at the start stop, and the bus's placing.
    std::int64_t abfahrt = ganz(std::round(lauf.zeit * 60));
    std::int64_t am_halt = ganz(std::floor((versetzt + lauf.zeit) * 60));
    std::int64_t start = minus(am_halt, 120);
    if (weg) start = minus(start, ganz(std::ceil(weg->m / 7)));
    std::int64_t tage = 0;
    if (start >= TAG) {
        tage = 1;
        start -= TAG;
        abfahrt = minus(abfahrt, TAG);
    } else {
        start = std::max<std::int64_t>(start, 0);
    }
    // A run that departs before the start's day (before midnight, or at a negative time) reads
    // as its time of day, never as a negative minute.
    if (abfahrt < 0) abfahrt = rest(abfahrt, TAG);
    return Startpunkt{linie.name,
                      tour.name,
                      datum_text(datum, tage),
                      zwei(start / 3600) + ":" + zwei(start / 60 % 60) + ":" + zwei(start % 60),
                      zwei(abfahrt / 3600) + ":" + zwei(abfahrt / 60 % 60)};
}

json direktstart_touren(Kern& kern, std::uint64_t karte, std::string_view linie, std::string_view tag) {
    Direktdaten d = direktdaten_laden(kern, karte);
    return touren_bauen(kontext_von(d), linie, tag);
}

json direktstart_abfahrten(Kern& kern, std::uint64_t karte, std::string_view linie, std::string_view tag,
                           std::uint64_t tour) {
    Direktdaten d = direktdaten_laden(kern, karte);
    return abfahrten_bauen(kontext_von(d), linie, tag, tour);
}

}  // namespace tarnwick
