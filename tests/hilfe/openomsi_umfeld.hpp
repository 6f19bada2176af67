// A core state in test mode for the add-on's discovery: its own data folder, the target folder
// "ziel" of the temporary tree, the test clock and a counting registry (one query per
// discovery).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "hilfe/hilfe.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/zaehl_registry.hpp"
#include "kern/einstellungen.hpp"
#include "kern/kern.hpp"
#include "programm/kern_bauen.hpp"

namespace testhilfe {

struct OpenomsiUmfeld {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", (t / "daten").c_str()};
    Umgebung ziel{"LAUNCHER_OPENOMSI_ZIEL", (t / "ziel").c_str()};
    Umgebung registry_schalter{"LAUNCHER_OPENOMSI_REGISTRY", nullptr};
    tarnwick::KunstUhr uhr;
    std::shared_ptr<ZaehlRegistry> registry = std::make_shared<ZaehlRegistry>();
    std::shared_ptr<tarnwick::Kern> kern = neuer_kern();

    // A fresh start of the launcher on the same data folder.
    std::shared_ptr<tarnwick::Kern> neuer_kern() {
        tarnwick::KernDienste d;
        d.uhr = &uhr;
        d.plattform.registry = registry;
        return tarnwick::kern_bauen(t / "daten", "http://127.0.0.1:1", d);
    }

    std::string ordner(const std::string& name) const { return (t / name).string(); }
    void installieren(const std::string& name, const std::u16string& version) {
        exe_legen(t / name, u"openOMSI", version);
    }
    // Sets openomsi_pfad as the settings change it.
    void waehlen(std::optional<std::string> pfad) {
        kern->einstellungen->aendern([&](const tarnwick::Einstellungen& e) {
            tarnwick::Einstellungen neu = e;
            neu.openomsi_pfad = pfad;
            return neu;
        });
    }
    int suchen() const { return registry->anfragen; }
};

}  // namespace testhilfe
