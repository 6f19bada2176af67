// The content library and installation: its commands.
#pragma once

#include <vector>

namespace tarnwick {

struct Befehl;

// bibliothek, installieren, abbrechen.
std::vector<Befehl> installation_befehle();

}  // namespace tarnwick
