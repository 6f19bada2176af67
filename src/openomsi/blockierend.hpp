// The add-on's blocking work (discovery, set-up, checks) runs inside its command's task, which
// may block; whatever fails inside it other than a Fehler is the command's "intern".
#pragma once

#include <exception>
#include <utility>

#include "grundlage/fehler.hpp"

namespace tarnwick {

template <class F>
auto blockierend(F&& f) {
    try {
        return std::forward<F>(f)();
    } catch (const std::exception& e) {
        throw fehler_aus("intern", e);
    }
}

}  // namespace tarnwick
