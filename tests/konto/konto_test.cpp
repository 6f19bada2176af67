/*
 * Runs the account query, sign-in and sign-out against a local test server and a fake keyring, and
 * checks what each leaves behind. A test builds a fresh Umfeld, scripts the server's reply, calls
 * the function on the kern and then compares the places that hold a sign-in: the kern's token, the
 * keyring entry, konto.json and bibliothek.json. The reply has to be scripted before the call.
 * These places must change together or not at all, apart from a sign-out whose keyring entry
 * cannot be removed.
 */
#include <gtest/gtest.h>

#include "grundlage/dateien.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "grundlage/json.hpp"
#include "konto/konto.hpp"
#include "studio.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;

namespace {

// 32 + 32 = 64 characters in mixed case, so the comparisons also show that the case survives
// storage and the request header.
const std::string TOKEN = std::string(32, 'a') + std::string(32, 'B');

// Members are destroyed in reverse order, so this reference to the kern is released before the
// server and folder it was built with.
struct Umfeld {
    TempOrdner t;
    studio::Server server;
    std::shared_ptr<testhilfe::SpeicherSchluesselbund> bund = std::make_shared<testhilfe::SpeicherSchluesselbund>();
    std::shared_ptr<Kern> kern;
    testhilfe::AufnahmeApp app;

    // Settings and token are put in place before kern_bauen, so the kern starts with them. The
    // language shows in the request paths: "en" puts /en in front, "de" adds nothing.
    explicit Umfeld(bool angemeldet = false, const char* sprache = "de") {
        testhilfe::schreiben(t / "einstellungen.json", std::string(R"({"omsi_pfad":"","sprache":")") + sprache + "\"}");
        if (angemeldet) bund->schreiben("Tarnwick Launcher", "geraetetoken", TOKEN);
        KernDienste d;
        d.plattform.schluesselbund = bund;
        // With nullptr the entry name falls back to "Tarnwick Launcher", the one written above. A
        // value inherited from the environment would make the kern look under another name.
        testhilfe::Umgebung u("LAUNCHER_TRESOR", nullptr);
        kern = kern_bauen(t.pfad(), server.adresse(), d);
    }
    // Leaves the files of an earlier sign-in. The name "alt" lets a test tell an untouched
    // konto.json from a rewritten one.
    void caches() {
        testhilfe::schreiben(t / "konto.json", R"({"name":"alt"})");
        testhilfe::schreiben(t / "bibliothek.json", "[]");
    }
};

}  // namespace

// The outcomes are: no token, an accepted token, a refused token and a server that fails for
// another reason. An accepted token is tried with a full reply and with an empty one.
TEST(Konto, FourOutcomes) {
    {
        Umfeld u;
        EXPECT_EQ(konto_abfragen(*u.kern), json({{"angemeldet", false}}));
        // Without a token the answer is given locally.
        EXPECT_TRUE(u.server.anfragen().empty());
    }
    {
        Umfeld u(true);
        u.server.setze("GET", "/konto/api/konto",
                       studio::Antwort::ok({{"konto", {{"name", "Ada"}}}, {"launcher", {{"version", "0.3.0"}}}}));
        EXPECT_EQ(konto_abfragen(*u.kern), json::parse(R"({"angemeldet":true,"konto":{"name":"Ada"},"launcher":{"version":"0.3.0"},"offline":false})"));
        // Only the "konto" part of the reply is cached; "launcher" is passed on but not written
        // here.
        EXPECT_EQ(json_lesen(u.t / "konto.json"), json::parse(R"({"name":"Ada"})"));
        auto a = u.server.anfragen("/konto/api/konto");
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].kopfwert("x-launcher-token"), TOKEN);
    }
    {
        Umfeld u(true);
        u.server.setze("GET", "/konto/api/konto", studio::Antwort::ok());
        EXPECT_EQ(konto_abfragen(*u.kern), json::parse(R"({"angemeldet":true,"konto":null,"launcher":null,"offline":false})"));
        // The raw text is compared because the file must exist and hold a JSON null, which differs
        // from no file.
        EXPECT_EQ(testhilfe::lesen(u.t / "konto.json"), "null");
    }
    {
        Umfeld u(true);
        u.caches();
        bool abgemeldet = false;  // stands for what the account's subsystems keep, such as beta images
        // The callback must also run when the server ends the sign-in, not just when the user
        // signs out.
        u.kern->konto->bei_abmeldung([&] { abgemeldet = true; });
        u.server.setze("GET", "/konto/api/konto", studio::Antwort::fehler("anmeldung", "abgelaufen", 401));
        EXPECT_EQ(konto_abfragen(*u.kern), json::parse(R"({"angemeldet":false,"abgelaufen":true})"));
        EXPECT_FALSE(token_lesen(*u.kern));
        EXPECT_EQ(u.bund->anzahl(), 0u);
        EXPECT_FALSE(fs::exists(u.t / "konto.json"));
        EXPECT_FALSE(fs::exists(u.t / "bibliothek.json"));
        EXPECT_TRUE(abgemeldet);
    }
    // A 503 says nothing about the token, so the sign-in stays. With the cache the account is
    // {"name":"alt"}, without it null, and both replies carry offline true.
    for (bool mit_datei : {true, false}) {
        Umfeld u(true);
        if (mit_datei) u.caches();
        u.server.setze("GET", "/konto/api/konto", studio::Antwort::fehler("wartung", "", 503));
        json erwartet = {{"angemeldet", true}, {"konto", mit_datei ? json{{"name", "alt"}} : json(nullptr)}, {"offline", true}};
        EXPECT_EQ(konto_abfragen(*u.kern), erwartet);
        EXPECT_EQ(token_lesen(*u.kern), TOKEN);
        EXPECT_EQ(fs::exists(u.t / "bibliothek.json"), mit_datei);
    }
}

TEST(Anmelden, MailTrimmedPasswordVerbatimAndCompletion) {
    Umfeld u(false, "en");
    u.caches();
    std::string neu(64, 'c');
    u.server.setze("POST", "/en/konto/api/anmelden", studio::Antwort::ok({{"token", neu}, {"konto", {{"name", "Ada"}}}}));
    // The space, the no-break space and the tab around the address are all trimmed. The password
    // keeps its two leading spaces and one trailing space.
    json konto = anmelden(*u.kern, " \u00a0ada@example.org\t", "  geheim ");
    EXPECT_EQ(konto, json({{"name", "Ada"}}));
    auto a = u.server.anfragen("/en/konto/api/anmelden");
    ASSERT_EQ(a.size(), 1u);
    // Form encoding turns @ into %40 and each space into +, so "  geheim " arrives as ++geheim+.
    EXPECT_EQ(a[0].body, "mail=ada%40example.org&passwort=++geheim+");
    EXPECT_EQ(a[0].kopfwert("x-launcher-token"), "");
    EXPECT_EQ(token_lesen(*u.kern), neu);
    EXPECT_EQ(u.bund->lesen("Tarnwick Launcher", "geraetetoken"), neu);
    EXPECT_EQ(json_lesen(u.t / "konto.json"), json({{"name", "Ada"}}));
    // The cached library came from before this sign-in, so completing it removes the file, while
    // konto.json is overwritten.
    EXPECT_FALSE(fs::exists(u.t / "bibliothek.json"));
}

TEST(Anmelden, RepliesThatChangeNothing) {
    struct Fall {
        const char* was;
        studio::Antwort antwort;
        const char* code;
    };
    // The line break case has 63 + 1 = 64 characters, so a check of the length alone would let it
    // through. A refusal by the server keeps the server's own code instead of "server".
    const Fall faelle[] = {
        {"token a number", studio::Antwort::ok({{"token", 5}}), "server"},
        {"token missing", studio::Antwort::ok({{"konto", {{"name", "x"}}}}), "server"},
        {"token of 63 characters", studio::Antwort::ok({{"token", std::string(63, 'a')}}), "server"},
        {"token with a line break", studio::Antwort::ok({{"token", std::string(63, 'a') + "\n"}}), "server"},
        {"server refuses", studio::Antwort::fehler("passwort", "Falsches Passwort"), "passwort"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        // Starting signed in shows that a failed attempt keeps the previous token as well as the
        // files.
        Umfeld u(true);
        u.caches();
        u.server.setze("POST", "/konto/api/anmelden", f.antwort);
        try {
            anmelden(*u.kern, "a@b.de", "x");
            FAIL();
        } catch (const Fehler& e) {
            EXPECT_EQ(e.code, f.code);
        }
        EXPECT_EQ(token_lesen(*u.kern), TOKEN);
        EXPECT_EQ(u.bund->lesen("Tarnwick Launcher", "geraetetoken"), TOKEN);
        EXPECT_TRUE(fs::exists(u.t / "bibliothek.json"));
        EXPECT_EQ(json_lesen(u.t / "konto.json"), json({{"name", "alt"}}));
    }
}

// The keyring has to accept the token before the cached files are replaced; in the other order a
// refusal would leave the new account's data without its token.
TEST(Anmelden, RefusingKeyringTouchesNoFile) {
    Umfeld u;
    u.caches();
    u.bund->verweigern = true;
    u.server.setze("POST", "/konto/api/anmelden", studio::Antwort::ok({{"token", std::string(64, 'd')}, {"konto", 1}}));
    try {
        anmelden(*u.kern, "a@b.de", "x");
        FAIL();
    } catch (const Fehler& e) {
        EXPECT_EQ(e.code, "tresor");
    }
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_EQ(json_lesen(u.t / "konto.json"), json({{"name", "alt"}}));
    EXPECT_TRUE(fs::exists(u.t / "bibliothek.json"));
}

TEST(Abmelden, SignsOutLocallyWhateverTheServerSays) {
    for (bool server_da : {true, false}) {
        Umfeld u(true);
        u.caches();
        u.server.setze("POST", "/konto/api/abmelden", studio::Antwort::ok());
        // The reply stays scripted, but a stopped server can no longer give it, so the request
        // fails.
        if (!server_da) u.server.stoppen();
        abmelden(*u.kern, u.app);
        EXPECT_FALSE(token_lesen(*u.kern));
        EXPECT_EQ(u.bund->anzahl(), 0u);
        EXPECT_FALSE(fs::exists(u.t / "konto.json"));
        EXPECT_FALSE(fs::exists(u.t / "bibliothek.json"));
        if (server_da) {
            auto a = u.server.anfragen("/konto/api/abmelden");
            ASSERT_EQ(a.size(), 1u);
            EXPECT_EQ(a[0].methode, "POST");
            EXPECT_EQ(a[0].body, "");
            // The request still carries the token, so it has to be read before the local copy is
            // dropped.
            EXPECT_EQ(a[0].kopfwert("x-launcher-token"), TOKEN);
        }
    }
    // Without a token there is nothing to tell the server, yet leftover cache files are still
    // removed.
    Umfeld u;
    u.caches();
    abmelden(*u.kern, u.app);
    EXPECT_TRUE(u.server.anfragen().empty());
    EXPECT_FALSE(fs::exists(u.t / "konto.json"));
}

TEST(Abmelden, CredentialThatStaysIsReported) {
    Umfeld u(true);
    u.server.setze("POST", "/konto/api/abmelden", studio::Antwort::ok());
    // Set only after Umfeld is built, because its constructor stores the token through the same
    // keyring.
    u.bund->verweigern = true;
    try {
        abmelden(*u.kern, u.app);
        FAIL();
    } catch (const Fehler& e) {
        EXPECT_EQ(e.code, "tresor");
    }
    EXPECT_FALSE(token_lesen(*u.kern));
}

TEST(Konto, AFailedRequestForgetsOnlyTheSignInItUsed) {
    Umfeld u(true);
    u.caches();
    const std::string neu(64, 'c');
    // While the request with the old token is on its way, a new sign-in completes; the
    // server then refuses the old token.
    u.server.setze("GET", "/konto/api/konto", [&](const studio::Anfrage& a) {
        // Only the request with the old token triggers the sign-in. Its 401 concerns TOKEN, so
        // handling it must compare tokens before deleting, or it would wipe neu.
        if (a.kopfwert("x-launcher-token") == TOKEN)
            anmeldung_abschliessen(*u.kern, {{"ok", true}, {"token", neu}, {"konto", {{"name", "neu"}}}});
        return a.kopfwert("x-launcher-token") == neu ? studio::Antwort::ok({{"konto", {{"name", "neu"}}}})
                                                     : studio::Antwort::fehler("anmeldung", "abgelaufen", 401);
    });
    EXPECT_EQ(konto_abfragen(*u.kern)["konto"], json({{"name", "neu"}}));
    EXPECT_EQ(token_lesen(*u.kern), neu);
    EXPECT_EQ(u.bund->lesen("Tarnwick Launcher", "geraetetoken"), neu);
    EXPECT_EQ(testhilfe::lesen(u.t / "konto.json"), json_text(json{{"name", "neu"}}));

    // Forgetting a token that is no longer the current one changes nothing.
    EXPECT_FALSE(konto_vergessen(*u.kern, TOKEN));
    EXPECT_EQ(token_lesen(*u.kern), neu);
    // The result tells whether the given token was the current one and was therefore forgotten.
    EXPECT_TRUE(konto_vergessen(*u.kern, neu));
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_EQ(u.bund->anzahl(), 0u);
}
