// Addresses (URLs) as the core handles them: the parts of an address, the percent-encoding of
// paths, queries and forms, reading a query's value and percent-decoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// Pairs of name and value, in their order.
using Felder = std::vector<std::pair<std::string, std::string>>;

// An address in its parts, each as written: the scheme, the authority (host and port, with a
// user part), the path, and the rest (query and fragment, each with its "?" or "#").
struct Adressabschnitte {
    std::string_view schema;
    std::string_view autoritaet;
    std::string_view pfad;
    std::string_view rest;
};

// The parts of "<scheme>://<authority><path><rest>"; none without "://" or a scheme.
std::optional<Adressabschnitte> adresse_abschnitte(std::string_view adresse);

// `pfad` with the URL standard's percent-encode sets applied: the path set before the first
// "?", a special scheme's query set after it. Percent signs and everything else stay.
std::string pfad_kodieren(std::string_view pfad);

// application/x-www-form-urlencoded, as the URL standard serialises it.
std::string form_kodieren(const Felder& felder);

// The value of the first "name=" piece of the query (pieces split at "&"), not
// percent-decoded; none when no piece is.
std::optional<std::string> abfrage_wert(std::string_view abfrage, std::string_view name);

// Percent escapes decoded as bytes; a "%" without two hex digits stays as it is.
std::string prozent_dekodieren(std::string_view text);

}  // namespace tarnwick
