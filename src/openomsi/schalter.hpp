// The add-on's view of the server's switch: the refresh that its commands call before they
// act, and the copy of the last switch that the start buttons read.
#pragma once

#include <chrono>
#include <string_view>

#include "grundlage/uhr.hpp"
#include "server/stand.hpp"

namespace tarnwick {

struct Kern;

// How long a refresh waits for the server's status.
inline constexpr Dauer STAND_FRIST = std::chrono::seconds(8);

// Asks for the server's status within 8 s (on the server client's clock). A reply in time
// is kept through `stand_merken` and its switch returned; anything else gives the defaults
// and leaves the kept switch as it was. Never fails.
OpenomsiSchalter stand_auffrischen(Kern& kern);

// Whether the switch blocks the version: it equals an entry of `gesperrt` byte for byte.
bool openomsi_gesperrt(const OpenomsiSchalter& schalter, std::string_view version);

// The switch of the last successful status reply, or the defaults before the first.
OpenomsiSchalter openomsi_schalter_kopie(const Kern& kern);

}  // namespace tarnwick
