// The data folder and the settings "einstellungen.json".
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/laufzeit.hpp"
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
// application data folder, else under the user's own folder in the temporary folder
// (plattform::benutzer_temp_ordner, which this makes private with privaten_ordner_sichern).
// Creates nothing else.
// Throws Fehler "datei" when that last folder is not the user's own: the start cannot go on.
std::filesystem::path datenordner_finden();
// Whether test mode is on (LAUNCHER_DATEN set and valid text).
bool testmodus();

// Never fails: a missing or unreadable file gives the defaults; `sprache` is "de" or "en".
Einstellungen einstellungen_laden(const std::filesystem::path& daten);

// What loading did with a settings file that stands there but cannot be read.
struct Ladebericht {
    std::vector<std::string> beiseite;  // "einstellungen.json" when it was moved aside
    bool unlesbar_geblieben = false;    // it could not be moved: nothing may replace it
};
// The same, moving such a file aside (unlesbar_beiseite) before anything can replace it: a
// byte-order mark, a value of the wrong type, a key given twice, a cut-off or oversized file,
// a folder in its place.
Einstellungen einstellungen_laden(const std::filesystem::path& daten, Ladebericht& bericht);
// Throws Fehler "datei" (or "daten").
void einstellungen_speichern(const std::filesystem::path& daten, const Einstellungen& einstellungen);
// The seven keys in field order.
geordnet einstellungen_wert(const Einstellungen& einstellungen);
// Reads the record from a parsed value; throws JsonFehler ("struct Einstellungen").
Einstellungen einstellungen_lesen(const json& wert);
// The trimmed setting when it holds more than white space, else "downloads" in `daten`.
std::filesystem::path zwischen_ordner_bestimmen(const std::filesystem::path& daten, const Einstellungen& einstellungen);

// The settings of the run, the core state's part that owns "einstellungen.json": one change
// at a time, and the file and the memory change together.
class EinstellungenStand {
public:
    EinstellungenStand(std::filesystem::path daten, Einstellungen anfang)
        : daten_(std::move(daten)), wert_(std::move(anfang)) {}

    Einstellungen kopie() const { return wert_.kopie(); }
    std::string sprache() const {
        return wert_.mit([](const Einstellungen& e) { return e.sprache; });
    }
    // Runs `f` on the settings under the read lock; `f` must not wait.
    template <class F>
    auto mit(F&& f) const {
        return wert_.mit(std::forward<F>(f));
    }

    // The one way to change the settings: `neu` gets the current settings and returns the
    // changed ones (or throws, which changes nothing); they are saved, then take effect in
    // memory, then the observers hear of them. Changes wait for each other, reads do not wait
    // for a save. Throws what `neu` throws or the save's Fehler "datei" (or "daten"); file and
    // memory then stay as they were.
    Einstellungen aendern(const std::function<Einstellungen(const Einstellungen&)>& neu);

    // Called after every change, with the new settings, while the next change waits; for
    // state that is built from the settings (kept search results and the like).
    void beobachten(std::function<void(const Einstellungen&)> beobachter);

private:
    const std::filesystem::path daten_;
    std::mutex aenderung_;
    std::vector<std::function<void(const Einstellungen&)>> beobachter_;  // under aenderung_
    Geschuetzt<Einstellungen> wert_;
};

struct Kern;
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

class Befehlstabelle;
// Registers the settings page's commands `einstellungen_setzen` and `ordner_waehlen`.
void befehle_einstellungen(Befehlstabelle& tabelle);

// "de" or "en" from a settings value and the system's interface language.
std::string sprache_regel(const std::string& sprache, std::uint16_t benutzersprache);

}  // namespace tarnwick
