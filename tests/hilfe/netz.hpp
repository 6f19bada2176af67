// Helpers for tests that talk to the stand-in studio server through the real client.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <tuple>
#include <variant>
#include <vector>

#include "grundlage/fehler.hpp"
#include "studio.hpp"

namespace testhilfe {

// Waits (up to a few seconds of real time) until `bedingung` holds; false when it never did.
inline bool warten_bis(const std::function<bool()>& bedingung) {
    auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return bedingung();
}

// The outcome of a call that returns a value or throws Fehler.
template <class T>
using Ausgang = std::variant<T, tarnwick::Fehler>;

template <class F>
auto ausgang(F&& f) -> Ausgang<decltype(f())> {
    try {
        return f();
    } catch (const tarnwick::Fehler& fehler) {
        return fehler;
    }
}

// Runs `f` on a thread of its own, for requests that a test lets stall.
template <class F>
auto im_hintergrund(F f) {
    return std::async(std::launch::async, [f = std::move(f)]() mutable { return ausgang(f); });
}

// An answer that never comes, until the server stops.
inline studio::Antwort haengende_antwort() {
    studio::Antwort a;
    a.haengen = true;
    return a;
}

// The parts of a recorded multipart request: name, file name, content type, bytes.
using Teilzeile = std::tuple<std::string, std::string, std::string, std::string>;
inline std::vector<Teilzeile> teile(const studio::Anfrage& a) {
    std::vector<Teilzeile> aus;
    for (const auto& t : a.teile) aus.emplace_back(t.name, t.dateiname, t.typ, t.inhalt);
    return aus;
}

template <class T>
bool laeuft_noch(std::future<T>& zukunft) {
    return zukunft.wait_for(std::chrono::milliseconds(150)) == std::future_status::timeout;
}

}  // namespace testhilfe
