// The launcher's temporary folders.
#pragma once

#include <filesystem>
#include <string>

namespace tarnwick {

// The root of the temporary folders: "zwischen" in the data folder that LAUNCHER_DATEN
// names in test mode, else the system's temporary folder. Builds the path only.
std::filesystem::path zwischen_wurzel();

// This run's private temporary folder for `name`: a folder below the root whose name is
// `name`, "-" and random characters, that only the current user may use. Made on first
// use (with the root when that is missing) and made afresh when it has gone or is no
// longer private; a folder of that name prepared by somebody else is never used. Throws
// Fehler "datei" with the system's message.
std::filesystem::path privater_zwischenordner(const std::string& name);

}  // namespace tarnwick
