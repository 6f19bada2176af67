#include <gtest/gtest.h>

#include "grundlage/uhr.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;

TEST(KunstUhr, SleepMovesTimeAtOnce) {
    KunstUhr uhr;
    auto anfang = uhr.jetzt();
    auto wand = uhr.wandzeit();
    auto echt = std::chrono::steady_clock::now();
    EXPECT_TRUE(uhr.schlafen(900s));
    EXPECT_EQ(uhr.jetzt() - anfang, 900s);
    EXPECT_EQ(uhr.wandzeit() - wand, 900s);
    EXPECT_LT(std::chrono::steady_clock::now() - echt, 1s);
    std::atomic<bool> abbruch{true};
    EXPECT_FALSE(uhr.schlafen(1s, &abbruch));
    EXPECT_EQ(uhr.geschlafen(), 900s);
}

TEST(Systemuhr, CancelEndsSleep) {
    std::atomic<bool> abbruch{true};
    auto echt = std::chrono::steady_clock::now();
    EXPECT_FALSE(systemuhr().schlafen(10s, &abbruch));
    EXPECT_LT(std::chrono::steady_clock::now() - echt, 1s);
    EXPECT_TRUE(systemuhr().schlafen(1ms));
}
