#include "lib.hpp"

#include "api.hpp"
#include "befehle.hpp"
#include "fenster.hpp"
#include "kern.hpp"
#include "spielstart/spielstart.hpp"

namespace tarnwick {

Einstieg einstieg_waehlen(const std::vector<std::string>& argumente) {
    for (const auto& a : argumente)
        if (a == "--inhalte-entfernen") return Einstieg::InhalteEntfernen;
    for (const auto& a : argumente)
        if (a == "--daten-entfernen") return Einstieg::DatenEntfernen;
    return Einstieg::Fenster;
}

int hauptprogramm(int argc, char** argv, const std::function<int()>& anwendung_starten) {
    std::vector<std::string> argumente(argv, argv + argc);
    switch (einstieg_waehlen(argumente)) {
        case Einstieg::InhalteEntfernen:
            // The removal of all installed content joins here with the installation module.
            return 0;
        case Einstieg::DatenEntfernen:
            // The removal of the launcher's data joins here with the self-update module.
            return 0;
        case Einstieg::Fenster: break;
    }
    return anwendung_starten();
}

KernDienste kern_dienste() {
    KernDienste d;
    d.schluesselbund = plattform::system_schluesselbund();
    d.omsi_finden = [] {
        std::vector<std::string> pfade;
        for (auto& fund : omsi_finden()) pfade.push_back(std::move(fund.pfad));
        return pfade;
    };
    return d;
}

const Befehlstabelle& befehlstabelle() {
    static const Befehlstabelle tabelle = [] {
        Befehlstabelle t;
        befehle_fenster(t);
        befehle_spielstart(t);
        befehle_api(t);
        return t;
    }();
    return tabelle;
}

}  // namespace tarnwick
