// The content library and installation: its commands.
#pragma once

#include <vector>

namespace tarnwick {

struct Befehl;

// bibliothek, installieren, abbrechen, pruefen, pruefen_abbrechen, reparieren, deinstallieren,
// verwerfen, ordner_oeffnen, beigabe_oeffnen.
std::vector<Befehl> installation_befehle();

}  // namespace tarnwick
