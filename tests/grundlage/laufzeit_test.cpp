#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "grundlage/laufzeit.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;

TEST(FaireSperre, ArrivalOrderUnderContention) {
    FaireSperre sperre;
    auto erster = sperre.nehmen();
    std::mutex m;
    std::vector<int> reihenfolge;
    std::vector<std::thread> wartende;
    for (int i = 0; i < 8; ++i) {
        wartende.emplace_back([&, i] {
            auto h = sperre.nehmen();
            std::lock_guard l(m);
            reihenfolge.push_back(i);
        });
        // Each waiter is in line before the next one starts.
        while (sperre.wartende() < static_cast<std::size_t>(i + 1)) std::this_thread::sleep_for(1ms);
    }
    erster.freigeben();
    for (auto& t : wartende) t.join();
    EXPECT_EQ(reihenfolge, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(sperre.belegt());
}

TEST(FaireSperre, CancelledWaiterLeavesTheLine) {
    FaireSperre sperre;
    auto halter = sperre.nehmen();
    auto abbruch = neuer_abbruch();
    auto wartet = std::async(std::launch::async, [&] { return bool(sperre.nehmen(abbruch.get())); });
    while (sperre.wartende() < 1) std::this_thread::sleep_for(1ms);
    auto danach = std::async(std::launch::async, [&] { return bool(sperre.nehmen()); });
    while (sperre.wartende() < 2) std::this_thread::sleep_for(1ms);
    abbruch->store(true);
    sperre.wecken();
    EXPECT_FALSE(testhilfe::abwarten(wartet, "the cancelled waiter"));
    EXPECT_EQ(sperre.wartende(), 1u);
    halter.freigeben();
    // The one behind the cancelled waiter gets the permit.
    EXPECT_TRUE(testhilfe::abwarten(danach, "the waiter after it"));
}

TEST(FaireSperre, TryOnlyWhenFree) {
    FaireSperre sperre;
    auto a = sperre.versuchen();
    EXPECT_TRUE(a);
    EXPECT_FALSE(sperre.versuchen());
    a.freigeben();
    EXPECT_TRUE(sperre.versuchen());
}

TEST(Aufgaben, ManyRunAtOnceEvenWhenTheyBlock) {
    // Tasks may block; the pool must not starve the task that releases them.
    Laufzeit lauf;
    std::promise<void> los;
    auto signal = los.get_future().share();
    std::atomic<int> fertig{0};
    for (int i = 0; i < 50; ++i)
        lauf.starten([&, signal] {
            signal.wait();
            ++fertig;
        });
    lauf.starten([&] { los.set_value(); });
    for (int i = 0; i < 500 && fertig < 50; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(fertig, 50);
}

TEST(Aufgaben, IdleThreadsAreNotCountedTwice) {
    // More tasks handed over at once than threads are idle: each must still get a thread.
    // Counting a woken but not yet running thread as idle again left the releasing task
    // queued behind blocked ones.
    Laufzeit lauf;
    for (int anzahl = 2; anzahl <= 128; anzahl *= 2) {
        struct Runde {
            std::promise<void> los;
            std::shared_future<void> signal;
            std::atomic<int> fertig{0};
            std::atomic<bool> frei{false};
        };
        auto r = std::make_shared<Runde>();
        r->signal = r->los.get_future().share();
        auto freigeben = [r] {
            if (!r->frei.exchange(true)) r->los.set_value();
        };
        for (int i = 0; i < anzahl; ++i)
            lauf.starten([r] {
                r->signal.wait();
                ++r->fertig;
            });
        lauf.starten(freigeben);
        for (int i = 0; i < 1000 && r->fertig < anzahl; ++i) std::this_thread::sleep_for(2ms);
        const int gelaufen = r->fertig;
        freigeben();  // a stuck round still lets its tasks end
        ASSERT_EQ(gelaufen, anzahl) << "with " << anzahl << " blocking tasks";
    }
}

TEST(Laufzeit, TheCeilingHoldsAndTheRestWaitsForAThread) {
    Laufzeit lauf(4);
    std::promise<void> los;
    auto signal = los.get_future().share();
    std::atomic<int> fertig{0};
    for (int i = 0; i < 12; ++i)
        lauf.starten([&, signal] {
            signal.wait();
            ++fertig;
        });
    for (int i = 0; i < 200 && lauf.faeden() < 4; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(lauf.faeden(), 4u);
    EXPECT_EQ(lauf.aufgaben(), 12u);
    los.set_value();
    for (int i = 0; i < 1000 && fertig < 12; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(fertig, 12);
    EXPECT_LE(lauf.faeden(), 4u);
}

TEST(Laufzeit, WorkThatGetsNoThreadInTimeIsRefusedInstead) {
    KunstUhr uhr;
    Laufzeit lauf(1);
    std::promise<void> los;
    auto signal = los.get_future().share();
    lauf.starten([signal] { signal.wait(); });
    std::atomic<int> gelaufen{0}, abgelehnt{0};
    for (int i = 0; i < 3; ++i)
        lauf.starten([&] { ++gelaufen; }, uhr, uhr.jetzt() + 60s, [&] { ++abgelehnt; });
    uhr.vorstellen(60s);
    los.set_value();
    for (int i = 0; i < 1000 && abgelehnt < 3; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(abgelehnt, 3);
    EXPECT_EQ(gelaufen, 0);
    // Before its deadline work runs as ever.
    lauf.starten([&] { ++gelaufen; }, uhr, uhr.jetzt() + 60s, [&] { ++abgelehnt; });
    for (int i = 0; i < 1000 && gelaufen < 1; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(gelaufen, 1);
}

TEST(Laufzeit, TheEndStopsTheWorkAndDropsWhatWaits) {
    Laufzeit lauf(1);
    std::atomic<bool> gesehen{false}, laeuft{false};
    std::atomic<int> abgelehnt{0}, gelaufen{0};
    lauf.starten([&] {
        // A task that runs until the end of the run, sleeping on the cancel flag.
        laeuft = true;
        while (systemuhr().schlafen(5ms, lauf.ende())) {}
        gesehen = lauf.stopp().stop_requested();
    });
    for (int i = 0; i < 1000 && !laeuft; ++i) std::this_thread::sleep_for(1ms);
    lauf.starten([&] { ++gelaufen; }, systemuhr(), systemuhr().jetzt() + 1h, [&] { ++abgelehnt; });
    bool gehoert = false;
    lauf.bei_ende([&] { gehoert = true; });
    EXPECT_TRUE(lauf.beenden(5s));
    EXPECT_TRUE(gesehen);
    EXPECT_TRUE(gehoert);
    EXPECT_EQ(abgelehnt, 1);
    EXPECT_EQ(gelaufen, 0);
    // After the end nothing runs; work with a deadline is refused at once.
    lauf.starten([&] { ++gelaufen; }, systemuhr(), systemuhr().jetzt() + 1h, [&] { ++abgelehnt; });
    lauf.starten([&] { ++gelaufen; });
    EXPECT_EQ(abgelehnt, 2);
    EXPECT_EQ(gelaufen, 0);
}

TEST(Laufzeit, ATaskMayDropThePoolsLastOwner) {
    auto lauf = std::make_shared<Laufzeit>();
    std::promise<void> fertig;
    auto zukunft = fertig.get_future();
    lauf->starten([l = lauf, &fertig]() mutable {
        l.reset();  // the last owner but the one below goes with the task
        fertig.set_value();
    });
    testhilfe::abwarten(zukunft, "the task");
    lauf.reset();  // may now be destroyed by the task's thread or this one: no deadlock
    SUCCEED();
}
