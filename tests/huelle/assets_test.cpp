#include "huelle/assets.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "hilfe/hilfe.hpp"
#include "huelle/konfiguration.hpp"

using namespace tarnwick;

namespace {

std::vector<std::uint8_t> brotli(const std::string& text) {
    std::size_t n = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<std::uint8_t> aus(n);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                      reinterpret_cast<const std::uint8_t*>(text.data()), &n, aus.data()));
    aus.resize(n);
    return aus;
}

// A small table in the form the build writes: sorted keys, compressed contents.
struct Vorrat {
    Vorrat(const Vorrat&) = delete;  // the table points into its own members
    explicit Vorrat(std::initializer_list<std::pair<const std::string, std::string>> liste) {
        const std::map<std::string, std::string> dateien(liste);
        for (auto& [k, v] : dateien) {
            schluessel.push_back(k);
            daten.push_back(brotli(v));
        }
        for (std::size_t i = 0; i < schluessel.size(); ++i) eintraege.push_back({schluessel[i], daten[i]});
        tabelle.eintraege = eintraege;
        tabelle.skript_digests = digests;
    }
    std::vector<std::string> schluessel;
    std::vector<std::vector<std::uint8_t>> daten;
    std::vector<Asset> eintraege;
    std::vector<std::string_view> digests = {"'sha256-AAAA'", "'sha256-BBBB+/='"};
    Assettabelle tabelle;
};

std::string text(const std::vector<std::uint8_t>& b) { return {b.begin(), b.end()}; }

}  // namespace

TEST(AssetAntwort, TheRuleAsOneTable) {
    Vorrat v({{"/index.html", "<!doctype html>seite"},
              {"/app.js", "programm()"},
              {"/hilfe.html", "hilfe"},
              {"/bereich/index.html", "bereich"},
              {"/assets/logo.svg", "<svg/>"},
              {"/assets/schriften/saira-latin-800-normal.woff2", "schrift"}});
    const Konfiguration k = kontext_bauen();
    const std::string richtlinie = richtlinie_text(k, v.tabelle.skript_digests);
    EXPECT_EQ(richtlinie,
              "default-src 'self'; img-src 'self' data: blob: https://www.tarnwick.de http://127.0.0.1:*; "
              "style-src 'self' 'unsafe-inline'; font-src 'self'; connect-src ipc: http://ipc.localhost; "
              "script-src 'self' 'sha256-AAAA' 'sha256-BBBB+/='; object-src 'none'; base-uri 'none'; form-action 'none'");

    struct Fall {
        const char* pfad;
        const char* schluessel;
        const char* typ;
        const char* inhalt;
    };
    const Fall faelle[] = {
        {"", "/index.html", "text/html; charset=utf-8", "<!doctype html>seite"},  // bare origin
        {"/", "/index.html", "text/html; charset=utf-8", "<!doctype html>seite"},
        {"/index.html", "/index.html", "text/html; charset=utf-8", "<!doctype html>seite"},
        {"/app.js", "/app.js", "text/javascript; charset=utf-8", "programm()"},
        {"/assets/logo.svg/", "/assets/logo.svg", "image/svg+xml", "<svg/>"},  // one closing "/" dropped
        {"/assets/schriften/saira%2Dlatin%2D800%2dnormal.woff2", "/assets/schriften/saira-latin-800-normal.woff2",
         "font/woff2", "schrift"},
        {"/assets\\logo.svg", "/assets/logo.svg", "image/svg+xml", "<svg/>"},
        {"/assets%5Clogo.svg", "/assets/logo.svg", "image/svg+xml", "<svg/>"},
        {"//assets//logo.svg", "/assets/logo.svg", "image/svg+xml", "<svg/>"},
        {"/hilfe", "/hilfe.html", "text/html; charset=utf-8", "hilfe"},            // path + ".html"
        {"/bereich", "/bereich/index.html", "text/html; charset=utf-8", "bereich"},  // path + "/index.html"
        {"/bereich/", "/bereich/index.html", "text/html; charset=utf-8", "bereich"},
        {"/gibtsnicht.js", "/index.html", "text/html; charset=utf-8", "<!doctype html>seite"},  // last fallback
        {"/APP.JS", "/index.html", "text/html; charset=utf-8", "<!doctype html>seite"},         // keys match case
        {"/%FF.js", "/index.html", "text/html; charset=utf-8", "<!doctype html>seite"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.pfad);
        auto a = asset_antwort(v.tabelle, f.pfad, richtlinie);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->schluessel, f.schluessel);
        EXPECT_EQ(a->inhaltstyp, f.typ);
        EXPECT_EQ(text(a->daten), f.inhalt);
        // The policy header goes with pages only.
        if (a->schluessel.ends_with(".html")) {
            ASSERT_TRUE(a->richtlinie);
            EXPECT_EQ(*a->richtlinie, richtlinie);
        } else {
            EXPECT_FALSE(a->richtlinie);
        }
    }
}

TEST(AssetAntwort, KeysOfOddPaths) {
    EXPECT_EQ(asset_schluessel(""), "/index.html");
    EXPECT_EQ(asset_schluessel("/a%20b"), "/a b");
    EXPECT_EQ(asset_schluessel("/%FF"), "/\xEF\xBF\xBD");       // invalid UTF-8 is replaced
    EXPECT_EQ(asset_schluessel("/%C3%A4"), "/\xC3\xA4");        // valid UTF-8 stays
    EXPECT_EQ(asset_schluessel("/%zz%4"), "/%zz%4");            // no escape: kept as written
    EXPECT_EQ(asset_schluessel("/a/./b\\c"), "/a/b/c");
}

TEST(AssetAntwort, NotFoundWithoutThePage) {
    Vorrat v({{"/app.js", "x"}});
    EXPECT_FALSE(asset_antwort(v.tabelle, "/gibtsnicht", "p"));
    EXPECT_TRUE(asset_antwort(v.tabelle, "/app.js", "p"));
}

TEST(AssetAntwort, DamagedEntryThrows) {
    Vorrat v({{"/index.html", "x"}});
    std::vector<std::uint8_t> kaputt = {1, 2, 3, 4, 5};
    v.eintraege[0].brotli = kaputt;
    v.tabelle.eintraege = v.eintraege;
    EXPECT_THROW(asset_antwort(v.tabelle, "/", "p"), std::runtime_error);
}

// The table of this build holds every file of ui/ unchanged, and one digest per script.
TEST(EingebetteteAssets, MatchThePageFolder) {
    namespace fs = std::filesystem;
    const fs::path ui = testhilfe::quelle("ui");
    const Assettabelle& t = eingebettete_assets();
    std::vector<std::string> erwartete_digests;
    std::size_t dateien = 0;
    for (const auto& e : fs::recursive_directory_iterator(ui)) {
        if (!e.is_regular_file()) continue;
        ++dateien;
        const std::string schluessel = "/" + fs::relative(e.path(), ui).generic_string();
        SCOPED_TRACE(schluessel);
        const std::string inhalt = testhilfe::lesen(e.path());
        auto a = asset_antwort(t, schluessel, "p");
        ASSERT_TRUE(a);
        EXPECT_EQ(a->schluessel, schluessel);
        EXPECT_EQ(text(a->daten), inhalt);
        if (schluessel.ends_with(".js")) {
            unsigned char d[SHA256_DIGEST_LENGTH];
            SHA256(reinterpret_cast<const unsigned char*>(inhalt.data()), inhalt.size(), d);
            unsigned char b64[64];
            int n = EVP_EncodeBlock(b64, d, SHA256_DIGEST_LENGTH);
            erwartete_digests.push_back("'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'");
        }
    }
    EXPECT_EQ(t.eintraege.size(), dateien);
    EXPECT_TRUE(std::is_sorted(t.eintraege.begin(), t.eintraege.end(),
                               [](const Asset& a, const Asset& b) { return a.schluessel < b.schluessel; }));
    std::sort(erwartete_digests.begin(), erwartete_digests.end());
    EXPECT_EQ(std::vector<std::string>(t.skript_digests.begin(), t.skript_digests.end()), erwartete_digests);
}
