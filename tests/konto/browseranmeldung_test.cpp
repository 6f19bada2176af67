#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <httplib.h>

#include "konto/browseranmeldung.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "hilfe/oeffner_fake.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;

namespace {


std::string wert(const std::string& adresse, const std::string& name) {
    return abfrage_wert(adresse.substr(adresse.find('?') + 1), name).value_or("");
}

struct Umfeld {
    testhilfe::TempOrdner t;
    studio::Server server;
    std::shared_ptr<testhilfe::SpeicherSchluesselbund> bund = std::make_shared<testhilfe::SpeicherSchluesselbund>();
    testhilfe::AufnahmeOeffner browser;
    std::shared_ptr<Kern> kern;
    testhilfe::AufnahmeApp app;

    explicit Umfeld(const char* sprache = "de") {
        testhilfe::schreiben(t / "einstellungen.json", std::string(R"({"omsi_pfad":"","sprache":")") + sprache + "\"}");
        KernDienste d;
        d.plattform.schluesselbund = bund;
        d.plattform.oeffner = browser.schnittstelle();
        kern = kern_bauen(t.pfad(), server.adresse(), d);
    }
    std::future<json> starten(std::string weg = "google", BrowserGrenzen g = {}) {
        return std::async(std::launch::async, [this, weg, g] { return anmelden_browser(*kern, app, weg, g); });
    }
};

httplib::Result zurueck(const std::string& adresse, const std::string& ziel) {
    httplib::Client c("127.0.0.1", std::stoi(wert(adresse, "port")));
    return c.Get(ziel);
}

}  // namespace

TEST(BrowserAnmeldung, VerifierChallengeStateAndAddress) {
    std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (auto [sprache, weg, anfang, anbieter] :
         {std::tuple{"de", "google", "http://s/konto/api/browser/start?weg=", "google"},
          std::tuple{"en", "steam", "http://s/en/konto/api/browser/start?weg=", "steam"},
          std::tuple{"EN", "", "http://s/konto/api/browser/start?weg=", "steam"},
          std::tuple{"de", "Google", "http://s/konto/api/browser/start?weg=", "steam"}}) {
        BrowserAnmeldung a = browser_anmeldung_starten(*plattform::system_netz(), "http://s", sprache, weg);
        EXPECT_EQ(a.schluessel.size(), 64u);
        EXPECT_EQ(a.schluessel.find_first_not_of(alphabet), std::string::npos);
        EXPECT_EQ(a.einmal.size(), 32u);
        EXPECT_EQ(a.einmal.find_first_not_of("0123456789abcdef"), std::string::npos);
        EXPECT_EQ(a.adresse, std::string(anfang) + anbieter + "&pruefwert=" + pruefwert(a.schluessel) + "&port=" +
                                 std::to_string(a.port) + "&einmal=" + a.einmal);
        EXPECT_GT(a.port, 0);
    }
    // RFC 7636, appendix B.
    EXPECT_EQ(pruefwert("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"), "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(BrowserAnmeldung, QueryValues) {
    EXPECT_EQ(abfrage_wert("code=a&einmal=b", "einmal"), "b");
    EXPECT_EQ(abfrage_wert("code=&code=x", "code"), "");
    EXPECT_EQ(abfrage_wert("code", "code"), std::nullopt);
    EXPECT_EQ(abfrage_wert("code=1&code=2", "code"), "1");
    EXPECT_EQ(abfrage_wert("xcode=1&code=a+b%20", "code"), "a+b%20");
    EXPECT_EQ(abfrage_wert("einmal=b", "code"), std::nullopt);
}

TEST(BrowserAnmeldung, WrongReturnsRefusedThenCorrectOneSignsIn) {
    Umfeld u("en");
    std::string code = std::string(60, 'A') + "b0c9";
    u.server.setze("POST", "/en/konto/api/browser/token",
                   studio::Antwort::ok({{"token", std::string(64, 'e')}, {"konto", {{"name", "Ada"}}}}));
    auto ergebnis = u.starten();
    std::string adresse = u.browser.warten();
    ASSERT_FALSE(adresse.empty());
    EXPECT_EQ(wert(adresse, "weg"), "google");
    std::string einmal = wert(adresse, "einmal");
    std::string falsch = einmal;
    falsch[0] = falsch[0] == 'a' ? 'b' : 'a';

    // An idle spare connection must not hold up the returns.
    int leer = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(wert(adresse, "port"))));
    ASSERT_EQ(::connect(leer, reinterpret_cast<sockaddr*>(&adr), sizeof adr), 0);

    auto r = zurueck(adresse, "/favicon.ico");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    EXPECT_EQ(r->body, "");
    EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store");
    for (std::string ziel : {"/rueckkehr?code=" + code + "&einmal=" + falsch,
                             "/rueckkehr?code=" + code.substr(1) + "&einmal=" + einmal,
                             "/rueckkehr?code=" + code.substr(1) + "g&einmal=" + einmal,
                             "/rueckkehr?code=&code=" + code + "&einmal=" + einmal}) {
        SCOPED_TRACE(ziel);
        r = zurueck(adresse, ziel);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400);
        EXPECT_NE(r->body.find("That did not work"), std::string::npos);
        EXPECT_EQ(r->get_header_value("Content-Type"), "text/html; charset=utf-8");
    }
    EXPECT_EQ(ergebnis.wait_for(0s), std::future_status::timeout);
    r = zurueck(adresse, "/rueckkehr?code=" + code + "&einmal=" + einmal);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body.rfind("<!doctype html><html lang=\"en\">", 0), 0u);
    EXPECT_NE(r->body.find("<h1>You are signed in</h1>"), std::string::npos);
    EXPECT_EQ(testhilfe::abwarten(ergebnis, "the sign-in"), json({{"name", "Ada"}}));
    ::close(leer);

    auto tausch = u.server.anfragen("/en/konto/api/browser/token");
    ASSERT_EQ(tausch.size(), 1u);
    // The verifier sent matches the challenge in the address.
    EXPECT_EQ(tausch[0].parameterwert("code"), code);
    EXPECT_EQ(pruefwert(tausch[0].parameterwert("schluessel")), wert(adresse, "pruefwert"));
    EXPECT_EQ(tausch[0].body.rfind("code=", 0), 0u);
    EXPECT_EQ(token_lesen(*u.kern), std::string(64, 'e'));
    EXPECT_EQ(u.app.vorgeholt(), std::vector<std::string>{"main"});
}

TEST(BrowserAnmeldung, FailedExchangeShowsTheFailurePage) {
    Umfeld u;
    u.server.setze("POST", "/konto/api/browser/token", studio::Antwort::fehler("code", "abgelaufen"));
    auto ergebnis = u.starten("steam");
    std::string adresse = u.browser.warten();
    auto r = zurueck(adresse, "/rueckkehr?code=" + std::string(64, '1') + "&einmal=" + wert(adresse, "einmal"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_NE(r->body.find("Das hat nicht geklappt"), std::string::npos);
    try {
        testhilfe::abwarten(ergebnis, "the sign-in");
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "code");
    }
    EXPECT_FALSE(token_lesen(*u.kern));
}

TEST(BrowserAnmeldung, CancelAndASecondSignIn) {
    Umfeld u;
    auto erste = u.starten();
    std::string a1 = u.browser.warten(1);
    auto zweite = u.starten();
    std::string a2 = u.browser.warten(2);
    try {
        testhilfe::abwarten(erste, "the first sign-in");
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "abgebrochen");
    }
    EXPECT_NE(wert(a1, "port"), wert(a2, "port"));
    anmelden_abbrechen(*u.kern);
    try {
        testhilfe::abwarten(zweite, "the second sign-in");
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "abgebrochen");
    }
    EXPECT_FALSE(u.kern->konto->browser_abbruch.kopie());
    anmelden_abbrechen(*u.kern);  // nothing pending: nothing happens
}

TEST(BrowserAnmeldung, TimeLimitOnTheClock) {
    Umfeld u;
    KunstUhr uhr;
    u.kern->uhr = &uhr;
    auto echt = std::chrono::steady_clock::now();
    try {
        anmelden_browser(*u.kern, u.app, "google");
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "browser_zeit");
    }
    EXPECT_GT(uhr.geschlafen(), 900s);
    EXPECT_LT(uhr.geschlafen(), 901s);
    EXPECT_LT(std::chrono::steady_clock::now() - echt, 30s);
}

TEST(BrowserAnmeldung, BrowserThatCannotOpen) {
    Umfeld u;
    u.browser.scheitern("kein Browser");
    try {
        anmelden_browser(*u.kern, u.app, "google");
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "browser");
        EXPECT_EQ(f.text, "kein Browser");
    }
}
