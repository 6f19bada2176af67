// A small writer of Windows executables for tests: a PE image with one resource section that
// holds a version resource, and the offsets of every structure in it, so that a test can break
// exactly one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testhilfe {

// One string table of a version resource: its code ("040904b0", written as given) and values.
struct VersionsTabelle {
    std::string code;
    std::vector<std::pair<std::string, std::u16string>> werte;
};

struct Versionsinfo {
    // Entries of "\VarFileInfo\Translation": language in the low, code page in the high half.
    std::vector<std::uint32_t> uebersetzungen;
    bool ohne_var_file_info = false;
    std::vector<VersionsTabelle> tabellen;
};

// The VS_VERSIONINFO block as the resource compiler writes it.
std::string versionsinfo(const Versionsinfo& info);
// The usual one: translation 0409/04b0, a table "040904b0" with ProductName and ProductVersion
// (a missing value is left out).
std::string versionsinfo(const std::optional<std::u16string>& produkt, const std::optional<std::u16string>& version);

struct PeBild {
    std::string bytes;
    // File offsets.
    std::size_t pe_kopf = 0;        // "PE\0\0"
    std::size_t optional_kopf = 0;  // the optional header
    std::size_t datenverzeichnisse = 0;
    std::size_t abschnitte = 0;     // the section table
    std::size_t wurzel = 0;         // the resource tree's root directory
    std::size_t typ_verzeichnis = 0;
    std::size_t sprach_verzeichnis = 0;
    std::size_t daten_eintrag = 0;
    std::size_t versionsdaten = 0;
    std::uint32_t ressourcen_rva = 0;

    void u16(std::size_t stelle, std::uint16_t wert);
    void u32(std::size_t stelle, std::uint32_t wert);
};

struct PeOptionen {
    bool pe32plus = true;
    std::uint16_t sprache = 0x0409;
    // Without a version resource: the type directory holds only an icon.
    bool ohne_version = false;
};

// An image whose version resource holds `versionsdaten` (any bytes, of any length).
PeBild pe_bild(std::string_view versionsdaten, const PeOptionen& optionen = {});

// Writes an "openomsi.exe" into `ordner` (created) with these version values; none for both
// gives an image without a version resource.
void exe_legen(const std::filesystem::path& ordner, const std::optional<std::u16string>& produkt,
               const std::optional<std::u16string>& version = std::nullopt);

}  // namespace testhilfe
