#include "grundlage/uhr.hpp"

#include <thread>

namespace tarnwick {
namespace {

class Systemuhr : public Uhr {
public:
    Zeitpunkt jetzt() override { return std::chrono::steady_clock::now(); }
    Wandzeit wandzeit() override { return std::chrono::system_clock::now(); }
    bool schlafen(Dauer dauer, const std::atomic<bool>* abbruch) override {
        // Short slices keep a cancel responsive without a shared condition variable.
        auto ende = jetzt() + dauer;
        for (;;) {
            if (abbruch && abbruch->load()) return false;
            auto rest = ende - jetzt();
            if (rest <= Zeitpunkt::duration::zero()) return true;
            std::this_thread::sleep_for(std::min<Zeitpunkt::duration>(rest, std::chrono::milliseconds(20)));
        }
    }
};

}  // namespace

Uhr& systemuhr() {
    static Systemuhr uhr;
    return uhr;
}

Zeitpunkt KunstUhr::jetzt() {
    std::lock_guard l(m_);
    return start_ + versatz_;
}

Wandzeit KunstUhr::wandzeit() {
    std::lock_guard l(m_);
    return wand_start_ + versatz_;
}

bool KunstUhr::schlafen(Dauer dauer, const std::atomic<bool>* abbruch) {
    if (abbruch && abbruch->load()) return false;
    {
        std::lock_guard l(m_);
        versatz_ += dauer;
        geschlafen_ += dauer;
    }
    // Let other threads run, as a real sleep would.
    std::this_thread::yield();
    return !(abbruch && abbruch->load());
}

void KunstUhr::vorstellen(Dauer dauer) {
    std::lock_guard l(m_);
    versatz_ += dauer;
}

Dauer KunstUhr::geschlafen() {
    std::lock_guard l(m_);
    return geschlafen_;
}

}  // namespace tarnwick
