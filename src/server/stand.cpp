#include "server/stand.hpp"

#include <memory>

#include "grundlage/text.hpp"
#include "kern/kern.hpp"

namespace tarnwick {

OpenomsiSchalter openomsi_schalter_lesen(const std::optional<json>& stand) {
    OpenomsiSchalter s;
    if (!stand || !stand->is_object()) return s;
    auto oo = stand->find("openomsi");
    if (oo == stand->end() || !oo->is_object()) return s;
    if (auto g = oo->find("gesperrt"); g != oo->end() && g->is_array()) {
        for (const auto& eintrag : *g) {
            if (!eintrag.is_string()) continue;
            std::string_view v = trimmen(eintrag.get_ref<const std::string&>());
            while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
            s.gesperrt.emplace_back(v);
        }
    }
    auto flagge = [&](const char* name, bool& ziel) {
        if (auto f = oo->find(name); f != oo->end() && f->is_boolean()) ziel = f->get<bool>();
    };
    flagge("angebot", s.angebot);
    flagge("start", s.start);
    flagge("direkt", s.direkt);
    return s;
}

std::optional<json> stand_mit_frist(const Api& api, std::string_view sprache, Zeitpunkt frist) {
    try {
        return api_stand(api, sprache, {frist, nullptr});
    } catch (const FristVorbei&) {
        return std::nullopt;
    }
}

void stand_merken(Kern& kern, const json& stand) {
    auto schalter = std::make_shared<const OpenomsiSchalter>(openomsi_schalter_lesen(stand));
    kern.server->openomsi_schalter.setzen(std::move(schalter));
}

json server_stand(Kern& kern) {
    json stand = api_stand(*kern.api, sprache_lesen(kern));
    stand_merken(kern, stand);
    return stand;
}

}  // namespace tarnwick
