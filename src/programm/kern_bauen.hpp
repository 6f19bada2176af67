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
#include "plattform/plattform.hpp"

namespace tarnwick {

// The neighbouring services that building the core state calls. Each is filled by the
// module that owns it; an empty one does nothing (no candidates, no token).
struct KernDienste {
    std::function<std::vector<std::string>()> omsi_finden;
    // The saved jobs of the data folder; none: the job records, read with `datenschutz`.
    std::function<GespeicherteAuftraege(const std::filesystem::path&)> auftraege_lesen;
    // The operating system's facilities. Each one left empty stands in as nothing: no
    // credential store (nothing is stored or loaded), an empty registry, an opener that fails.
    plattform::Plattform plattform;
    Uhr* uhr = nullptr;
    // The run's threads; none: the core state gets a pool of its own.
    std::shared_ptr<Laufzeit> laufzeit;
    std::string update_schluessel;  // the build's key of signed updates
};

// The program's services.
KernDienste kern_dienste();

// Builds the core state in its fixed order; reports no failure.
std::shared_ptr<Kern> kern_bauen(const std::filesystem::path& daten, const std::string& server,
                                 const KernDienste& dienste = kern_dienste());

}  // namespace tarnwick
