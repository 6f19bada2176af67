// Path rules over text, shared by the installation, the game integration and the add-on:
// the comparison form, the first component, the absolute test and joining. They parse
// Windows paths (drive letters, shares, "\\?\" and "\\.\" prefixes, "\" and "/") on every
// platform, so a path written on Windows means the same here; joining and the absolute test
// follow the style given, by default the platform's own. Real I/O takes native paths
// (pfad_aus_text).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plattform/dateisystem.hpp"

namespace tarnwick {

using plattform::Pfadstil;

// The comparison form: every "/" as "\", all trailing "\" removed (C:\ gives c:, a path of
// only separators gives the empty text), full Unicode lower case. Nothing else changes:
// "..", repeated separators and relative parts stay.
std::string pfad_normal(std::string_view pfad);

// Whether `pfad` lies inside `ordner` or below it (never the folder itself), whatever the
// case or the kind of slash: the comparison form of `pfad` begins with that of `ordner`
// followed by "\". An empty folder form contains nothing.
bool pfad_liegt_in(std::string_view pfad, std::string_view ordner);

// Every "\" and "/" at the end removed, one after the other, but never the root: in the
// Windows style a prefix keeps the separator that follows it (C:\ and \\?\C:\ stay as they
// are, C:\OMSI\ gives C:\OMSI), and a leading separator stays in either style (/// gives /).
std::string pfad_ohne_endtrenner(std::string_view pfad, Pfadstil stil = plattform::pfadstil());

// The first component by the rules of Windows paths, in full Unicode lower case: the prefix
// (drive with its colon, \\server\share, a verbatim or device prefix) when there is one,
// else "\" for a root separator, ".", ".." or the first name. None for the empty path.
std::optional<std::string> pfad_anfang(std::string_view pfad);

// Windows: a drive or network prefix and a root (C:\x, \\server\share, \\?\C:\x; not C:x
// or \x). Posix: a leading "/".
bool pfad_absolut(std::string_view pfad, Pfadstil stil = plattform::pfadstil());

// The platform's join rule: `teil` after `basis` with one separator between them (none when
// `basis` ends with one, or is a bare drive such as C:); a `teil` that is absolute, or has a
// prefix of its own, replaces `basis`; on Windows a `teil` with a root but no prefix keeps
// only the prefix of `basis`.
std::string pfad_anfuegen(std::string_view basis, std::string_view teil, Pfadstil stil = plattform::pfadstil());

// A relative path with "/" between its parts joined onto a folder part by part with the
// style's separator. Empty and "." parts are dropped; no part ever replaces the folder.
std::string pfad_verbinden_text(std::string_view basis, std::string_view relativ,
                                Pfadstil stil = plattform::pfadstil());

// Whether the text can name a file at all: valid UTF-8 without a NUL (which the system would
// take as the path's end), not longer than the system's longest path. A text that fails this
// is no path anywhere and must not reach a file call.
bool pfadtext_gueltig(std::string_view text);
// Whether a byte may stand in the launcher's own file names: the ASCII letters, the digits,
// "-", "_" and ".".
bool dateinamenzeichen(char c);
// The name with every other byte removed (so letters outside ASCII go whole).
std::string dateiname_saeubern(std::string_view name);

// A native path as UTF-8 text, ill-formed sequences replaced by U+FFFD; and back.
std::string pfad_text(const std::filesystem::path& pfad);
std::filesystem::path pfad_aus_text(std::string_view text);

// Whether `innen` is `aussen` or lies below it, compared part by part as spelled (a closing
// separator of `aussen` aside): for paths already resolved, links and ".." gone.
bool pfad_innerhalb(const std::filesystem::path& innen, const std::filesystem::path& aussen);

}  // namespace tarnwick
