#include "installation/schrittmeldung.hpp"

namespace tarnwick {

Schritttakt::Schritttakt(Uhr& uhr, Dauer abstand) : uhr_(uhr), abstand_(abstand) {}

bool Schritttakt::faellig() {
    const Zeitpunkt jetzt = uhr_.jetzt();
    std::lock_guard l(m_);
    if (!erste_ && jetzt - letzte_ < abstand_) return false;
    erste_ = false;
    letzte_ = jetzt;
    return true;
}

}  // namespace tarnwick
