// Where a job keeps its files, how a relative game path becomes a path on disk, under which
// name a replaced game file is backed up, and how a file is moved into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "installation/dateisystem.hpp"

namespace tarnwick {

// The job folder: the job's intermediate folder `zwischen` joined with `karte` in decimal.
fs::path auftrag_ordner(std::string_view zwischen, std::uint64_t karte);

// A relative game path ("/" between its parts) joined onto `basis` part by part with the
// platform's separator. Where the file system tells case apart, each part takes the spelling
// of an entry that already exists without regard to case (maps/x lands in an existing
// Maps/), as the game sees its folder. Empty and "." parts are dropped.
fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ);
// The same for a run that makes many files: the names are looked up in `index`, which the run
// keeps current (Namensindex::angelegt) for each file and folder it makes.
fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ, plattform::Namensindex& index);

// The backup's file name: the first 40 hex digits of the checksum of the path in full Unicode
// lower case, so every spelling of one path has one backup.
std::string sicherungsdatei_name(std::string_view pfad);

// The temporary name of a copy across drives: `nach` with ".tarnwick-neu" appended.
fs::path verschieben_teil(const fs::path& nach);

// Creates the parents of `nach`, clears the read-only attribute of a file standing there and
// renames `von` over it; when the rename fails (across drives), copies `von` to
// `verschieben_teil(nach)`, flushed, renames that over `nach` and deletes the source. The old
// target is replaced only by complete new content: a missing source or a failed copy leaves
// it whole. Returns the first failing step's system error, empty on success. A `nach` that is
// `von` itself is left alone.
std::error_code datei_verschieben(const fs::path& von, const fs::path& nach, Dateisystem& ds = echtes_dateisystem());

}  // namespace tarnwick
