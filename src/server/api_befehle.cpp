// The commands of the server connection that need nothing but the core state.
#include "server/api.hpp"
#include "kanal/befehle.hpp"
#include "server/katalog.hpp"
#include "server/stand.hpp"

namespace tarnwick {

void befehle_api(Befehlstabelle& tabelle) {
    tabelle.hinzufuegen({"server_stand", false, true, {}, [](Aufrufkontext& k) -> Erfolg { return server_stand(*k.kern); }});
    tabelle.hinzufuegen({"katalog", false, true, {}, [](Aufrufkontext& k) -> Erfolg { return katalog(*k.kern); }});
}

}  // namespace tarnwick
