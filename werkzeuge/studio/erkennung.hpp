// The studio's recognition lists for content that customers installed by hand: per version,
// the salted fingerprints of its game files' paths and contents, computed with the salt the
// launcher sends, so that the launcher can compare without sending any name of its files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "studio.hpp"

namespace studio {

// The two three-byte tags that keep path and content fingerprints apart; the launcher uses
// the same two.
inline constexpr const char* PFAD_MARKE = "TWp";
inline constexpr const char* INHALT_MARKE = "TWi";

struct Erkennungsmarken {
    std::string pfad = PFAD_MARKE;
    std::string inhalt = INHALT_MARKE;
};

// A version's game files: the path below the game folder ("/" between parts) and the bytes.
using Spieldateien = std::vector<std::pair<std::string, std::string>>;

// The 16-byte records (path key, content key) of the files, as standard base64 with padding.
std::string erkennung_eintraege(const std::string& salz, const Spieldateien& dateien,
                                const Erkennungsmarken& marken = {});

// POST "erkennung/<karte>" in both languages with the form field "salz": {"salz", "eintraege"}
// of that version; "anmeldung" 401 for a token that `angemeldet` refuses, "unbekannt" 404 for
// a version without a list, "eingabe" 400 without a salt.
void erkennung_einrichten(Server& server, std::map<std::uint64_t, Spieldateien> versionen,
                          std::function<bool(const std::string&)> angemeldet, Erkennungsmarken marken = {});

}  // namespace studio
