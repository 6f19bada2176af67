#include "grundlage/url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "grundlage/json.hpp"

using namespace tarnwick;

namespace {

// The table that url_whatwg.mjs checks against node's reader of the URL standard.
json faelle() {
    std::ifstream datei(std::string(TARNWICK_QUELLEN) + "/tests/grundlage/url_faelle.json", std::ios::binary);
    std::stringstream inhalt;
    inhalt << datei.rdbuf();
    return json::parse(inhalt.str());
}

std::optional<std::string> text(const json& w) {
    return w.is_null() ? std::nullopt : std::optional<std::string>(w.get<std::string>());
}

}  // namespace

TEST(UrlLesen, AgreesWithTheUrlStandardOnTheSharedTable) {
    const json tabelle = faelle();
    ASSERT_GT(tabelle.size(), 50u);
    for (const auto& fall : tabelle) {
        const std::string adresse = fall["adresse"];
        auto url = url_lesen(adresse);
        if (fall["url"].is_null()) {
            EXPECT_FALSE(url) << adresse << " read as host " << url->host << " path " << url->pfad;
            continue;
        }
        ASSERT_TRUE(url) << adresse;
        const json& e = fall["url"];
        Url erwartet{e["schema"], e["benutzer"], e["passwort"], e["host"],
                     e["port"].is_null() ? std::nullopt : std::optional<std::uint16_t>(e["port"].get<std::uint16_t>()),
                     e["pfad"], text(e["abfrage"]), text(e["fragment"])};
        EXPECT_EQ(*url, erwartet) << adresse << ": host " << url->host << ", path " << url->pfad << ", user "
                                  << url->benutzer << ":" << url->passwort;
    }
}

TEST(UrlLesen, TextThatIsNoUtf8IsNotRead) {
    EXPECT_FALSE(url_lesen("https://h.de/\xff"));
    EXPECT_FALSE(url_lesen("https://h.de/\xc3"));
    EXPECT_EQ(standardport("http"), 80);
    EXPECT_EQ(standardport("https"), 443);
}
