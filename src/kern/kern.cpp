#include "kern/kern.hpp"

#include "plattform/oeffner.hpp"
#include "plattform/prozesse.hpp"

namespace tarnwick {

void prozess_ernten_bis(std::uint32_t pid, const std::atomic<bool>* ende) {
    // Real time: how often a finished child is looked for is no limit of the program's.
    while (plattform::prozess_ansehen(pid).lage == plattform::Nachschau::Lage::laeuft)
        if (!systemuhr().schlafen(std::chrono::milliseconds(250), ende)) return;
}

void system_oeffnen(Kern& kern, const std::string& ziel) {
    if (auto pid = kern.plattform.oeffner->oeffnen(ziel))
        kern.laufzeit->starten([pid = *pid, ende = kern.laufzeit->ende()] { prozess_ernten_bis(pid, ende); });
}

}  // namespace tarnwick
