// The app shell on GTK 3 and WebKitGTK 4.1: the window "main" with the embedded page, the
// page interface, the set-up step and the single-instance rule.
#pragma once

#include <string_view>

namespace tarnwick {

// Builds and runs the shell; returns the exit code when the window has been closed (or 0
// at once for a second start that the running instance takes over). A shell that cannot
// start ends the process with "Der Launcher konnte nicht starten" on the error output.
// `update_schluessel`: the build's key of signed updates (empty: none).
int anwendung_starten(int argc, char** argv, std::string_view update_schluessel);

}  // namespace tarnwick
