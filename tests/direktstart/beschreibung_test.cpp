#include <gtest/gtest.h>

#include <ostream>

#include "direktstart/beschreibung.hpp"
#include "grundlage/json.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::schreiben;
using testhilfe::TempOrdner;

namespace tarnwick {

// Failures show the record as JSON instead of its bytes.
void PrintTo(const Spec& s, std::ostream* aus) {
    auto text = [](const std::optional<std::string>& t) { return t ? json(*t) : json(nullptr); };
    json linien = json::array(), busse = json::array(), wetter = json::array(), wege = json::object();
    for (const auto& l : s.linien) linien.push_back({l.name, text(l.titel), l.betreiber, text(l.bus)});
    for (const auto& b : s.busse) busse.push_back({b.id, b.titel, b.datei, text(b.hof), b.lack, b.nummern});
    for (const auto& w : s.wetter) wetter.push_back({w.datei, w.titel.de, w.titel.en});
    for (const auto& [name, weg] : s.wege) wege[name] = {weg.halt, weg.m};
    *aus << json_kompakt(json{s.karte, text(s.datum_ab), linien, s.xx, text(s.xx_betreiber), busse, wetter, wege,
                              s.geprueft, s.nicht});
}

}  // namespace tarnwick

namespace {

Spec nur_karte(std::string karte) {
    Spec s;
    s.karte = std::move(karte);
    return s;
}

}  // namespace

TEST(SpecLesen, Cases) {
    const std::string karte = R"("maps/Stadt/global.cfg")";
    Spec voll = nur_karte("maps/Stadt/global.cfg");
    voll.datum_ab = "2024-03-01";
    voll.linien = {{"12", std::nullopt, "Tarnwick Bus", "citaro"}, {"7", "Ringlinie", "", std::nullopt}};
    voll.xx = true;
    voll.xx_betreiber = "Test";
    voll.busse = {{"citaro", "Citaro", "Vehicles/Citaro/c.bus", "Vehicles/Citaro/hof.hof",
                   {{"Tarnwick Bus", "Rot"}}, {{"Tarnwick Bus", {"101", "102"}}}},
                  {"sprinter", "Sprinter", "Vehicles/S/s.bus", std::nullopt, {}, {}}};
    voll.wetter = {{"Weather/klar.owt", {"Klar", "Clear"}}, {"Weather/regen.owt", {"Regen", ""}}, {"Weather/x.owt", {}}};
    voll.wege = {{"T1", {0, 0}}, {"T2", {3, 25.5}}, {"T3", {2, 12}}, {"T4", {0, 12.5}}};
    voll.geprueft = true;
    voll.nicht = {"Leer_1", "leer_2"};
    const std::string voll_objekt = R"({"karte":"maps/Stadt/global.cfg","datum_ab":"2024-03-01",
        "linien":[["12",null,"Tarnwick Bus","citaro"],{"name":"7","titel":"Ringlinie","neu":1}],
        "xx":true,"xx_betreiber":"Test",
        "busse":[{"id":"citaro","titel":"Citaro","datei":"Vehicles/Citaro/c.bus","hof":"Vehicles/Citaro/hof.hof",
                  "lack":{"Tarnwick Bus":"Rot"},"nummern":{"Tarnwick Bus":["101","102"]},"farbe":"egal"},
                 ["sprinter","Sprinter","Vehicles/S/s.bus",null]],
        "wetter":[{"datei":"Weather/klar.owt","titel":{"de":"Klar","en":"Clear","fr":"Clair"}},
                  ["Weather/regen.owt",["Regen"]],["Weather/x.owt"]],
        "wege":{"T1":{},"T2":[3,25.5],"T3":{"halt":2,"m":12},"T4":[0,12.5]},
        "geprueft":true,"nicht":["Leer_1","leer_2"],"unbekannt":{"x":[1]}})";
    const std::string voll_feld = R"(["maps/Stadt/global.cfg","2024-03-01",
        [["12",null,"Tarnwick Bus","citaro"],["7","Ringlinie"]],true,"Test",
        [["citaro","Citaro","Vehicles/Citaro/c.bus","Vehicles/Citaro/hof.hof",{"Tarnwick Bus":"Rot"},{"Tarnwick Bus":["101","102"]}],
         {"id":"sprinter","titel":"Sprinter","datei":"Vehicles/S/s.bus"}],
        [["Weather/klar.owt",{"de":"Klar","en":"Clear"}],{"datei":"Weather/regen.owt","titel":{"de":"Regen"}},{"datei":"Weather/x.owt"}],
        {"T1":[],"T2":{"halt":3,"m":25.5},"T3":[2,12.0],"T4":{"m":12.5}},true,["Leer_1","leer_2"]])";

    // Only `karte` changed, or one field of the full record replaced.
    auto mit = [&](const std::string& feld, const std::string& wert) {
        json j = json::parse(voll_objekt);
        j[feld] = json::parse(wert);
        return json_kompakt(j);
    };
    const struct Fall {
        std::string was;
        std::string eingabe;
        std::optional<Spec> erwartet;
    } faelle[] = {
        {"the empty object lacks karte", "{}", std::nullopt},
        {"only karte", "{\"karte\":" + karte + "}", nur_karte("maps/Stadt/global.cfg")},
        {"the array with only the path", "[" + karte + "]", nur_karte("maps/Stadt/global.cfg")},
        {"the empty array", "[]", std::nullopt},
        {"an array longer than the record", "[" + karte + ",null,[],false,null,[],[],{},false,[],1]", std::nullopt},
        {"neither object nor array", karte, std::nullopt},
        {"every field in object form", voll_objekt, voll},
        {"every field in array form", voll_feld, voll},
        {"capitals keep their case", R"({"karte":"MAPS/Stadt/GLOBAL.CFG"})", nur_karte("MAPS/Stadt/GLOBAL.CFG")},
        {"backslashes", R"({"karte":"maps\\Stadt\\global.cfg"})", std::nullopt},
        {"backslash before the file", R"({"karte":"maps/Stadt\\global.cfg"})", std::nullopt},
        {"the bare file name", R"({"karte":"global.cfg"})", std::nullopt},
        {"a leading slash", R"({"karte":"/maps/Stadt/global.cfg"})", std::nullopt},
        {"an empty part", R"({"karte":"maps//global.cfg"})", std::nullopt},
        {"a part ..", R"({"karte":"maps/../global.cfg"})", std::nullopt},
        {"a drive letter", R"({"karte":"C:/maps/Stadt/global.cfg"})", std::nullopt},
        {"another file", R"({"karte":"maps/Stadt/xglobal.cfg"})", std::nullopt},
        {"karte not a text", R"({"karte":7})", std::nullopt},
        {"karte null", R"({"karte":null})", std::nullopt},
        {"a bus of only two values", mit("busse", R"([["citaro","Citaro"]])"), std::nullopt},
        {"a line without name", mit("linien", R"([{"titel":"x"}])"), std::nullopt},
        {"a line whose betreiber is null", mit("linien", R"([["12",null,null]])"), std::nullopt},
        {"halt with a fraction", mit("wege", R"({"T":{"halt":1.5}})"), std::nullopt},
        {"halt 3.0", mit("wege", R"({"T":[3.0]})"), std::nullopt},
        {"halt -1", mit("wege", R"({"T":[-1]})"), std::nullopt},
        {"m as a text", mit("wege", R"({"T":{"m":"12"}})"), std::nullopt},
        {"a Weg of three values", mit("wege", R"({"T":[1,2,3]})"), std::nullopt},
        {"linien null", mit("linien", "null"), std::nullopt},
        {"xx as a text", mit("xx", R"("true")"), std::nullopt},
        {"a title text null", mit("wetter", R"([["w",{"de":null}]])"), std::nullopt},
        {"a paint null", mit("busse", R"([["b","B","d",null,{"x":null}]])"), std::nullopt},
        {"a fleet number not a text", mit("busse", R"([["b","B","d",null,{},{"x":["1",2]}]])"), std::nullopt},
        {"nicht null", mit("nicht", "null"), std::nullopt},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        EXPECT_EQ(spec_lesen(json_parsen(fall.eingabe)), fall.erwartet);
    }

    // A null and a missing datum_ab, titel, hof and xx_betreiber are the same none.
    Spec ohne = voll;
    ohne.datum_ab.reset();
    ohne.xx_betreiber.reset();
    ohne.linien[1].titel.reset();
    ohne.busse[0].hof.reset();
    json mit_null = json::parse(voll_objekt);
    mit_null["datum_ab"] = nullptr;
    mit_null["linien"][1]["titel"] = nullptr;
    mit_null["busse"][0]["hof"] = nullptr;
    mit_null.erase("xx_betreiber");
    EXPECT_EQ(spec_lesen(mit_null), ohne);
}

TEST(DirektstartEintrag, Cases) {
    const struct Fall {
        const char* was;
        std::optional<std::string> bibliothek;  // none: no file
        std::optional<json> erwartet;
    } faelle[] = {
        {"no library file", std::nullopt, std::nullopt},
        {"a broken file", R"([{"karte":7,"direktstart":{}})", std::nullopt},
        {"a byte-order mark", "\xEF\xBB\xBF[{\"karte\":7,\"direktstart\":{}}]", std::nullopt},
        {"not an array", R"({"karte":7,"direktstart":{}})", std::nullopt},
        {"the entry's object", R"([{"karte":6,"direktstart":{"a":6}},{"karte":7,"direktstart":{"a":7}}])", json{{"a", 7}}},
        {"7.0, the text 7 and -7 are not map 7",
         R"([{"karte":7.0,"direktstart":{"a":1}},{"karte":"7","direktstart":{"a":2}},{"karte":-7,"direktstart":{"a":3}},
             {"direktstart":{"a":4}},1,null,[7],{"karte":7,"direktstart":{"a":5}}])",
         json{{"a", 5}}},
        {"the first of two entries decides", R"([{"karte":7},{"karte":7,"direktstart":{"a":1}}])", std::nullopt},
        {"the first of two, both with one", R"([{"karte":7,"direktstart":{"a":1}},{"karte":7,"direktstart":{"a":2}}])",
         json{{"a", 1}}},
        {"direktstart null", R"([{"karte":7,"direktstart":null}])", std::nullopt},
        {"direktstart an array", R"([{"karte":7,"direktstart":["maps/a/global.cfg"]}])", std::nullopt},
        {"direktstart a text", R"([{"karte":7,"direktstart":"x"}])", std::nullopt},
        {"a key given twice counts with its last value",
         R"([{"karte":7,"direktstart":{"a":1},"direktstart":{"a":2,"a":3},"karte":7}])", json{{"a", 3}}},
        {"the empty object", R"([{"karte":7,"direktstart":{}}])", json::object()},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.was);
        TempOrdner daten;
        if (fall.bibliothek) schreiben(daten / "bibliothek.json", *fall.bibliothek);
        EXPECT_EQ(direktstart_eintrag(daten.pfad(), 7), fall.erwartet);
    }
}

TEST(DirektstartEintrag, ReadsTheDescriptionOfALibraryEntry) {
    TempOrdner daten;
    schreiben(daten / "bibliothek.json", R"([{"karte":12,"schluessel":"stadt","titel":{"de":"Stadt","en":"Town"},
        "direktstart":{"karte":"maps/Stadt/global.cfg","linien":[{"name":"1","betreiber":"TB"}],"xx":false},
        "lokal":{"version":"1.0"}}])");
    auto wert = direktstart_eintrag(daten.pfad(), 12);
    ASSERT_TRUE(wert);
    Spec erwartet = nur_karte("maps/Stadt/global.cfg");
    erwartet.linien = {{"1", std::nullopt, "TB", std::nullopt}};
    EXPECT_EQ(spec_lesen(*wert), erwartet);
    // {} is found but describes nothing.
    schreiben(daten / "bibliothek.json", R"([{"karte":12,"direktstart":{}}])");
    wert = direktstart_eintrag(daten.pfad(), 12);
    ASSERT_TRUE(wert);
    EXPECT_EQ(spec_lesen(*wert), std::nullopt);
}
