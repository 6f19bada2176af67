#include <gtest/gtest.h>

#include "grundlage/json.hpp"

using namespace tarnwick;

struct Fall {
    std::string eingabe;
    bool gueltig;
    std::string meldung;  // start of the message when refused
};

TEST(JsonParsen, StrictCases) {
    std::string tief127 = std::string(127, '[') + std::string(127, ']');
    std::string tief128 = std::string(128, '[') + std::string(128, ']');
    const Fall faelle[] = {
        {" {\"a\":1}\r\n\t", true, ""},
        {"null", true, ""},
        {"\xEF\xBB\xBF{}", false, "expected value"},
        {"{} x", false, "trailing characters"},
        {"{}{}", false, "trailing characters"},
        {"{\"a\":1,\"a\":2}", false, "duplicate field `a`"},
        {"{\"o\":{\"a\":1,\"a\":1}}", false, "duplicate field `a`"},
        {tief127, true, ""},
        {tief128, false, "recursion limit exceeded"},
        {"", false, "EOF while parsing a value"},
        {"[1,]", false, "expected value"},
        {"{\"a\" 1}", false, "expected `:`"},
        {"\"\xC3\"", false, "invalid unicode"},
        {"\"\xED\xA0\x80\"", false, "invalid unicode"},
        {"\"\\ud800\"", false, "unexpected end"},
        {"01", false, "trailing characters"},
        {"1e999", false, "number out of range"},
        {"\"a\nb\"", false, "control character"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.eingabe.substr(0, 40));
        try {
            json_parsen(fall.eingabe);
            EXPECT_TRUE(fall.gueltig);
        } catch (const JsonFehler& e) {
            EXPECT_FALSE(fall.gueltig) << e.meldung;
            EXPECT_EQ(e.meldung.rfind(fall.meldung, 0), 0u) << e.meldung;
            EXPECT_GT(e.zeile, 0u);
        }
    }
}

TEST(JsonParsen, DuplicateKeysMayCountOnceWithTheLastValue) {
    const auto locker = DoppelterSchluessel::letzter_gilt;
    EXPECT_EQ(json_parsen(R"({"a":1,"o":{"b":[1],"b":{"c":2}},"a":3})", locker),
              json::parse(R"({"a":3,"o":{"b":{"c":2}}})"));
    // Only the duplicate rule is relaxed.
    for (const char* text : {"\xEF\xBB\xBF{}", "{} x", "{\"a\":1,}"})
        EXPECT_THROW(json_parsen(text, locker), JsonFehler) << text;
}

TEST(JsonParsen, Values) {
    json w = json_parsen(R"({"s":"\u00e4\ud83d\ude00\n","n":-5,"u":18446744073709551615,"d":1.5,"e":5e0,"b":[true,false,null]})");
    EXPECT_EQ(w["s"], "\xC3\xA4\xF0\x9F\x98\x80\n");
    EXPECT_TRUE(w["n"].is_number_integer());
    EXPECT_EQ(w["n"], -5);
    EXPECT_EQ(w["u"].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_TRUE(w["d"].is_number_float());
    EXPECT_TRUE(w["e"].is_number_float());
    EXPECT_EQ(w["b"].size(), 3u);
}

TEST(JsonParsen, PositionCountsCharacters) {
    try {
        json_parsen("{\n\"\xC3\xA4\xC3\xA4\": x}");
        FAIL();
    } catch (const JsonFehler& e) {
        EXPECT_EQ(e.zeile, 2u);
        EXPECT_EQ(e.spalte, 7u);
    }
    try {
        json_parsen("[1");
        FAIL();
    } catch (const JsonFehler& e) {
        EXPECT_EQ(e.meldung, "EOF while parsing a list");
        EXPECT_EQ(e.zeile, 1u);
        EXPECT_EQ(e.spalte, 2u);
    }
}

TEST(JsonText, LayoutByteForByte) {
    json a = json::object();
    a["y"] = json::array();
    a["x"] = json::object();
    json w = json::object();
    w["b"] = 1;
    w["a"] = a;
    w["_"] = "ä\"\\\x01";
    w["Z"] = json::array({1, "z"});
    EXPECT_EQ(json_text(w),
              "{\n"
              "  \"Z\": [\n    1,\n    \"z\"\n  ],\n"
              "  \"_\": \"ä\\\"\\\\\\u0001\",\n"
              "  \"a\": {\n    \"x\": {},\n    \"y\": []\n  },\n"
              "  \"b\": 1\n"
              "}");
}

TEST(JsonText, InvalidUtf8IsAJsonError) {
    EXPECT_THROW(json_text(json("\xFF")), JsonFehler);
}
