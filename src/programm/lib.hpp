// Start-up: the entry's switches, the program's command table and core services.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "plattform/prozesse.hpp"

namespace tarnwick {

struct Kern;

enum class Einstieg { InhalteEntfernen, DatenEntfernen, Fenster };

// The content switch wins over the data switch wherever each stands; both are compared as
// whole arguments, byte for byte.
Einstieg einstieg_waehlen(const std::vector<std::string>& argumente);

// The entry: a removal run, or the windowed program through `anwendung_starten`. The content
// removal asks `prozesse` whether the game runs. Returns the process's exit code.
int hauptprogramm(int argc, char** argv, const std::function<int()>& anwendung_starten,
                  plattform::Prozesse& prozesse);

// The answer of the command `start`: the page's first state, after the account refresh.
// Never fails.
nlohmann::ordered_json start(Kern& kern);

}  // namespace tarnwick
