#include <gtest/gtest.h>

#include "feed.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "openomsi/quellen.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::ausgang;
using testhilfe::im_hintergrund;
using testhilfe::laeuft_noch;
using testhilfe::Umgebung;
using testhilfe::warten_bis;

namespace {

std::string testziel(const feed::Feed& f) { return "127.0.0.1:" + std::to_string(f.port()); }

Fehler fehler_von(const testhilfe::Ausgang<HttpAntwort>& a) {
    if (auto* f = std::get_if<Fehler>(&a)) return *f;
    ADD_FAILURE() << "status " << std::get<HttpAntwort>(a).status;
    return {};
}

HttpAnfrage get(const std::string& adresse) {
    HttpAnfrage a;
    a.adresse = adresse;
    a.zeitlimit = 30s;
    return a;
}

}  // namespace

TEST(WeiterleitungErlaubt, HostRule) {
    const std::optional<std::string> kein;
    const std::optional<std::string> ziel = "127.0.0.1:8080";
    struct Fall {
        const std::optional<std::string>& testziel;
        std::string adresse;
        bool erlaubt;
    };
    const Fall faelle[] = {
        {kein, "https://api.github.com/repos/x", true},
        {kein, "https://github.com/openOMSI-org/openOMSI/releases/download/v1/a.zip", true},
        {kein, "https://objects.githubusercontent.com/github-production-release-asset/1", true},
        {kein, "https://raw.githubusercontent.com/x", true},
        {kein, "https://a.b.githubusercontent.com/x", true},
        {kein, "https://GitHub.COM/x", true},
        {kein, "https://githubusercontent.com/x", false},
        {kein, "https://evilgithubusercontent.com/x", false},
        {kein, "https://githubusercontent.com.evil.example/x", false},
        {kein, "https://api.github.com.evil.example/x", false},
        {kein, "https://gist.github.com/x", false},
        {kein, "https://example.org/x", false},
        {kein, "http://github.com/x", false},
        {kein, "ftp://github.com/x", false},
        {kein, "https://github.com:443/x", false},
        {kein, "https://github.com:8443/x", false},
        {kein, "https://user@github.com/x", false},
        {kein, "https://user:pass@github.com/x", false},
        {kein, "https://127.0.0.1/x", false},
        {kein, "github.com/x", false},
        {kein, "", false},
        {ziel, "http://127.0.0.1:8080/x", true},
        {ziel, "http://127.0.0.1:8081/x", false},
        {ziel, "http://127.0.0.1/x", false},
        {ziel, "https://127.0.0.1:8080/x", false},
        {ziel, "http://localhost:8080/x", false},
        {ziel, "https://api.github.com/x", false},
        {ziel, "https://objects.githubusercontent.com/x", false},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(weiterleitung_erlaubt(f.testziel, f.adresse), f.erlaubt)
            << f.adresse << (f.testziel ? " with " + *f.testziel : "");
}

TEST(WeiterleitungPruefen, FiveAddressesAreTheEnd) {
    const std::optional<std::string> kein;
    auto urteil = [&](std::size_t besucht, const std::string& adresse) {
        return weiterleitung_pruefen(kein, {adresse, std::vector<std::string>(besucht, "https://api.github.com/")});
    };
    EXPECT_EQ(urteil(1, "https://github.com/a"), std::nullopt);
    EXPECT_EQ(urteil(4, "https://github.com/a"), std::nullopt);
    EXPECT_EQ(urteil(5, "https://github.com/a"), "zu viele Weiterleitungen");
    EXPECT_EQ(urteil(1, "https://example.org/a"), "Weiterleitung nicht erlaubt");
}

TEST(OpenomsiQuellen, TestBaseOnlyInTestModeAndOnlyLoopbackWithDigits) {
    const OpenomsiQuellen dienst{
        "https://api.github.com/repos/openOMSI-org/openOMSI/releases/latest",
        "https://raw.githubusercontent.com/openOMSI-org/openOMSI/main/release/health.json",
        "https://github.com/openOMSI-org/openOMSI/releases/download/", std::nullopt};
    const OpenomsiQuellen test{"http://127.0.0.1:8080/repos/openOMSI-org/openOMSI/releases/latest",
                               "http://127.0.0.1:8080/openOMSI-org/openOMSI/main/release/health.json",
                               "http://127.0.0.1:8080/openOMSI-org/openOMSI/releases/download/", "127.0.0.1:8080"};
    struct Fall {
        const char* daten;
        const char* quelle;
        const OpenomsiQuellen& erwartet;
    };
    const Fall faelle[] = {
        {nullptr, "http://127.0.0.1:8080", dienst},
        {"/d", nullptr, dienst},
        {"/d", "http://127.0.0.1:8080", test},
        {"", "http://127.0.0.1:8080", test},
        {"/d", "http://127.0.0.1:8080/", test},
        {"/d", "http://127.0.0.1:8080///", test},
        {"/d", "http://localhost:8080", dienst},
        {"/d", "https://127.0.0.1:8080", dienst},
        {"/d", "http://127.0.0.1", dienst},
        {"/d", "http://127.0.0.1:", dienst},
        {"/d", "http://127.0.0.1:8080/x", dienst},
        {"/d", "http://127.0.0.1:80a", dienst},
        {"/d", " http://127.0.0.1:8080", dienst},
        {"/d", "   ", dienst},
        {"/d", "", dienst},
    };
    for (const auto& f : faelle) {
        Umgebung daten("LAUNCHER_DATEN", f.daten);
        Umgebung quelle("LAUNCHER_OPENOMSI_QUELLE", f.quelle);
        auto q = openomsi_quellen();
        std::string fall = std::string(f.daten ? f.daten : "-") + " " + (f.quelle ? f.quelle : "-");
        EXPECT_EQ(q.release, f.erwartet.release) << fall;
        EXPECT_EQ(q.health, f.erwartet.health) << fall;
        EXPECT_EQ(q.download, f.erwartet.download) << fall;
        EXPECT_EQ(q.testziel, f.erwartet.testziel) << fall;
    }
}

TEST(OpenomsiClient, SendsOnlyTheUserAgentOfItsOwn) {
    feed::Feed f;
    f.server().setze("GET", "/x", studio::Antwort{200, "da", "text/plain"});
    auto klient = openomsi_client_bauen(testziel(f));
    EXPECT_EQ(klient->senden(get(f.basis() + "/x")).koerper, "da");
    auto log = f.anfragen("/x");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kopfwert("user-agent"), "TarnwickLauncher/" + std::string(PROGRAMMVERSION));
    EXPECT_EQ(log[0].kopf.count("x-launcher"), 0u);
    EXPECT_EQ(log[0].kopf.count("x-launcher-token"), 0u);
}

// Each hop is judged: four redirects on the feed's own port are followed, relative or whole,
// the fifth is refused, and so is one to another port; no request reaches a refused address.
TEST(OpenomsiClient, RedirectsOverLoopback) {
    feed::Feed f;
    feed::Feed fremd;
    const std::string ziel = testziel(f);
    auto klient = openomsi_client_bauen(ziel);
    f.server().setze("GET", "/ende", studio::Antwort{200, "angekommen", "text/plain"});
    f.weiterleitung("/a1", "/a2");
    f.weiterleitung("/a2", f.basis() + "/a3", 301);
    f.weiterleitung("/a3", "a4", 307);
    f.weiterleitung("/a4", "/ende", 308);
    auto antwort = klient->senden(get(f.basis() + "/a1"));
    EXPECT_EQ(antwort.status, 200);
    EXPECT_EQ(antwort.koerper, "angekommen");
    for (const char* pfad : {"/a1", "/a2", "/a3", "/a4", "/ende"}) EXPECT_EQ(f.anfragen(pfad).size(), 1u) << pfad;

    f.weiterleitung("/b1", "/b2");
    f.weiterleitung("/b2", "/b3");
    f.weiterleitung("/b3", "/b4");
    f.weiterleitung("/b4", "/b5");
    f.weiterleitung("/b5", "/ende");
    f.server().vergessen();
    EXPECT_EQ(fehler_von(ausgang([&] { return klient->senden(get(f.basis() + "/b1")); })),
              fehler_mit_text("netz", "zu viele Weiterleitungen"));
    EXPECT_EQ(f.anfragen("/b5").size(), 1u);
    EXPECT_EQ(f.anfragen("/ende").size(), 0u);

    fremd.server().setze("GET", "/ende", studio::Antwort{200, "fremd", "text/plain"});
    f.weiterleitung("/c", fremd.basis() + "/ende");
    f.weiterleitung("/d", "https://github.com/openOMSI-org/openOMSI/releases/download/v1/a.zip");
    for (const char* pfad : {"/c", "/d"})
        EXPECT_EQ(fehler_von(ausgang([&] { return klient->senden(get(f.basis() + pfad)); })),
                  fehler_mit_text("netz", "Weiterleitung nicht erlaubt"))
            << pfad;
    EXPECT_TRUE(fremd.anfragen("/ende").empty());

    // Without a test target the loopback address itself may be asked (the first address is
    // not judged), but no redirect from it is followed.
    auto dienst = openomsi_client_bauen(std::nullopt);
    EXPECT_EQ(dienst->senden(get(f.basis() + "/ende")).koerper, "angekommen");
    EXPECT_EQ(fehler_von(ausgang([&] { return dienst->senden(get(f.basis() + "/a4")); })),
              fehler_mit_text("netz", "Weiterleitung nicht erlaubt"));

    // A redirect's own body does not count against the request's limit.
    studio::Antwort gross{302, std::string(4096, 'x'), "text/html"};
    gross.kopf.emplace("Location", "/ende");
    f.server().setze("GET", "/gross", gross);
    HttpAnfrage klein = get(f.basis() + "/gross");
    klein.grenze = 100;
    antwort = klient->senden(klein);
    EXPECT_FALSE(antwort.zu_gross);
    EXPECT_EQ(antwort.koerper, "angekommen");
}

// The request's time limit covers the whole chain, not each hop.
TEST(OpenomsiClient, TimeLimitCoversTheChain) {
    feed::Feed f;
    KunstUhr uhr;
    auto klient = openomsi_client_bauen(testziel(f), uhr);
    const Zeitpunkt beginn = uhr.jetzt();
    f.server().setze("GET", "/langsam", [&, beginn](const studio::Anfrage&) {
        warten_bis([&] { return uhr.jetzt() >= beginn + 20s; });
        studio::Antwort a{302, "", "text/html"};
        a.kopf.emplace("Location", "/haengt");
        return a;
    });
    f.server().setze("GET", "/haengt", testhilfe::haengende_antwort());
    auto zukunft = im_hintergrund([&] { return klient->senden(get(f.basis() + "/langsam")); });
    ASSERT_TRUE(warten_bis([&] { return f.anfragen("/langsam").size() == 1; }));
    uhr.vorstellen(20s);
    ASSERT_TRUE(warten_bis([&] { return f.anfragen("/haengt").size() == 1; }));
    uhr.vorstellen(9900ms);
    EXPECT_TRUE(laeuft_noch(zukunft));
    uhr.vorstellen(100ms);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready) << "the chain outlived its 30 s";
    EXPECT_EQ(fehler_von(zukunft.get()), fehler_mit_text("netz", "Operation timed out after 30000 milliseconds"));
}
