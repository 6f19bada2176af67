// The customer's library as the server lists it, merged with what this computer knows: the
// installed version, a running or saved job, whether a newer version is offered; and the
// contents installed here that the list lacks. Offline it works from the last list received.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "grundlage/fehler.hpp"

namespace tarnwick {

struct Kern;

// The entry's `lokal`: {installiert, version, update, groesse, dateien, installiert_am, omsi,
// beigaben, auftrag}.
json inhalt_lokal(Kern& kern, std::uint64_t karte, const std::optional<std::string>& angeboten);

// {inhalte, offline}. Throws Fehler "anmeldung" when signed out (nothing is asked or read),
// and the server's "anmeldung" after forgetting the sign-in; any other failure gives the
// cached list with `offline` true.
json bibliothek_laden(Kern& kern);

}  // namespace tarnwick
