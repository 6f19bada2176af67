// The user's folders, the environment and the interface language, as the core needs them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tarnwick::plattform {

// An environment variable that is set and valid Unicode text; none otherwise.
std::optional<std::string> umgebung_text(const char* name);
// Whether the variable is set at all, whatever its value (the empty text counts).
bool umgebung_gesetzt(const char* name);

// The user's local application data folder, or none when the environment names none.
// Windows: LOCALAPPDATA. Linux: LOCALAPPDATA when set (tests), else XDG_DATA_HOME, else
// ~/.local/share.
std::optional<std::filesystem::path> lokale_daten();

// The user's profile folder (Windows: USERPROFILE; Linux: HOME), or none when the
// environment names none (an empty value counts as none).
std::optional<std::filesystem::path> heim_ordner();

// The system's temporary folder (Windows: GetTempPath; Linux: TMPDIR, else /tmp).
std::filesystem::path temp_ordner();
// The current user's own temporary folder: Windows: GetTempPath, which is the user's; Linux:
// "tarnwick-" and the user id in `temp_ordner`, since that one is shared by every user. Only
// the path: it may not exist, or not be private (see privaten_ordner_sichern).
std::filesystem::path benutzer_temp_ordner();

// The user's default interface language as a Windows language identifier: the primary
// language in the low ten bits (7 German, 9 English), the sub-language above them.
// Linux: from LC_ALL, LC_MESSAGES, LANG (the first that is set and not empty).
std::uint16_t benutzersprache();

}  // namespace tarnwick::plattform
