// String values of the registry, as far as the core reads them (Steam's keys, uninstall
// entries). Windows: the real registry. Linux: Steam keeps its keys in "registry.vdf" in the
// Steam root (~/.steam), a key-value text file with the registry's tree inside it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::plattform {

enum class Hauptschluessel { HKCU, HKLM, HKCR };

class Registry {
public:
    virtual ~Registry() = default;
    // One string value below `schluessel` (parts separated by "\", letter case ignored as the
    // registry does); `name` empty means the key's default value. None when the key or value
    // is missing, is not a string, or is not valid Unicode. Never throws.
    virtual std::optional<std::string> text(Hauptschluessel wurzel, std::string_view schluessel,
                                            std::string_view name) = 0;
};

// The registry of this system. Linux: reads ~/.steam/registry.vdf afresh on every query, so
// a value that Steam changes is seen at once.
Registry& system_registry();

// A registry read from one key-value file in Steam's format (for the Linux registry and for
// tests against fixture files).
std::unique_ptr<Registry> vdf_registry(std::filesystem::path datei);

}  // namespace tarnwick::plattform
