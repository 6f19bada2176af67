// Where a job keeps its files, how a relative game path becomes a path on disk, under which
// name a replaced game file is backed up, and how a file is moved into place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "installation/dateisystem.hpp"

namespace tarnwick {

// The job folder: the job's intermediate folder `zwischen` joined with `karte` in decimal.
fs::path auftrag_ordner(std::string_view zwischen, std::uint64_t karte);

// The name as it stands in `ordner` of the entry that equals `name` without regard to case:
// `name` itself when it exists as spelled, else the first match in byte order. None when
// nothing matches or the folder cannot be listed, and always where the file system ignores
// case by itself (Windows).
std::optional<std::string> vorhandener_name(const fs::path& ordner, std::string_view name);

// The answers of `vorhandener_name` for a run that looks up and makes many names in the same
// folders (a copy into the game folder): each folder is listed once, when it is first asked
// about, and then kept current by the run, so a lookup costs about the same in a folder of
// 20,000 names as in an empty one. An entry the run deletes drops out by itself; one that
// something else makes meanwhile is seen only in the spelling asked for. Used by one thread
// at a time.
class Namensindex {
public:
    std::optional<std::string> vorhandener_name(const fs::path& ordner, std::string_view name);
    // The run made `pfad` (a file or a folder), and perhaps folders above it: each name joins
    // the index of its folder where that folder is indexed.
    void angelegt(const fs::path& pfad);

private:
    // Per folder: the names under their case-free form, each set in byte order.
    std::map<fs::path::string_type, std::map<std::string, std::set<std::string>>> ordner_;
};

// A relative game path ("/" between its parts) joined onto `basis` part by part with the
// platform's separator. Where the file system tells case apart, each part takes the spelling
// of an entry that already exists without regard to case (maps/x lands in an existing
// Maps/), as the game sees its folder. Empty and "." parts are dropped.
fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ);
// The same for a run that makes many files: the names are looked up in `index`, which the run
// keeps current (Namensindex::angelegt) for each file and folder it makes.
fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ, Namensindex& index);

// A relative path joined onto `basis` part by part as it is spelled, without looking at the
// disk: for the launcher's own folders. Empty and "." parts are dropped; the names must have
// passed `pfad_pruefen`.
fs::path pfad_darunter(const fs::path& basis, std::string_view relativ);

// Whether `pfad` itself, links not followed, is a regular file.
bool ist_datei(const fs::path& pfad);

// The backup's file name: the first 40 hex digits of the checksum of the game folder (ASCII
// case and closing separators aside, as records compare it) and the path in full Unicode
// lower case. Every spelling of one path has one backup, and two game folders never share
// one, so an uninstall puts back only what came from its own folder.
std::string sicherungsdatei_name(std::string_view omsi, std::string_view pfad);

// The temporary name of a copy across drives: `nach` with ".tarnwick-neu" appended.
fs::path verschieben_teil(const fs::path& nach);

// Creates the parents of `nach`, clears the read-only attribute of a file standing there and
// renames `von` over it; when the rename fails (across drives), copies `von` to
// `verschieben_teil(nach)`, flushed, renames that over `nach` and deletes the source. The old
// target is replaced only by complete new content: a missing source or a failed copy leaves
// it whole. Returns the first failing step's system error, empty on success. A `nach` that is
// `von` itself is left alone.
std::error_code datei_verschieben(const fs::path& von, const fs::path& nach, Dateisystem& ds);

}  // namespace tarnwick
