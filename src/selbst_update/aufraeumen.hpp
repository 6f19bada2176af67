// The clean-up of the temporary folders (files last written before a cut-off go, and the
// folders that end up empty), and the removal of the launcher's data for its uninstaller.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "grundlage/uhr.hpp"

namespace tarnwick {

namespace plattform {
class Dateisystem;  // plattform/dateisystem.hpp
}
using plattform::Dateisystem;
struct Api;
namespace plattform {
class Schluesselbund;
}

// When the clean-up thread's two passes run, after the launcher's start.
inline constexpr Dauer ERSTER_DURCHGANG = std::chrono::seconds(15);
inline constexpr Dauer ZWEITER_DURCHGANG = std::chrono::seconds(105);  // after the first

// Deletes the files below `ordner` whose last write is strictly earlier than `stichzeit`,
// read-only ones too, and removes the subfolders that end up empty. Links and mount points
// are neither followed nor deleted; a file that cannot be deleted stays. Only the listing's
// own attributes decide. Returns the number of files deleted; 0 for a folder that cannot
// be listed (also one that is itself a link).
std::size_t alte_dateien_loeschen(const std::filesystem::path& ordner, Wandzeit stichzeit, Dateisystem& ds);

// `alte_dateien_loeschen` in each of the four subfolders of `basis`, each removed when empty
// afterwards. Outside test mode nothing happens unless `basis` is the user's private folder.
// Returns the number of files deleted.
std::size_t zwischenordner_aufraeumen(const std::filesystem::path& basis, Wandzeit stichzeit, Dateisystem& ds);

// The clean-up thread's body: two passes with the same cut-off, 15 s and 120 s after its
// start on `uhr`; returns early when `stopp` is set.
void aufraeumen_faden(const std::filesystem::path& basis, Wandzeit stichzeit, Uhr& uhr, Dateisystem& ds,
                      const std::atomic<bool>& stopp);

// The owner of the clean-up thread of the windowed launcher: started with the start time as
// cut-off; its end stops the thread and waits for it.
class Aufraeumer {
public:
    Aufraeumer(Uhr& uhr, Dateisystem& ds);
    ~Aufraeumer();
    Aufraeumer(const Aufraeumer&) = delete;
    Aufraeumer& operator=(const Aufraeumer&) = delete;
    Wandzeit stichzeit() const { return stichzeit_; }

private:
    Wandzeit stichzeit_;
    std::atomic<bool> stopp_{false};
    std::thread faden_;
};

// Called once by the set-up step: takes the start time and the base folder and starts the
// thread. A thread that cannot be started ends the program (a fatal start-up failure).
std::unique_ptr<Aufraeumer> aufraeumen_starten(Uhr& uhr, Dateisystem& ds);

// How long the data removal waits for the server's sign-out.
inline constexpr Dauer ABMELDE_FRIST = std::chrono::seconds(8);

// The sign-out of the device at the server, given up 8 s after it began (on the client's
// clock). Its outcome counts for nothing; never fails.
void abmelden_mit_frist(const Api& api, const std::string& token);

// The web view's data folder of the windowed launcher, the one the data removal deletes:
// in test mode the folder that WEBVIEW2_USER_DATA_FOLDER names, or none; otherwise
// "com.tarnwick.launcher" in the user's local application data folder, or none.
std::optional<std::filesystem::path> webview_ordner();

// Whether deleting `ordner` with everything in it would take what is not the launcher's:
// the empty path, the current folder or one above it, the home folder or one above it, a
// file-system root.
bool ordner_zu_weit(const std::filesystem::path& ordner);

// Removes the data folder with everything in it; a link is removed, never followed. For a
// folder that is `ordner_zu_weit` only the launcher's own files and folders in it go (those
// the data folder holds). Failures are skipped: what cannot be removed stays.
void datenordner_leeren(const std::filesystem::path& daten, Dateisystem& ds);

// What the data removal works with; tests put their own in.
struct Entfernungsdienste {
    Uhr* uhr = nullptr;                                // the sign-out's deadline
    std::shared_ptr<plattform::Schluesselbund> bund;   // the device token's store
    Dateisystem* ds = nullptr;
};

// The run of the switch "--daten-entfernen": signs the device out at the server when a
// token is stored, deletes the credential entry, the data folder, the empty maker folder
// above it (only without LAUNCHER_DATEN), the web view's folder and every file of the
// temporary folders. Each step runs whatever happened before; reports nothing.
void daten_entfernen(const Entfernungsdienste& dienste);

}  // namespace tarnwick
