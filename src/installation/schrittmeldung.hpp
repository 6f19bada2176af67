// How the blocking steps of a job (unpack, copy) report their progress: the fraction done of
// the step, and the amount done and its total (bytes unpacked, files copied). The job task
// turns each report into the job's progress report within the step's band.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "grundlage/uhr.hpp"

namespace tarnwick {

using Schrittmelder = std::function<void(double anteil, std::uint64_t geladen, std::uint64_t gesamt)>;

// The steps' rate of reports: the first at once, then at most one per `abstand` of the clock.
// Shared by the threads of one step.
class Schritttakt {
public:
    explicit Schritttakt(Uhr& uhr, Dauer abstand = Dauer(200));
    // True when a report is due now; it then counts as made.
    bool faellig();

private:
    Uhr& uhr_;
    Dauer abstand_;
    std::mutex m_;
    bool erste_ = true;
    Zeitpunkt letzte_{};
};

}  // namespace tarnwick
