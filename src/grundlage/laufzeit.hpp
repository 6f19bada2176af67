// The run time of the commands: a growing pool of task threads, shared cancel flags, the
// fair FIFO lock and values under a lock of their own. Tasks may block; the pool adds a
// thread when every thread is busy.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace tarnwick {

using Abbruch = std::shared_ptr<std::atomic<bool>>;
inline Abbruch neuer_abbruch() { return std::make_shared<std::atomic<bool>>(false); }

// Starts `aufgabe` as a task on the process's pool. Nothing thrown leaves a task: a task
// must catch what it throws; whatever still escapes is caught and dropped here.
void aufgabe_starten(std::function<void()> aufgabe);

// A fair lock with one permit: waiters get it in the order in which they began to wait.
class FaireSperre {
public:
    class Halter {
    public:
        Halter() = default;
        explicit Halter(FaireSperre* sperre) : sperre_(sperre) {}
        Halter(Halter&& o) noexcept : sperre_(std::exchange(o.sperre_, nullptr)) {}
        Halter& operator=(Halter&& o) noexcept;
        ~Halter() { freigeben(); }
        explicit operator bool() const { return sperre_ != nullptr; }
        void freigeben();

    private:
        FaireSperre* sperre_ = nullptr;
    };

    // Waits for the permit. Gives up and returns an empty holder when `abbruch` is set
    // while waiting (checked at every wake-up; `wecken` wakes every waiter).
    Halter nehmen(const std::atomic<bool>* abbruch = nullptr);
    // Takes the permit only when it is free and nobody waits.
    Halter versuchen();
    // Wakes the waiters so that they look at their cancel flags.
    void wecken();
    bool belegt();
    std::size_t wartende();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::uint64_t naechste_nummer_ = 0;  // ticket of the next waiter
    std::deque<std::uint64_t> schlange_;  // waiting tickets, oldest first
    bool belegt_ = false;
};

// A value under a lock of its own, held only to read, copy or replace it.
template <class T>
class Geschuetzt {
public:
    Geschuetzt() = default;
    explicit Geschuetzt(T wert) : wert_(std::move(wert)) {}

    T kopie() const {
        std::lock_guard l(m_);
        return wert_;
    }
    void setzen(T wert) {
        std::lock_guard l(m_);
        wert_ = std::move(wert);
    }
    // Runs `f` on the value under the lock; `f` must not wait.
    template <class F>
    auto mit(F&& f) {
        std::lock_guard l(m_);
        return f(wert_);
    }
    template <class F>
    auto mit(F&& f) const {
        std::lock_guard l(m_);
        return f(wert_);
    }

private:
    mutable std::mutex m_;
    T wert_{};
};

template <class T>
using KartenMap = std::unordered_map<std::uint64_t, T>;

}  // namespace tarnwick
