// The data folder and the settings "einstellungen.json".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "grundlage/fehler.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {

struct Einstellungen {
    std::optional<std::string> omsi_pfad;
    std::optional<std::string> zwischen_ordner;
    std::string sprache;
    bool paket_behalten = false;
    bool leiste_eingeklappt = false;
    bool dunkel = false;
    std::optional<std::string> openomsi_pfad;

    bool operator==(const Einstellungen&) const = default;
};

// LAUNCHER_DATEN unchanged when set and valid text, else Tarnwick/Launcher under the local
// application data folder or the temporary folder. Never fails, creates nothing.
std::filesystem::path datenordner_finden();
// Whether test mode is on (LAUNCHER_DATEN set and valid text).
bool testmodus();

// Never fails: a missing or unreadable file gives the defaults; `sprache` is "de" or "en".
Einstellungen einstellungen_laden(const std::filesystem::path& daten);
// Throws Fehler "datei" (or "daten").
void einstellungen_speichern(const std::filesystem::path& daten, const Einstellungen& einstellungen);
// The seven keys in field order.
geordnet einstellungen_wert(const Einstellungen& einstellungen);
// Reads the record from a parsed value; throws JsonFehler ("struct Einstellungen").
Einstellungen einstellungen_lesen(const json& wert);
// The trimmed setting when it holds more than white space, else "downloads" in `daten`.
std::filesystem::path zwischen_ordner_bestimmen(const std::filesystem::path& daten, const Einstellungen& einstellungen);

struct Kern;
// The record as the settings page's save stores it: a language other than "de" or "en"
// becomes `sprache_bisher`; the OMSI 2 folder is trimmed and loses its closing separators
// down to its root; the intermediate folder is trimmed and keeps them; a path with
// nothing left becomes none. The other fields pass unchanged. Roots follow `stil`.
Einstellungen einstellungen_normalisieren(Einstellungen neu, const std::string& sprache_bisher,
                                          plattform::Pfadstil stil = plattform::pfadstil());
// Normalises `neu`, creates its intermediate folder, saves it and makes it the core
// state's settings; returns {einstellungen, omsi, zwischen_ordner}. Throws Fehler
// "zwischen_ordner" when the folder cannot be created, or the save's Fehler; either
// leaves file and core state as they were.
geordnet einstellungen_setzen(Kern& kern, const Einstellungen& neu);

class Befehlstabelle;
// Registers the settings page's commands `einstellungen_setzen` and `ordner_waehlen`.
void befehle_einstellungen(Befehlstabelle& tabelle);

// "de" or "en" from a settings value and the system's interface language.
std::string sprache_regel(const std::string& sprache, std::uint16_t benutzersprache);

}  // namespace tarnwick
