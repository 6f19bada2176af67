// The game's screenshots for beta reports: the newest image files of OMSI 2's own folder
// "Screenshots" and of Steam's screenshot folders of the game, found from the folder listings
// alone and registered in the beta image store under a kennung derived from each file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "grundlage/json.hpp"

namespace tarnwick {

struct Kern;

inline constexpr std::size_t SCREENSHOTS_HOECHSTENS = 12;
// Steam's application number of OMSI 2.
inline constexpr const char* STEAM_OMSI = "252530";

// One folder to search and where it belongs: "omsi" or "steam".
struct Screenshotordner {
    std::filesystem::path pfad;
    std::string quelle;
};

// A found image.
struct Bilddatei {
    std::filesystem::path pfad;
    std::optional<std::filesystem::path> vorschau;  // Steam's "thumbnails/<name>", when it is a file
    std::string quelle;
    std::uint64_t zeit = 0;  // last write, Unix seconds; 0 before 1970
    std::uint64_t groesse = 0;
};

// The first `n` bytes as two lower-case hex digits each.
std::string hex_text(std::span<const std::uint8_t> bytes, std::size_t n);

// The folders to search: the game folder's "Screenshots" (found in any letter case) when
// `omsi_pfad` names one, then per Steam root each user's (digits only) screenshot folder of
// the game, each folder once (paths compared by component). Only existing folders, links
// followed. Never fails.
std::vector<Screenshotordner> screenshot_ordner(const std::optional<std::string>& omsi_pfad,
                                                const std::vector<std::string>& wurzeln);

// The newest `anzahl` image files (png, jpg, jpeg, webp, bmp by extension, any case; 1 byte
// to 64 MiB; links and folders skipped) of all folders, newest first, equal times by the
// greater path first. Reads the listings only, plus one look for each preview. Never fails.
std::vector<Bilddatei> neueste_bilder(const std::vector<Screenshotordner>& ordner, std::size_t anzahl);

// SHA-256 of the path as UTF-8, `zeit` and `groesse` (8 bytes little-endian each); its first
// 12 bytes as hex. The same unchanged file keeps its kennung.
std::string screenshot_kennung(const Bilddatei& bild);

// The search with the settings' game folder and Steam's roots (in test mode only
// LAUNCHER_STEAM_ORDNER); registers every found image in the store. The list of
// {kennung, name, zeit, quelle, groesse}.
geordnet screenshots_suchen(Kern& kern);

// Fehler "beta_kein_beta" unless the account is enabled; else `screenshots_suchen`.
geordnet beta_screenshots(Kern& kern);

}  // namespace tarnwick
