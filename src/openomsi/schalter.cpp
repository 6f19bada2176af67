#include "openomsi/schalter.hpp"

#include <algorithm>

#include "kern/kern.hpp"

namespace tarnwick {

OpenomsiSchalter stand_auffrischen(Kern& kern) {
    std::string sprache = sprache_lesen(kern);
    const Api& api = *kern.api;
    try {
        if (auto stand = stand_mit_frist(api, sprache, api.client->uhr().jetzt() + STAND_FRIST)) {
            stand_merken(kern, *stand);
            return openomsi_schalter_lesen(*stand);
        }
    } catch (const Fehler&) {
        // a failed refresh blocks nothing
    }
    return {};
}

bool openomsi_gesperrt(const OpenomsiSchalter& schalter, std::string_view version) {
    return std::find(schalter.gesperrt.begin(), schalter.gesperrt.end(), version) != schalter.gesperrt.end();
}

OpenomsiSchalter openomsi_schalter_kopie(const Kern& kern) {
    auto gemerkt = kern.server->openomsi_schalter.kopie();
    return gemerkt ? *gemerkt : OpenomsiSchalter{};
}

}  // namespace tarnwick
