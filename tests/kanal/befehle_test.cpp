#include <gtest/gtest.h>

#include <thread>

#include "kanal/befehle.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"
#include "grundlage/json.hpp"
#include "hilfe/netz.hpp"
#include "server/api.hpp"
#include "studio.hpp"
#include "kern/einstellungen.hpp"

using namespace tarnwick;
using testhilfe::aufrufen;
using R = Rueckgabe::Art;

namespace {

// Test commands that echo what their decoded arguments were.
struct KarteArgumente {
    std::uint64_t karte = 0;
    static constexpr auto felder() { return std::tuple{feld("karte", &KarteArgumente::karte)}; }
};
struct SeiteArgumente {
    std::optional<std::uint32_t> seite;
    static constexpr auto felder() { return std::tuple{feld("seite", &SeiteArgumente::seite)}; }
};
struct MausArgumente {
    bool an_maus = false;
    static constexpr auto felder() { return std::tuple{feld("anMaus", &MausArgumente::an_maus)}; }
};
struct SupportArgumente {
    std::optional<std::uint64_t> ticket;
    std::optional<std::string> betreff;
    std::string text;
    std::optional<std::vector<std::string>> dateien;
    static constexpr auto felder() {
        return std::tuple{feld("ticket", &SupportArgumente::ticket), feld("betreff", &SupportArgumente::betreff),
                          feld("text", &SupportArgumente::text), feld("dateien", &SupportArgumente::dateien)};
    }
};
struct KasseArgumente {
    std::optional<std::string> weg;
    std::optional<json> felder_;
    static constexpr auto felder() {
        return std::tuple{feld("weg", &KasseArgumente::weg), feld("felder", &KasseArgumente::felder_)};
    }
};
struct SetzenArgumente {
    Einstellungen neu;
    static constexpr auto felder() { return std::tuple{feld("neu", &SetzenArgumente::neu, einstellungen_lesen)}; }
};
struct IdArgumente {
    std::uint64_t id = 0;
    static constexpr auto felder() { return std::tuple{feld("id", &IdArgumente::id)}; }
};

Befehlstabelle testtabelle() {
    Befehlstabelle t;
    t.hinzufuegen({.name = "installieren",
                   .koerper = koerper([](Kern&, const KarteArgumente& a) { return json{{"karte", a.karte}}; })});
    t.hinzufuegen({.name = "beta_meldungen", .koerper = koerper([](Kern&, const SeiteArgumente& a) {
                       return json{{"seite", a.seite ? json(*a.seite) : json(nullptr)}};
                   })});
    t.hinzufuegen({.name = "fenster_menue", .koerper = koerper([](App&, const MausArgumente&) {})});
    t.hinzufuegen({.name = "support_senden", .koerper = koerper([](Kern&, const SupportArgumente& a) {
                       return json{{"text", a.text},
                                   {"betreff", a.betreff.value_or("-")},
                                   {"dateien", a.dateien ? json(*a.dateien) : json(nullptr)}};
                   })});
    t.hinzufuegen({.name = "kasse", .koerper = koerper([](Kern&, const KasseArgumente& a) {
                       return json{{"felder", a.felder_.value_or(json("-"))}};
                   })});
    t.hinzufuegen({.name = "einstellungen_setzen", .koerper = koerper([](Kern&, const SetzenArgumente& a) {
                       return einstellungen_wert(a.neu);
                   })});
    t.hinzufuegen({.name = "beta_bild_ablegen", .koerper = koerper([](Kern&, const Roh& roh) -> Erfolg {
                       if (!roh.bytes) throw fehler_code("beta_bild_typ");
                       Bytes b = *roh.bytes;
                       std::reverse(b.begin(), b.end());
                       return b;
                   })});
    t.hinzufuegen({.name = "beta_meldung_bild", .koerper = koerper([](Kern&, const IdArgumente&) { return Bytes{1, 2, 3}; })});
    t.hinzufuegen({.name = "start", .koerper = koerper([](Kern&) -> Erfolg {
                       throw fehler_wert_setzen(fehler_mit_text("platz", "voll"), json{{"frei", 1}});
                   })});
    return t;
}

struct Fall {
    const char* was;
    std::string name;
    std::variant<json, Bytes> argumente;
    R art;
    std::string antwort;  // JSON text, or the start of a rejection text
    std::string fenster = "main";
};

}  // namespace

TEST(BefehlVerteilen, Cases) {
    testhilfe::TempOrdner t;
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", KernDienste{});
    testhilfe::AufnahmeApp app;
    auto tabelle = testtabelle();
    const std::string karte_falsch = "\"invalid args `karte` for command `installieren`: ";
    const Fall faelle[] = {
        {"payment window, known name", "start", json::object(), R::Text, "\"nicht erlaubt\"", "kasse"},
        {"payment window, unknown name", "gibtsnicht", json::object(), R::Text, "\"nicht erlaubt\"", "kasse"},
        {"main in capitals", "start", json::object(), R::Text, "\"nicht erlaubt\"", "Main"},
        {"case differs", "Start", json::object(), R::Text, "\"command Start not found\""},
        {"trailing blank", "start ", json::object(), R::Text, "\"command start  not found\""},
        {"added letters", "starten", json::object(), R::Text, "\"command starten not found\""},
        {"karte missing", "installieren", json::object(), R::Text, karte_falsch + "command installieren missing required key karte\""},
        {"arguments no object", "installieren", json::array({5}), R::Text, karte_falsch + "command installieren missing required key karte\""},
        {"karte null", "installieren", json{{"karte", nullptr}}, R::Text, karte_falsch + "command installieren missing"},
        {"karte -1", "installieren", json_parsen(R"({"karte":-1})"), R::Text, karte_falsch + "invalid value"},
        {"karte 1.5", "installieren", json_parsen(R"({"karte":1.5})"), R::Text, karte_falsch + "invalid type: floating point"},
        {"karte 5.0", "installieren", json_parsen(R"({"karte":5.0})"), R::Text, karte_falsch + "invalid type"},
        {"karte 5e0", "installieren", json_parsen(R"({"karte":5e0})"), R::Text, karte_falsch + "invalid type"},
        {"karte \"7\"", "installieren", json_parsen(R"({"karte":"7"})"), R::Text, karte_falsch + "invalid type: string"},
        {"karte max", "installieren", json_parsen(R"({"karte":18446744073709551615})"), R::Erfolg, R"({"karte":18446744073709551615})"},
        {"extra keys ignored", "installieren", json_parsen(R"({"karte":7,"zeit":1})"), R::Erfolg, R"({"karte":7})"},
        {"seite too large", "beta_meldungen", json_parsen(R"({"seite":4294967296})"), R::Text, "\"invalid args `seite`"},
        {"seite max", "beta_meldungen", json_parsen(R"({"seite":4294967295})"), R::Erfolg, R"({"seite":4294967295})"},
        {"seite null", "beta_meldungen", json_parsen(R"({"seite":null})"), R::Erfolg, R"({"seite":null})"},
        {"seite missing", "beta_meldungen", json::object(), R::Erfolg, R"({"seite":null})"},
        {"an_maus for anMaus", "fenster_menue", json{{"an_maus", true}}, R::Text, "\"invalid args `anMaus` for command `fenster_menue`: command fenster_menue missing required key anMaus\""},
        {"anMaus with app", "fenster_menue", json{{"anMaus", false}}, R::Erfolg, "null"},
        {"dateien with a number", "support_senden", json_parsen(R"({"text":"t","dateien":["a",1]})"), R::Text, "\"invalid args `dateien`"},
        {"optional texts", "support_senden", json_parsen(R"({"text":"t","dateien":["a"]})"), R::Erfolg, R"({"betreff":"-","dateien":["a"],"text":"t"})"},
        {"object kept", "kasse", json_parsen(R"({"felder":{"b":[1],"a":{}}})"), R::Erfolg, R"({"felder":{"a":{},"b":[1]}})"},
        {"felder a list", "kasse", json_parsen(R"({"felder":[1]})"), R::Text, "\"invalid args `felder`"},
        {"record read", "einstellungen_setzen", json_parsen(R"({"neu":{"sprache":"en","dunkel":true}})"), R::Erfolg,
         R"({"omsi_pfad":null,"zwischen_ordner":null,"sprache":"en","paket_behalten":false,"leiste_eingeklappt":false,"dunkel":true,"openomsi_pfad":null})"},
        {"record refused", "einstellungen_setzen", json_parsen(R"({"neu":{"dunkel":"ja"}})"), R::Text, "\"invalid args `neu` for command `einstellungen_setzen`: invalid type: string for `dunkel`"},
        {"raw bytes to a JSON command", "installieren", Bytes{1, 2}, R::Text, karte_falsch + "command installieren expected a value for key karte but the IPC call used a bytes payload\""},
        {"raw bytes in and out", "beta_bild_ablegen", Bytes{1, 2, 3}, R::Bytes, ""},
        {"JSON to the raw command", "beta_bild_ablegen", json::object(), R::Fehler, R"({"code":"beta_bild_typ","text":"","wert":null})"},
        {"bytes answer", "beta_meldung_bild", json{{"id", 1}}, R::Bytes, ""},
        {"body fails", "start", json::object(), R::Fehler, R"({"code":"platz","text":"voll","wert":{"frei":1}})"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Rueckgabe r = aufrufen(tabelle, kern, app, f.name, f.argumente, f.fenster);
        EXPECT_EQ(r.art, f.art) << r.json;
        if (f.art == R::Bytes) {
            EXPECT_FALSE(r.bytes.empty());
        } else if (f.art == R::Text) {
            EXPECT_EQ(r.json.rfind(f.antwort, 0), 0u) << r.json;
            EXPECT_TRUE(json_parsen(r.json).is_string());
        } else {
            EXPECT_EQ(r.json, f.antwort);
        }
    }
    EXPECT_EQ(aufrufen(tabelle, kern, app, "beta_bild_ablegen", Bytes{1, 2, 3}).bytes, (Bytes{3, 2, 1}));
}

TEST(Koerper, AsksForWhatItsParametersName) {
    const Koerper nur_app = koerper([](App&, const MausArgumente&) {});
    EXPECT_TRUE(nur_app.app);
    EXPECT_FALSE(nur_app.kern);
    EXPECT_EQ(nur_app.argumente, std::vector<std::string>{"anMaus"});
    const Koerper beides = koerper([](const SupportArgumente&, App&, Kern&) {});
    EXPECT_TRUE(beides.app && beides.kern && !beides.roh);
    EXPECT_EQ(beides.argumente, (std::vector<std::string>{"ticket", "betreff", "text", "dateien"}));
    EXPECT_TRUE(koerper([](const Roh&) { return nullptr; }).roh);
}

TEST(BefehlVerteilen, ManyCallsAtOnceEachAnsweredOnce) {
    testhilfe::TempOrdner t;
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", KernDienste{});
    testhilfe::AufnahmeApp app;
    Befehlstabelle tabelle;
    tabelle.hinzufuegen({.name = "installieren", .koerper = koerper([](const KarteArgumente& a) {
                             std::this_thread::sleep_for(std::chrono::milliseconds(a.karte % 7));
                             return json{{"karte", a.karte}};
                         })});
    constexpr int N = 400;
    std::mutex m;
    std::condition_variable cv;
    std::vector<int> antworten(N, 0);
    int offen = N;
    for (int i = 0; i < N; ++i) {
        Aufruf a{"main", "installieren", json{{"karte", i}}, [&, i](Rueckgabe r) {
                     std::lock_guard l(m);
                     if (json::parse(r.json)["karte"] == i) ++antworten[i];
                     --offen;
                     cv.notify_all();
                 }};
        ASSERT_TRUE(befehl_verteilen(tabelle, kern, app, std::move(a)));
    }
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return offen == 0; }));
    for (int i = 0; i < N; ++i) EXPECT_EQ(antworten[i], 1) << i;
}

TEST(BefehlAusfuehren, AnErrorTextThatIsNoUtf8IsAnsweredRepaired) {
    testhilfe::AufnahmeApp app;
    const Befehl b{.name = "x", .koerper = koerper([]() -> Erfolg { throw fehler_mit_text("datei", "No such \xFF file"); })};
    Rueckgabe r = befehl_ausfuehren(b, nullptr, app, json::object());
    EXPECT_EQ(r.art, Rueckgabe::Art::Fehler);
    EXPECT_EQ(r.json, "{\"code\":\"datei\",\"text\":\"No such \xEF\xBF\xBD file\",\"wert\":null}");
    const Befehl c{.name = "y", .koerper = koerper([]() -> Erfolg { throw std::runtime_error("kaputt \xC3"); })};
    EXPECT_EQ(befehl_ausfuehren(c, nullptr, app, json::object()).json,
              "{\"code\":\"intern\",\"text\":\"kaputt \xEF\xBF\xBD\",\"wert\":null}");
}

TEST(BefehlVerteilen, ManyCallsHeldByASilentServerAreEachAnsweredAtTheirLimit) {
    testhilfe::TempOrdner t;
    studio::Server server;
    for (const char* pfad : {"/konto/api/stand", "/en/konto/api/stand"}) server.setze("GET", pfad, testhilfe::haengende_antwort());
    KunstUhr uhr;
    KernDienste d;
    d.uhr = &uhr;
    d.laufzeit = std::make_shared<Laufzeit>(16);
    auto kern = kern_bauen(t.pfad(), server.adresse(), d);
    testhilfe::AufnahmeApp app;
    constexpr int N = 400;
    std::mutex m;
    std::vector<int> antworten(N, 0);
    std::map<std::string, int> codes;
    int offen = N;
    for (int i = 0; i < N; ++i) {
        Aufruf a{"main", "server_stand", json::object(), [&, i](Rueckgabe r) {
                     std::lock_guard l(m);
                     ++antworten[i];
                     if (r.art == Rueckgabe::Art::Fehler) ++codes[json::parse(r.json)["code"].get<std::string>()];
                     --offen;
                 }};
        ASSERT_TRUE(befehl_verteilen(befehlstabelle(), kern, app, std::move(a)));
    }
    for (int i = 0; i < 2000 && kern->laufzeit->faeden() < 16; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(kern->laufzeit->faeden(), 16u);  // the ceiling, not one thread per call
    // A thread that exists may not have taken its call yet: the clock moves only once a call
    // waits on the server, else every call could miss its start together.
    for (int i = 0; i < 2000 && server.anfragen().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(server.anfragen().empty());
    // The requests' own limit passes: the running ones fail with it, the waiting ones are
    // refused, every call once.
    testhilfe::Wachhund hund("the calls held by a silent server", std::chrono::seconds(60));
    for (;;) {
        uhr.vorstellen(ANFRAGE_ZEITLIMIT);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::lock_guard l(m);
        if (offen == 0) break;
    }
    for (int i = 0; i < N; ++i) EXPECT_EQ(antworten[i], 1) << i;
    EXPECT_GE(codes["netz"], 1);
    EXPECT_LE(codes["netz"], 16);
    EXPECT_EQ(codes["netz"] + codes["intern"], N) << json(codes).dump();
    EXPECT_LE(kern->laufzeit->faeden(), 16u);
}
