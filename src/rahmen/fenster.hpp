// The command that shows the main window's system menu for the page's own title bar.
#pragma once

#include <vector>

#include "kanal/befehle.hpp"

namespace tarnwick {

// `fenster_menue`.
std::vector<Befehl> fenster_befehle();

}  // namespace tarnwick
