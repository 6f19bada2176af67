// The disk-space check before a job downloads its package, and the free space of a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Kept free on every drive a job writes to: 200 MiB.
inline constexpr std::uint64_t platz_reserve = 209715200;

// What the check takes of the job record.
struct PlatzAngaben {
    std::string zwischen;                         // the intermediate folder
    std::string omsi;                             // the game folder
    std::optional<std::uint64_t> gesamt_zip;       // package size, once known
    std::optional<std::uint64_t> entpackt_gesamt;  // sum of the unpacked sizes, once known
};

// The free bytes for a path given as text; none when unknown.
using PlatzFrage = std::function<std::optional<std::uint64_t>(std::string_view pfad)>;
// The free bytes of the volume of an existing path.
using VolumenFrage = std::function<std::optional<std::uint64_t>(const std::filesystem::path& vorhanden)>;

// Throws Fehler "platz" {text: the folder, wert: {noetig, frei, ordner}} when the
// intermediate drive lacks room for the rest of the package (its size less `bereits`, the
// bytes of the part file), the unpacked files (else five times the package) and the reserve,
// or, when the game folder lies on another drive, that drive lacks room for the unpacked
// files and the reserve. A drive whose free space is unknown passes. `frei` defaults to
// freier_platz.
void platz_pruefen(const PlatzAngaben& auftrag, std::uint64_t bereits, const PlatzFrage& frei = {});

// The free bytes that the current user may write on the drive of the path's nearest existing
// folder (the path itself when it exists); none when no part of it exists or asking fails.
// `volumen` defaults to the platform's query.
std::optional<std::uint64_t> freier_platz(const std::filesystem::path& pfad, const VolumenFrage& volumen = {});

// The path itself when it exists, else its nearest existing parent; none when no part of it
// exists.
std::optional<std::filesystem::path> naechster_vorhandener(std::filesystem::path pfad);

// Whether both paths begin with the same first component (pfad_anfang: drive or share
// prefix) ignoring case. Paths without a prefix, as every absolute path on Linux, are
// compared by the file systems of their nearest existing folders when the platform can tell.
bool gleiches_laufwerk(std::string_view a, std::string_view b);

}  // namespace tarnwick
