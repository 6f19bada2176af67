#include "plattform/registry.hpp"
#include "plattform/system.hpp"

namespace tarnwick::plattform {
namespace {

class SteamRegistry : public Registry {
public:
    std::optional<std::string> text(Hauptschluessel wurzel, std::string_view schluessel,
                                    std::string_view name) override {
        auto home = umgebung_text("HOME");
        if (!home || home->empty()) return std::nullopt;
        // Looked up on every query: HOME may differ between runs of the search.
        return vdf_registry(std::filesystem::path(*home) / ".steam" / "registry.vdf")->text(wurzel, schluessel, name);
    }
};

}  // namespace

Registry& system_registry() {
    static SteamRegistry registry;
    return registry;
}

}  // namespace tarnwick::plattform
