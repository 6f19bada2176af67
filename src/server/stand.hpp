// The server's status "stand": the command `server_stand`, the request raced against a
// deadline, and the add-on's switch that the core keeps from every status reply.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/laufzeit.hpp"
#include "server/api.hpp"

namespace tarnwick {

// The server's switch for the add-on openOMSI: blocked versions and whether the add-on may be
// offered, started and used for the direct start. A server that says nothing blocks nothing.
// In memory only; the add-on's refresh is `stand_auffrischen` (openomsi/schalter.hpp).
struct OpenomsiSchalter {
    std::vector<std::string> gesperrt;  // trimmed, without leading lower-case "v"s
    bool angebot = true;
    bool start = true;
    bool direkt = true;

    bool operator==(const OpenomsiSchalter&) const = default;
};

struct Kern;

// The core state's part of the server status: the switch of the last status reply and
// whether the user closed the server's banner.
class ServerStand {
public:
    Geschuetzt<std::shared_ptr<const OpenomsiSchalter>> openomsi_schalter;
    std::atomic<bool> banner_weg{false};
};

// Reads "openomsi" of a status reply; every missing or malformed part gives its default.
// Blocked versions are trimmed and lose their leading lower-case "v"s. Never fails.
OpenomsiSchalter openomsi_schalter_lesen(const std::optional<json>& stand);

// `api_stand` until the client's clock reaches `frist`: the reply, or none when the deadline
// passed first (the request is dropped). Throws the request's Fehler unchanged.
std::optional<json> stand_mit_frist(const Api& api, std::string_view sprache, Zeitpunkt frist);

// Keeps the switch of a successful status reply in the core state (the defaults when it has
// none). Never fails.
void stand_merken(Kern& kern, const json& stand);

// The command `server_stand`: the whole status reply in the settings' language.
json server_stand(Kern& kern);

}  // namespace tarnwick
