// The platform seam in one bundle: every facility of the operating system that the core
// uses, as an interface. The program's bundle is this system's (`system_plattform`); tests
// put fakes in its place. The core state carries the bundle.
#pragma once

#include <memory>

#include "plattform/dateisystem.hpp"
#include "plattform/datenschutz.hpp"
#include "plattform/netz.hpp"
#include "plattform/oeffner.hpp"
#include "plattform/prozesse.hpp"
#include "plattform/registry.hpp"
#include "plattform/schluesselbund.hpp"

namespace tarnwick::plattform {

struct Plattform {
    std::shared_ptr<Schluesselbund> schluesselbund;  // the credential store
    std::shared_ptr<Registry> registry;
    std::shared_ptr<Oeffner> oeffner;
    std::shared_ptr<Netz> netz;  // the loopback listener of the browser sign-in
    std::shared_ptr<Datenschutz> datenschutz;  // the user's data protection of the records
    std::shared_ptr<Prozesse> prozesse;        // starts, looks and waits
    std::shared_ptr<Volumen> volumen;          // free space and roots of the volumes
    std::shared_ptr<Dateisystem> dateisystem;  // writes, moves, deletions and whole-file reads
};

// This system's facilities.
Plattform system_plattform();

}  // namespace tarnwick::plattform
