// Where the add-on's releases come from: the addresses of the code-hosting service's feed
// (or of a loopback stand-in in test mode) and the one HTTP client of every add-on request,
// whose redirect rule keeps requests on the service's hosts.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/api.hpp"

namespace tarnwick {

// The code-hosting service. Downloads of release files are redirected from the web host to
// hosts below the user-content domain, which is why its sub-domains are admitted.
inline constexpr std::string_view GITHUB_API_HOST = "api.github.com";
inline constexpr std::string_view GITHUB_ROH_HOST = "raw.githubusercontent.com";
inline constexpr std::string_view GITHUB_WEB_HOST = "github.com";
inline constexpr std::string_view GITHUB_INHALT_DOMAIN = "githubusercontent.com";

inline constexpr std::string_view RELEASE_PFAD = "/repos/openOMSI-org/openOMSI/releases/latest";
inline constexpr std::string_view HEALTH_PFAD = "/openOMSI-org/openOMSI/main/release/health.json";
inline constexpr std::string_view DOWNLOAD_PFAD = "/openOMSI-org/openOMSI/releases/download/";

// At most this many addresses per request: four redirects are followed, the fifth fails.
inline constexpr std::size_t WEITERLEITUNGEN_BIS = 5;

struct OpenomsiQuellen {
    std::string release;
    std::string health;
    std::string download;                 // prefix of the release files' addresses
    std::optional<std::string> testziel;  // "127.0.0.1:<port>" of a test base
};

// The service's addresses, or, in test mode, those below LAUNCHER_OPENOMSI_QUELLE when it
// is "http://127.0.0.1:" and digits (closing "/"s dropped); any other value is ignored.
OpenomsiQuellen openomsi_quellen();

// Whether a redirect may go to `adresse`. With a test target only plain http to exactly
// that 127.0.0.1 port, named explicitly; without one only https without a port or user name
// to the API host, the web host or a sub-domain of the user-content domain.
bool weiterleitung_erlaubt(const std::optional<std::string>& testziel, std::string_view adresse);

// The redirect rule: "zu viele Weiterleitungen" once the request has visited five
// addresses, "Weiterleitung nicht erlaubt" for an address that the host rule refuses,
// none (follow) otherwise.
std::optional<std::string> weiterleitung_pruefen(const std::optional<std::string>& testziel,
                                                 const Weiterleitungsversuch& versuch);

// The add-on's client: the launcher's user agent and nothing else by default, 15 s to
// connect, no overall limit (each request sets its own), redirects through the rule above.
// Its time limits run on `uhr`.
std::shared_ptr<HttpKlient> openomsi_client_bauen(const std::optional<std::string>& testziel,
                                                  Uhr& uhr = systemuhr());

}  // namespace tarnwick
