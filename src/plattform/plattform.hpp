// The platform seam in one bundle: every facility of the operating system that the core
// uses, as an interface. The program's bundle is this system's (`system_plattform`); tests
// put fakes in its place. The core state carries the bundle.
#pragma once

#include <memory>

namespace tarnwick::plattform {

// Only declared here, so that what includes the bundle (the core state does) does not compile
// every facility: a module includes the header of each facility it calls.
class Schluesselbund;  // plattform/schluesselbund.hpp
class Registry;        // plattform/registry.hpp
class Oeffner;         // plattform/oeffner.hpp
class Netz;            // plattform/netz.hpp
class Datenschutz;     // plattform/datenschutz.hpp
class Prozesse;        // plattform/prozesse.hpp
class Volumen;         // plattform/dateisystem.hpp
class Dateisystem;     // plattform/dateisystem.hpp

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
