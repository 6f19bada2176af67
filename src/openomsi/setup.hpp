// Running openOMSI's set-up program silently into the add-on's target folder: the usual silent
// options "/S" and "/D=" with the target given last, no window, never raised rights, at most
// 15 minutes.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "grundlage/pfad.hpp"
#include "grundlage/uhr.hpp"
#include "plattform/prozesse.hpp"

namespace tarnwick {

// How long the set-up may run, and how often it is looked at meanwhile.
inline constexpr Dauer SETUP_FRIST = std::chrono::seconds(900);
inline constexpr Dauer SETUP_BLICK = std::chrono::milliseconds(300);

// The target as text for "/D=", which takes it unquoted up to the end of the command line:
// the folder's text (U+FFFD for what is not valid UTF-8). Throws Fehler "openomsi_setup"
// "Zielordner" when it holds a double quote or a control character (below 32, 127 to 159),
// or is not absolute in `stil` (Windows: a drive or network prefix and a root).
std::string setup_ziel_pruefen(std::string_view ziel, Pfadstil stil = plattform::pfadstil());

// The Windows command line of the set-up: its path quoted as the usual argument rules read
// it, then "/S", then "/D=" immediately followed by the target as it stands.
std::string setup_befehlszeile(std::string_view setup, std::string_view ziel);

// A Linux path in the form that Windows programs under Wine read: its drive Z: (the root).
std::string wine_pfad(std::string_view pfad);

// The start on this system: the set-up with the arguments "/S" and "/D=" joined with the
// target (one argument, whatever it holds), in the set-up's folder. A Windows executable (a
// PE file) runs through Wine with the target in Wine's form; any other file is made
// executable and run itself. Throws Fehler "openomsi_setup" when Wine is not installed or
// the file cannot be made executable.
plattform::Prozessbefehl setup_befehl(const std::filesystem::path& setup, const std::string& ziel);

// Runs the set-up file silently into `ziel` and waits for it, looking every 300 ms on `uhr`.
// Throws Fehler "openomsi_setup" ("Zielordner"; the system's text when it cannot be started
// or looked at; "Code <n>" for an exit code other than 0, n signed; "Zeit" when it ran 900 s,
// after which it is ended and reaped) or "openomsi_admin" when it demands administrator
// rights. Blocking; the file itself is left alone.
void openomsi_setup_ausfuehren(const std::filesystem::path& setup, const std::filesystem::path& ziel,
                               plattform::Prozesse& prozesse, Uhr& uhr);

}  // namespace tarnwick
