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

TEST(Studio, BodiesInPiecesWithoutLengthOrStalling) {
    auto server = std::make_unique<studio::Server>();
    studio::Antwort stuecke;
    stuecke.body = std::string(200000, 'a');
    stuecke.ohne_laenge = true;
    server->setze("GET", "/stuecke", stuecke);
    studio::Antwort stockt;
    stockt.body = std::string(100000, 'b');
    stockt.haengen_nach = 70000;
    server->setze("GET", "/stockt", stockt);

    httplib::Client c("127.0.0.1", server->port());
    auto r = c.Get("/stuecke");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, stuecke.body);
    EXPECT_FALSE(r->has_header("Content-Length"));
    EXPECT_EQ(r->get_header_value("Transfer-Encoding"), "chunked");

    c.set_read_timeout(0, 300000);
    std::string angekommen;
    std::string laenge;
    auto s = c.Get(
        "/stockt",
        [&](const httplib::Response& antwort) {
            laenge = antwort.get_header_value("Content-Length");
            return true;
        },
        [&](const char* daten, size_t n) {
            angekommen.append(daten, n);
            return true;
        });
    EXPECT_FALSE(s);  // the read ran out of time
    EXPECT_EQ(laenge, "100000");
    EXPECT_EQ(angekommen.size(), 70000u);
    server.reset();  // must not hang
}
