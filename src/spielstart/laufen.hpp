// Whether OMSI 2 or openOMSI runs, from a fresh look at the process list of `prozesse` (the
// core state's) on every call. Blocking; none of these fails: what cannot be read counts as
// stated below.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plattform/prozesse.hpp"

namespace tarnwick {

// OMSI 2 runs (a process named Omsi.exe or Omsi2.exe, any case). LAUNCHER_OMSI_LAEUFT set to
// any valid text, also the empty one, answers true in every mode.
bool omsi_prozess_da(plattform::Prozesse& prozesse);

// The game runs in the sense of the content operations: OMSI 2, or an openOMSI that is not
// the launcher's own service (no "--launcher-service" on its command line; an unreadable
// command line counts as running). This is the check that installing, repairing, removing
// and adopting content make before they touch the game folder.
bool spiel_laeuft(plattform::Prozesse& prozesse);

// The processes whose program lies inside `ordner` or below it (case and kind of slash
// ignored; the folder's real location counts too), never the launcher itself. The program is
// the executable, or an existing file that its command line names: the first argument, or
// the script that an interpreter runs (the first argument after it that is no option, a file
// beginning with "#!"). Wine's drive form of a Unix path (Z:\...) and names relative to the
// process's folder are read as the paths they stand for, so a Windows program under Wine
// counts. A process whose executable may not be inspected counts also when an executable of
// its name lies directly in the folder. None when the process list cannot be read.
std::optional<std::vector<plattform::Pid>> prozesse_im_ordner(plattform::Prozesse& prozesse, std::string_view ordner);

// (openOMSI runs from `ordner`, OMSI 2 runs), in this order.
std::pair<bool, bool> openomsi_und_omsi_laufen(plattform::Prozesse& prozesse, std::string_view ordner);

}  // namespace tarnwick
