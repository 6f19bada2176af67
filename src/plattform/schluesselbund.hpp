// The user's secure credential store: one secret per (service, user) entry.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace tarnwick::plattform {

class Schluesselbund {
public:
    virtual ~Schluesselbund() = default;
    // The secret, or none when no entry exists. Throws Fehler "tresor" when the store fails.
    virtual std::optional<std::string> lesen(const std::string& dienst, const std::string& benutzer) = 0;
    // Replaces any earlier secret of the entry. Throws Fehler "tresor".
    virtual void schreiben(const std::string& dienst, const std::string& benutzer, const std::string& geheimnis) = 0;
    // Removes the entry; a missing entry is no failure. Throws Fehler "tresor".
    virtual void loeschen(const std::string& dienst, const std::string& benutzer) = 0;
};

// Windows: the Credential Manager. Linux: the Secret Service through libsecret.
std::shared_ptr<Schluesselbund> system_schluesselbund();

}  // namespace tarnwick::plattform
