#include <gtest/gtest.h>

#include <httplib.h>

#include "studio.hpp"

TEST(Studio, AnswersFromTableAndRecords) {
    studio::Server server;
    server.setze("GET", "/konto/api/stand", studio::Antwort::ok({{"openomsi", true}}));
    server.setze("POST", "/konto/api/anmelden", [](const studio::Anfrage& a) {
        return studio::Antwort::ok({{"mail", a.parameterwert("mail")}});
    });
    httplib::Client c("127.0.0.1", server.port());
    auto r = c.Get("/konto/api/stand", {{"X-Launcher", "1.0.0"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(nlohmann::json::parse(r->body)["openomsi"], true);
    r = c.Post("/konto/api/anmelden", "mail=a%40b.de", "application/x-www-form-urlencoded");
    ASSERT_TRUE(r);
    EXPECT_EQ(nlohmann::json::parse(r->body)["mail"], "a@b.de");
    r = c.Get("/nichts");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    auto log = server.anfragen();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kopfwert("x-launcher"), "1.0.0");
    EXPECT_EQ(log[1].methode, "POST");
    EXPECT_EQ(server.anfragen("/konto/api/stand").size(), 1u);
}

TEST(Studio, HangingAnswerEndsWithStop) {
    auto server = std::make_unique<studio::Server>();
    studio::Antwort haengt;
    haengt.haengen = true;
    server->setze("GET", "/h", haengt);
    httplib::Client c("127.0.0.1", server->port());
    c.set_read_timeout(0, 200000);
    auto r = c.Get("/h");
    EXPECT_FALSE(r);
    server.reset();  // must not hang
}
