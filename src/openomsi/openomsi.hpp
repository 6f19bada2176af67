// The add-on openOMSI: version rules, the server's switch, the release feed and the lists
// of faulty versions, the installations, the newest release, the installation through the
// set-up program, the update in place, the start, and the commands.
#pragma once

#include <vector>

#include "openomsi/aktualisieren.hpp"
#include "openomsi/auftrag.hpp"
#include "openomsi/exe_fassung.hpp"
#include "openomsi/fassung.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/neueste.hpp"
#include "openomsi/quellen.hpp"
#include "openomsi/release.hpp"
#include "openomsi/schalter.hpp"
#include "openomsi/setup.hpp"
#include "openomsi/starten.hpp"
#include "openomsi/stand.hpp"

namespace tarnwick {

struct Befehl;

// openomsi_stand, openomsi_waehlen, openomsi_ausblenden, openomsi_neueste,
// openomsi_installieren, openomsi_abbrechen, openomsi_aktualisieren, openomsi_starten.
std::vector<Befehl> openomsi_befehle();

}  // namespace tarnwick
