// The two-language title that the records of installed content and the direct-start
// description carry. Each reader states its own rules for absent texts.
#pragma once

#include <string>

namespace tarnwick {

struct Titel {
    std::string de;
    std::string en;

    bool operator==(const Titel&) const = default;
};

}  // namespace tarnwick
