// The account: the cached "konto.json", sign-in with mail and password, the completion of
// every sign-in, sign-out, and the local forgetting of a sign-in.
#pragma once

#include "kanal/befehle.hpp"
#include "kern/kern.hpp"

namespace tarnwick {

// Stores the reply's token and account. Throws Fehler "server" (no token of the device
// token's form) or "tresor"; nothing is changed then.
json anmeldung_abschliessen(Kern& kern, const json& antwort);

// Local sign-out: token, credential, "konto.json", "bibliothek.json" and the beta images.
// Throws Fehler "tresor" only when the credential could not be deleted; everything else has
// been forgotten by then.
void konto_vergessen(Kern& kern);

// The answer of the command `konto`; never fails.
json konto_abfragen(Kern& kern);
// Throws the request's Fehler, or those of the completion.
json anmelden(Kern& kern, const std::string& mail, const std::string& passwort);
// Signs out at the server (when signed in) and locally.
void abmelden(Kern& kern);

void befehle_konto(Befehlstabelle& tabelle);

}  // namespace tarnwick
