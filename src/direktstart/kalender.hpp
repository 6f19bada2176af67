// The calendar of the direct start: dates written as the number YYYYMMDD (proleptic
// Gregorian), the four day types, and the search for the first date on which a tour runs.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

struct Fahrplan;  // direktstart/fahrplan.hpp
struct Spec;      // direktstart/beschreibung.hpp

// Always listed in this order.
inline constexpr std::array<std::string_view, 4> TAGESARTEN = {"schule", "ferien", "samstag", "sonntag"};

// Where the search for a tour's date begins when the description names no readable date.
inline constexpr std::int32_t STANDARD_STARTDATUM = 20240101;

// "Y-M-D" trimmed of Unicode white space: pieces between "-" that are no plain decimal
// number (optional "+") are skipped; exactly three must remain, month 1 to 12 and day 1 to
// 31 (not checked against the month). None also when the date does not fit the 32-bit form.
std::optional<std::int32_t> datum_lesen(std::string_view text);

// The description's `datum_ab` when it reads as a date, else STANDARD_STARTDATUM.
std::int32_t startdatum(const Spec& spec);

// Monday 0 .. Sunday 6. A day beyond its month's end counts as the matching day of the next
// months (2024-02-31 is 2024-03-02).
int wochentag(std::int32_t datum);

// YYYY-MM-DD (the year with at least four digits): the date as written, or the calendar day
// `tage_spaeter` days later, which is given also when its number would no longer fit the
// 32-bit form.
std::string datum_text(std::int32_t datum, std::int64_t tage_spaeter = 0);

bool feiertag(const Fahrplan& plan, std::int32_t datum);
bool in_ferien(const Fahrplan& plan, std::int32_t datum);

// The date's bits as tour day masks name them: the weekday's (1 << weekday) or 128 for a
// holiday, and 256 outside or 512 inside the school holidays.
std::int32_t tagesbits(const Fahrplan& plan, std::int32_t datum);

// "sonntag" (Sunday or holiday), "samstag", "ferien" or "schule".
std::string_view tagesart(const Fahrplan& plan, std::int32_t datum);

// The date has the day type `art` (exactly) and each of its bits is set in `maske`.
bool tag_passt(const Fahrplan& plan, std::int32_t datum, std::string_view art, std::int32_t maske);

// The first of the 400 days from `start` on (start included) that fits; for "sonntag" a
// plain Sunday is preferred to a Sunday that is a holiday, and that to any other holiday.
// None when no day fits; the days end early where a date no longer fits the 32-bit form.
std::optional<std::int32_t> erster_tag(const Fahrplan& plan, std::int32_t maske, std::string_view art,
                                       std::int32_t start);

}  // namespace tarnwick
