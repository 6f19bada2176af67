// Staging the add-on's update: the checks before the download (no process of the add-on runs
// from the folder, the folder takes a new file), and the routine after it that checks again,
// measures the release archive, checks the free space, unpacks the archive into
// ".openomsi-update" inside the installation folder (so that the swap is renames within one
// volume), hands over to the swap (openomsi/tausch.hpp) and removes the staging folder.
// Blocking; nothing here takes a lock of the core state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openomsi/tausch.hpp"

namespace tarnwick {

inline constexpr const char* OPENOMSI_STAGING = ".openomsi-update";
inline constexpr const char* OPENOMSI_SCHREIBTEST = ".openomsi-write-test";
// Room kept on the installation's volume beyond the unpacked release: 64 MiB.
inline constexpr std::uint64_t STAGING_RESERVE = 67108864;

// Whether a file can be made in the folder: ".openomsi-write-test" created (or emptied), closed
// and deleted again (a failed deletion is ignored). Never fails.
bool schreibtest(const std::filesystem::path& ordner, Dateisystem& ds);

// The sum of the uncompressed sizes of the archive's entries, saturating; nothing is
// decompressed. Throws Fehler "openomsi_entpacken" with the system's or the reader's text.
std::uint64_t zip_groesse(const std::filesystem::path& archiv);

// The parts of an entry name read as a Windows path ("/" and "\" both separate), empty and "."
// parts dropped and each ".." taking back the part before it. None when the name holds a NUL,
// begins with a drive ("C:") or a root ("\", "/", and so every "\\server" or "\\?\" form), or
// climbs above the archive's top with "..". Pure.
std::optional<std::vector<std::string>> eintrag_teile(std::string_view name);

// The archive unpacked into `staging`, which is removed first and created afresh. An entry is
// skipped without a trace when its name is no safe relative name (eintrag_teile), lies under
// the top folder "__MACOSX" (exactly so), has a file name beginning with "._", passes through
// a link inside the staging folder, or has nothing to name or a folder outside it. A name
// ending in "/" or "\" is a folder. Each part takes the spelling of an entry already there that
// differs only in case (the add-on's file system ignores case). Files are streamed, their
// lengths and CRCs checked. Throws Fehler "openomsi_entpacken" with the system's or the
// reader's text, also when a leftover staging folder cannot be removed.
void update_entpacken(const std::filesystem::path& archiv, const std::filesystem::path& staging,
                      Dateisystem& ds);

// The check before the download: Fehler "openomsi_offen" (openomsi_offen_pruefen), then
// "openomsi_schreibschutz" when the folder takes no new file.
void update_vorpruefen(const std::filesystem::path& ordner, const UpdateDienste& dienste);

// The downloaded release archive put in place of the installation's program files: the add-on
// must be there (Fehler "openomsi_fehlt") and not built for ARM64 ("openomsi_arm"), then
// update_vorpruefen, the archive's size, "platz" ({noetig: size + 64 MiB, frei, ordner: the
// mount point of the installation's volume}) when the volume's known free space is smaller,
// the unpack into ".openomsi-update" ("openomsi_entpacken") and the swap with its errors
// (openomsi_update_uebernehmen). The staging folder is removed after the unpack whatever came
// of it. The caller removes the archive.
OpenomsiTausch openomsi_update_einspielen(const std::filesystem::path& archiv, const std::filesystem::path& ordner,
                                          std::string_view ziel_version, std::string_view alt_version,
                                          const UpdateDienste& dienste);

}  // namespace tarnwick
