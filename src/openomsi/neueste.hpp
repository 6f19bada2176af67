// The newest stable release of openOMSI as the front end shows it: whether it may be used,
// whether it is newer than the active installation, and the offer to update that one in place.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "openomsi/release.hpp"
#include "server/stand.hpp"
#include "spielstart/openomsi_puffer.hpp"

namespace tarnwick {

struct Kern;

// {version, groesse (the set-up's, or null), kaputt, gesperrt, angebot, neuer, update}: the
// update {ordner, alt, neu, groesse (the archive's)} only for an active installation with a
// version that is not a "-pr" build, older than a release that is neither faulty nor blocked
// and has the archive, while the switch offers the add-on and `ist_arm64` denies the folder
// (asked last).
geordnet neueste_beschreiben(const ReleaseErgebnis& ergebnis, const OpenomsiSchalter& schalter,
                             const std::optional<OpenomsiFund>& aktiv,
                             const std::function<bool(std::string_view ordner)>& ist_arm64);

// The command `openomsi_neueste`: the release lookup (cached for 600 s), the switch's refresh,
// a discovery of the installations and the active one among them. Throws the lookup's Fehler
// ("openomsi_github", "openomsi_release") or "intern" when the discovery fails.
geordnet openomsi_neueste(Kern& kern);

}  // namespace tarnwick
