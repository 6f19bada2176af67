// The command that shows the main window's system menu for the page's own title bar.
#pragma once

#include "kanal/befehle.hpp"

namespace tarnwick {

// Registers `fenster_menue`.
void befehle_fenster(Befehlstabelle& tabelle);

}  // namespace tarnwick
