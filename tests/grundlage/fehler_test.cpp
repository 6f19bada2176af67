#include <gtest/gtest.h>

#include "grundlage/fehler.hpp"
#include "grundlage/json.hpp"

using namespace tarnwick;

TEST(Fehler, WrittenWithThreeKeysInOrder) {
    EXPECT_EQ(json_kompakt(fehler_json(fehler_code("omsi_laeuft"))), R"({"code":"omsi_laeuft","text":"","wert":null})");
    auto f = fehler_wert_setzen(fehler_mit_text("platz", "x"), json{{"noetig", 1}});
    f = fehler_wert_setzen(f, json{{"frei", 2}});
    EXPECT_EQ(json_kompakt(fehler_json(f)), R"({"code":"platz","text":"x","wert":{"frei":2}})");
}

TEST(Fehler, Makers) {
    EXPECT_EQ(fehler_mit_zahl("paket_abruf", 0).text, "0");
    EXPECT_EQ(fehler_mit_zahl("paket_abruf", 404).text, "404");
    EXPECT_EQ(fehler_mit_zahl("paket_abruf", 65535).text, "65535");
    EXPECT_EQ(fehler_aus_art("kopieren", std::errc::permission_denied).text, "Permission denied");
    EXPECT_EQ(fehler_aus("datei", std::runtime_error("kaputt")), fehler_mit_text("datei", "kaputt"));
}

TEST(Fehler, FromJsonErrorWithAndWithoutPosition) {
    EXPECT_EQ(fehler_aus_json({"expected value", 3, 7}).text, "expected value at line 3 column 7");
    EXPECT_EQ(fehler_aus_json({"cannot write", 0, 0}).text, "cannot write");
    EXPECT_EQ(fehler_aus_json({"x", 1, 1}).code, "daten");
    try {
        json_parsen("{\n  \"a\": tru\n}");
        FAIL();
    } catch (const JsonFehler& e) {
        auto f = fehler_aus_json(e);
        EXPECT_EQ(f.text, "expected ident at line 2 column 8");
    }
}

struct LeseFall {
    const char* eingabe;
    bool lesbar;
    const char* zurueck;  // written back, when readable
};

TEST(Fehler, Reader) {
    const LeseFall faelle[] = {
        {R"({"code":"netz"})", true, R"({"code":"netz","text":"","wert":null})"},
        {R"({"code":"netz","text":"a","wert":null})", true, R"({"code":"netz","text":"a","wert":null})"},
        {R"({"code":"x","zeit":5})", true, R"({"code":"x","text":"","wert":null})"},
        {R"({"code":"platz","wert":{"ordner":"C:\\","noetig":5,"frei":2}})", true,
         R"({"code":"platz","text":"","wert":{"frei":2,"noetig":5,"ordner":"C:\\"}})"},
        {R"({"code":"x","wert":[1,"a"]})", true, R"({"code":"x","text":"","wert":[1,"a"]})"},
        {R"({"text":"x","wert":null})", false, ""},
        {R"({"code":"x","text":null})", false, ""},
        {R"({"code":1})", false, ""},
        {R"({"code":"a","code":"b"})", false, ""},
        {R"(["code"])", false, ""},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.eingabe);
        try {
            Fehler f = fehler_lesen(json_parsen(fall.eingabe));
            ASSERT_TRUE(fall.lesbar);
            EXPECT_EQ(json_kompakt(fehler_json(f)), fall.zurueck);
        } catch (const JsonFehler& e) {
            EXPECT_FALSE(fall.lesbar) << e.meldung;
        }
    }
}

TEST(Fehler, ReaderNamesTheRecord) {
    try {
        fehler_lesen(json_parsen(R"({"text":""})"));
        FAIL();
    } catch (const JsonFehler& e) {
        EXPECT_NE(e.meldung.find("struct Fehler"), std::string::npos);
    }
}
