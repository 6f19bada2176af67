/*
 * Gathers this system's facilities into one bundle: what the factories return is stored as it
 * comes, while the objects obtained by reference are wrapped in shared pointers that do not own
 * them.
 */
#include "plattform/plattform.hpp"

#include "plattform/dateisystem.hpp"
#include "plattform/datenschutz.hpp"
#include "plattform/netz.hpp"
#include "plattform/oeffner.hpp"
#include "plattform/prozesse.hpp"
#include "plattform/registry.hpp"
#include "plattform/schluesselbund.hpp"

namespace tarnwick::plattform {

Plattform system_plattform() {
    Plattform p;
    p.schluesselbund = system_schluesselbund();
    // The system's registry lives for the process.
    p.registry = std::shared_ptr<Registry>(&system_registry(), [](Registry*) {});
    p.oeffner = system_oeffner();
    p.netz = system_netz();
    p.datenschutz = benutzer_datenschutz();
    // The deleter does nothing, since the referenced object is not the bundle's to destroy; the
    // same holds for the volumes and files below.
    p.prozesse = std::shared_ptr<Prozesse>(&system_prozesse(), [](Prozesse*) {});
    p.volumen = std::shared_ptr<Volumen>(&system_volumen(), [](Volumen*) {});
    p.dateisystem = std::shared_ptr<Dateisystem>(&system_dateisystem(), [](Dateisystem*) {});
    return p;
}

}  // namespace tarnwick::plattform
