// The device token in the user's credential store: one entry, four operations.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plattform/schluesselbund.hpp"

namespace tarnwick {

struct Tresor {
    std::string dienst;                      // LAUNCHER_TRESOR, else "Tarnwick Launcher"
    std::string benutzer = "geraetetoken";
    std::shared_ptr<plattform::Schluesselbund> bund;

    std::string ziel() const { return benutzer + "." + dienst; }
};

// The entry of the device token; reads and writes nothing.
Tresor tresor_eintrag(std::shared_ptr<plattform::Schluesselbund> bund);

// Exactly 64 hexadecimal characters, either case.
bool token_form_gueltig(std::string_view token);

// The stored token when it has the token's form; none on every failure. Never throws.
std::optional<std::string> token_laden(const Tresor& tresor);
// Throws Fehler "tresor".
void token_speichern(const Tresor& tresor, const std::string& token);
// A missing entry is fine, and so is a store that is not there at all. Throws Fehler "tresor"
// when the store could not delete an entry that may exist, so that a sign-out is not reported
// as clean while the token would come back at the next start.
void token_loeschen(const Tresor& tresor);

}  // namespace tarnwick
