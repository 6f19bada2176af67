// Receives what the system opener would open, or fails as it would.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plattform/oeffner.hpp"

namespace testhilfe {

class AufnahmeOeffner {
public:
    AufnahmeOeffner() {
        tarnwick::plattform::oeffner_ersetzen([this](const std::string& ziel) {
            std::lock_guard l(m_);
            if (fehler_) throw std::runtime_error(*fehler_);
            ziele_.push_back(ziel);
            cv_.notify_all();
        });
    }
    ~AufnahmeOeffner() { tarnwick::plattform::oeffner_ersetzen({}); }
    AufnahmeOeffner(const AufnahmeOeffner&) = delete;
    AufnahmeOeffner& operator=(const AufnahmeOeffner&) = delete;

    void scheitern(std::string text) {
        std::lock_guard l(m_);
        fehler_ = std::move(text);
    }
    std::vector<std::string> ziele() {
        std::lock_guard l(m_);
        return ziele_;
    }
    // The n-th target (from 1), waiting for it up to ten seconds; empty when none came.
    std::string warten(std::size_t n = 1) {
        std::unique_lock l(m_);
        cv_.wait_for(l, std::chrono::seconds(10), [&] { return ziele_.size() >= n; });
        return ziele_.size() >= n ? ziele_[n - 1] : "";
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::optional<std::string> fehler_;
    std::vector<std::string> ziele_;
};

}  // namespace testhilfe
