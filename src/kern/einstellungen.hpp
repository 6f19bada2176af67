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

namespace tarnwick::plattform {
class Dateisystem;  // plattform/dateisystem.hpp
}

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
// Writes through `ds`; throws Fehler "datei" (or "daten").
void einstellungen_speichern(const std::filesystem::path& daten, const Einstellungen& einstellungen,
                             plattform::Dateisystem& ds);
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
    // The file is written through `ds`, which must outlive the object.
    EinstellungenStand(std::filesystem::path daten, Einstellungen anfang, plattform::Dateisystem& ds)
        : daten_(std::move(daten)), ds_(ds), wert_(std::move(anfang)) {}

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
    plattform::Dateisystem& ds_;
    std::mutex aenderung_;
    std::vector<std::function<void(const Einstellungen&)>> beobachter_;  // under aenderung_
    Geschuetzt<Einstellungen> wert_;
};

// "de" or "en" from a settings value and the system's interface language.
std::string sprache_regel(const std::string& sprache, std::uint16_t benutzersprache);

}  // namespace tarnwick
