// Building the core state: every subsystem's part, in the fixed order of the start-up.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "grundlage/uhr.hpp"
#include "installation/auftraege.hpp"
#include "kern/kern.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/prozesse.hpp"
#include "plattform/registry.hpp"
#include "plattform/datenschutz.hpp"
#include "plattform/schluesselbund.hpp"

namespace tarnwick {

// The neighbouring services that building the core state calls. Each is filled by the
// module that owns it; an empty one does nothing (no candidates, no token).
struct KernDienste {
    std::function<std::vector<std::string>()> omsi_finden;
    // The saved jobs of the data folder; none: the job records, read with `datenschutz`.
    std::function<GespeicherteAuftraege(const std::filesystem::path&)> auftraege_lesen;
    // The credential store of the device token; none: nothing is stored or loaded.
    std::shared_ptr<plattform::Schluesselbund> schluesselbund;
    // The registry; none: every value is missing.
    std::shared_ptr<plattform::Registry> registry;
    // The user's data protection of the records; none: nothing can be sealed or opened.
    std::shared_ptr<plattform::Datenschutz> datenschutz;
    // Process starts and the volumes; none: the system's.
    std::shared_ptr<plattform::Prozesse> prozesse;
    std::shared_ptr<plattform::Volumen> volumen;
    Uhr* uhr = nullptr;
    std::string update_schluessel;  // the build's key of signed updates
};

// The program's services.
KernDienste kern_dienste();

// Builds the core state in its fixed order; reports no failure.
std::shared_ptr<Kern> kern_bauen(const std::filesystem::path& daten, const std::string& server,
                                 const KernDienste& dienste = kern_dienste());

}  // namespace tarnwick
