// Which runs and tours of a timetable line may be offered for the direct start on a day
// type, and the order in which tours are listed. Only reads the shared timetable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "direktstart/beschreibung.hpp"
#include "direktstart/fahrplan.hpp"

namespace tarnwick {

// What one request decides on.
struct Angebotskontext {
    const Fahrplan& fahrplan;
    const Spec& spec;
    std::int32_t startdatum;
};

// A selected tour: its index in Linie::touren and the date found for it.
struct TourTag {
    std::size_t tour = 0;
    std::int32_t datum = 0;

    bool operator==(const TourTag&) const = default;
};

// The start place of the first key of `wege` equal to the name without regard to ASCII
// case (keys in byte order).
std::optional<Weg> weg_suchen(const Spec& spec, std::string_view name);

// The timetable holds the run's trip, it has a start place when the description says its
// places are checked (`geprueft`), and `nicht` does not exclude it (ASCII case ignored).
bool fahrt_nutzbar(const Fahrplan& plan, const Spec& spec, std::string_view name);

// In the line's order, every tour that has a usable run and a date of that day type within
// the search window, with that date.
std::vector<TourTag> touren_waehlen(const Angebotskontext& kontext, const Linie& linie, std::string_view art);

// Whether touren_waehlen would select any tour.
bool tagesart_moeglich(const Angebotskontext& kontext, const Linie& linie, std::string_view art);

// By the time of each tour's first run (usable or not; 0 without runs) in the IEEE 754 total
// order, equal times by tour index.
void nach_zeit_sortieren(const Linie& linie, std::vector<TourTag>& liste);

}  // namespace tarnwick
