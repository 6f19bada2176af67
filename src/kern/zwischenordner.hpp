// The launcher's temporary folders: four named subfolders of one base folder, for files that
// the user or another program opens after a command has returned.
#pragma once

#include <filesystem>
#include <string_view>

namespace tarnwick {

struct Kern;

inline constexpr std::string_view ANHANG_ORDNER = "Tarnwick Launcher Anhang";
inline constexpr std::string_view DOKUMENTE_ORDNER = "Tarnwick Launcher Dokumente";
inline constexpr std::string_view UPDATE_ORDNER = "Tarnwick Launcher Update";
inline constexpr std::string_view OPENOMSI_ORDNER = "Tarnwick Launcher openOMSI";
// In the order in which the clean-up visits them.
inline constexpr std::string_view ZWISCHENORDNER[] = {ANHANG_ORDNER, DOKUMENTE_ORDNER, UPDATE_ORDNER,
                                                      OPENOMSI_ORDNER};

// The base folder, read from the environment each time: in test mode (LAUNCHER_DATEN set)
// "zwischen" in the folder it names, else the user's own temporary folder.
std::filesystem::path zwischen_basis();

// Whether the base folder is the user's own temporary folder, which must be private.
bool zwischen_basis_privat();

// The path of the named subfolder; builds it only, creates and checks nothing.
std::filesystem::path zwischenordner(std::string_view name);

// The named subfolder, created with every missing parent right before a write into it.
// Outside test mode the base folder must be the user's alone: it is made private when it
// is missing or open to others, and refused when it is a link or another user's. Throws
// Fehler "datei" with the folder and the system's message.
std::filesystem::path zwischenordner_anlegen(std::string_view name);

// Writes `bytes` as the file `datei` of the named subfolder (made right before), replacing
// one of that name, and opens it with the program the system assigns to it. Throws Fehler
// "datei" (folder or file) or "oeffnen" with the opener's text; the file stays then.
void zwischendatei_oeffnen(Kern& kern, std::string_view name, const std::string& datei, std::string_view bytes);

}  // namespace tarnwick
