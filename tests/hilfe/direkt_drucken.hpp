// Readable test failures for the direct start's records.
#pragma once

#include <ostream>

#include "direktstart/touren.hpp"

namespace tarnwick {

inline void PrintTo(const Startpunkt& s, std::ostream* os) {
    *os << "{" << s.linie << ", " << s.tour << ", " << s.datum << ", " << s.uhrzeit << ", " << s.abfahrt << "}";
}

}  // namespace tarnwick
