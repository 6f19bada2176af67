// The direct start: openOMSI started straight into the chosen trip, watched for two minutes.
#pragma once

#include <cstdint>

#include "direktstart/befehlszeile.hpp"
#include "grundlage/json.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {

class App;
struct Kern;

// The body of `direktstart_starten`: the add-on's checks before a start (with the direct
// start's switch and the map's data right after the server's switch), the choice resolved into
// the command line, the start rule shared with the plain add-on start, and the start with a
// mark of 120 s. Answers {"pid", "version", "datum", "zeit"} (the start point's date and the
// time at which the bus stands ready), {"laeuft": true, "version"} or {"schon": true,
// "version"}. Throws the checks' Fehler ("openomsi_laeuft", "omsi_pfad", "openomsi_aus",
// "direkt_aus", the map data's, "intern", "openomsi_fehlt", "openomsi_gesperrt", "omsi_laeuft",
// "openomsi_start"), "direkt_auswahl" or "direkt_bus".
geordnet direktstart_ausfuehren(App& app, Kern& kern, std::uint64_t karte, const Wahl& wahl,
                                Zufall& zufall = faden_zufall());

// Starts the command and its watcher on the core state's pool with the mark's window; the
// system's error when the start fails.
Startergebnis direkt_prozess_starten(const Prozessbefehl& befehl, const Startmerker& merker, App& app, Kern& kern);

// The watcher: a non-zero exit code inside the window is "openomsi_ende" {code, direkt: true}.
bool direkt_waechter(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr, const std::atomic<bool>* ende,
                     plattform::Prozesse& prozesse);

}  // namespace tarnwick
