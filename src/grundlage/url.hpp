// http and https addresses read as the URL standard (WHATWG) reads them, so that a rule
// judges the address that a web view goes to: scheme and host in lower case, the default
// port dropped, "." and ".." segments (also written "%2e") resolved, backslashes as
// slashes, hosts written as numbers turned into dotted IPv4.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct Url {
    std::string schema;                  // "http" or "https"
    std::string benutzer, passwort;      // percent-encoded as the standard does; empty when absent
    std::string host;                    // an ASCII domain in lower case, or dotted IPv4
    std::optional<std::uint16_t> port;   // none: the scheme's default
    std::string pfad;                    // begins with "/"
    std::optional<std::string> abfrage;  // without its "?"
    std::optional<std::string> fragment; // without its "#"

    bool operator==(const Url&) const = default;
};

// The scheme's default port: 80 for http, 443 for https.
std::uint16_t standardport(std::string_view schema);

// None when `adresse` is no absolute http or https address by the standard, and also for
// the hosts that this reader leaves to a browser: hosts outside ASCII (which need IDNA),
// "xn--" labels and IPv6 literals. Text that is not valid UTF-8 is not read either.
std::optional<Url> url_lesen(std::string_view adresse);

}  // namespace tarnwick
