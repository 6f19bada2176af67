// The add-on's newest stable release from its project's feed, the project's list of faulty
// versions ("health.json"), the add-on's own local list of them, and the cached lookup that
// ties them together.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/uhr.hpp"

namespace tarnwick {

struct Kern;

// The largest release files that are accepted.
inline constexpr std::uint64_t SETUP_GRENZE = 400ull << 20;
inline constexpr std::uint64_t ZIP_GRENZE = 1ull << 30;
// Time limits of the two requests, and how long a lookup serves later callers.
inline constexpr Dauer RELEASE_ZEITLIMIT = std::chrono::seconds(30);
inline constexpr Dauer HEALTH_ZEITLIMIT = std::chrono::seconds(20);
inline constexpr Dauer RELEASE_PUFFERZEIT = std::chrono::seconds(600);
// The largest reply of the feed that is read; a larger one fails the lookup.
inline constexpr std::size_t FEED_GRENZE = 8u << 20;
inline constexpr std::size_t HEALTH_EINTRAEGE = 200;
inline constexpr std::size_t LOKALE_ZEILEN = 100;

// One release file that passed every check.
struct OpenomsiDatei {
    std::string name;
    std::string adresse;  // exactly as the release gives it
    std::string sha256;   // 64 lower-case hex digits
    std::uint64_t groesse = 0;

    bool operator==(const OpenomsiDatei&) const = default;
};

// A release has at least one of the two Windows files.
struct OpenomsiRelease {
    std::string version;  // the tag without one leading lower-case "v"
    std::optional<OpenomsiDatei> setup;
    std::optional<OpenomsiDatei> zip;

    bool operator==(const OpenomsiRelease&) const = default;
};

struct ReleaseErgebnis {
    OpenomsiRelease release;
    bool kaputt = false;  // its version is listed as faulty

    bool operator==(const ReleaseErgebnis&) const = default;
};

// The core state's cached lookup, with the monotonic time at which it was stored.
struct OpenomsiReleasePuffer {
    ReleaseErgebnis ergebnis;
    Zeitpunkt zeit;
};

// The names of the two Windows files of a version.
std::string setup_name(std::string_view version);
std::string zip_name(std::string_view version);

// The release record of the feed: neither draft nor pre-release (both present and false),
// a tag that is a plain version, and at least one of the two files. Throws Fehler
// "openomsi_release" with an empty text when it is not acceptable.
OpenomsiRelease openomsi_release_lesen(const json& antwort, std::string_view download);

// The first asset named `name`, which alone decides: its address must be `download`, the
// tag, "/" and the name; it must declare a SHA-256 digest, a size from 1 to `grenze` and no
// state but "uploaded". None when no asset has the name; throws Fehler "openomsi_release"
// when the first one with it fails a check.
std::optional<OpenomsiDatei> openomsi_datei_lesen(const json& assets, std::string_view tag, std::string_view download,
                                                  std::string_view name, std::uint64_t grenze);

// Whether a text of the "bad" array, trimmed and without leading lower-case "v"s, is
// `version` byte for byte.
bool health_enthaelt(const json& health, std::string_view version);
// The "bad" array's texts, trimmed and without leading "v"s in either case, empty ones
// dropped, at most 200; empty for anything but an object with a "bad" array.
std::vector<std::string> health_liste(const json& health);

// The add-on's own list "guard/bad-versions" in its settings folder (LAUNCHER_OPENOMSI_DATEN
// in test mode, else ".openomsi" in the user's home folder): the first 100 lines, trimmed and
// without leading "v"s, empty ones dropped. Empty when the file is missing, unreadable or
// not UTF-8. Never fails.
std::vector<std::string> schlechte_fassungen_lesen();

// Whether an installation's version is blocked: it compares equal under the version rules to
// an entry of the switch's blocked versions, of the health list, or of the local list of bad
// versions (read now). Never fails.
bool fassung_gesperrt(std::string_view version, const std::vector<std::string>& gesperrt,
                      const std::vector<std::string>& health);

// The newest stable release and whether it is faulty (listed in "health.json" or, by
// comparison, in the local list). One lookup runs at a time; with `frisch` false a result
// stored less than 600 s ago is served without a request. A successful lookup replaces the
// core state's `release_puffer` and `health_fassungen`; a failed one leaves both. Throws
// Fehler "openomsi_github" (the feed could not be read) or "openomsi_release".
ReleaseErgebnis openomsi_release_holen(Kern& kern, bool frisch);

}  // namespace tarnwick
