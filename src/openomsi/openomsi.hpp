// The add-on openOMSI: version rules, the server's switch, the release feed and the lists
// of faulty versions, the installations and the state commands.
#pragma once

#include <vector>

#include "openomsi/exe_fassung.hpp"
#include "openomsi/fassung.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/quellen.hpp"
#include "openomsi/release.hpp"
#include "openomsi/schalter.hpp"
#include "openomsi/stand.hpp"

namespace tarnwick {

struct Befehl;

// openomsi_stand, openomsi_waehlen, openomsi_ausblenden.
std::vector<Befehl> openomsi_befehle();

}  // namespace tarnwick
