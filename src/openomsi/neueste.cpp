#include "openomsi/neueste.hpp"

#include "kern/kern.hpp"
#include "openomsi/blockierend.hpp"
#include "openomsi/fassung.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/schalter.hpp"

namespace tarnwick {

geordnet neueste_beschreiben(const ReleaseErgebnis& ergebnis, const OpenomsiSchalter& schalter,
                             const std::optional<OpenomsiFund>& aktiv,
                             const std::function<bool(std::string_view ordner)>& ist_arm64) {
    const OpenomsiRelease& release = ergebnis.release;
    const bool gesperrt = openomsi_gesperrt(schalter, release.version);
    const bool neuer = aktiv && aktiv->version &&
                       fassung_vergleichen(release.version, *aktiv->version) == Vergleich::groesser;
    // The in-place update works from the archive; a "-pr" build is the project's own test build.
    const bool angebot = neuer && !ergebnis.kaputt && schalter.angebot && !gesperrt && release.zip &&
                         aktiv->version->find("-pr") == std::string::npos && !ist_arm64(aktiv->ordner);

    geordnet aus = geordnet::object();
    aus["version"] = release.version;
    aus["groesse"] = release.setup ? geordnet(release.setup->groesse) : geordnet(nullptr);
    aus["kaputt"] = ergebnis.kaputt;
    aus["gesperrt"] = gesperrt;
    aus["angebot"] = schalter.angebot;
    aus["neuer"] = neuer;
    if (angebot) {
        geordnet update = geordnet::object();
        update["ordner"] = aktiv->ordner;
        update["alt"] = *aktiv->version;
        update["neu"] = release.version;
        update["groesse"] = release.zip->groesse;
        aus["update"] = std::move(update);
    } else {
        aus["update"] = nullptr;
    }
    return aus;
}

geordnet openomsi_neueste(Kern& kern) {
    const ReleaseErgebnis ergebnis = openomsi_release_holen(kern, false);
    const OpenomsiSchalter schalter = stand_auffrischen(kern);
    const auto aktiv = blockierend([&] { return openomsi_aktiv_frisch(kern); });
    return neueste_beschreiben(ergebnis, schalter, aktiv,
                               [](std::string_view ordner) { return openomsi_ist_arm64(ordner); });
}

}  // namespace tarnwick
