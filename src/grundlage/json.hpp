// The strict JSON reader and the writer of the core's JSON text.
#pragma once

#include <string>
#include <string_view>

#include "grundlage/fehler.hpp"

namespace tarnwick {

// Deepest nesting of arrays and objects that is read; one more level is refused.
inline constexpr int JSON_TIEFE = 127;

// What a key given twice in one object means: an error, or once with its last value (files
// that the server wrote, such as the cached library, are read as a whole value that way).
enum class DoppelterSchluessel { fehler, letzter_gilt };

// Exactly one JSON value with white space around it. Refused, as JsonFehler with line and
// column: a byte-order mark, trailing text, a key given twice (unless `doppelt` allows it),
// nesting beyond JSON_TIEFE, invalid UTF-8, numbers out of range.
json json_parsen(std::string_view text, DoppelterSchluessel doppelt = DoppelterSchluessel::fehler);

// Pretty text: two-space indent, keys in byte order, UTF-8, no final line break.
std::string json_text(const json& wert);
std::string json_text(const geordnet& wert);
// Compact text, for command answers and event payloads.
std::string json_kompakt(const json& wert);
std::string json_kompakt(const geordnet& wert);
// Compact text in which ill-formed UTF-8 in strings has become U+FFFD: for answers that must
// go out whatever a system message held. Never throws JsonFehler.
std::string json_kompakt_ersetzt(const json& wert);
std::string json_kompakt_ersetzt(const geordnet& wert);

// The member `name` of an object when it is a text; the empty text when it is missing or
// anything else (also when `wert` is no object).
std::string text_oder_leer(const json& wert, std::string_view name);

}  // namespace tarnwick
