// The state of the two start buttons, OMSI 2's and openOMSI's, as the command `spiel_stand`
// reports it: ready, grey with a reason, starting, or running.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "grundlage/fehler.hpp"
#include "server/stand.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/startmerker.hpp"
#include "spielstart/startweg.hpp"

namespace tarnwick {

struct Kern;

// One button: "bereit", "grau" (with the reason word in `grund`), "startet" or "laeuft".
struct Knopf {
    std::string zustand;
    std::optional<std::string> grund;

    bool operator==(const Knopf&) const = default;
};

// {"zustand", "grund"}; grund null unless grey.
geordnet knopf_schreiben(const Knopf& knopf);

// The facts the two buttons are decided from.
struct Knopflage {
    bool ordner_gueltig = false;  // the OMSI 2 folder is set and passes the folder check
    bool weg = false;             // it has a start route
    bool omsi_laeuft = false;
    bool openomsi_laeuft = false;  // from the active installation's folder
    bool auftrag = false;          // a content job is registered
    bool omsi_startet = false;
    bool openomsi_startet = false;
    std::optional<std::string> openomsi_auftrag;  // kind of the running add-on job
    bool openomsi_aktiv = false;                  // an add-on installation is active
    bool gesperrt = false;                        // its version is blocked
    bool start_erlaubt = true;                    // the server's switch lets it be started
};

// (OMSI 2's button, openOMSI's button), each by the first rule that applies.
std::pair<Knopf, Knopf> knoepfe_bestimmen(const Knopflage& lage);

struct Spielstand {
    Knopf omsi;
    std::optional<Startweg> weg;
    Knopf openomsi;
    std::optional<std::string> version;
};

// {"omsi": {"knopf", "weg"}, "openomsi": {"knopf", "version"}}.
geordnet spielstand_schreiben(const Spielstand& stand);

// The copies of the core state that one answer is built from, each taken under its own lock.
struct Spielstandeingaben {
    std::optional<std::string> omsi_pfad;
    std::optional<OpenomsiFund> aktiv;
    OpenomsiSchalter schalter;
    std::vector<std::string> health;
    std::optional<std::string> openomsi_auftrag;
    bool auftrag = false;
    // The copy of `gestartet`: its marks share their flags with the core state's.
    std::unordered_map<std::string, std::shared_ptr<const Startmerker>> gestartet;
    bool omsi_startet = false;
    bool openomsi_startet = false;
};

// The copies in the order of their locks, and from the marks whether each program is starting.
Spielstandeingaben spielstand_eingaben(Kern& kern, std::optional<OpenomsiFund> aktiv);

// The blocking part: the folder check, the route, the running checks, the blocked test; a
// program found running has its mark set to seen, so its button turns "bereit" after it ends.
Spielstand spielstand_bauen(Kern& kern, const Spielstandeingaben& eingaben);

// The command: the active installation through the cached add-on state, then the above.
// Throws Fehler "intern" when the discovery fails.
geordnet spiel_stand(Kern& kern);

}  // namespace tarnwick
