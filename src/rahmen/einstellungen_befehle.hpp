// The settings page's commands: storing a whole settings record and choosing a folder.
#pragma once

#include <string>
#include <vector>

#include "kern/einstellungen.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {

struct Kern;
struct Befehl;

// The record as the settings page's save stores it: a language other than "de" or "en"
// becomes `sprache_bisher`; the OMSI 2 folder is trimmed and loses its closing separators
// down to its root; the intermediate folder is trimmed and keeps them; a path with
// nothing left becomes none. The other fields pass unchanged. Roots follow `stil`.
Einstellungen einstellungen_normalisieren(Einstellungen neu, const std::string& sprache_bisher,
                                          plattform::Pfadstil stil = plattform::pfadstil());
// Throws a Fehler when a folder of `neu` that holds more than white space cannot be stored:
// one that is not valid text for a path (a NUL, invalid UTF-8), is longer than the system's
// longest path or is not absolute in `stil`. Codes: "omsi_pfad", "zwischen_ordner", and
// "openomsi_ordner" (tested only when it differs from `bisher`); text: what is wrong.
void einstellungen_ordner_pruefen(const Einstellungen& neu, const Einstellungen& bisher,
                                  plattform::Pfadstil stil = plattform::pfadstil());
// Normalises `neu`, checks its folders (above), creates its intermediate folder, saves it
// and makes it the core state's settings, as one change; returns {einstellungen, omsi,
// zwischen_ordner}. Throws the check's Fehler, Fehler "zwischen_ordner" when the folder
// cannot be created, or the save's Fehler; each leaves file and core state as they were.
geordnet einstellungen_setzen(Kern& kern, const Einstellungen& neu);

// `einstellungen_setzen` and `ordner_waehlen`.
std::vector<Befehl> einstellungen_befehle();

}  // namespace tarnwick
