// The stand-in studio's status reply, as the launcher asks for it in either language.
#pragma once

#include <utility>

#include "studio.hpp"

namespace testhilfe {

inline void stand_setzen(studio::Server& server, const studio::Antwort& antwort) {
    server.setze("GET", "/konto/api/stand", antwort);
    server.setze("GET", "/en/konto/api/stand", antwort);
}
inline void stand_setzen(studio::Server& server, const studio::Behandler& behandler) {
    server.setze("GET", "/konto/api/stand", behandler);
    server.setze("GET", "/en/konto/api/stand", behandler);
}
// The server's switch "openomsi" in every status reply.
inline void openomsi_schalter_setzen(studio::Server& server, nlohmann::json openomsi) {
    stand_setzen(server, studio::Antwort::ok({{"openomsi", std::move(openomsi)}}));
}

}  // namespace testhilfe
