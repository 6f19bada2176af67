// Receives what the system opener would open, or fails as it would. Handed to the core
// state through `KernDienste::plattform.oeffner = oeffner.schnittstelle()`.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "plattform/oeffner.hpp"

namespace testhilfe {

class AufnahmeOeffner {
public:
    std::shared_ptr<tarnwick::plattform::Oeffner> schnittstelle() const { return innen_; }

    void scheitern(std::string text) {
        std::lock_guard l(innen_->m);
        innen_->fehler = std::move(text);
    }
    // The schemes for which the system names a handler (none at first).
    void handler(std::string schema) {
        std::lock_guard l(innen_->m);
        innen_->handler.push_back(std::move(schema));
    }
    std::vector<std::string> ziele() {
        std::lock_guard l(innen_->m);
        return innen_->ziele;
    }
    // The n-th target (from 1), waiting for it up to ten seconds; empty when none came.
    std::string warten(std::size_t n = 1) {
        std::unique_lock l(innen_->m);
        innen_->cv.wait_for(l, std::chrono::seconds(10), [&] { return innen_->ziele.size() >= n; });
        return innen_->ziele.size() >= n ? innen_->ziele[n - 1] : "";
    }

private:
    struct Innen : tarnwick::plattform::Oeffner {
        std::mutex m;
        std::condition_variable cv;
        std::optional<std::string> fehler;
        std::vector<std::string> ziele;
        std::vector<std::string> handler;
        std::optional<std::uint32_t> oeffnen(const std::string& ziel) override {
            std::lock_guard l(m);
            if (fehler) throw std::runtime_error(*fehler);
            ziele.push_back(ziel);
            cv.notify_all();
            return std::nullopt;  // nothing to reap
        }
        bool handler_da(const std::string& schema) override {
            std::lock_guard l(m);
            return std::find(handler.begin(), handler.end(), schema) != handler.end();
        }
    };
    std::shared_ptr<Innen> innen_ = std::make_shared<Innen>();
};

}  // namespace testhilfe
