// The one error record of the core, its makers and its JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

namespace tarnwick {

using json = nlohmann::json;                 // objects keep their keys sorted
using geordnet = nlohmann::ordered_json;     // records written field by field

struct Fehler {
    std::string code;
    std::string text;
    std::optional<json> wert;

    bool operator==(const Fehler&) const = default;
};

// An error of the strict JSON reader or writer; `zeile` 0 means no position.
struct JsonFehler {
    std::string meldung;
    std::size_t zeile = 0;
    std::size_t spalte = 0;
};

Fehler fehler_code(std::string code);
Fehler fehler_mit_text(std::string code, std::string text);
Fehler fehler_mit_zahl(std::string code, std::uint16_t zahl);
// The message of any exception of another component (file system, curl, libzip, ...).
Fehler fehler_aus(std::string code, const std::exception& fehler);
Fehler fehler_aus(std::string code, const std::error_code& fehler);
// The short description of a file-system error kind ("Permission denied").
Fehler fehler_aus_art(std::string code, std::errc art);
Fehler fehler_aus_json(const JsonFehler& fehler);
Fehler fehler_wert_setzen(Fehler fehler, json wert);

// {"code","text","wert"} in this order, wert null when absent.
geordnet fehler_json(const Fehler& fehler);
// Reads the record; throws JsonFehler ("struct Fehler") when it is not readable.
Fehler fehler_lesen(const json& wert);

// A value built key by key (sorted) as an ordered value, for embedding in records.
geordnet geordnet_aus(const json& wert);

}  // namespace tarnwick
