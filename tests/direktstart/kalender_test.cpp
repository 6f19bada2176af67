#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "direktstart/beschreibung.hpp"
#include "direktstart/fahrplan.hpp"
#include "direktstart/kalender.hpp"

using namespace tarnwick;

namespace {

constexpr std::int32_t MONTAG = 1, SONNTAG = 64, FEIERTAG = 128, SCHULE = 256, FERIEN = 512;

Fahrplan plan_mit(std::vector<std::int32_t> feiertage, std::vector<std::pair<std::int32_t, std::int32_t>> ferien) {
    Fahrplan p;
    p.feiertage = std::move(feiertage);
    p.ferien = std::move(ferien);
    return p;
}

}  // namespace

TEST(Kalender, DatumLesen) {
    const struct {
        const char* text;
        std::optional<std::int32_t> datum;
    } faelle[] = {
        {"2024-03-15", 20240315},
        {" 2024-3-5 ", 20240305},
        {"\t2024-03-15\xE3\x80\x80", 20240315},  // ideographic space is white space too
        {"+2024-+03-+15", 20240315},
        {"2024--03-15", 20240315},    // the empty piece is skipped
        {"2024-03-15-x", 20240315},   // so is one that is no number
        {"2024-02-31", 20240231},     // the day is not checked against the month
        {"0-1-1", 101},
        {"2024-13-01", std::nullopt},
        {"2024-00-10", std::nullopt},
        {"2024-02-32", std::nullopt},
        {"2024-01-00", std::nullopt},
        {"2024/03/15", std::nullopt},
        {"2024-03", std::nullopt},
        {"2024-03-15-07", std::nullopt},
        {"2024-3 -15", std::nullopt},
        {"", std::nullopt},
        {"214748-12-31", 2147481231},  // the last year whose every date fits
        {"214749-01-01", std::nullopt},
        {"999999-01-01", std::nullopt},  // computed in 64 bits: no overflow into a wrong date
        {"99999999999-2024-01-01", 20240101},  // a piece beyond 32 bits is no number
    };
    for (const auto& f : faelle) EXPECT_EQ(datum_lesen(f.text), f.datum) << "'" << f.text << "'";
}

TEST(Kalender, Startdatum) {
    Spec spec;
    EXPECT_EQ(startdatum(spec), 20240101);
    spec.datum_ab = "2025-06-01";
    EXPECT_EQ(startdatum(spec), 20250601);
    spec.datum_ab = "kein Datum";
    EXPECT_EQ(startdatum(spec), 20240101);
    spec.datum_ab = "999999-01-01";
    EXPECT_EQ(startdatum(spec), 20240101);
}

TEST(Kalender, DatumText) {
    const struct {
        std::int32_t datum;
        std::int64_t spaeter;
        const char* text;
    } faelle[] = {
        {20240105, 0, "2024-01-05"},
        {9991231, 0, "0999-12-31"},        // four digits of year at least
        {9991231, 1, "1000-01-01"},
        {20240228, 1, "2024-02-29"},
        {20230228, 1, "2023-03-01"},
        {20231231, 1, "2024-01-01"},
        {20240231, 0, "2024-02-31"},       // as written
        {20240231, 1, "2024-03-03"},       // a day later by the calendar
        {2147481231, 1, "214749-01-01"},   // beyond the 32-bit form, still a day
    };
    for (const auto& f : faelle) EXPECT_EQ(datum_text(f.datum, f.spaeter), f.text) << f.datum << " + " << f.spaeter;
}

TEST(Kalender, Wochentage) {
    const std::pair<std::int32_t, int> faelle[] = {
        {20240101, 0}, {20240106, 5}, {20240107, 6}, {20000229, 1}, {20240302, 5},
        {20240231, 5},  // counts as 2 March
        {301, 2},       // 1 March of year 0
        {20240229, 3},  {19700101, 3}, {2147481231, 4},
    };
    for (auto [datum, tag] : faelle) EXPECT_EQ(wochentag(datum), tag) << datum;
}

TEST(Kalender, TagesartUndBits) {
    // Holidays on a Wednesday inside the school holidays, on a Saturday and on a Monday.
    Fahrplan p = plan_mit({20240117, 20240120, 20240108}, {{20240113, 20240121}});
    const struct {
        std::int32_t datum;
        const char* art;
        std::int32_t bits;
    } faelle[] = {
        {20240117, "sonntag", FEIERTAG | FERIEN}, {20240120, "sonntag", FEIERTAG | FERIEN},
        {20240108, "sonntag", FEIERTAG | SCHULE}, {20240113, "samstag", 32 | FERIEN},
        {20240114, "sonntag", SONNTAG | FERIEN},  {20240115, "ferien", MONTAG | FERIEN},
        {20240121, "sonntag", SONNTAG | FERIEN},  {20240122, "schule", MONTAG | SCHULE},
        {20240112, "schule", 16 | SCHULE},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(tagesart(p, f.datum), f.art) << f.datum;
        EXPECT_EQ(tagesbits(p, f.datum), f.bits) << f.datum;
    }
    EXPECT_TRUE(feiertag(p, 20240117));
    EXPECT_FALSE(feiertag(p, 20240116));

    // Every weekday on school days only does not run on the holiday in the school holidays.
    EXPECT_FALSE(tag_passt(p, 20240117, "sonntag", 127 | SCHULE));
    EXPECT_TRUE(tag_passt(p, 20240117, "sonntag", 1023));
    EXPECT_FALSE(tag_passt(p, 20240117, "ferien", 1023));   // its day type is another
    EXPECT_FALSE(tag_passt(p, 20240117, "Sonntag", 1023));  // exactly the text
    EXPECT_FALSE(tag_passt(p, 20240122, "feiertag", 1023));
}

TEST(Kalender, ErsterTag) {
    const Fahrplan leer;
    // Holiday on Wednesday the 3rd and Sunday the 7th; school holidays 13th to 21st.
    const Fahrplan januar = plan_mit({20240103, 20240107}, {{20240113, 20240121}});
    const Fahrplan nur_mittwoch = plan_mit({20240103}, {{20240113, 20240121}});
    // A holiday on Monday the 8th, school holidays the week after.
    const Fahrplan montage = plan_mit({20240108}, {{20240115, 20240119}});
    // 20250203 is the 400th day from 20240101 on.
    const Fahrplan spaet = plan_mit({20250203}, {});
    const Fahrplan zu_spaet = plan_mit({20250204}, {});
    const struct {
        const char* was;
        const Fahrplan& plan;
        std::int32_t maske;
        const char* art;
        std::int32_t start;
        std::optional<std::int32_t> tag;
    } faelle[] = {
        {"Monday on school days from a Saturday: past a holiday and a holiday week", montage, 257, "schule", 20240106,
         20240122},
        {"the start day itself counts", leer, 1023, "schule", 20240101, 20240101},
        {"Sunday on school days: no holiday, no school holidays", januar, 320, "sonntag", 20240101, 20240128},
        {"holidays on school days: the holiday Sunday before an earlier holiday", januar, 384, "sonntag", 20240101,
         20240107},
        {"holidays on school days, no holiday Sunday: any other holiday", nur_mittwoch, 384, "sonntag", 20240101,
         20240103},
        {"a plain Sunday before a holiday Sunday and any other holiday", januar, 1023, "sonntag", 20240101, 20240114},
        {"school holidays", januar, 1023, "ferien", 20240101, 20240115},
        {"Saturday", januar, 1023, "samstag", 20240101, 20240106},
        {"no school-day bit and no holiday bit: never", leer, 127, "schule", 20240101, std::nullopt},
        {"mask 0: never", leer, 0, "sonntag", 20240101, std::nullopt},
        {"not a day type", leer, 1023, "feiertag", 20240101, std::nullopt},
        {"the last of the 400 days", spaet, FEIERTAG | SCHULE, "sonntag", 20240101, 20250203},
        {"the only fitting date one day beyond them", zu_spaet, FEIERTAG | SCHULE, "sonntag", 20240101, std::nullopt},
        {"a start after the only fitting date", spaet, FEIERTAG | SCHULE, "sonntag", 20250204, std::nullopt},
        {"31 February is 2 March", leer, 1023, "samstag", 20240231, 20240302},
        {"the days end where dates leave 32 bits", leer, 1023, "schule", 2147481231, 2147481231},
        {"without wrapping around", leer, 1023, "samstag", 2147481231, std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(erster_tag(f.plan, f.maske, f.art, f.start), f.tag) << f.was;
}
