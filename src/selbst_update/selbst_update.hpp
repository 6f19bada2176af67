// The launcher's self-update: the update check with its two routes, the server's launcher
// record, version comparison and the installation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "grundlage/fehler.hpp"

namespace tarnwick {

// The running launcher's own version, against which the route "ersatz" compares.
inline constexpr std::string_view LAUNCHER_VERSION = TARNWICK_VERSION;
// The largest installer the server's launcher record may announce (300 MiB).
inline constexpr std::uint64_t SETUP_GRENZE = 314572800;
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
std::string setup_name(std::string_view version);

}  // namespace tarnwick
