// A map's bus timetable as OMSI 2 keeps it: one line file (.ttl) per line and one trip file
// (.ttp) per trip in the map's TTData folder, the stops in TTData's Busstops.cfg and the
// holidays in the map folder's Holidays.txt. Only read, never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnwick {
namespace plattform {
class Dateisystem;  // plattform/dateisystem.hpp
}

namespace fs = std::filesystem;

// Keyword "profile": the minutes after the trip's start at chosen stations.
struct Profil {
    // (station index in Fahrt::halte, minutes after the trip's start)
    std::vector<std::pair<std::uint64_t, double>> abfahrten;
    double dauer = 0;  // minutes

    bool operator==(const Profil&) const = default;
};

// One trip file.
struct Fahrt {
    std::string name;  // the file stem as found on disk
    std::string ziel;
    std::string zusatz;
    std::vector<std::int64_t> halte;  // stop ids, one per station in file order
    std::vector<Profil> profile;

    bool operator==(const Fahrt&) const = default;
};

// Keyword "addtrip": one run of a tour.
struct TourFahrt {
    std::string name;  // the trip, compared with trip file stems without regard to ASCII case
    std::uint64_t profil = 0;
    double zeit = 0;   // minutes after midnight of the service day; 1440 and more lie after it

    bool operator==(const TourFahrt&) const = default;
};

// Keyword "newtour".
struct Tour {
    std::string name;
    std::vector<TourFahrt> fahrten;
    std::int32_t tage = 1023;  // day mask: bits 0-6 Monday to Sunday, 7 holiday, 8 school day, 9 school holidays

    bool operator==(const Tour&) const = default;
};

// One line file.
struct Linie {
    std::string name;  // the file stem, the line's identity
    std::vector<Tour> touren;
    bool erlaubt = false;  // keyword "userallowed"

    bool operator==(const Linie&) const = default;
};

struct Fahrplan {
    std::vector<Linie> linien;
    std::vector<std::int32_t> feiertage;                          // YYYYMMDD
    std::vector<std::pair<std::int32_t, std::int32_t>> ferien;    // (first, last), both inclusive
    std::unordered_map<std::string, Fahrt> fahrten;               // ASCII-lowercased trip name
    std::unordered_map<std::int64_t, std::string> halte;          // stop id -> name

    // The trip of that name without regard to ASCII case; null when no tour's trip file has it.
    const Fahrt* fahrt_suchen(std::string_view name) const;
    // The stop's name; empty for an unknown id.
    const std::string& halt_name(std::int64_t id) const;

    bool operator==(const Fahrplan&) const = default;
};

// Reads the timetable of the map folder. Folder and file names are found without regard to
// case, as the game sees them. Throws Fehler "direkt_fahrplan" with the file system's text
// when TTData cannot be listed or a line file cannot be read; everything else missing or
// broken is passed over. The files are read through `ds` (the core state's file system).
Fahrplan fahrplan_laden(const fs::path& karten_ordner, plattform::Dateisystem& ds);

// A relative path of the direct-start description ("\" read as "/"): not empty, no leading
// "/", no ":", no empty part (also none at the end), no part "..", no NUL. Judges the text only.
bool relpfad_gueltig(std::string_view pfad);

// Whether the valid relative path names an existing file (a link is followed; a folder is no
// file) below `basis`, found without regard to case. Any error gives false.
bool datei_vorhanden(const fs::path& basis, std::string_view relativ);

// The steps of the reading, for the rules that build on them.

// A plain decimal integer in the range of T: an optional "+" (or "-" for signed types), then
// digits only. Made for std::int32_t, std::int64_t and std::uint64_t.
template <class T>
std::optional<T> ganzzahl(std::string_view wert);
extern template std::optional<std::int32_t> ganzzahl(std::string_view);
extern template std::optional<std::int64_t> ganzzahl(std::string_view);
extern template std::optional<std::uint64_t> ganzzahl(std::string_view);

// A file's bytes as text: UTF-16LE after the mark FF FE (unpaired surrogates become U+FFFD),
// else UTF-8 without its mark when the bytes are valid UTF-8, else Latin-1.
std::string text_dekodieren(std::string_view bytes);

// The lines without "\n" and trailing "\r"; a final "\n" opens no empty line.
std::vector<std::string_view> zeilen_teilen(std::string_view text);

struct Schluessel {
    std::size_t zeile;  // 0-based index of the keyword line
    std::string wort;   // between the brackets, ASCII-lowercased, not trimmed inside
};

// The keyword of a line that, trimmed of Unicode white space, is longer than two bytes and
// stands in brackets; none for any other line.
std::optional<Schluessel> schluesselzeile(std::string_view zeile, std::size_t index);

Linie ttl_lesen(std::string_view stamm, std::string_view text);
Fahrt ttp_lesen(std::string_view stamm, std::string_view text);
std::unordered_map<std::int64_t, std::string> halte_lesen(std::string_view text);

struct Feiertage {
    std::vector<std::int32_t> feiertage;
    std::vector<std::pair<std::int32_t, std::int32_t>> ferien;
};
Feiertage feiertage_lesen(std::string_view text);

// The order of line files: the number of the stem's leading ASCII digits (the largest value
// when there are none or they overflow), then the ASCII-lowercased stem bytewise.
std::pair<std::uint64_t, std::string> sortierzahl(std::string_view stamm);

}  // namespace tarnwick
