// A map's direct-start data, loaded anew by every direct-start command: the description from
// the cached library, the game folder from the installed-content record, and the timetable,
// read only when the installed map or its description's map file changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "direktstart/beschreibung.hpp"
#include "direktstart/fahrplan.hpp"
#include "grundlage/json.hpp"

namespace tarnwick {

struct Kern;  // kern/kern.hpp

struct Direktdaten {
    Spec spec;
    std::string omsi;  // the game folder the map was installed into
    std::shared_ptr<const Fahrplan> fahrplan;  // shared with the cache, never changed
};

// Throws Fehler: "direkt_keine" (no entry, no description or an unreadable one),
// "direkt_nicht_installiert" (no readable record), "direkt_dateien" (the record does not list
// the description's map file, or it is no file below the game folder), "direkt_fahrplan" (the
// timetable cannot be read, with the file system's text) or "intern" (its reading failed
// otherwise). A failed load leaves the cache as it was.
Direktdaten direktdaten_laden(Kern& kern, std::uint64_t karte);

// The answer of `direktstart_daten` (linien.hpp: auswahl_listen). Throws the load's Fehler.
json direktstart_daten(Kern& kern, std::uint64_t karte);

}  // namespace tarnwick
