#include "support/beta.hpp"

#include <gtest/gtest.h>

#include "grundlage/dateien.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/testkern.hpp"
#include "support/stand.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::fehler_wert;
using testhilfe::Testkern;
namespace fs = std::filesystem;

namespace {

Bytes mit_anfang(std::string_view anfang, std::size_t n) {
    Bytes b(anfang.begin(), anfang.end());
    b.resize(n, 'x');
    return b;
}
Bytes png(std::size_t n = 64) { return mit_anfang("\x89PNG\r\n\x1A\n", n); }
Bytes jpg(std::size_t n = 64) { return mit_anfang("\xFF\xD8\xFF", n); }
Bytes webp(std::size_t n = 64) { return mit_anfang(std::string_view("RIFF\x10\0\0\0WEBP", 12), n); }
Bytes bmp(std::size_t n = 64) { return mit_anfang("BM", n); }
std::string text(const Bytes& b) { return {b.begin(), b.end()}; }

const json STAND = {{"ok", true}, {"karte", {{"name", "Ostwalde"}}}, {"linien", json::array()}};

struct Umfeld : Testkern {
    Umfeld() : Testkern(beta_befehle()) {
        beta_konto(json{{"beta", true}, {"name", "Demo"}});
        anmelden();
        server.setze_praefix("GET", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(STAND); });
        server.setze_praefix("POST", "/", [](const studio::Anfrage&) { return studio::Antwort::ok({{"id", 9}}); });
    }
    void beta_konto(const json& konto) { konto_text(konto.dump()); }
    void konto_text(const std::string& t_) { testhilfe::schreiben(t / "daten" / "konto.json", t_); }
    Rueckgabe roh(const std::string& name, Bytes bytes) {
        return testhilfe::aufrufen(tabelle, kern, app, name, std::move(bytes));
    }
    // The kennung of a pasted image, or the Fehler record.
    json ablegen(Bytes bytes) { return json::parse(roh("beta_bild_ablegen", std::move(bytes)).json); }
    std::string abgelegt(Bytes bytes) { return ablegen(std::move(bytes))["kennung"]; }
    // A file entry as a screenshot makes it.
    std::string datei_eintrag(const fs::path& pfad, std::optional<fs::path> vorschau = std::nullopt) {
        const std::string k = zufall_hex(12);
        beta_bild_merken(*kern, k, BetaDatei{pfad, std::move(vorschau)});
        return k;
    }
    fs::path datei(const std::string& name, const Bytes& inhalt) {
        fs::create_directories(t / "bilder");
        testhilfe::schreiben(t / "bilder" / name, text(inhalt));
        return t / "bilder" / name;
    }
    // The bytes read back, or the Fehler record.
    std::variant<Bytes, json> lesen(const std::string& kennung, bool klein = false) {
        Rueckgabe r = rufen("beta_bild_lesen", {{"kennung", kennung}, {"klein", klein}});
        if (r.art == Rueckgabe::Art::Bytes) return r.bytes;
        return json::parse(r.json);
    }
};

using Gelesen = std::variant<Bytes, json>;
Gelesen weg(const char* code) { return fehler_wert(code); }

TEST(BetaZugang, OnlyTheValueTrueWithAToken) {
    Umfeld u;
    EXPECT_EQ(u.antwort("beta_stand"), STAND);
    struct Fall {
        std::string konto;
        bool frei;
    };
    const Fall faelle[] = {
        {R"({"beta":true})", true},  {R"({"beta":"true"})", false}, {R"({"beta":1})", false},
        {R"({"beta":null})", false}, {R"({"beta":false})", false},  {R"({"name":"x"})", false},
        {R"([true])", false},        {R"(true)", false},            {R"({"beta":tru)", false},
        {R"({"beta":true,"beta":true})", false},
    };
    for (const auto& f : faelle) {
        u.konto_text(f.konto);
        u.server.vergessen();
        EXPECT_EQ(u.antwort("beta_stand") == STAND, f.frei) << f.konto;
        EXPECT_EQ(konto_beta(*u.kern), f.frei) << f.konto;
        EXPECT_EQ(u.server.anfragen().size(), f.frei ? 1u : 0u) << f.konto;
    }
    fs::remove(u.t / "daten" / "konto.json");
    EXPECT_FALSE(konto_beta(*u.kern));

    // Every beta command is closed; without a token "beta_kein_beta" comes before "anmeldung",
    // and nothing is forgotten.
    u.beta_konto({{"beta", true}});
    konto_vergessen(*u.kern);
    u.beta_konto({{"beta", true}});
    u.server.vergessen();
    const std::pair<const char*, json> befehle[] = {
        {"beta_stand", json::object()},
        {"beta_meldungen", json::object()},
        {"beta_meldung", {{"id", 1}}},
        {"beta_meldung_bild", {{"id", 1}, {"klein", true}}},
        {"beta_senden", {{"linie", 1}, {"text", "t"}}},
        {"beta_loeschen", {{"id", 1}}},
        {"beta_bild_waehlen", json::object()},
        {"beta_bild_lesen", {{"kennung", std::string(24, 'a')}, {"klein", false}}},
        {"beta_screenshots", json::object()},
    };
    for (const auto& [name, args] : befehle) EXPECT_EQ(u.antwort(name, args), fehler_wert("beta_kein_beta")) << name;
    EXPECT_EQ(u.ablegen(png()), fehler_wert("beta_kein_beta"));
    EXPECT_TRUE(u.server.anfragen().empty());
    EXPECT_TRUE(u.app.dateidialoge().empty());
    EXPECT_TRUE(fs::exists(u.t / "daten" / "konto.json"));
}

TEST(BetaAnfragen, PathsPagesAndTheLanguage) {
    Umfeld u;
    struct Fall {
        const char* befehl;
        json args;
        const char* methode;
        std::string ziel;
    };
    const Fall faelle[] = {
        {"beta_stand", json::object(), "GET", "/konto/api/beta"},
        {"beta_meldungen", json::object(), "GET", "/konto/api/beta/meldungen?seite=1&je=20"},
        {"beta_meldungen", {{"seite", nullptr}}, "GET", "/konto/api/beta/meldungen?seite=1&je=20"},
        {"beta_meldungen", {{"seite", 0}}, "GET", "/konto/api/beta/meldungen?seite=1&je=20"},
        {"beta_meldungen", {{"seite", 7}}, "GET", "/konto/api/beta/meldungen?seite=7&je=20"},
        {"beta_meldungen", {{"seite", 100000}}, "GET", "/konto/api/beta/meldungen?seite=100000&je=20"},
        {"beta_meldungen", {{"seite", 100001}}, "GET", "/konto/api/beta/meldungen?seite=100000&je=20"},
        {"beta_meldungen", {{"seite", 4294967295u}}, "GET", "/konto/api/beta/meldungen?seite=100000&je=20"},
        {"beta_meldung", {{"id", 0}}, "GET", "/konto/api/beta/meldungen/0"},
        {"beta_meldung", {{"id", 18446744073709551615u}}, "GET", "/konto/api/beta/meldungen/18446744073709551615"},
        {"beta_loeschen", {{"id", 3}}, "POST", "/konto/api/beta/meldungen/3/loeschen"},
    };
    for (const char* sprache : {"de", "en"}) {
        u.sprache(sprache);
        for (const auto& f : faelle) {
            u.server.vergessen();
            EXPECT_TRUE(u.antwort(f.befehl, f.args)["ok"] == true) << f.befehl << f.args;
            auto a = u.server.anfragen();
            ASSERT_EQ(a.size(), 1u);
            EXPECT_EQ(a[0].methode, f.methode);
            EXPECT_EQ(a[0].ziel, (std::string(sprache) == "en" ? "/en" : "") + f.ziel) << f.befehl << f.args;
            EXPECT_EQ(a[0].kopfwert("x-launcher-token"), std::string(64, 'a'));
            EXPECT_TRUE(a[0].teile.empty());
        }
    }
    for (const json& args : {json{{"seite", -1}}, json{{"seite", 4294967296u}}, json{{"seite", "2"}}, json{{"seite", 1.5}}})
        EXPECT_EQ(u.rufen("beta_meldungen", args).art, Rueckgabe::Art::Text) << args;
    EXPECT_EQ(u.rufen("beta_meldung").art, Rueckgabe::Art::Text);

    // The server's verdicts pass through; its "anmeldung" signs out and drops the images.
    const std::string k = u.abgelegt(png());
    u.server.setze("GET", "/en/konto/api/beta/meldungen/4",
                   studio::Antwort::fehler("beta_unbekannt", "No such report.", 404));
    EXPECT_EQ(u.antwort("beta_meldung", {{"id", 4}}),
              json({{"code", "beta_unbekannt"}, {"text", "No such report."}, {"wert", 404}}));
    u.server.setze("GET", "/en/konto/api/beta", studio::Antwort::fehler("anmeldung", "", 401));
    EXPECT_EQ(u.antwort("beta_stand")["code"], "anmeldung");
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_FALSE(fs::exists(u.t / "daten" / "konto.json"));
    u.anmelden();
    u.beta_konto({{"beta", true}});
    EXPECT_EQ(u.lesen(k), weg("beta_bild_weg"));
}

TEST(BetaMeldungBild, TheImageRules) {
    Umfeld u;
    u.sprache("en");  // the image route never has the prefix
    auto bild = [&](studio::Antwort a, bool klein = false) {
        u.server.vergessen();
        u.server.setze("GET", std::string("/konto/api/beta/meldungen/4/") + (klein ? "klein" : "bild"), std::move(a));
        return u.rufen("beta_meldung_bild", {{"id", 4}, {"klein", klein}});
    };
    auto roh = [](std::string body, int status = 200) {
        studio::Antwort a;
        a.status = status;
        a.body = std::move(body);
        a.typ = "application/octet-stream";
        return a;
    };
    const std::string voll = text(bmp(64u << 20));
    Rueckgabe r = bild(roh(voll));
    ASSERT_EQ(r.art, Rueckgabe::Art::Bytes) << r.json;
    EXPECT_EQ(r.bytes.size(), 64u << 20);
    EXPECT_TRUE(text(r.bytes) == voll);
    auto a = u.server.anfragen();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].ziel, "/konto/api/beta/meldungen/4/bild");
    EXPECT_EQ(a[0].kopfwert("x-launcher-token"), std::string(64, 'a'));

    r = bild(roh(text(png(100))), true);
    ASSERT_EQ(r.art, Rueckgabe::Art::Bytes);
    EXPECT_EQ(u.server.anfragen().at(0).ziel, "/konto/api/beta/meldungen/4/klein");
    for (auto b : {jpg(3), webp(12)}) EXPECT_EQ(bild(roh(text(b))).art, Rueckgabe::Art::Bytes);

    struct Fall {
        studio::Antwort antwort;
        json fehler;
    };
    const Fall faelle[] = {
        {roh(voll + "x"), fehler_wert("server")},
        {roh("GIF89a"), fehler_wert("server")},
        {roh("B"), fehler_wert("server")},
        {roh(""), fehler_wert("server")},
        {roh(text(webp(11))), fehler_wert("server")},
        {roh(text(png()), 206 + 0), json()},  // any 2xx is a reply
        {studio::Antwort::json({{"ok", true}}, 404), fehler_wert("server")},
        {studio::Antwort::fehler("beta_unbekannt", "Gibt es nicht.", 404),
         {{"code", "beta_unbekannt"}, {"text", "Gibt es nicht."}, {"wert", 404}}},
        {roh(text(png()), 500), {{"code", "server"}, {"text", "Status 500"}, {"wert", nullptr}}},
    };
    for (const auto& f : faelle) {
        Rueckgabe x = bild(f.antwort);
        if (f.fehler.is_null()) {
            EXPECT_EQ(x.art, Rueckgabe::Art::Bytes) << f.antwort.status;
        } else {
            EXPECT_EQ(json::parse(x.json), f.fehler) << f.antwort.status << " " << f.antwort.body.substr(0, 20);
        }
    }
    EXPECT_TRUE(token_lesen(*u.kern));

    // 120 s for the whole request, then "netz"; "anmeldung" signs out.
    u.server.setze("GET", "/konto/api/beta/meldungen/5/bild", testhilfe::haengende_antwort());
    auto zukunft = std::async(std::launch::async, [&] { return u.antwort("beta_meldung_bild", {{"id", 5}, {"klein", false}}); });
    ASSERT_TRUE(testhilfe::warten_bis([&] { return u.server.anfragen("/konto/api/beta/meldungen/5/bild").size() == 1; }));
    u.uhr.vorstellen(119s);
    EXPECT_TRUE(testhilfe::laeuft_noch(zukunft));
    u.uhr.vorstellen(1s);
    json f = testhilfe::abwarten(zukunft, "the image");
    EXPECT_EQ(f["code"], "netz");
    EXPECT_NE(f["text"].get<std::string>().find("120000"), std::string::npos) << f;

    EXPECT_EQ(json::parse(bild(studio::Antwort::fehler("anmeldung", "", 401)).json)["code"], "anmeldung");
    EXPECT_FALSE(token_lesen(*u.kern));
}

using T = testhilfe::Teilzeile;
using testhilfe::teile;

TEST(BetaSenden, AsOneTable) {
    Umfeld u;
    const auto gross = u.datei("voll.png", png(10485760));
    const auto zu_gross = u.datei("zu_gross.png", png(10485761));
    const auto bmp_gross = u.datei("riesig.bmp", bmp(11u << 20));
    const auto bmp_klein = u.datei("omsi.bmp", bmp(1024));
    struct Fall {
        const char* name;
        std::function<json(Umfeld&)> args;
        std::string ziel;  // empty: no request
        json ergebnis;     // the Fehler when refused
        std::vector<T> teile;
    };
    const std::vector<Fall> faelle = {
        {"new without bild", [](Umfeld&) { return json{{"linie", 2}, {"text", "t"}}; }, "",
         fehler_wert("beta_bild_fehlt"), {}},
        {"new with bild null", [](Umfeld&) { return json{{"linie", 2}, {"text", "t"}, {"bild", nullptr}}; }, "",
         fehler_wert("beta_bild_fehlt"), {}},
        {"pasted png",
         [](Umfeld& x) { return json{{"linie", 0}, {"text", "  Bremse \r\n quietscht "}, {"bild", x.abgelegt(png(40))}}; },
         "/konto/api/beta/meldungen", json(),
         {{"linie", "", "", "0"}, {"text", "", "", "  Bremse \r\n quietscht "}, {"bild", "screenshot.png", "", text(png(40))}}},
        {"pasted jpeg", [](Umfeld& x) { return json{{"linie", 3}, {"text", "t"}, {"bild", x.abgelegt(jpg(5))}}; },
         "/konto/api/beta/meldungen", json(),
         {{"linie", "", "", "3"}, {"text", "", "", "t"}, {"bild", "screenshot.jpg", "", text(jpg(5))}}},
        {"picked webp",
         [](Umfeld& x) { return json{{"linie", 3}, {"text", "t"}, {"bild", x.datei_eintrag(x.datei("w.png", webp(20)))}}; },
         "/konto/api/beta/meldungen", json(),
         {{"linie", "", "", "3"}, {"text", "", "", "t"}, {"bild", "screenshot.webp", "", text(webp(20))}}},
        {"bmp screenshot", [&](Umfeld& x) { return json{{"linie", 1}, {"text", "t"}, {"bild", x.datei_eintrag(bmp_klein)}}; },
         "", fehler_wert("beta_bild_typ"), {}},
        {"exactly 10 MiB", [&](Umfeld& x) { return json{{"id", 8}, {"linie", 1}, {"text", "t"}, {"bild", x.datei_eintrag(gross)}}; },
         "/konto/api/beta/meldungen/8", json(),
         {{"linie", "", "", "1"}, {"text", "", "", "t"}, {"bild", "screenshot.png", "", text(png(10485760))}}},
        {"one byte more", [&](Umfeld& x) { return json{{"linie", 1}, {"text", "t"}, {"bild", x.datei_eintrag(zu_gross)}}; },
         "", fehler_wert("beta_bild_gross"), {}},
        {"type before size", [&](Umfeld& x) { return json{{"linie", 1}, {"text", "t"}, {"bild", x.datei_eintrag(bmp_gross)}}; },
         "", fehler_wert("beta_bild_typ"), {}},
        {"unknown kennung", [](Umfeld&) { return json{{"linie", 1}, {"text", "t"}, {"bild", std::string(24, 'b')}}; },
         "", fehler_wert("beta_bild_weg"), {}},
        {"empty kennung", [](Umfeld&) { return json{{"id", 2}, {"linie", 1}, {"text", "t"}, {"bild", ""}}; }, "",
         fehler_wert("unbekannt"), {}},
        {"edit without image", [](Umfeld&) { return json{{"id", 5}, {"linie", 4}, {"text", ""}}; },
         "/konto/api/beta/meldungen/5", json(), {{"linie", "", "", "4"}, {"text", "", "", ""}}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        json args = f.args(u);
        u.server.vergessen();
        json antwort = u.antwort("beta_senden", args);
        auto a = u.server.anfragen();
        if (f.ziel.empty()) {
            EXPECT_EQ(antwort, f.ergebnis);
            EXPECT_TRUE(a.empty());
            continue;
        }
        EXPECT_EQ(antwort, json({{"ok", true}, {"id", 9}}));
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].methode, "POST");
        EXPECT_EQ(a[0].ziel, f.ziel);
        EXPECT_EQ(teile(a[0]), f.teile);
    }
}

TEST(BetaSenden, APastedImageGoesWithSuccessAScreenshotStays) {
    Umfeld u;
    const std::string geklebt = u.abgelegt(png());
    const std::string schuss = u.datei_eintrag(u.datei("shot.png", png()));

    // A failure changes nothing.
    u.server.setze("POST", "/konto/api/beta/meldungen", studio::Antwort::fehler("beta_linie", "Keine Linie.", 422));
    EXPECT_EQ(u.antwort("beta_senden", {{"linie", 1}, {"text", "t"}, {"bild", geklebt}})["code"], "beta_linie");
    EXPECT_EQ(u.lesen(geklebt), Gelesen(png()));

    u.server.setze("POST", "/konto/api/beta/meldungen", studio::Antwort::ok({{"id", 1}}));
    EXPECT_EQ(u.antwort("beta_senden", {{"linie", 1}, {"text", "t"}, {"bild", geklebt}})["id"], 1);
    EXPECT_EQ(u.lesen(geklebt), weg("beta_bild_weg"));
    EXPECT_EQ(u.antwort("beta_senden", {{"linie", 1}, {"text", "t"}, {"bild", schuss}})["id"], 1);
    EXPECT_EQ(u.lesen(schuss), Gelesen(png()));

    // The server's "anmeldung" signs out; the image stays until then.
    const std::string noch = u.abgelegt(jpg());
    u.server.setze("POST", "/konto/api/beta/meldungen", studio::Antwort::fehler("anmeldung", "", 401));
    EXPECT_EQ(u.antwort("beta_senden", {{"linie", 1}, {"text", "t"}, {"bild", noch}})["code"], "anmeldung");
    EXPECT_FALSE(token_lesen(*u.kern));
    u.anmelden();
    u.beta_konto({{"beta", true}});
    EXPECT_EQ(u.lesen(noch), weg("beta_bild_weg"));
}

TEST(BetaBildspeicher, AsOneTable) {
    Umfeld u;
    // Three pastes: the oldest goes.
    const std::string k1 = u.abgelegt(png(10)), k2 = u.abgelegt(jpg(10)), k3 = u.abgelegt(webp(20));
    EXPECT_EQ(u.lesen(k1), weg("beta_bild_weg"));
    EXPECT_EQ(u.lesen(k2), Gelesen(jpg(10)));
    EXPECT_EQ(u.lesen(k3), Gelesen(webp(20)));

    // The kennung's form; upper case never matches.
    std::string gross = k2;
    for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_NE(gross, k2);
    EXPECT_EQ(u.lesen(gross), weg("beta_bild_weg"));
    for (const std::string& k : {k2.substr(1), k2 + "0", k2.substr(1) + "g", std::string(), std::string("../") + k2.substr(3)})
        EXPECT_EQ(u.lesen(k), weg("unbekannt")) << k;

    // What a paste takes: size before type.
    EXPECT_EQ(u.ablegen(bmp(100)), fehler_wert("beta_bild_typ"));
    EXPECT_EQ(u.ablegen(Bytes{}), fehler_wert("beta_bild_fehlt"));
    EXPECT_EQ(u.ablegen(mit_anfang("text", 11u << 20)), fehler_wert("beta_bild_gross"));
    EXPECT_EQ(u.ablegen(Bytes{'P', 'K'}), fehler_wert("beta_bild_typ"));
    EXPECT_EQ(u.antwort("beta_bild_ablegen", {{"bild", "x"}}), fehler_wert("unbekannt"));
    EXPECT_EQ(u.lesen(k2), Gelesen(jpg(10)));  // refusals changed nothing
    json voll = u.ablegen(png(10485760));
    EXPECT_EQ(voll["groesse"], 10485760);
    EXPECT_EQ(std::get<Bytes>(u.lesen(voll["kennung"])).size(), 10485760u);

    // A file entry is read afresh every time.
    const auto pfad = u.datei("shot.bmp", bmp(50));
    const auto vorschau = u.datei("klein.jpg", jpg(9));
    const std::string s = u.datei_eintrag(pfad, vorschau);
    EXPECT_EQ(u.lesen(s), Gelesen(bmp(50)));  // read back, BMP counts
    EXPECT_EQ(u.lesen(s, true), Gelesen(jpg(9)));
    fs::remove(vorschau);
    EXPECT_EQ(u.lesen(s, true), weg("beta_bild_weg"));  // no fallback
    EXPECT_EQ(u.lesen(s), Gelesen(bmp(50)));
    testhilfe::schreiben(pfad, "");
    EXPECT_EQ(u.lesen(s), weg("beta_bild_gross"));
    testhilfe::schreiben(pfad, "kein Bild");
    EXPECT_EQ(u.lesen(s), weg("beta_bild_typ"));
    fs::resize_file(pfad, (64u << 20) + 1);
    EXPECT_EQ(u.lesen(s), weg("beta_bild_gross"));
    fs::remove(pfad);
    EXPECT_EQ(u.lesen(s), weg("beta_bild_weg"));
    fs::create_directory(pfad);
    EXPECT_EQ(u.lesen(s), weg("beta_bild_weg"));

    // After sign-out every kennung is gone.
    const std::string d = u.datei_eintrag(u.datei("d.png", png()));
    konto_vergessen(*u.kern);
    u.anmelden();
    u.beta_konto({{"beta", true}});
    for (const auto& k : {k2, k3, d, voll["kennung"].get<std::string>()}) EXPECT_EQ(u.lesen(k), weg("beta_bild_weg")) << k;
}

TEST(BetaBildspeicher, MoreThanFourHundredEntriesDropTheFiles) {
    Umfeld u;
    const auto pfad = u.datei("a.png", png());
    std::vector<std::string> dateien;
    for (int i = 0; i < 399; ++i) dateien.push_back(u.datei_eintrag(pfad));
    const std::string b1 = u.abgelegt(png(9)), b2 = u.abgelegt(png(11));  // 401 now
    for (const auto& k : {dateien.front(), dateien.back(), b1, b2}) EXPECT_EQ(u.lesen(k).index(), 0u) << k;
    const std::string neu = u.datei_eintrag(pfad);
    for (const auto& k : {dateien.front(), dateien.back()}) EXPECT_EQ(u.lesen(k), weg("beta_bild_weg"));
    for (const auto& k : {b1, b2, neu}) EXPECT_EQ(u.lesen(k).index(), 0u) << k;

    // The same kennung replaces its entry.
    beta_bild_merken(*u.kern, neu, std::make_shared<const Bildbytes>(jpg()));
    EXPECT_EQ(u.lesen(neu), Gelesen(jpg()));
}

TEST(BetaBildWaehlen, TheDialogAndWhatItTakes) {
    Umfeld u;
    const auto jpeg_als_png = u.datei("foto.png", jpg(30));
    u.app.dateien_antwort(std::vector<fs::path>{jpeg_als_png});
    json w = u.antwort("beta_bild_waehlen");
    EXPECT_EQ(w["name"], "foto.png");
    EXPECT_EQ(w["groesse"], 30);
    EXPECT_EQ(u.rufen("beta_bild_waehlen").json.find("{\"kennung\":"), 0u);  // key order
    EXPECT_EQ(u.lesen(w["kennung"]), Gelesen(jpg(30)));
    EXPECT_EQ(u.lesen(w["kennung"], true), Gelesen(jpg(30)));  // no preview: the file itself
    auto dialoge = u.app.dateidialoge();
    ASSERT_FALSE(dialoge.empty());
    EXPECT_EQ(dialoge[0].first.name, "Screenshot");
    EXPECT_EQ(dialoge[0].first.endungen, (std::vector<std::string>{"png", "jpg", "jpeg", "webp"}));
    EXPECT_FALSE(dialoge[0].second);

    // The same file again: a fresh kennung.
    EXPECT_NE(u.antwort("beta_bild_waehlen")["kennung"], w["kennung"]);

    struct Fall {
        fs::path pfad;
        json ergebnis;
    };
    const Fall faelle[] = {
        {u.t / "fehlt.png", fehler_wert("beta_bild_fehlt")},
        {u.datei("leer.png", {}), fehler_wert("beta_bild_fehlt")},
        {u.datei("riesig.png", png(10485761)), fehler_wert("beta_bild_gross")},
        {u.datei("text.png", mit_anfang("Hallo", 100)), fehler_wert("beta_bild_typ")},
        {u.datei("omsi.bmp", bmp(100)), fehler_wert("beta_bild_typ")},
        {u.datei("kurz.jpg", Bytes{0xFF, 0xD8}), fehler_wert("beta_bild_typ")},
        {u.t / "bilder", fehler_wert("beta_bild_fehlt")},  // a folder
    };
    for (const auto& f : faelle) {
        u.app.dateien_antwort(std::vector<fs::path>{f.pfad});
        EXPECT_EQ(u.antwort("beta_bild_waehlen"), f.ergebnis) << f.pfad;
    }
    u.app.dateien_antwort(std::vector<fs::path>{u.datei("voll.webp", webp(10485760))});
    EXPECT_EQ(u.antwort("beta_bild_waehlen")["groesse"], 10485760);

    u.app.dateien_antwort(std::vector<fs::path>{});
    EXPECT_EQ(u.antwort("beta_bild_waehlen"), nullptr);
    u.app.dateien_antwort(std::string("no display"));
    EXPECT_EQ(u.antwort("beta_bild_waehlen"), fehler_wert("intern", "no display"));

    // The test hook takes the dialog's place: a ".txt" holding a PNG counts.
    const auto dialoge_vorher = u.app.dateidialoge().size();
    testhilfe::Umgebung datei("LAUNCHER_BETA_DATEI", u.datei("bild.txt", png(33)).c_str());
    w = u.antwort("beta_bild_waehlen");
    EXPECT_EQ(w["name"], "bild.txt");
    EXPECT_EQ(u.lesen(w["kennung"]), Gelesen(png(33)));
    EXPECT_EQ(u.app.dateidialoge().size(), dialoge_vorher);
    {
        // Outside test mode it counts for nothing.
        testhilfe::Umgebung aus("LAUNCHER_DATEN", nullptr);
        EXPECT_EQ(u.antwort("beta_bild_waehlen"), fehler_wert("intern", "no display"));
    }
    testhilfe::Umgebung leer("LAUNCHER_BETA_DATEI", "");
    EXPECT_EQ(u.antwort("beta_bild_waehlen"), fehler_wert("beta_bild_fehlt"));
}

}  // namespace
