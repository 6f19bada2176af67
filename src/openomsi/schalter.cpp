#include "openomsi/schalter.hpp"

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

OpenomsiSchalter openomsi_schalter_kopie(const Kern& kern) {
    auto gemerkt = kern.server->openomsi_schalter.kopie();
    return gemerkt ? *gemerkt : OpenomsiSchalter{};
}

}  // namespace tarnwick
