// A map's direct-start description, prepared by the studio and delivered inside the library
// as the key "direktstart" of the map's entry: the offered lines, buses, weather, start
// places and excluded trips. Only read, never written.
//
// Every record is read from an object with these field names (unknown keys ignored) or from
// an array of the values in field order (trailing optional values may be left out). A null
// counts only where a field is optional text; a wrong type, a missing required value, an
// array longer than the record or an unreadable inner record makes the whole description
// unreadable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "grundlage/fehler.hpp"
#include "installation/titel.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

// Where the player takes over a trip.
struct Weg {
    std::uint64_t halt = 0;  // position in Fahrt::halte; a fraction or a negative number is unreadable
    double m = 0;            // metres before that stop

    bool operator==(const Weg&) const = default;
};

struct WetterSpec {
    std::string datei;  // required; relative to the game folder
    Titel titel;        // texts empty when absent; neither takes null

    bool operator==(const WetterSpec&) const = default;
};

struct BusSpec {
    std::string id;     // required
    std::string titel;  // required
    std::string datei;  // required; relative to the game folder
    std::optional<std::string> hof;
    std::map<std::string, std::string> lack;                   // operator -> paint
    std::map<std::string, std::vector<std::string>> nummern;   // operator -> fleet numbers

    bool operator==(const BusSpec&) const = default;
};

struct LinieSpec {
    std::string name;  // required
    std::optional<std::string> titel;
    std::string betreiber;  // empty when absent; null is unreadable
    std::optional<std::string> bus;

    bool operator==(const LinieSpec&) const = default;
};

struct Spec {
    std::string karte;  // required: the map's global.cfg relative to the game folder
    std::optional<std::string> datum_ab;
    std::vector<LinieSpec> linien;
    bool xx = false;
    std::optional<std::string> xx_betreiber;
    std::vector<BusSpec> busse;
    std::vector<WetterSpec> wetter;
    std::map<std::string, Weg> wege;  // trip name as written -> start place
    bool geprueft = false;
    std::vector<std::string> nicht;

    bool operator==(const Spec&) const = default;
};

// The value of "direktstart" of the first entry of the cached library ("bibliothek.json" in
// the data folder) whose "karte" is the unsigned integer `karte`; none when the file is
// missing or broken, is no array, has no such entry, or that entry's value is no object.
// A key given twice in one object counts once with its last value. Never throws.
std::optional<json> direktstart_eintrag(const fs::path& daten_ordner, std::uint64_t karte);

// The accepted description: readable, and `karte` a valid relative path that ends, without
// regard to ASCII case, in "/global.cfg" as written. None otherwise; never throws.
std::optional<Spec> spec_lesen(const json& wert);

}  // namespace tarnwick
