#include "server/laden.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::ausgang;
using testhilfe::TempOrdner;
using testhilfe::sha256_hex;
namespace fs = std::filesystem;

namespace {

std::string inhalt(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return s;
}

struct Umfeld {
    TempOrdner t;
    studio::Server server;
    KunstUhr uhr;
    HttpKlient client{uhr};
    fs::path ziel = t / "Update" / "Setup.exe";
    std::vector<std::pair<std::uint64_t, std::uint64_t>> schritte;

    void bieten(studio::Antwort a) {
        a.typ = "application/octet-stream";
        server.setze("GET", "/launcher/setup.exe", std::move(a));
    }
    void bieten(const std::string& body, int status = 200) { bieten(studio::Antwort{.status = status, .body = body}); }
    testhilfe::Ausgang<bool> laden(const std::string& sha, std::uint64_t groesse, Ladegrenzen grenzen = {}) {
        return ausgang([&] {
            datei_laden(client, server.adresse() + "/launcher/setup.exe", ziel, sha, groesse,
                        [&](std::uint64_t g, std::uint64_t s) { schritte.emplace_back(g, s); }, grenzen);
            return true;
        });
    }
};

Fehler fehler(const testhilfe::Ausgang<bool>& a) {
    return std::holds_alternative<Fehler>(a) ? std::get<Fehler>(a) : Fehler{"kein Fehler", "", {}};
}

TEST(DateiLaden, ExactlyTheSizeWithTheRightDigest) {
    Umfeld u;
    const std::string body = inhalt(300000);
    u.bieten(body);
    ASSERT_TRUE(std::holds_alternative<bool>(u.laden(sha256_hex(body), body.size())));
    EXPECT_EQ(testhilfe::lesen(u.ziel), body);
    ASSERT_FALSE(u.schritte.empty());
    EXPECT_EQ(u.schritte.back().first, body.size());
    EXPECT_EQ(u.schritte.back().second, body.size());
    for (std::size_t i = 1; i < u.schritte.size(); ++i) EXPECT_LT(u.schritte[i - 1].first, u.schritte[i].first);
    // The client's own headers only: no device token.
    auto anfragen = u.server.anfragen("/launcher/setup.exe");
    ASSERT_EQ(anfragen.size(), 1u);
    EXPECT_EQ(anfragen[0].kopfwert("x-launcher-token"), "");
    EXPECT_EQ(anfragen[0].kopfwert("x-launcher"), "0.2.16");
}

// A failed download leaves no file behind (an older file of that name goes as well), except
// that a reply that is no success touches nothing. No piece past the expected size is written.
TEST(DateiLaden, FailuresLeaveNoFile) {
    const std::string body = inhalt(70000);
    const std::string sha = sha256_hex(body);
    struct Fall {
        const char* name;
        std::string body;
        int status;
        std::string sha;
        std::uint64_t groesse;
        Fehler fehler;
        bool geschrieben;  // pieces were written before it failed
    };
    const Fall faelle[] = {
        {"one byte more", body + "x", 200, sha, body.size(), fehler_code("update_pruefsumme"), true},
        {"one byte less", body.substr(1), 200, sha256_hex(body.substr(1)), body.size(),
         fehler_code("update_pruefsumme"), true},
        {"a wrong digest", body, 200, sha256_hex(body + "x"), body.size(), fehler_code("update_pruefsumme"), true},
        {"digest in capitals", body, 200, "A" + sha.substr(1), body.size(), fehler_code("update_pruefsumme"), true},
        {"404", "nicht da", 404, sha, body.size(), fehler_mit_text("update", "Status 404"), false},
        {"500 without a body", "", 500, sha, body.size(), fehler_mit_text("update", "Status 500"), false},
        {"an empty body", "", 200, sha, body.size(), fehler_code("update_pruefsumme"), false},
    };
    for (const auto& f : faelle) {
        Umfeld u;
        testhilfe::schreiben(u.ziel, "alt");
        u.bieten(f.body, f.status);
        EXPECT_EQ(fehler(u.laden(f.sha, f.groesse)), f.fehler) << f.name;
        if (f.status == 200) EXPECT_FALSE(fs::exists(u.ziel)) << f.name;
        else EXPECT_EQ(testhilfe::lesen(u.ziel), "alt") << f.name;
        EXPECT_EQ(!u.schritte.empty(), f.geschrieben) << f.name;
        for (auto [geladen, gesamt] : u.schritte) EXPECT_LE(geladen, gesamt) << f.name;
    }
}

// The ceiling holds whatever size is expected; it is a limit of the module that tests lower.
TEST(DateiLaden, TheCeilingStopsBeforeThePieceIsWritten) {
    EXPECT_EQ(Ladegrenzen{}.hoechstens, 1073741824u);
    EXPECT_EQ(Ladegrenzen{}.zeitlimit, 1800s);
    Umfeld u;
    const std::string body = inhalt(200000);
    studio::Antwort a{.body = body};
    a.ohne_laenge = true;  // pieces of 64 KiB
    u.bieten(a);
    std::uint64_t groesster = 0;
    Ladegrenzen grenzen;
    grenzen.hoechstens = 150000;
    auto aus = ausgang([&] {
        datei_laden(u.client, u.server.adresse() + "/launcher/setup.exe", u.ziel, sha256_hex(body), 1u << 30,
                    [&](std::uint64_t g, std::uint64_t) {
                        groesster = g;
                        EXPECT_LE(fs::file_size(u.ziel), 150000u);
                    },
                    grenzen);
        return true;
    });
    EXPECT_EQ(fehler(aus), fehler_code("update_pruefsumme"));
    EXPECT_GT(groesster, 0u);
    EXPECT_LE(groesster, 150000u);
    EXPECT_FALSE(fs::exists(u.ziel));
}

TEST(DateiLaden, NetworkFailures) {
    {
        Umfeld u;  // nobody listens
        u.server.stoppen();
        auto f = fehler(u.laden(std::string(64, '0'), 10));
        EXPECT_EQ(f.code, "netz");
        EXPECT_FALSE(f.text.empty());
        EXPECT_FALSE(fs::exists(u.ziel));
    }
    {
        Umfeld u;
        auto aus = ausgang([&] {
            datei_laden(u.client, "http://127.0.0.1:99999999/x", u.ziel, std::string(64, '0'), 10, {});
            return true;
        });
        EXPECT_EQ(fehler(aus).code, "netz");
    }
}

// The time limit runs on the client's clock: the body stalls, the clock moves past 1800 s.
TEST(DateiLaden, AStalledBodyEndsAtTheTimeLimit) {
    Umfeld u;
    const std::string body = inhalt(200000);
    studio::Antwort a{.body = body};
    a.haengen_nach = 100000;
    u.bieten(a);
    std::atomic<bool> angefangen{false};
    auto zukunft = testhilfe::im_hintergrund([&] {
        datei_laden(u.client, u.server.adresse() + "/launcher/setup.exe", u.ziel, sha256_hex(body), body.size(),
                    [&](std::uint64_t, std::uint64_t) { angefangen = true; });
        return true;
    });
    ASSERT_TRUE(testhilfe::warten_bis([&] { return angefangen.load(); }));
    ASSERT_TRUE(testhilfe::laeuft_noch(zukunft));
    u.uhr.vorstellen(1799s);
    EXPECT_TRUE(testhilfe::laeuft_noch(zukunft));
    u.uhr.vorstellen(1s);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready) << "the download did not end";
    auto f = fehler(zukunft.get());
    EXPECT_EQ(f.code, "netz");
    EXPECT_FALSE(fs::exists(u.ziel));
    u.server.stoppen();
}

// The cancel flag ends a stalled body, which never calls back again, and one set from a
// progress call, also from the call of the last piece (a body of one piece); the partial or
// whole file goes either way.
TEST(DateiLaden, TheCancelFlagEndsTheDownloadAndItsFile) {
    struct Fall {
        const char* was;
        bool stockt;
        std::size_t groesse;
    };
    for (const Fall& f : {Fall{"stalled", true, 4u << 20}, Fall{"flowing", false, 4u << 20},
                          Fall{"the last piece", false, 1000}}) {
        SCOPED_TRACE(f.was);
        const bool stockt = f.stockt;
        Umfeld u;
        const std::string body = inhalt(f.groesse);
        studio::Antwort a{.body = body};
        if (stockt) a.haengen_nach = 100000;
        u.bieten(a);
        Ladegrenzen grenzen;
        grenzen.abbruch = neuer_abbruch();
        std::atomic<bool> angefangen{false};
        auto zukunft = testhilfe::im_hintergrund([&] {
            datei_laden(u.client, u.server.adresse() + "/launcher/setup.exe", u.ziel, sha256_hex(body), body.size(),
                        [&](std::uint64_t, std::uint64_t) {
                            angefangen = true;
                            if (!stockt) grenzen.abbruch->store(true);
                        },
                        grenzen);
            return true;
        });
        ASSERT_TRUE(testhilfe::warten_bis([&] { return angefangen.load(); }));
        grenzen.abbruch->store(true);
        ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready) << "the download did not end";
        EXPECT_EQ(fehler(zukunft.get()).code, "abgebrochen");
        EXPECT_FALSE(fs::exists(u.ziel));
        u.server.stoppen();
    }
}

// A receiver slower than the network: the transfer pauses while pieces wait, nothing is lost.
TEST(DateiLaden, ASlowWriterLosesNothing) {
    Umfeld u;
    const std::string body = inhalt(12u << 20);
    u.bieten(body);
    std::size_t aufrufe = 0;
    auto aus = ausgang([&] {
        datei_laden(u.client, u.server.adresse() + "/launcher/setup.exe", u.ziel, sha256_hex(body), body.size(),
                    [&](std::uint64_t, std::uint64_t) {
                        if (++aufrufe % 16 == 0) std::this_thread::sleep_for(1ms);
                    });
        return true;
    });
    ASSERT_TRUE(std::holds_alternative<bool>(aus)) << fehler(aus).code << " " << fehler(aus).text;
    EXPECT_EQ(fs::file_size(u.ziel), body.size());
    EXPECT_EQ(testhilfe::lesen(u.ziel), body);
}

}  // namespace
