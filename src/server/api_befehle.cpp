// The commands of the server connection that need nothing but the core state.
#include "server/api.hpp"
#include "kanal/befehle.hpp"
#include "server/katalog.hpp"
#include "server/stand.hpp"

namespace tarnwick {

std::vector<Befehl> server_befehle() {
    return {
        {.name = "server_stand", .koerper = koerper([](Kern& k) { return server_stand(k); })},
        {.name = "katalog", .koerper = koerper([](Kern& k) { return katalog(k); })},
    };
}

}  // namespace tarnwick
