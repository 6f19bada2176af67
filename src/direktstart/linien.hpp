// The lines a map offers for the direct start and the choice lists of the direct-start
// dialog: lines with their day types and buses, all buses, weather and seasons.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "direktstart/beschreibung.hpp"
#include "direktstart/fahrplan.hpp"
#include "grundlage/json.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

// One offered line.
struct LinienEintrag {
    std::string titel;
    std::string betreiber;
    std::optional<std::string> bus;  // the standard bus's id as the description names it
    const Linie* linie = nullptr;    // into the shared timetable
    std::vector<std::string_view> tage;  // the day types it can be driven on, in their order
};

// "xx" (either case) and one or more ASCII digits, white space around it allowed.
bool ist_probelinie(std::string_view name);

// The description's lines found in the timetable (a line file with "userallowed", the name
// without regard to ASCII case), then, when `xx` is set, the timetable's own test lines;
// only lines that can be driven on some day type.
std::vector<LinienEintrag> linien_zuordnen(const Fahrplan& plan, const Spec& spec, std::int32_t startdatum);

// The buses of the description, in its order, that have a paint for exactly this operator
// and whose file exists below the game folder.
std::vector<const BusSpec*> busse_waehlen(const Spec& spec, const fs::path& omsi, std::string_view betreiber);

// The answer of the direct-start dialog's first call:
// {linien: [{name, titel, xx, enden, tage, busse, standard_bus}], busse: [{id, titel}],
//  wetter: [{datei, titel: {de, en}}], jahreszeiten}. Files missing below the game folder only
// shorten the lists.
json auswahl_listen(const Fahrplan& plan, const Spec& spec, const fs::path& omsi);

}  // namespace tarnwick
