#include "support/stand.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hilfe/hilfe.hpp"

using namespace tarnwick;

namespace {

// Pastes, screenshots, reads, sends and sign-outs at once: the two locks are always taken in
// one order, so nothing waits forever, and no reader ever sees a half-made entry.
TEST(BetaBilder, EverythingAtOnce) {
    testhilfe::Wachhund hund("the image store's threads");
    BetaBilder bilder;
    std::atomic<bool> halt{false};
    std::atomic<int> gelesen{0};
    std::vector<std::thread> faeden;
    for (int f = 0; f < 4; ++f)
        faeden.emplace_back([&, f] {
            for (int i = 0; i < 3000; ++i) {
                const std::string k = std::to_string(f) + ":" + std::to_string(i % 500);
                if (i % 3 == 0) bilder.merken(k, std::make_shared<const Bildbytes>(Bildbytes(16, static_cast<std::uint8_t>(i))));
                else bilder.merken(k, BetaDatei{"/x/" + k, std::nullopt});
            }
        });
    for (int f = 0; f < 2; ++f)
        faeden.emplace_back([&] {
            while (!halt) {
                for (int i = 0; i < 500; i += 7) {
                    const std::string k = "1:" + std::to_string(i);
                    if (auto e = bilder.finden(k)) {
                        if (auto* b = std::get_if<std::shared_ptr<const Bildbytes>>(&*e)) EXPECT_EQ((*b)->size(), 16u);
                        else EXPECT_EQ(std::get<BetaDatei>(*e).pfad, "/x/" + k);
                        ++gelesen;
                    }
                    bilder.bytes_entfernen(k);
                }
            }
        });
    faeden.emplace_back([&] {
        while (!halt) bilder.leeren();
    });
    for (int f = 0; f < 4; ++f) faeden[static_cast<std::size_t>(f)].join();
    halt = true;
    for (std::size_t f = 4; f < faeden.size(); ++f) faeden[f].join();

    // Afterwards the rules hold again: two pastes stay, the third pushes the first out.
    bilder.leeren();
    for (const char* k : {"a", "b", "c"}) bilder.merken(k, std::make_shared<const Bildbytes>(Bildbytes{1}));
    EXPECT_FALSE(bilder.finden("a"));
    EXPECT_TRUE(bilder.finden("b"));
    EXPECT_TRUE(bilder.finden("c"));
}

}  // namespace
