// The one clock-and-sleeper of the core. Modules take it by reference so that tests can run
// long time limits and polling ladders in a moment with `KunstUhr`.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tarnwick {

using Dauer = std::chrono::milliseconds;
using Zeitpunkt = std::chrono::steady_clock::time_point;
using Wandzeit = std::chrono::system_clock::time_point;

class Uhr {
public:
    virtual ~Uhr() = default;
    virtual Zeitpunkt jetzt() = 0;
    virtual Wandzeit wandzeit() = 0;
    // Sleeps for `dauer`; returns false early when `abbruch` is set.
    virtual bool schlafen(Dauer dauer, const std::atomic<bool>* abbruch = nullptr) = 0;
};

// The real clock of the process.
Uhr& systemuhr();

// A clock for tests: time moves only when somebody sleeps on it or `vorstellen` is called,
// and a sleep returns at once after moving the time forward.
class KunstUhr : public Uhr {
public:
    Zeitpunkt jetzt() override;
    Wandzeit wandzeit() override;
    bool schlafen(Dauer dauer, const std::atomic<bool>* abbruch = nullptr) override;
    void vorstellen(Dauer dauer);
    // Total time slept on this clock so far.
    Dauer geschlafen();

private:
    std::mutex m_;
    Dauer versatz_{0};
    Dauer geschlafen_{0};
    Zeitpunkt start_ = std::chrono::steady_clock::now();
    Wandzeit wand_start_ = std::chrono::system_clock::now();
};

// Whole seconds since 1970-01-01 UTC of `uhr`'s wall clock; 0 when it stands earlier.
inline std::uint64_t jetzt_sekunden(Uhr& uhr) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(uhr.wandzeit().time_since_epoch()).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

}  // namespace tarnwick
