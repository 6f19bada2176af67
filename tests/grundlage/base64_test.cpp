#include "grundlage/base64.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>

using namespace tarnwick;

namespace {

TEST(Base64, ReadsAndWritesTheVectorsOfTheRfc) {
    const std::pair<std::string, std::string> faelle[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="},
    };
    for (const auto& [bytes, text] : faelle) {
        EXPECT_EQ(base64_schreiben(bytes), text);
        EXPECT_EQ(base64_lesen(text), bytes) << text;
    }
}

TEST(Base64, RefusesEverythingThatIsNotCanonical) {
    const char* faelle[] = {
        "Zg",          // no padding
        "Zg=",         // short padding
        "Zm9vYg",      // no padding in a longer text
        "Zh==",        // unused bits set
        "Zm9=",        // unused bits set before one "="
        "Zm9v\nYmFy",  // a line break
        "Zm9v YmFy",   // a blank
        "Zm9vYmFy\n",  // a line break at the end
        "Zg==Zg==",    // padding in the middle
        "Z===",        // three padding characters
        "====",
        "Zm-v",        // the URL alphabet
        "Zm_v",
    };
    for (const char* text : faelle) EXPECT_FALSE(base64_lesen(text)) << text;
    EXPECT_FALSE(base64_lesen(std::string_view("Zm9v\0Fy=", 8)));
}

// Every length round trip, and the same bytes as OpenSSL's encoder.
TEST(Base64, AgreesWithOpenSsl) {
    std::mt19937 zufall(7);
    for (std::size_t laenge = 0; laenge < 200; ++laenge) {
        std::string bytes(laenge, '\0');
        for (auto& b : bytes) b = static_cast<char>(zufall());
        std::string erwartet(4 * ((laenge + 2) / 3) + 1, '\0');
        int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(erwartet.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(laenge));
        erwartet.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(base64_schreiben(bytes), erwartet);
        EXPECT_EQ(base64_lesen(erwartet), bytes);
    }
}

}  // namespace

TEST(Base64, WithoutPadding) {
    const std::pair<std::string, std::string> faelle[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff", "+/8"},
    };
    for (const auto& [bytes, text] : faelle) {
        EXPECT_EQ(base64_schreiben(bytes, Fuellung::ohne), text);
        EXPECT_EQ(base64_lesen(text, Fuellung::ohne), bytes) << text;
    }
    const char* abgelehnt[] = {
        "Zg==",   // padding
        "Zm8=",
        "Z",      // a single character left over
        "Zm9vY",
        "Zh",     // unused bits set
        "Zm9",
        "Zm9v\n", // a line break
        " Zm9v",
        "Zm-v",
    };
    for (const char* text : abgelehnt) EXPECT_FALSE(base64_lesen(text, Fuellung::ohne)) << text;
}
