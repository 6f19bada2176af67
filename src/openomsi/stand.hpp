// The add-on's part of the core state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grundlage/laufzeit.hpp"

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
};

}  // namespace tarnwick
