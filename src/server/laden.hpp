// The streamed download of a file with a size ceiling, an expected size and SHA-256: each
// piece is hashed and written as it arrives, so memory stays at one piece.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "server/api.hpp"

namespace tarnwick {

struct Ladegrenzen {
    Dauer zeitlimit = std::chrono::seconds(1800);  // the whole exchange
    std::uint64_t hoechstens = 1ull << 30;         // bytes, whatever the expected size
    // Set: the transfer sees it as it moves (and at least every 20 ms while it stalls) and
    // ends with Fehler "abgebrochen".
    Abbruch abbruch;
};

// (bytes so far, expected size), once for every piece written.
using Ladefortschritt = std::function<void(std::uint64_t geladen, std::uint64_t gesamt)>;

// GETs `adresse` with the client's own headers (no device token) into `ziel`, made with
// its parents once the reply's status is 2xx (an existing file is emptied). Good only when
// exactly `groesse` bytes with the digest `sha256` (64 lower-case hex digits) came; any
// failure deletes the file. Throws Fehler "netz" (not sent, a piece not received, the time
// limit, an unusable address), "update" "Status <n>" (not 2xx; no file), "datei" (folder,
// file or a write) or "update_pruefsumme" (more than the ceiling or than `groesse`, which
// stops before that piece is written; a wrong final size or digest) or "abgebrochen" (the
// cancel flag of `grenzen`).
void datei_laden(const HttpKlient& client, const std::string& adresse, const std::filesystem::path& ziel,
                 const std::string& sha256, std::uint64_t groesse, const Ladefortschritt& fortschritt,
                 const Ladegrenzen& grenzen = {});

}  // namespace tarnwick
