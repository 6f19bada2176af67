// The process list, process queries and detached starts, as the game integration and the
// add-on's set-up need them. Windows: the Toolhelp snapshot, the native command-line query,
// CreateProcessW. Linux: /proc, posix_spawn with an argument vector (never a shell), waitpid.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace tarnwick::plattform {

using Pid = std::uint32_t;

struct ProzessEintrag {
    Pid pid = 0;
    // The short executable name (Linux: the kernel's task name, which Wine sets to the
    // Windows program's file name), ill-formed UTF-8 replaced by U+FFFD.
    std::string name;
};

// Every live process in ascending id order; none when the list cannot be read. Processes
// that have ended but are not yet reaped, and kernel threads, are not listed.
std::optional<std::vector<ProzessEintrag>> prozessliste();

// Longest command line that is read; a longer one counts as unreadable.
inline constexpr std::size_t befehlszeile_hoechstens = 1024 * 1024;

// The command line of another process, its arguments joined by blanks; none when it cannot
// be read or is longer than `befehlszeile_hoechstens`.
std::optional<std::string> befehlszeile_lesen(Pid pid);

// The arguments of another process's command line, the program as it was named first (Linux:
// /proc's cmdline, which Wine rewrites to the Windows program's path and arguments); none as
// for `befehlszeile_lesen`.
std::optional<std::vector<std::string>> befehlsargumente_lesen(Pid pid);

// The process's current folder; none when it may not be inspected (and on Windows).
std::optional<std::string> arbeitsordner(Pid pid);

// The full path of the process's executable; none when the process may not be inspected.
std::optional<std::string> exe_pfad(Pid pid);

// Whether the process is gone or ending: ended and not yet reaped, or already past letting go
// of its memory (its executable and command line are then no longer shown).
bool prozess_endet(Pid pid);

Pid eigene_pid();

// A prepared start: the program with its arguments (the program itself is not repeated in
// them), the working folder, and variables added to the launcher's own environment.
struct Prozessbefehl {
    std::filesystem::path programm;
    std::vector<std::string> argumente;
    std::optional<std::filesystem::path> arbeitsordner;
    std::vector<std::pair<std::string, std::string>> umgebung;
    // Windows: the last argument goes onto the command line exactly as it is, never quoted
    // (a set-up's "/D=" takes the rest of the line, blanks and all). Linux: no difference.
    bool letztes_wortgetreu = false;
};

// Starts the program detached from the launcher: its own session and process group, all
// three standard streams on the null device (Windows: DETACHED_PROCESS and
// CREATE_NEW_PROCESS_GROUP, no standard handles, in a job object of its own so that
// `prozess_beenden` reaches the helpers it starts). Returns the process id, or none with the
// system's error in `fehler`. The caller must reap the child (`prozess_ernten`).
std::optional<Pid> prozess_starten(const Prozessbefehl& befehl, std::error_code& fehler);

struct Nachschau {
    enum class Lage { laeuft, beendet, fehler };
    Lage lage = Lage::fehler;
    // The exit code when `beendet`; a process ended by a signal reports 128 + the signal's
    // number, as a shell does.
    std::int32_t code = 0;
    // The system's error when `fehler`.
    std::error_code grund;
};

// Looks at a child of the launcher without waiting; an ended child is reaped.
Nachschau prozess_ansehen(Pid pid);

// Waits until the child ends and reaps it.
void prozess_ernten(Pid pid);
// The same, with what became of it: `beendet` and its exit code, or `fehler` when it is no
// child of the launcher.
Nachschau prozess_warten(Pid pid);

// Ends a child that has not been reaped yet at once (Linux: SIGKILL to its process group,
// which its own session makes its alone, so helpers it started go with it). The caller still
// reaps it.
std::error_code prozess_beenden(Pid pid);

// The start failure of a program that demands administrator rights: the system error 740
// (Windows: ERROR_ELEVATION_REQUIRED); the launcher never raises its rights. Linux never
// gives it.
inline constexpr int ERHOEHUNG_NOETIG = 740;
bool erhoehung_verlangt(const std::error_code& fehler);

// The first regular file of that name that the user may run in the folders of PATH (Linux;
// empty entries are skipped, not taken as the current folder); none when there is none.
std::optional<std::filesystem::path> programm_finden(std::string_view name);

// Whether the file is a Windows executable: an MZ header whose PE signature stands where the
// header points (links followed). False for anything that cannot be read as a regular file.
bool ist_windows_programm(const std::filesystem::path& datei);

// A prepared start of a program made for Windows, as this system runs it. Linux: a Windows
// executable runs through Wine found in PATH (the program's path becomes Wine's first
// argument, its own arguments follow); any other program runs as it is. Windows: unchanged.
// None when the program needs Wine and Wine is not installed.
std::optional<Prozessbefehl> windows_start(Prozessbefehl befehl);

// The queries, starts and waits above behind one interface, so that a test can show a process
// list of its own and put failures in that this system never gives. The core asks through
// it (the core state's `plattform.prozesse`), never through the functions above.
class Prozesse {
public:
    virtual ~Prozesse() = default;
    virtual std::optional<Pid> starten(const Prozessbefehl& befehl, std::error_code& fehler) = 0;
    virtual Nachschau ansehen(Pid pid) = 0;
    virtual std::error_code beenden(Pid pid) = 0;
    virtual void ernten(Pid pid) = 0;

    // As prozessliste, befehlszeile_lesen, befehlsargumente_lesen, arbeitsordner, exe_pfad
    // and prozess_endet.
    virtual std::optional<std::vector<ProzessEintrag>> liste() = 0;
    virtual std::optional<std::string> befehlszeile(Pid pid) = 0;
    virtual std::optional<std::vector<std::string>> befehlsargumente(Pid pid) = 0;
    virtual std::optional<std::string> arbeitsordner(Pid pid) = 0;
    virtual std::optional<std::string> exe_pfad(Pid pid) = 0;
    virtual bool endet(Pid pid) = 0;
};

// The system's: the functions above.
Prozesse& system_prozesse();

}  // namespace tarnwick::plattform
