// Showing what an installed content brought: its folder in the game folder, and its extra
// files (manuals, pictures) with the system's programs. Only what the record names opens.
#pragma once

#include <cstdint>
#include <string>

namespace tarnwick {

struct Kern;

// The command `ordner_oeffnen`: the map's own folder (the first two parts of the first file
// under "maps/", or "maps" itself), else the game folder. Throws "nicht_installiert", and
// "oeffnen" with the opener's text.
void ordner_oeffnen(Kern& kern, std::uint64_t karte);

// The command `beigabe_oeffnen`: `pfad` must be one of the record's extras as written, in the
// normal form of the unpack and of a document or picture type; otherwise "unbekannt". Throws
// "nicht_installiert", and "oeffnen" with the opener's text.
void beigabe_oeffnen(Kern& kern, std::uint64_t karte, const std::string& pfad);

}  // namespace tarnwick
