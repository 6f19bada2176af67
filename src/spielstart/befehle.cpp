#include "kanal/befehle.hpp"
#include "spielstart/spielstart.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

void befehle_spielstart(Befehlstabelle& tabelle) {
    // The search blocks on files and the registry; a command's task may block.
    tabelle.hinzufuegen({"omsi_suchen", false, false, {}, [](Aufrufkontext&) -> Erfolg {
                             geordnet liste = geordnet::array();
                             for (const auto& fund : omsi_finden()) liste.push_back(fund_schreiben(fund));
                             return liste;
                         }});
    tabelle.hinzufuegen({"omsi_pruefen", false, false, {{"pfad", Art::Text}}, [](Aufrufkontext& k) -> Erfolg {
                             return json(omsi_ordner_gueltig(trimmen(k.argumente.text("pfad"))));
                         }});
}

}  // namespace tarnwick
