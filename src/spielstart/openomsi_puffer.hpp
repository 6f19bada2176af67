// The active add-on installation as the start buttons and the game start read it: the last
// discovery's answer, served again for 10 seconds while the two folder settings that decide
// it are unchanged.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/laufzeit.hpp"
#include "grundlage/uhr.hpp"

namespace tarnwick {

struct Kern;

// One installation of openOMSI: its folder as found (trailing separators removed), the
// cleaned product version of its "openomsi.exe" (none when it has none), and where it was
// found: "gewaehlt", "setup", "omsi" or "daneben".
struct OpenomsiFund {
    std::string ordner;
    std::optional<std::string> version;
    std::string quelle;

    bool operator==(const OpenomsiFund&) const = default;
};

// How long a stored answer is served.
inline constexpr Dauer OPENOMSI_STAND_FRISCH = std::chrono::seconds(10);

// The add-on's discovery with its choice of the active installation, for the settings
// omsi_pfad and openomsi_pfad as copied: the active installation or none. Blocking; throws
// only on an internal failure. The discovery belongs to the add-on, which lies above the
// game integration, so the builder of the core state hands it in.
using OpenomsiAktivSuche = std::function<std::optional<OpenomsiFund>(
    Kern& kern, const std::optional<std::string>& omsi_pfad, const std::optional<std::string>& openomsi_pfad)>;

// What the game integration needs of the add-on, which lies above it in the build; the
// builder of the core state hands it in. A part left empty stands in as nothing: no
// installation is found, no add-on job runs, no list holds a version.
struct OpenomsiAnbindung {
    OpenomsiAktivSuche aktiv_suchen;
    // The kind of the running add-on job, "installieren" or "aktualisieren"; none while none
    // runs. Copied under its lock.
    std::function<std::optional<std::string>(Kern& kern)> auftrag_art;
    // The faulty versions of the last "health.json", copied under its lock.
    std::function<std::vector<std::string>(Kern& kern)> health_fassungen;
    // Whether `version` compares equal under the version rules to an entry of `gesperrt` (the
    // server's switch), of `health`, or of the add-on's local list of bad versions, read now.
    // Blocking; never fails.
    std::function<bool(std::string_view version, const std::vector<std::string>& gesperrt,
                       const std::vector<std::string>& health)>
        fassung_gesperrt;
};

// The slot: empty, or the last stored answer with the key it belongs to.
class OpenomsiStandPuffer {
public:
    struct Eintrag {
        std::string schluessel;
        Zeitpunkt zeit;
        std::optional<OpenomsiFund> aktiv;
    };

    // The stored answer (an installation or none) when the key matches exactly and fewer than
    // 10 whole seconds have passed since it was stored at `jetzt` (an instant before the store
    // counts as fresh); none when there is no fresh entry.
    std::optional<std::optional<OpenomsiFund>> frisch(std::string_view schluessel, Zeitpunkt jetzt) const;
    void ersetzen(Eintrag eintrag);
    void leeren();

private:
    Geschuetzt<std::optional<Eintrag>> eintrag_;
};

// The settings omsi_pfad, "|" and openomsi_pfad as stored (an unset one as the empty text).
std::string openomsi_stand_schluessel(Kern& kern);

// The active installation: the stored one while it is fresh for the current key, else a new
// discovery, which is stored under the key computed before it. Throws Fehler "intern" when the
// discovery fails; the slot then stays as it was.
std::optional<OpenomsiFund> openomsi_stand_gepuffert(Kern& kern);

// Empties the slot, so the next reader discovers afresh. Never fails.
void openomsi_stand_vergessen(Kern& kern);

}  // namespace tarnwick
