// The commands of the server connection that need nothing but the core state.
#include "server/api.hpp"
#include "grundlage/json.hpp"
#include "kanal/befehle.hpp"
#include "server/katalog.hpp"
#include "server/stand.hpp"

namespace tarnwick {

Felder formular_lesen(const json& wert) {
    if (!wert.is_object()) throw JsonFehler{std::string("invalid type: ") + wert.type_name() + ", expected a map"};
    Felder felder;
    for (const auto& [name, w] : wert.items()) {
        if (!w.is_string()) throw JsonFehler{std::string("invalid type: ") + w.type_name() + ", expected a string"};
        felder.emplace_back(name, w.get<std::string>());
    }
    return felder;
}

std::vector<Befehl> server_befehle() {
    return {
        {.name = "server_stand", .koerper = koerper([](Kern& k) { return server_stand(k); })},
        {.name = "katalog", .koerper = koerper([](Kern& k) { return katalog(k); })},
    };
}

}  // namespace tarnwick
