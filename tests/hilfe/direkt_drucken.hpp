// Readable test failures for the direct start's records.
#pragma once

#include <ostream>

#include "direktstart/touren.hpp"
#include "direktstart/vorgaben.hpp"

namespace tarnwick {

inline void PrintTo(const Startpunkt& s, std::ostream* os) {
    *os << "{" << s.linie << ", " << s.tour << ", " << s.datum << ", " << s.uhrzeit << ", " << s.abfahrt << "}";
}

inline void PrintTo(const OpenomsiVorgaben& v, std::ostream* os) {
    *os << "{fahrer " << (v.fahrer ? "\"" + *v.fahrer + "\"" : "none") << ", verkehr " << v.verkehr
        << ", ohne_plugins " << v.ohne_plugins << ", fahrgaeste " << v.fahrgaeste << "}";
}

}  // namespace tarnwick
