// The core state: one object shared by every command, job and watcher of a run. It holds
// what is fixed for the run and, through typed pointers, each subsystem's part of the state,
// an object declared in that subsystem's own header that keeps its invariants under its own
// lock. A module includes the headers of the parts it uses; the builder (programm/) makes
// every part.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "grundlage/laufzeit.hpp"
#include "grundlage/uhr.hpp"
#include "kern/einstellungen.hpp"
#include "plattform/plattform.hpp"

namespace tarnwick {

struct Api;               // server/api.hpp
class KontoStand;         // konto/konto.hpp
class ServerStand;        // server/stand.hpp
class SpielstartStand;    // spielstart/startmerker.hpp
class Auftraege;          // installation/auftraege.hpp
class OpenomsiStand;      // openomsi/stand.hpp
class DirektstartStand;   // direktstart/stand.hpp
class SupportStand;       // support/stand.hpp

struct Kern : std::enable_shared_from_this<Kern> {
    // Fixed for the run.
    std::filesystem::path daten;
    std::filesystem::path datensatz_ordner;
    std::shared_ptr<const Api> api;
    Uhr* uhr = &systemuhr();
    // The run's threads: every command, watcher and reader runs here, and its end stops them.
    std::shared_ptr<Laufzeit> laufzeit;
    // The operating system's facilities; every member set once built.
    plattform::Plattform plattform;
    // The public key of signed updates that the program was built with (Base64 of a minisign
    // public-key file); empty: none.
    std::string update_schluessel;

    // The subsystems' parts.
    std::shared_ptr<EinstellungenStand> einstellungen;
    std::shared_ptr<KontoStand> konto;
    std::shared_ptr<ServerStand> server;
    std::shared_ptr<SpielstartStand> spielstart;
    std::shared_ptr<Auftraege> auftraege;
    std::shared_ptr<OpenomsiStand> openomsi;
    std::shared_ptr<DirektstartStand> direktstart;
    std::shared_ptr<SupportStand> support;

    // Names, in the data folder, of files with the user's choices that could not be read and
    // were moved aside in this run (unlesbar_beiseite), until `start` tells the page.
    Geschuetzt<std::vector<std::string>> unlesbar;
};

inline std::string sprache_lesen(const Kern& kern) { return kern.einstellungen->sprache(); }

// Hands `ziel` to the system's opener; the opener's process is reaped by a task of the run.
// Throws what the opener throws (std::system_error, std::runtime_error).
void system_oeffnen(Kern& kern, const std::string& ziel);

// Reaps the child `pid` once it has ended, looking every 250 ms of real time, or returns as
// soon as `ende` is set.
void prozess_ernten_bis(std::uint32_t pid, const std::atomic<bool>* ende);

}  // namespace tarnwick
