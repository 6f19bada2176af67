// The direct start's commands.
#pragma once

#include <vector>

namespace tarnwick {

struct Befehl;  // kanal/befehle.hpp

// direktstart_daten.
std::vector<Befehl> direktstart_befehle();

}  // namespace tarnwick
