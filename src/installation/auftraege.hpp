// The installation's jobs as the core state holds them: the single job slot and the running
// jobs' cancel flags, and the saved jobs as the start-up sees them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "grundlage/laufzeit.hpp"

namespace tarnwick {

// The core state's part of the jobs. Lock order: `slot` before `laufende`.
class Auftraege {
public:
    FaireSperre slot;                    // one job at a time, in the order of their start
    Geschuetzt<KartenMap<Abbruch>> laufende;  // cancel flags of the running jobs, by card
};

// A job read from the data folder: its state, and how it is saved again.
class GespeicherterAuftrag {
public:
    virtual ~GespeicherterAuftrag() = default;
    virtual std::string zustand() const = 0;
    // Saves the job with the state `zustand`; throws on failure.
    virtual void speichern_als(const std::string& zustand) = 0;
};

using GespeicherteAuftraege = std::vector<std::unique_ptr<GespeicherterAuftrag>>;

// A job that was waiting or running when the launcher last ended is saved as paused
// ("angehalten"); a failed save is ignored, the job shows paused at the next start anyway.
void auftraege_anhalten(const GespeicherteAuftraege& auftraege);

}  // namespace tarnwick
