// The core state: one object shared by every command, job and watcher of a run. It holds
// what is fixed for the run and, through typed pointers, each subsystem's part of the state,
// an object declared in that subsystem's own header that keeps its invariants under its own
// lock. A module includes the headers of the parts it uses; the builder (programm/) makes
// every part.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "grundlage/uhr.hpp"
#include "kern/einstellungen.hpp"
#include "plattform/datenschutz.hpp"

namespace tarnwick {

namespace plattform {
class Registry;   // plattform/registry.hpp
class Prozesse;   // plattform/prozesse.hpp
class Volumen;    // plattform/dateisystem.hpp
}

struct Api;               // server/api.hpp
class KontoStand;         // konto/konto.hpp
class ServerStand;        // server/stand.hpp
class SpielstartStand;    // spielstart/startmerker.hpp
class Auftraege;          // installation/auftraege.hpp
class OpenomsiStand;      // openomsi/stand.hpp
class DirektstartStand;   // direktstart/stand.hpp

struct Kern : std::enable_shared_from_this<Kern> {
    // Fixed for the run.
    std::filesystem::path daten;
    std::filesystem::path datensatz_ordner;
    std::shared_ptr<const Api> api;
    Uhr* uhr = &systemuhr();
    // The registry's string values (uninstall entries); never null once built.
    std::shared_ptr<plattform::Registry> registry;
    // The user's data protection of the protected records (installation/ablage.hpp).
    std::shared_ptr<plattform::Datenschutz> datenschutz;
    // The public key of signed updates that the program was built with (Base64 of a minisign
    // public-key file); empty: none.
    std::string update_schluessel;
    // Process starts and waits, and the volumes' free space and roots; never null once built.
    std::shared_ptr<plattform::Prozesse> prozesse;
    std::shared_ptr<plattform::Volumen> volumen;

    // The subsystems' parts.
    std::shared_ptr<EinstellungenStand> einstellungen;
    std::shared_ptr<KontoStand> konto;
    std::shared_ptr<ServerStand> server;
    std::shared_ptr<SpielstartStand> spielstart;
    std::shared_ptr<Auftraege> auftraege;
    std::shared_ptr<OpenomsiStand> openomsi;
    std::shared_ptr<DirektstartStand> direktstart;

    // Names, in the data folder, of files with the user's choices that could not be read and
    // were moved aside in this run (unlesbar_beiseite), until `start` tells the page.
    Geschuetzt<std::vector<std::string>> unlesbar;
};

inline std::string sprache_lesen(const Kern& kern) { return kern.einstellungen->sprache(); }

}  // namespace tarnwick
