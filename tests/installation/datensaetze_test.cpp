#include "installation/datensaetze.hpp"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

const std::string SUMME(64, 'a');

template <class T>
std::string text(const T& d) {
    std::string s;
    datensatz_text(s, d);
    return s;
}

Auftrag voller_auftrag() {
    Auftrag a;
    a.karte = 18446744073709551615u;
    a.kauf = 9;
    a.produkt = "karte-berlin";
    a.titel = {"Berlin \"Mitte\"", "Berlin\\Centre\n\x01 ü"};
    a.version = "1.2";
    a.omsi = "C:\\OMSI 2";
    a.zwischen = "D:\\Downloads";
    a.reparatur = std::vector<std::string>{"maps/a.txt", "Vehicles/b.cfg"};
    a.ersetzt = {3, 4};
    a.vorhanden = {{"maps/x", 5, SUMME, true, false}};
    a.schritt = Schritt::entfernen;
    a.zustand = Zustand::fehler;
    a.fehler = Fehler{"platz", "D:\\", json{{"frei", 1}, {"noetig", 2}}};
    a.gesamt_zip = 100;
    a.entpackt_gesamt = 0;
    a.etag = "\"abc\"";
    a.prozent = 37.5;
    return a;
}

Manifest volles_manifest() {
    Manifest m;
    m.karte = 7;
    m.kauf = 8;
    m.produkt = "p";
    m.titel = {"de", ""};
    m.version = "";
    m.installiert_am = 1700000000;
    m.omsi = "/spiele/OMSI 2";
    m.groesse = 11;
    m.dateien = {{"maps/a.txt", 5, SUMME, false, true}, {"maps/b", 6, SUMME, true, false}};
    m.beigaben = {"liesmich.txt", "doku/handbuch.pdf"};
    return m;
}

TEST(Datensaetze, RoundTripOfEveryType) {
    auto a = voller_auftrag();
    EXPECT_EQ(datensatz_lesen<Auftrag>(text(a)), a);
    Auftrag leer;
    leer.titel = {"", ""};
    EXPECT_EQ(datensatz_lesen<Auftrag>(text(leer)), leer);
    auto m = volles_manifest();
    EXPECT_EQ(datensatz_lesen<Manifest>(text(m)), m);
    Manifest ohne;
    EXPECT_EQ(datensatz_lesen<Manifest>(text(ohne)), ohne);
    Datei d{"maps/ä b.txt", 0, SUMME, true, true};
    EXPECT_EQ(datensatz_lesen<Datei>(text(d)), d);
    Entpackt e{true, "maps/a", 3, SUMME};
    EXPECT_EQ(datensatz_lesen<Entpackt>(text(e)), e);
}

TEST(Datensaetze, WrittenTextHasItsFieldsInOrder) {
    EXPECT_EQ(text(Datei{"maps/a.txt", 5, "ab", false, true}),
              R"({"pfad":"maps/a.txt","groesse":5,"pruefsumme":"ab","fremd":false,"ersetzt":true})");
    EXPECT_EQ(text(Entpackt{false, "liesmich.txt", 1, "cd"}),
              R"({"spiel":false,"pfad":"liesmich.txt","groesse":1,"pruefsumme":"cd"})");
    Auftrag a;
    a.karte = 5;
    a.kauf = 6;
    a.titel = {"T", "T"};
    a.omsi = "o";
    a.zwischen = "z";
    a.prozent = 4;
    EXPECT_EQ(text(a), R"({"karte":5,"kauf":6,"produkt":null,"titel":{"de":"T","en":"T"},"version":"","omsi":"o",)"
                       R"("zwischen":"z","reparatur":null,"ersetzt":[],"vorhanden":[],"schritt":"vorbereiten",)"
                       R"("zustand":"wartet","fehler":null,"gesamt_zip":null,"entpackt_gesamt":null,"etag":null,)"
                       R"("prozent":4.0})");
    EXPECT_EQ(datensatz_lesen<Auftrag>(text(a))->prozent, 4.0);
    a.fehler = Fehler{"netz", "weg", std::nullopt};
    EXPECT_NE(text(a).find(R"("fehler":{"code":"netz","text":"weg","wert":null})"), std::string::npos);
    Manifest m;
    m.karte = 1;
    m.dateien = {{"a", 1, "s"}};
    EXPECT_EQ(text(m), R"({"karte":1,"kauf":0,"produkt":null,"titel":{"de":"","en":""},"version":"",)"
                       R"("installiert_am":0,"omsi":"","groesse":0,"dateien":[{"pfad":"a","groesse":1,)"
                       R"("pruefsumme":"s","fremd":false,"ersetzt":false}],"beigaben":[]})");
}

TEST(Datensaetze, TextThatCannotBeWritten) {
    Datei d{"maps/\xff", 1, SUMME};
    std::string s;
    EXPECT_THROW(datensatz_text(s, d), JsonFehler);
    Auftrag a;
    a.prozent = std::numeric_limits<double>::infinity();
    EXPECT_THROW(datensatz_text(s, a), JsonFehler);
}

// A job record with one key replaced (or removed, with nullopt).
std::string auftrag_mit(const std::string& schluessel, const std::optional<std::string>& wert) {
    json j = json::parse(text(voller_auftrag()));
    if (wert) j[schluessel] = json::parse(*wert);
    else j.erase(schluessel);
    return j.dump();
}

TEST(Datensaetze, JobRecordReadingRules) {
    struct Fall {
        const char* schluessel;
        std::optional<std::string> wert;  // none: key left out
        bool lesbar;
    };
    const Fall faelle[] = {
        // required keys
        {"karte", std::nullopt, false}, {"kauf", std::nullopt, false}, {"titel", std::nullopt, false},
        {"version", std::nullopt, false}, {"omsi", std::nullopt, false}, {"zwischen", std::nullopt, false},
        {"schritt", std::nullopt, false}, {"zustand", std::nullopt, false},
        {"titel", "null", false}, {"version", "null", false}, {"schritt", "null", false},
        // optional keys: null or absent
        {"produkt", std::nullopt, true}, {"produkt", "null", true}, {"reparatur", "null", true},
        {"reparatur", std::nullopt, true}, {"fehler", "null", true}, {"gesamt_zip", "null", true},
        {"entpackt_gesamt", std::nullopt, true}, {"etag", "null", true},
        // keys with a default: absent reads, null does not
        {"ersetzt", std::nullopt, true}, {"vorhanden", std::nullopt, true}, {"prozent", std::nullopt, true},
        {"ersetzt", "null", false}, {"prozent", "null", false},
        // wrong types and words
        {"karte", R"("7")", false}, {"karte", "-1", false}, {"karte", "1.5", false},
        {"kauf", "18446744073709551616", false}, {"produkt", "5", false}, {"prozent", "\"4\"", false},
        {"prozent", "4", true}, {"schritt", R"("Laden")", false}, {"schritt", R"("laden ")", false},
        {"zustand", R"("Wartet")", false}, {"zustand", R"("pausiert")", false}, {"ersetzt", "[1,-2]", false},
        {"reparatur", "[1]", false}, {"fehler", R"({"text":"x"})", false}, {"fehler", R"({"code":"x"})", true},
        {"titel", R"({"de":"x"})", false}, {"titel", R"({"de":"x","en":null})", false},
        {"titel", R"({"de":"x","en":"y","fr":"z"})", true},
        {"vorhanden", R"([{"groesse":1,"pruefsumme":"s"}])", false},
        {"vorhanden", R"([{"pfad":"a","groesse":1,"pruefsumme":"s","fremd":null}])", false},
        {"unbekannt", R"({"x":[1,2]})", true},
    };
    for (const auto& f : faelle) {
        std::string t = auftrag_mit(f.schluessel, f.wert);
        EXPECT_EQ(datensatz_lesen<Auftrag>(t).has_value(), f.lesbar) << t;
    }
}

TEST(Datensaetze, DefaultsOfMissingKeys) {
    auto a = datensatz_lesen<Auftrag>(auftrag_mit("ersetzt", std::nullopt));
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->ersetzt.empty());
    json j = json::parse(text(voller_auftrag()));
    for (const char* k : {"ersetzt", "vorhanden", "prozent", "produkt", "reparatur", "fehler", "gesamt_zip",
                          "entpackt_gesamt", "etag"})
        j.erase(k);
    a = datensatz_lesen<Auftrag>(j.dump());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->ersetzt.empty());
    EXPECT_TRUE(a->vorhanden.empty());
    EXPECT_EQ(a->prozent, 0);
    EXPECT_FALSE(a->produkt || a->reparatur || a->fehler || a->gesamt_zip || a->entpackt_gesamt || a->etag);

    auto d = datensatz_lesen<Datei>(R"({"pruefsumme":"s","groesse":2,"pfad":"a"})");
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->fremd);
    EXPECT_FALSE(d->ersetzt);

    json m = json::parse(text(volles_manifest()));
    m.erase("beigaben");
    m["produkt"] = nullptr;
    auto gelesen = datensatz_lesen<Manifest>(m.dump());
    ASSERT_TRUE(gelesen);
    EXPECT_TRUE(gelesen->beigaben.empty());
    m.erase("produkt");
    EXPECT_EQ(datensatz_lesen<Manifest>(m.dump()), gelesen);
    m.erase("dateien");
    EXPECT_FALSE(datensatz_lesen<Manifest>(m.dump()));
}

TEST(Datensaetze, TextsThatAreNoRecord) {
    const std::string auftrag = text(voller_auftrag());
    const std::string faelle[] = {
        "{}",
        "",
        "[]",
        "null",
        auftrag + " x",
        auftrag + "{}",
        "\xEF\xBB\xBF" + auftrag,
        // a key given twice
        auftrag.substr(0, auftrag.size() - 1) + R"(,"karte":5})",
        R"({"karte":5,"karte":5})",
    };
    for (const auto& t : faelle) {
        EXPECT_FALSE(datensatz_lesen<Auftrag>(t)) << t;
        EXPECT_FALSE(datensatz_lesen<Manifest>(t)) << t;
        EXPECT_FALSE(datensatz_lesen<Datei>(t)) << t;
        EXPECT_FALSE(datensatz_lesen<Entpackt>(t)) << t;
    }
    // Space around the object is no trailing text.
    EXPECT_TRUE(datensatz_lesen<Auftrag>(" \n" + auftrag + "\r\n "));
    EXPECT_FALSE(datensatz_lesen<Entpackt>(R"({"pfad":"a","groesse":1,"pruefsumme":"s"})"));
    EXPECT_FALSE(datensatz_lesen<Entpackt>(R"({"spiel":1,"pfad":"a","groesse":1,"pruefsumme":"s"})"));
}

TEST(Datensaetze, StepsAndStates) {
    EXPECT_LT(Schritt::laden, Schritt::entpacken);
    for (auto s : {Schritt::vorbereiten, Schritt::laden, Schritt::entpacken, Schritt::entfernen, Schritt::kopieren,
                   Schritt::fertig})
        EXPECT_EQ(schritt_aus(schritt_wort(s)), s);
    for (auto z : {Zustand::wartet, Zustand::laeuft, Zustand::angehalten, Zustand::fehler})
        EXPECT_EQ(zustand_aus(zustand_wort(z)), z);
    EXPECT_EQ(schritt_wort(Schritt::entfernen), "entfernen");
    EXPECT_EQ(zustand_wort(Zustand::angehalten), "angehalten");
    EXPECT_FALSE(schritt_aus("Laden"));
    EXPECT_FALSE(zustand_aus(""));
}

}  // namespace
