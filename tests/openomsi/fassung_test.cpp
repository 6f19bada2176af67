#include <gtest/gtest.h>

#include <string>

#include "openomsi/fassung.hpp"

using namespace tarnwick;

namespace {

const std::string ZWEIUNDDREISSIG = "1.2.3.4.5.6.7.8.9.10.11.12.13.14";  // 32 bytes
const std::string ZU_GROSS = "18446744073709551616";                    // 2^64

}  // namespace

TEST(Fassung, SyntaxNumberListsAndComparison) {
    ASSERT_EQ(ZWEIUNDDREISSIG.size(), 32u);
    struct Syntax {
        std::string text;
        bool gueltig;
    };
    const Syntax syntax[] = {
        {"1", true},         {"0.9.12", true},          {"1..2", true},        {"1.", true},
        {"007", true},       {ZWEIUNDDREISSIG, true},   {ZWEIUNDDREISSIG + "1", false},
        {".1", false},       {"1.2a", false},           {"1-2", false},        {"1.2.3-rc1", false},
        {"v1.2", false},     {"", false},               {" 1.2", false},       {"\xd9\xa1", false},  // Arabic-Indic one
    };
    for (const auto& f : syntax) EXPECT_EQ(fassung_gueltig(f.text), f.gueltig) << f.text;

    struct Liste {
        std::string text;
        std::vector<std::uint64_t> zahlen;
    };
    const Liste listen[] = {
        {"1.2.3", {1, 2, 3}},
        {"v1.2.3-pr4", {1, 2, 3}},
        {"vV1.2", {1, 2}},
        {"2.0.0+build.7", {2, 0, 0}},
        {"1..2", {1}},
        {"1.", {1}},
        {"beta", {}},
        {"", {}},
        {"0.9.1 ", {0, 9, 1}},
        {"\u3000 V3.1\t", {3, 1}},  // Unicode white space is trimmed too
        {"18446744073709551615.1", {18446744073709551615ull, 1}},
        {ZU_GROSS + ".1", {}},
        {"1." + ZU_GROSS, {1}},
        {"1.2x.3", {1}},
        {"1.+2", {1}},
    };
    for (const auto& f : listen) EXPECT_EQ(fassung_zerlegen(f.text), f.zahlen) << f.text;

    struct Paar {
        std::string a, b;
        Vergleich ergebnis;
    };
    const Paar paare[] = {
        {"1.10", "1.9", Vergleich::groesser},
        {"1.9", "1.10", Vergleich::kleiner},
        {"1.2", "1.2.0.0", Vergleich::gleich},
        {"1.2", "1.2.0", Vergleich::gleich},
        {"2", "10", Vergleich::kleiner},
        {"1.2.3-pr1", "1.2.3", Vergleich::gleich},
        {"v1.2", "1.2", Vergleich::gleich},
        {" V3.1 ", "3.1", Vergleich::gleich},
        {"1.2.1", "1.2", Vergleich::groesser},
        {"1.2", "beta", Vergleich::unvergleichbar},
        {"", "", Vergleich::unvergleichbar},
        {ZU_GROSS, "1", Vergleich::unvergleichbar},
        {ZU_GROSS, ZU_GROSS, Vergleich::unvergleichbar},
    };
    for (const auto& f : paare) EXPECT_EQ(fassung_vergleichen(f.a, f.b), f.ergebnis) << f.a << " vs " << f.b;
}

TEST(Fassung, LeadingVs) {
    EXPECT_EQ(ohne_kleine_v(" vv1.2 "), "1.2");
    EXPECT_EQ(ohne_kleine_v("V1.2"), "V1.2");
    EXPECT_EQ(ohne_kleine_v("v"), "");
    EXPECT_EQ(ohne_v("\tvV1.2"), "1.2");
    EXPECT_EQ(ohne_v("1.2v"), "1.2v");
}
