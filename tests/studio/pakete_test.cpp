#include "pakete.hpp"

#include <gtest/gtest.h>

#include <httplib.h>

#include "hilfe/hilfe.hpp"

namespace {

std::string inhalt(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

// The package route as a download host answers: ranges, entity tags, 206 and 416.
TEST(StudioPakete, RangesAndEntityTags) {
    studio::Server server;
    studio::Pakete pakete(server);
    const std::string p = inhalt(1000);
    pakete.anbieten("a.zip", p);
    const std::string etag = pakete.etag("a.zip");
    struct Fall {
        const char* name;
        httplib::Headers kopf;
        int status;
        std::string body;
        std::string bereich;  // Content-Range
    };
    const Fall faelle[] = {
        {"whole", {}, 200, p, ""},
        {"from 400", {{"Range", "bytes=400-"}}, 206, p.substr(400), "bytes 400-999/1000"},
        {"from 400 if the tag holds", {{"Range", "bytes=400-"}, {"If-Range", etag}}, 206, p.substr(400),
         "bytes 400-999/1000"},
        {"another tag: the whole file", {{"Range", "bytes=400-"}, {"If-Range", "\"alt\""}}, 200, p, ""},
        {"the tail", {{"Range", "bytes=-100"}}, 206, p.substr(900), "bytes 900-999/1000"},
        {"a tail longer than the file", {{"Range", "bytes=-131072"}}, 206, p, "bytes 0-999/1000"},
        {"a window", {{"Range", "bytes=10-19"}}, 206, p.substr(10, 10), "bytes 10-19/1000"},
        {"past the end", {{"Range", "bytes=1000-"}}, 416, "", "bytes */1000"},
        {"several ranges are ignored", {{"Range", "bytes=0-1,5-6"}}, 200, p, ""},
    };
    httplib::Client c("127.0.0.1", server.port());
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        auto r = c.Get("/pakete/a.zip", f.kopf);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, f.status);
        EXPECT_EQ(r->body, f.body);
        EXPECT_EQ(r->get_header_value("Content-Range"), f.bereich);
        if (f.status != 416) {
            EXPECT_EQ(r->get_header_value("ETag"), etag);
        }
    }
    pakete.bereiche_ignorieren(true);
    auto r = c.Get("/pakete/a.zip", {{"Range", "bytes=-100"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, p);
    pakete.anbieten("a.zip", "neu");
    EXPECT_NE(pakete.etag("a.zip"), etag);
}

// Faults apply to one request each, in order; then the package is served as usual.
TEST(StudioPakete, FaultsForTheNextRequests) {
    studio::Server server;
    studio::Pakete pakete(server);
    const std::string p = inhalt(300000);
    pakete.anbieten("a.zip", p);
    const std::string alt = pakete.etag("a.zip");
    pakete.stoeren("a.zip", {{.status = 403},
                             {.abbrechen_nach = 1000},
                             {.ohne_laenge = true},
                             {.anfang = 5},
                             {.danach = std::string("anders")}});
    httplib::Client c("127.0.0.1", server.port());
    auto r = c.Get("/pakete/a.zip");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 403);
    std::string teil;
    r = c.Get("/pakete/a.zip", [&](const char* d, size_t n) {
        teil.append(d, n);
        return true;
    });
    EXPECT_FALSE(r);  // cut off
    EXPECT_EQ(teil, p.substr(0, 1000));
    r = c.Get("/pakete/a.zip", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_FALSE(r->has_header("Content-Length"));
    EXPECT_FALSE(r->has_header("Content-Range"));
    EXPECT_EQ(r->body, p.substr(100));
    r = c.Get("/pakete/a.zip", {{"Range", "bytes=100-"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_EQ(r->get_header_value("Content-Range"), "bytes 5-299999/300000");
    EXPECT_EQ(r->body, p.substr(5));
    r = c.Get("/pakete/a.zip");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, p);  // answered from the file as it was
    r = c.Get("/pakete/a.zip", {{"Range", "bytes=2-"}, {"If-Range", alt}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "anders");
}

TEST(StudioPakete, LargeFilesFromDisk) {
    testhilfe::TempOrdner t;
    const std::string p = inhalt(3u << 20);
    testhilfe::schreiben(t / "gross.zip", p);
    studio::Server server;
    studio::Pakete pakete(server);
    pakete.anbieten_datei("gross.zip", t / "gross.zip");
    httplib::Client c("127.0.0.1", server.port());
    auto r = c.Get("/pakete/gross.zip", {{"Range", "bytes=1048576-"}});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_TRUE(r->body == p.substr(1048576));
}

TEST(StudioPakete, PreparationThenAFreshAddressEachTime) {
    studio::Server server;
    studio::Pakete pakete(server);
    pakete.anbieten("a.zip", "PK");
    pakete.vorbereitung(5001, "a.zip", {25, 50});
    httplib::Client c("127.0.0.1", server.port());
    const httplib::Headers token{{"X-Launcher-Token", "t"}};
    std::vector<std::string> status;
    for (int i = 0; i < 3; ++i) {
        auto r = c.Get("/konto/api/download/5001/fortschritt", token);
        ASSERT_TRUE(r);
        auto j = nlohmann::json::parse(r->body);
        status.push_back(j["status"].get<std::string>() + " " + j["prozent"].dump());
    }
    EXPECT_EQ(status, (std::vector<std::string>{"laeuft 25.0", "laeuft 50.0", "fertig 100"}));
    auto r1 = c.Get("/en/konto/api/download/5001/link", token);
    auto r2 = c.Get("/konto/api/download/5001/link", token);
    ASSERT_TRUE(r1 && r2);
    EXPECT_EQ(nlohmann::json::parse(r1->body)["link"], pakete.adresse("a.zip") + "?schein=1");
    EXPECT_EQ(nlohmann::json::parse(r2->body)["link"], pakete.adresse("a.zip") + "?schein=2");
    auto ohne = c.Get("/konto/api/download/5001/link");
    ASSERT_TRUE(ohne);
    EXPECT_EQ(ohne->status, 401);
}

}  // namespace
