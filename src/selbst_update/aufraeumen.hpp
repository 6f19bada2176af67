// The clean-up of the temporary folders: files last written before a cut-off go, and the
// folders that end up empty.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>

#include "grundlage/uhr.hpp"

namespace tarnwick {

class Dateisystem;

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

}  // namespace tarnwick
