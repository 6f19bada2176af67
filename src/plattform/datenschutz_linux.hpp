// The Linux data protection in place of the Windows facility: AES-256-GCM under one random
// 32-byte key per user, the caller's entropy as associated data. Sealed form: a random 12-byte
// nonce, the ciphertext, the 16-byte tag.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include <sys/types.h>

#include "plattform/datenschutz.hpp"

namespace tarnwick::plattform {

// The protection under the key in `datei`. The key file must be a regular file (no link) of
// exactly 32 bytes, owned by `besitzer` and closed to everybody else (mode 0600 or stricter);
// any other file is refused, and every call fails while it stands there. A missing key file is
// made once on first use: random bytes in a private temporary file beside it, moved into place
// without replacing, so that processes racing for it end up with one key. Its folder is
// created with mode 0700 when missing. The key is kept in memory once read.
std::shared_ptr<Datenschutz> schluessel_datenschutz(std::filesystem::path datei, uid_t besitzer);

// The current user's key file: "tarnwick/datenschutz.schluessel" in $XDG_CONFIG_HOME (an
// absolute path), else in ~/.config; none when the environment names neither.
std::optional<std::filesystem::path> benutzer_schluessel_datei();

}  // namespace tarnwick::plattform
