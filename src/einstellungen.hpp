// The data folder and the settings "einstellungen.json".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "fehler.hpp"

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

class Befehlstabelle;
// Registers the settings page's commands `einstellungen_setzen` and `ordner_waehlen`.
void befehle_einstellungen(Befehlstabelle& tabelle);

// "de" or "en" from a settings value and the system's interface language.
std::string sprache_regel(const std::string& sprache, std::uint16_t benutzersprache);

}  // namespace tarnwick
