// Marks of started programs, the test-mode start gate, and the watchers of started processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <system_error>
#include <unordered_map>
#include <variant>

#include "kanal/app.hpp"
#include "grundlage/laufzeit.hpp"
#include "plattform/prozesse.hpp"
#include "grundlage/uhr.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/vorhanden.hpp"

namespace tarnwick {

using plattform::Pid;
using plattform::Prozessbefehl;

// One started program, kept in the core state's `gestartet` under "omsi" or "openomsi".
struct Startmerker {
    // Shared by every copy of the mark and by the watcher; only ever goes from false to true:
    // the program was seen running, ended inside its window, or its start failed.
    Abbruch gesehen;
    Zeitpunkt startzeit;
    Dauer dauer{0};
};

// The core state's part of the game start: the marks of started programs, by "omsi" and
// "openomsi", the cached active add-on installation, what the game integration reads of the
// add-on (its discovery, job and lists), and the search for hand-installed content.
class SpielstartStand {
public:
    explicit SpielstartStand(OpenomsiAnbindung anbindung = {}) : openomsi(std::move(anbindung)) {}

    Geschuetzt<std::unordered_map<std::string, std::shared_ptr<const Startmerker>>> gestartet;
    OpenomsiStandPuffer openomsi_stand_puffer;
    const OpenomsiAnbindung openomsi;
    SuchStand suche;
};

// The windows in which a start counts as under way.
inline constexpr Dauer fenster_steam = std::chrono::seconds(45);
inline constexpr Dauer fenster_omsi_exe = std::chrono::seconds(20);
inline constexpr Dauer fenster_openomsi = std::chrono::seconds(20);
inline constexpr Dauer fenster_direktstart = std::chrono::seconds(120);
// How often a watcher looks at its process.
inline constexpr Dauer waechter_takt = std::chrono::milliseconds(250);

// A fresh mark, not seen, made now.
Startmerker startmerker_neu(Dauer fenster, Uhr& uhr);
// Whether the start is still under way: not seen and less than the window since it was made.
bool startmerker_startet(const Startmerker& merker, Uhr& uhr);
void gesehen_setzen(const Startmerker& merker);

// Test mode: LAUNCHER_DATEN is present, whatever its value.
bool testmodus_an();

// A variable that counts only in test mode (LAUNCHER_DATEN present, whatever its value):
// its value unchanged, or none when absent, not valid Unicode or blank.
std::optional<std::string> umgebung_lesen(const char* name);

// Outside test mode every program may be started; in test mode only those below the
// temporary folder or below LAUNCHER_START_ORDNER (never the folder itself, never a path
// with ".." in it), so that no test ever starts a real game.
bool start_ordner_erlaubt(std::string_view pfad);

// A process id, or the system's error when the program could not be started.
using Startergebnis = std::variant<Pid, std::error_code>;

// Starts the program detached through `prozesse` and hands it to a watcher, a task of
// `laufzeit`, which looks at it every 250 ms for `fenster`: when it ends inside the window, the
// flag is set and a non-zero exit code is reported as "omsi_ende" (or "openomsi_ende") {code}.
// The task reaps the process in every case, also after the window (looking every 250 ms of
// real time), so an ended program never stays listed; the end of the run ends the task. `app`,
// `uhr` and `prozesse` must outlive `laufzeit`'s tasks.
Startergebnis omsi_prozess_starten(const Prozessbefehl& befehl, App& app, const Abbruch& gesehen, Dauer fenster,
                                   Laufzeit& laufzeit, Uhr& uhr, plattform::Prozesse& prozesse);
Startergebnis openomsi_prozess_starten(const Prozessbefehl& befehl, App& app, const Abbruch& gesehen, Dauer fenster,
                                       Laufzeit& laufzeit, Uhr& uhr, plattform::Prozesse& prozesse);

// The watchers' bodies: they watch a child of the launcher for the window and return true
// when it ended (and was reaped) or cannot be watched, false when it still runs after the
// window or the run ended (`ende` set). They never end the process and send at most one
// event.
bool omsi_waechter(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr,
                   const std::atomic<bool>* ende, plattform::Prozesse& prozesse);
bool openomsi_waechter(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr,
                       const std::atomic<bool>* ende, plattform::Prozesse& prozesse);

// What the watchers above share, for a watcher of another start: a non-zero exit code inside
// the window is reported as `ereignis` {code} with the keys of `zusatz` added.
bool prozess_bewachen(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr, const char* ereignis,
                      const json& zusatz, const std::atomic<bool>* ende, plattform::Prozesse& prozesse);
using Waechter = bool (*)(Pid, App&, const Abbruch&, Dauer, Uhr&, const std::atomic<bool>*, plattform::Prozesse&);
// The start and the watcher's task as above, with any watcher.
Startergebnis prozess_starten_und_bewachen(const Prozessbefehl& befehl, App& app, const Abbruch& gesehen,
                                           Dauer fenster, Laufzeit& laufzeit, Uhr& uhr,
                                           plattform::Prozesse& prozesse, Waechter waechter);

}  // namespace tarnwick
