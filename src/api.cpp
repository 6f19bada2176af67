#include "api.hpp"

#include <cstdlib>

namespace tarnwick {

namespace {
constexpr const char* EINGEBAUTER_SERVER = "https://www.tarnwick.de";
}

std::string server_adresse() {
    const char* wert = std::getenv("LAUNCHER_SERVER");
    if (wert) {
        std::string_view w(wert);
        constexpr std::string_view praefix = "http://127.0.0.1:";
        if (w.size() >= praefix.size() && w.substr(0, praefix.size()) == praefix &&
            w.substr(praefix.size()).find_first_not_of("0123456789") == std::string_view::npos)
            return std::string(w);
    }
    return EINGEBAUTER_SERVER;
}

std::string eingebauter_server() { return EINGEBAUTER_SERVER; }

std::shared_ptr<const Api> api_bauen(const std::string& adresse) {
    auto api = std::make_shared<Api>();
    api->adresse = adresse;
    while (!api->adresse.empty() && api->adresse.back() == '/') api->adresse.pop_back();
    return api;
}

}  // namespace tarnwick
