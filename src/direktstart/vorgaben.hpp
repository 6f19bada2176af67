// The user's own openOMSI preferences that a direct start passes on to the add-on: the
// driver, the traffic density, plugins off and passengers on. Only read, each with a fixed
// fallback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick {

namespace fs = std::filesystem;

struct OpenomsiVorgaben {
    std::optional<std::string> fahrer;
    std::uint32_t verkehr = 30;  // 0 to 1000
    bool ohne_plugins = true;
    bool fahrgaeste = true;

    bool operator==(const OpenomsiVorgaben&) const = default;
};

// From the user folder's ".openomsi" (launcher.json "profile", settings.cfg "disable_plugins",
// launcher-duty.json "traffic" and "passengers") and, for a driver that launcher.json does not
// give, the game folder's options.cfg ("last_driver", the name found without regard to case).
// Without a user folder nothing is read and every fallback holds. A missing, unreadable or
// malformed file gives its fallbacks; never throws.
OpenomsiVorgaben openomsi_vorgaben_lesen(const std::optional<fs::path>& heim, const fs::path& omsi);

}  // namespace tarnwick
