// The game integration: finding and checking the OMSI 2 folder, the running checks, start
// marks and process watchers, the cached add-on state, the start route and the game start,
// the start buttons, the search for hand-installed content and its adoption, and the
// module's commands.
#pragma once

#include "spielstart/laufen.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/spielstand.hpp"
#include "spielstart/startmerker.hpp"
#include "spielstart/startweg.hpp"
#include "spielstart/vorhanden.hpp"

namespace tarnwick {

struct Befehl;

// omsi_suchen, omsi_pruefen, omsi_starten, spiel_stand, vorhandene_suchen,
// vorhandene_abbrechen, vorhandene_uebernehmen.
std::vector<Befehl> spielstart_befehle();

}  // namespace tarnwick
