#include "huelle/protokoll.hpp"

#include <gtest/gtest.h>

#include "grundlage/json.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"

using namespace tarnwick;
using A = Weisung::Art;

namespace {

Nachricht befehl(std::string name, std::string json_text) {
    Nachricht n;
    n.objekt = true;
    n.art = "befehl";
    n.name = std::move(name);
    n.json = std::move(json_text);
    return n;
}

bool keine_operation(const std::string&) { return false; }

}  // namespace

TEST(Protokoll, HostileMessagesAreAnsweredAndTheNextCallStillIs) {
    testhilfe::TempOrdner t;
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", KernDienste{});
    testhilfe::AufnahmeApp app;
    const std::string tief = std::string(200000, '[') + std::string(200000, ']');
    const std::string start_nul("start\0junk", 10);
    struct Fall {
        const char* was;
        Nachricht nachricht;
        std::string antwort;  // the start of the answer text
    };
    Nachricht kein_objekt;
    Nachricht unbekannt = befehl("x", "{}");
    unbekannt.art = "etwas";
    const Fall faelle[] = {
        {"a value nested 200,000 deep", befehl("omsi_pruefen", "{\"pfad\":" + tief + "}"),
         "t\"invalid arguments for command omsi_pruefen: "},
        {"a key given twice", befehl("omsi_pruefen", R"({"pfad":"a","pfad":"b"})"),
         "t\"invalid arguments for command omsi_pruefen: "},
        {"trailing text", befehl("omsi_pruefen", R"({"pfad":"a"} x)"), "t\"invalid arguments for command omsi_pruefen: "},
        {"a NUL in the name", befehl(start_nul, "{}"), "t\"command start\\u0000junk not found\""},
        {"no object", kein_objekt, "t\"nicht erlaubt\""},
        {"another kind", unbekannt, "t\"nicht erlaubt\""},
    };
    const auto& tabelle = befehlstabelle();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Weisung a = nachricht_lesen(f.nachricht, true, keine_operation);
        Rueckgabe r = a.art == A::befehl ? testhilfe::aufrufen(tabelle, kern, app, a.name, a.argumente) : a.antwort;
        EXPECT_EQ(antwort_text(r).rfind(f.antwort, 0), 0u) << antwort_text(r);
        // The next call is answered as ever.
        Weisung weiter = nachricht_lesen(befehl("omsi_pruefen", R"({"pfad":""})"), true, keine_operation);
        ASSERT_EQ(weiter.art, A::befehl);
        EXPECT_EQ(antwort_text(testhilfe::aufrufen(tabelle, kern, app, weiter.name, weiter.argumente)), "ofalse");
    }
    // The name reaches the dispatcher byte for byte, NUL and all.
    EXPECT_EQ(nachricht_lesen(befehl(start_nul, "{}"), true, keine_operation).name, start_nul);
}

TEST(Protokoll, OnlyTheOwnPageCallsAndOnlyGrantedOperationsRun) {
    Nachricht op;
    op.objekt = true;
    op.art = "operation";
    op.name = "fenster.schliessen";
    auto erlaubt = [](const std::string& n) { return n == "fenster.schliessen"; };
    EXPECT_EQ(nachricht_lesen(op, false, erlaubt).art, A::operation);
    op.name = "fenster.minimieren";
    EXPECT_EQ(antwort_text(nachricht_lesen(op, true, erlaubt).antwort), "t\"nicht erlaubt\"");
    EXPECT_EQ(antwort_text(nachricht_lesen(befehl("start", "{}"), false, erlaubt).antwort), "t\"nicht erlaubt\"");
}

TEST(Protokoll, AnswerTexts) {
    EXPECT_EQ(antwort_text({Rueckgabe::Art::Erfolg, "{\"a\":1}", {}}), "o{\"a\":1}");
    EXPECT_EQ(antwort_text({Rueckgabe::Art::Fehler, "{\"code\":\"x\"}", {}}), "f{\"code\":\"x\"}");
    // A rejection whose text is no valid UTF-8 still goes out, repaired.
    EXPECT_EQ(antwort_text(text_antwort("kaputt \xFF")), "t\"kaputt \xEF\xBF\xBD\"");
    EXPECT_EQ(antwort_text({Rueckgabe::Art::Bytes, "", Bytes{'M', 'a'}}), "bTWE=");
    EXPECT_EQ(antwort_text({Rueckgabe::Art::Bytes, "", Bytes{}}), "b");
    Nachricht roh;
    roh.objekt = true;
    roh.art = "befehl";
    roh.name = "test_echo";
    roh.bytes = "AQID";
    EXPECT_EQ(std::get<Bytes>(nachricht_lesen(roh, true, keine_operation).argumente), (Bytes{1, 2, 3}));
    roh.bytes = "AQI";  // not canonical
    EXPECT_EQ(antwort_text(nachricht_lesen(roh, true, keine_operation).antwort),
              "t\"invalid arguments for command test_echo: not base64\"");
}
