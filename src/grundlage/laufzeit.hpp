// The run time of the commands: the run's pool of task threads with its ceiling and its
// stop, shared cancel flags, the fair FIFO lock and values under a lock of their own.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <unordered_map>
#include <utility>

#include "grundlage/uhr.hpp"

namespace tarnwick {

using Abbruch = std::shared_ptr<std::atomic<bool>>;
inline Abbruch neuer_abbruch() { return std::make_shared<std::atomic<bool>>(false); }
// A flag that somebody else owns, handed to what takes an Abbruch (a request's cancel flag);
// it is only read, and must outlive every use.
inline Abbruch abbruch_leihen(const std::atomic<bool>& flag) {
    return Abbruch(Abbruch{}, const_cast<std::atomic<bool>*>(&flag));
}

// The threads of one run: commands, watchers, readers and reapers all run here as tasks. A
// task may block; the pool adds a thread while every thread is busy, up to its ceiling, and
// beyond it the task waits for a thread. Nothing thrown leaves a task: whatever escapes is
// caught and dropped. The end of the run (`beenden`) stops the work: tasks see it through
// `stopp()` or `ende()`, waiting tasks are dropped, and the running ones are given a bounded
// time. The destructor ends the run and waits for every thread.
class Laufzeit {
public:
    static constexpr std::size_t STANDARD_HOECHSTENS = 256;

    explicit Laufzeit(std::size_t hoechstens = STANDARD_HOECHSTENS);
    ~Laufzeit();
    Laufzeit(const Laufzeit&) = delete;
    Laufzeit& operator=(const Laufzeit&) = delete;

    // Runs `aufgabe` on a thread of the pool. Never blocks and never fails: at the ceiling,
    // or when the system gives no thread, it waits for one. After the end it is dropped.
    void starten(std::function<void()> aufgabe);
    // The same for work that must not wait for ever: when it has no thread by `frist` (on
    // `uhr`), or the run ends before it starts, `abgelehnt` runs instead (on a thread of the
    // pool, or on the caller's when no thread exists at all).
    void starten(std::function<void()> aufgabe, Uhr& uhr, Zeitpunkt frist, std::function<void()> abgelehnt);

    std::stop_token stopp() const;
    // Set once the run ends; for waits that take a cancel flag (Uhr::schlafen and the like).
    const std::atomic<bool>* ende() const;
    bool beendet() const;
    // Runs once at the end of the run, before the running tasks are waited for: for what
    // holds tasks up (open transfers, a pending sign-in). Runs at once when the run has ended.
    void bei_ende(std::function<void()> f);

    // Ends the run and waits up to `grenze` for the running tasks. True when none runs any
    // more. May be called again; never from a task of this pool.
    bool beenden(std::chrono::milliseconds grenze);

    // Threads now alive; tasks now running or waiting.
    std::size_t faeden() const;
    std::size_t aufgaben() const;

private:
    struct Innen;
    std::shared_ptr<Innen> innen_;
};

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
