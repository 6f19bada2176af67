#include "huelle/einzelinstanz.hpp"

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "hilfe/hilfe.hpp"

using namespace tarnwick;

namespace {

struct Empfang {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<std::vector<std::string>, std::string>> starts;

    ZweiteInstanz rueckruf() {
        return [this](std::vector<std::string> a, std::string o) {
            std::lock_guard l(m);
            starts.emplace_back(std::move(a), std::move(o));
            cv.notify_all();
        };
    }
    bool warten(std::size_t n) {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return starts.size() >= n; });
    }
};

}  // namespace

TEST(Einzelinstanz, SecondStartReachesTheFirst) {
    testhilfe::TempOrdner t;
    Empfang empfang;
    auto erste = Einzelinstanz::beanspruchen(t.pfad(), "com.tarnwick.launcher", {"prog"}, "/a", empfang.rueckruf());
    ASSERT_TRUE(erste);

    Empfang nie;
    EXPECT_FALSE(Einzelinstanz::beanspruchen(t.pfad(), "com.tarnwick.launcher", {"prog", "x y", ""}, "/b", nie.rueckruf()));
    ASSERT_TRUE(empfang.warten(1));
    EXPECT_EQ(empfang.starts[0].first, (std::vector<std::string>{"prog", "x y", ""}));
    EXPECT_EQ(empfang.starts[0].second, "/b");

    // Another key is another rule.
    EXPECT_TRUE(Einzelinstanz::beanspruchen(t.pfad(), "com.andere.app", {}, "/", nie.rueckruf()));

    // When the first ends, the next start runs itself, even with the old socket file there.
    erste.reset();
    auto dritte = Einzelinstanz::beanspruchen(t.pfad(), "com.tarnwick.launcher", {}, "/c", nie.rueckruf());
    ASSERT_TRUE(dritte);
    EXPECT_FALSE(Einzelinstanz::beanspruchen(t.pfad(), "com.tarnwick.launcher", {}, "/d", empfang.rueckruf()));
    ASSERT_TRUE(nie.warten(1));
    EXPECT_EQ(nie.starts[0].second, "/d");
    EXPECT_EQ(empfang.starts.size(), 1u);
}

TEST(Einzelinstanz, NoLockPossibleStartsAnyway) {
    testhilfe::TempOrdner t;
    // A folder where the lock file should be: no lock can be had, and the start goes on.
    std::filesystem::create_directories(t / "com.tarnwick.launcher.lock");
    Empfang e;
    EXPECT_TRUE(Einzelinstanz::beanspruchen(t.pfad(), "com.tarnwick.launcher", {}, "/", e.rueckruf()));
    EXPECT_TRUE(Einzelinstanz::beanspruchen(t.pfad(), "com.tarnwick.launcher", {}, "/", e.rueckruf()));
}
