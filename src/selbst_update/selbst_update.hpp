// The launcher's self-update: the update check with its two routes, the server's launcher
// record, version comparison and the installation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "kanal/befehle.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {

class App;
class Updater;
struct Kern;

// The running launcher's own version, against which the route "ersatz" compares.
inline constexpr std::string_view LAUNCHER_VERSION = TARNWICK_VERSION;
// The largest installer the server's launcher record may announce (300 MiB).
inline constexpr std::uint64_t LAUNCHER_SETUP_GRENZE = 314572800;
// The installer's arguments, one text passed unchanged.
inline constexpr std::string_view SETUP_ARGUMENTE = "/P /UPDATE /R";

// The server's launcher record (key "launcher" of the reply "stand").
struct Neufassung {
    std::string version;
    std::string adresse;  // below the server base's "/launcher/"
    std::string sha256;   // 64 lower-case hex digits
    std::uint64_t groesse = 0;

    bool operator==(const Neufassung&) const = default;
};

// True when version a is newer than b: the parts before the first "-", split at ".", are
// compared as unsigned numbers position by position (a missing or unreadable part counts 0).
bool version_neuer(std::string_view a, std::string_view b);

// The record of a "stand" reply, or none when any rule fails: a usable server base (https,
// or http on 127.0.0.1 with a port), an address below base + "/launcher/" without "..",
// blanks, backslashes or control characters, a SHA-256 of 64 hex digits (stored lower-case)
// and a size from 1 to 300 MiB.
std::optional<Neufassung> neufassung_lesen(std::string_view basis, const json& stand);

// The installer's file name for a record's version: "Tarnwick-Launcher-Setup-", the version
// with only ASCII letters, digits, "-" and "." kept (at most 32 of them), ".exe".
std::string setup_dateiname(std::string_view version);

// Whether a key for signed updates is built in: not empty after white space is trimmed.
bool schluessel_da(std::string_view schluessel);

// The shell's updater for the server base: the configured feed, or base +
// "/launcher/aktuell.json" when the base is not the built-in server. Throws Fehler "update"
// (empty for an address the updater cannot read, else with the updater's text).
std::unique_ptr<Updater> updater_bauen(App& app, const std::string& basis);

// The command `update_pruefen`: {bereit, weg, version, hinweise}. With a key built in, the
// signed route answers alone and its failure is the command's Fehler "update"; without
// one, the route "ersatz" asks the server's "stand" and fails with that request's Fehler.
json update_pruefen(App& app, Kern& kern);

// The installer's path in the temporary update folder.
std::filesystem::path setup_pfad(std::string_view version);

// Starts the installer with "/P", "/UPDATE", "/R", made executable first; true when it was
// started. In test mode with LAUNCHER_UPDATE_PROTOKOLL that file gets the installer's path
// and the arguments, one line each, written through `ds`, in place of the start; false then. Throws Fehler
// "datei" (the test file, or the file cannot be made executable) or "update" "Setup
// startet nicht (<n>)" with the system's error number.
bool setup_ausfuehren(const std::filesystem::path& pfad, plattform::Dateisystem& ds);

// The event "update" {geladen, gesamt}; gesamt may be unknown.
void update_fortschritt(App& app, std::uint64_t geladen, std::optional<std::uint64_t> gesamt);

// The command `update_installieren`: with a key built in always the signed route (only
// signed updates are installed), else the route "ersatz": the server's record, the checked
// download, the installer, and the end of the program. Throws Fehler "laeuft_noch", "update",
// "update_aktuell", the request's or the download's Fehler.
void update_installieren(App& app, Kern& kern, const std::optional<std::string>& weg);

// `update_pruefen`, `update_installieren`.
std::vector<Befehl> selbst_update_befehle();

}  // namespace tarnwick
