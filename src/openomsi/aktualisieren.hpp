// The add-on's update in place: the newest release's archive downloaded and checked, then
// staged and swapped into the active installation without its set-up program.
#pragma once

#include <cstdint>

#include "grundlage/json.hpp"

namespace tarnwick {

class App;
struct Kern;

// Room kept beyond the archive on the drive of the download (16 MiB) and, beyond twice the
// archive, on the drive of the installation (64 MiB).
inline constexpr std::uint64_t LADE_RESERVE = 16777216;
inline constexpr std::uint64_t UPDATE_RESERVE = 67108864;

// The command `openomsi_aktualisieren`: {"installation": {ordner, version read after the swap
// or null, quelle}, "alt": the version before, "tausch": {ersetzt, neu, beiseite}}. Emits
// "openomsi" with the phases "suche", "laden" (with progress) and "tauschen". Throws Fehler
// "laeuft_noch", "openomsi_aus", "openomsi_fehlt", "openomsi_unbekannt", "openomsi_offen",
// "openomsi_schreibschutz", the release lookup's errors, "openomsi_kaputt" {version},
// "openomsi_aktuell", "openomsi_release", "abgebrochen", "platz", "openomsi_pruefsumme",
// "openomsi_github", the staging's and the swap's errors, or "intern". Nothing in the
// installation changes before the swap; the downloaded archive never stays.
geordnet openomsi_aktualisieren(App& app, Kern& kern);

}  // namespace tarnwick
