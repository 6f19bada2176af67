// A registry for tests of the add-on's discovery: it counts the queries (every discovery asks
// for the uninstall entry once), answers from a fixed value, can fail, and can run a step
// while the discovery is under way.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <stdexcept>

#include "hilfe/registry_fake.hpp"

namespace testhilfe {

class ZaehlRegistry : public tarnwick::plattform::Registry {
public:
    RegistryFake werte;
    std::atomic<int> anfragen{0};
    std::atomic<bool> werfen{false};
    std::function<void()> waehrenddessen;  // run inside the next query, then dropped

    std::optional<std::string> text(tarnwick::plattform::Hauptschluessel wurzel, std::string_view schluessel,
                                    std::string_view name) override {
        ++anfragen;
        if (werfen) throw std::runtime_error("registry kaputt");
        std::function<void()> schritt;
        {
            std::lock_guard l(m_);
            schritt = std::exchange(waehrenddessen, {});
        }
        if (schritt) schritt();
        return werte.text(wurzel, schluessel, name);
    }

private:
    std::mutex m_;
};

}  // namespace testhilfe
