// The direct start's commands.
#pragma once

#include <vector>

namespace tarnwick {

struct Befehl;  // kanal/befehle.hpp

// direktstart_daten, direktstart_touren, direktstart_abfahrten, direktstart_starten.
std::vector<Befehl> direktstart_befehle();

}  // namespace tarnwick
