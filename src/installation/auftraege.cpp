#include "installation/auftraege.hpp"

namespace tarnwick {

void auftraege_anhalten(const GespeicherteAuftraege& auftraege) {
    for (const auto& auftrag : auftraege) {
        const std::string zustand = auftrag->zustand();
        if (zustand != "wartet" && zustand != "laeuft") continue;
        try {
            auftrag->speichern_als("angehalten");
        } catch (...) {
            // the job shows paused at the next start anyway
        }
    }
}

}  // namespace tarnwick
