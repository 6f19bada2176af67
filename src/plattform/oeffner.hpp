// Opening addresses and files with the program that the user's system assigns to them.
#pragma once

#include <functional>
#include <string>

namespace tarnwick::plattform {

using Oeffner = std::function<void(const std::string& ziel)>;

// Windows: ShellExecuteExW. Linux: xdg-open with an argument vector, never a shell.
// Throws std::system_error when the opener cannot be started.
void oeffnen(const std::string& ziel);

// Tests receive the target instead of a program opening. Returns the previous opener; an
// empty one restores the system's.
Oeffner oeffner_ersetzen(Oeffner oeffner);

}  // namespace tarnwick::plattform
