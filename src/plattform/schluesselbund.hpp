// The user's secure credential store: one secret per (service, user) entry.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tarnwick::plattform {

// The store failed; what() is its message.
class SchluesselbundFehler : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Schluesselbund {
public:
    virtual ~Schluesselbund() = default;
    // The secret, or none when no entry exists. Throws SchluesselbundFehler when the store fails.
    virtual std::optional<std::string> lesen(const std::string& dienst, const std::string& benutzer) = 0;
    // Replaces any earlier secret of the entry. Throws SchluesselbundFehler.
    virtual void schreiben(const std::string& dienst, const std::string& benutzer, const std::string& geheimnis) = 0;
    // Removes the entry; a missing entry is no failure, and neither is a store that is not
    // there at all (Linux: no Secret Service on the session bus, or no session bus), where
    // nothing can have been stored. Throws SchluesselbundFehler where an entry may remain.
    virtual void loeschen(const std::string& dienst, const std::string& benutzer) = 0;
};

// Windows: the Credential Manager. Linux: the Secret Service through libsecret.
std::shared_ptr<Schluesselbund> system_schluesselbund();

}  // namespace tarnwick::plattform
