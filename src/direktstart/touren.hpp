// The tours of an offered line on a day type, the departures of one tour, and the exact place,
// date and time at which the game starts for one run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "direktstart/angebot.hpp"
#include "direktstart/linien.hpp"
#include "grundlage/json.hpp"

namespace tarnwick {

struct Kern;  // kern/kern.hpp

// Where and when the game starts for one run.
struct Startpunkt {
    std::string linie;    // Linie::name
    std::string tour;     // Tour::name
    std::string datum;    // YYYY-MM-DD
    std::string uhrzeit;  // HH:MM:SS, hours not wrapped at 24: when the bus stands ready
    std::string abfahrt;  // HH:MM: the run's own departure, as a time of day when it lies before
                          // the start's day (a run that departs before midnight and reaches
                          // its start stop after it)

    bool operator==(const Startpunkt&) const = default;
};

// floor(x + 0.000001) (NaN as 0, clamped to 64 bits) taken into 0..1439.
std::int64_t minute_des_tages(double minuten);

// HH:MM of a count of minutes (hours not wrapped).
std::string uhrzeit_text(std::int64_t minuten);

// The first offered line whose timetable name is exactly `name`; null when none.
const LinienEintrag* linie_finden(const std::vector<LinienEintrag>& linien, std::string_view name);

// The date on which the tour of that index is offered on the day type, as the tour list
// gives it; none when the line does not offer that tour then.
std::optional<std::int32_t> tour_datum(const Angebotskontext& kontext, const Linie& linie, std::string_view art,
                                       std::uint64_t tour);

// [{id, nummer, von, bis, fahrten, datum}] in the order of their first runs. Throws Fehler
// "direkt_auswahl" when the line is not offered; a day type without tours gives [].
json touren_bauen(const Angebotskontext& kontext, std::string_view linie, std::string_view art);

// [{i, zeit, nacht, von, ziel, start, datum}], one per usable run in the tour's order. Throws
// Fehler "direkt_auswahl" when the line is not offered or the tour not offered on the day type.
json abfahrten_bauen(const Angebotskontext& kontext, std::string_view linie, std::string_view art,
                     std::uint64_t tour);

// The start of run `lauf` of tour `tour` on `datum`: the bus stands 2 minutes and one second
// per started 7 metres of its approach before the departure at its start stop. None when
// either index is out of range or the run may not be offered.
std::optional<Startpunkt> abfahrt_pruefen(const Angebotskontext& kontext, const Linie& linie, std::uint64_t tour,
                                          std::int32_t datum, std::uint64_t lauf);

// The commands: the map's direct-start data, then the rows. Throw the load's Fehler or
// "direkt_auswahl".
json direktstart_touren(Kern& kern, std::uint64_t karte, std::string_view linie, std::string_view tag);
json direktstart_abfahrten(Kern& kern, std::uint64_t karte, std::string_view linie, std::string_view tag,
                           std::uint64_t tour);

}  // namespace tarnwick
