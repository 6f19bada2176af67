// An address in the parts that libcurl reads from it, so that a rule judges exactly the host
// that a transfer would connect to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct Adressteile {
    std::string schema;
    std::string host;                 // in ASCII lower case
    std::optional<std::string> port;  // only when the address names one
    bool benutzerteil = false;        // a user name or a password before "@"
};

// None when libcurl cannot read `adresse` as an address with a scheme and a host.
std::optional<Adressteile> adresse_zerlegen(std::string_view adresse);

}  // namespace tarnwick
