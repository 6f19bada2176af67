// The add-on's part of the core state.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "grundlage/laufzeit.hpp"
#include "grundlage/uhr.hpp"

namespace tarnwick {

struct OpenomsiReleasePuffer;  // openomsi/release.hpp

class OpenomsiStand {
public:
    // The release lookup: its last result (never cleared), the lock that lets one lookup run
    // at a time from before its cache check until its results are stored, and the faulty
    // versions of the last "health.json" (empty when it was missing).
    Geschuetzt<std::shared_ptr<const OpenomsiReleasePuffer>> release_puffer;
    FaireSperre release_sperre;
    Geschuetzt<std::vector<std::string>> health_fassungen;
    // The add-on job slot: the cancel flag of the running installation or update, null while
    // none runs.
    Geschuetzt<Abbruch> openomsi_auftrag;
    // Its kind while it runs: "installieren" or "aktualisieren".
    Geschuetzt<std::optional<std::string>> openomsi_art;
    // The instant of the last add-on start that went ahead (the plain and the direct start),
    // none before the first. Its lock is taken before the one of the start marks.
    Geschuetzt<std::optional<Zeitpunkt>> openomsi_letzter_start;
    // The user closed the add-on's banner; only ever set, for the rest of the run.
    std::atomic<bool> banner_weg{false};
};

}  // namespace tarnwick
