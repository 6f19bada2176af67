/*
 * Tests the HTTP layer between launcher and server: the choice of the base address, the form of
 * requests, the reading of replies and the limits of a transfer. The usual path sets replies on a
 * local studio::Server, builds an Api for its address, calls one of the api_ functions and
 * compares the result or the server's request log. Errors are thrown as Fehler; ausgang and
 * im_hintergrund turn them into a variant that als_fehler unpacks. The tests of time limits send
 * from a second thread, wait until the server has logged the request and then move a KunstUhr, so
 * no real minute passes.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <future>
#include <thread>

#include "server/api.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "studio.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::Ausgang;
using testhilfe::ausgang;
using testhilfe::im_hintergrund;
using testhilfe::laeuft_noch;
using testhilfe::Umgebung;
using testhilfe::warten_bis;

namespace {

// The address that every refused value of LAUNCHER_SERVER has to lead back to.
const std::string EINGEBAUT = eingebauter_server();

// An unexpected success marks the test as failed and returns an empty Fehler, so the caller's
// comparison can still run without an exception.
Fehler als_fehler(const Ausgang<json>& a) {
    if (auto* f = std::get_if<Fehler>(&a)) return *f;
    ADD_FAILURE() << "success: " << std::get<json>(a).dump();
    return {};
}

// Writes the byte order mark and then two bytes for each unit. ß is U+00DF: DF 00 in little
// endian, 00 DF in big endian. ASCII letters therefore bring zero bytes, and the result must be
// handled by its length.
std::string utf16(std::u16string_view text, bool klein_endig) {
    std::string aus = klein_endig ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t c : text) {
        char hoch = static_cast<char>(c >> 8), tief = static_cast<char>(c & 0xFF);
        aus += klein_endig ? tief : hoch;
        aus += klein_endig ? hoch : tief;
    }
    return aus;
}

// Sets status, body and type exactly as given, so a test can send replies that are no valid JSON.
// The row for 204 also uses an empty type.
studio::Antwort antwort(int status, std::string body, std::string typ = "application/json") {
    studio::Antwort a;
    a.status = status;
    a.body = std::move(body);
    a.typ = std::move(typ);
    return a;
}

}  // namespace

TEST(ServerAdresse, OnlyLoopbackWithDigitsIsTaken) {
    const std::pair<const char*, std::string> faelle[] = {
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.0.0.1:", "http://127.0.0.1:"},
        {"http://127.0.0.1:8080/", EINGEBAUT},
        {"http://localhost:8080", EINGEBAUT},
        {"https://127.0.0.1:8080", EINGEBAUT},
        {"http://127.0.0.1:80a", EINGEBAUT},
        {"http://127.0.0.1", EINGEBAUT},
        {" http://127.0.0.1:1", EINGEBAUT},
        {"http://127.0.0.1:\xC3\xA4", EINGEBAUT},
        {"", EINGEBAUT},
    };
    for (const auto& [wert, erwartet] : faelle) {
        Umgebung u("LAUNCHER_SERVER", wert);
        EXPECT_EQ(server_adresse(), erwartet) << wert;
    }
    // A variable that is not set is a case of its own, next to the empty one in the table.
    Umgebung u("LAUNCHER_SERVER", nullptr);
    EXPECT_EQ(server_adresse(), EINGEBAUT);
}

// Closing slashes are cut however many there are, because the API path is attached with a slash of
// its own. A double slash inside the address stays.
TEST(ApiBauen, ClosingSlashesGo) {
    const std::pair<const char*, const char*> faelle[] = {
        {"http://127.0.0.1:1///", "http://127.0.0.1:1"},
        {"http://127.0.0.1:1", "http://127.0.0.1:1"},
        {"https://beispiel.de/a/", "https://beispiel.de/a"},
        {"https://beispiel.de/a//b", "https://beispiel.de/a//b"},
    };
    for (auto [basis, erwartet] : faelle) EXPECT_EQ(api_bauen(basis)->adresse, erwartet) << basis;
}

// Every reply of the API is judged by its body alone; the status never decides by itself.
TEST(ApiAntwort, ReplyMatrix) {
    struct Fall {
        const char* name;
        // The type guides the decoding: a byte order mark wins, then a known charset in the
        // header, else UTF-8, and an unreadable byte becomes U+FFFD without failing the reply. In
        // Shift_JIS \x82 opens a two-byte character, but the quote after it cannot be the second
        // byte, so it stays and still closes the text. In windows-1258 \xEC is a combining accent,
        // kept apart from the A before it.
        studio::Antwort antwort;
        // Set when the reply must succeed, and then the whole object is compared. Empty means that
        // fehler is compared instead.
        std::optional<json> erfolg;
        Fehler fehler;
    };
    // Success needs the boolean true in ok. Other readable JSON gives an error with the status in
    // wert; its code is fehler if that is a text, even an empty one, else "server", and its text
    // falls back to empty. A body that is no JSON, which includes a repeated key or trailing text,
    // gives "server" with "Status" and the number as text, and no wert.
    const Fall faelle[] = {
        {"500 with ok true", antwort(500, R"({"ok":true,"x":[1]})"), json{{"ok", true}, {"x", {1}}}, {}},
        {"200 with ok false", antwort(200, R"({"ok":false})"), {}, {"server", "", json(200)}},
        {"403 with the server's code", antwort(403, R"({"ok":false,"fehler":"anmeldung","text":"Abgelaufen"})"), {},
         {"anmeldung", "Abgelaufen", json(403)}},
        {"ok as a text", antwort(200, R"({"ok":"true"})"), {}, {"server", "", json(200)}},
        {"ok as 1", antwort(200, R"({"ok":1,"fehler":"x"})"), {}, {"x", "", json(200)}},
        {"fehler a number", antwort(400, R"({"fehler":7,"text":"t"})"), {}, {"server", "t", json(400)}},
        {"fehler empty, text no text", antwort(400, R"({"fehler":"","text":5})"), {}, {"", "", json(400)}},
        {"an array", antwort(200, "[1,2]"), {}, {"server", "", json(200)}},
        {"null", antwort(200, "null"), {}, {"server", "", json(200)}},
        {"a text", antwort(404, "\"ok\""), {}, {"server", "", json(404)}},
        {"a number", antwort(200, "42"), {}, {"server", "", json(200)}},
        {"white space around", antwort(200, " \n{\"ok\":true}\n "), json{{"ok", true}}, {}},
        {"204 empty", antwort(204, "", ""), {}, {"server", "Status 204", std::nullopt}},
        {"HTML page", antwort(502, "<html>Bad Gateway</html>", "text/html"), {}, {"server", "Status 502", std::nullopt}},
        {"trailing text", antwort(200, R"({"ok":true} x)"), {}, {"server", "Status 200", std::nullopt}},
        {"a key twice", antwort(200, R"({"ok":true,"ok":true})"), {}, {"server", "Status 200", std::nullopt}},
        {"UTF-16LE with its mark beats the header",
         antwort(200, utf16(u"{\"ok\":true,\"t\":\"Grüße\"}", true), "application/json; charset=iso-8859-1"),
         json{{"ok", true}, {"t", "Grüße"}}, {}},
        {"UTF-16BE with its mark", antwort(200, utf16(u"{\"ok\":true,\"t\":\"ß\"}", false), "text/plain"),
         json{{"ok", true}, {"t", "ß"}}, {}},
        {"UTF-8 mark", antwort(200, "\xEF\xBB\xBF{\"ok\":true}"), json{{"ok", true}}, {}},
        {"ISO-8859-1 by header", antwort(200, "{\"ok\":true,\"t\":\"Stra\xDF" "e\"}", "application/json; charset=ISO-8859-1"),
         json{{"ok", true}, {"t", "Straße"}}, {}},
        {"Latin-1 bytes without a charset",
         antwort(200, "{\"ok\":true,\"t\":\"\xE4\"}"), json{{"ok", true}, {"t", "\xEF\xBF\xBD"}}, {}},
        {"unknown charset reads UTF-8", antwort(200, "{\"ok\":true,\"t\":\"\xC3\xA4\"}", "application/json; charset=x-nix"),
         json{{"ok", true}, {"t", "ä"}}, {}},
        {"windows-1258 keeps the last character", antwort(200, "{\"ok\":true}", "application/json; charset=windows-1258"),
         json{{"ok", true}}, {}},
        {"windows-1258 keeps letter and mark apart",
         antwort(200, "{\"ok\":true,\"t\":\"A\xEC\"}", "application/json; charset=windows-1258"),
         json{{"ok", true}, {"t", "A\u0301"}}, {}},
        {"a label with a colon and empty parameters",
         antwort(200, "{\"ok\":true,\"t\":\"\xE4\"}", "application/json;; charset=iso_8859-1:1987;"),
         json{{"ok", true}, {"t", "ä"}}, {}},
        {"Shift_JIS cannot hide a quote", antwort(200, "{\"ok\":true,\"t\":\"\x82\"}", "application/json; charset=sjis"),
         json{{"ok", true}, {"t", "\uFFFD"}}, {}},
    };
    studio::Server server;
    for (std::size_t i = 0; i < std::size(faelle); ++i)
        server.setze("GET", "/konto/api/fall/" + std::to_string(i), faelle[i].antwort);
    auto api = api_bauen(server.adresse());
    for (std::size_t i = 0; i < std::size(faelle); ++i) {
        const Fall& f = faelle[i];
        // The index in the path selects the row's reply, so one server and one Api serve the whole
        // table.
        auto a = ausgang([&] { return api_anfrage(*api, "de", "fall/" + std::to_string(i), std::nullopt, std::nullopt); });
        if (f.erfolg) {
            // Must stop here on an error, since std::get would throw. The message is built only on
            // failure; als_fehler on a success would report a failure of its own.
            ASSERT_TRUE(std::holds_alternative<json>(a)) << f.name << ": " << json(fehler_json(als_fehler(a))).dump();
            EXPECT_EQ(std::get<json>(a), *f.erfolg) << f.name;
        } else {
            EXPECT_EQ(als_fehler(a), f.fehler) << f.name << ": " << fehler_json(als_fehler(a)).dump();
        }
    }
}

TEST(ApiAntwort, RedirectIsTheReply) {
    studio::Server server;
    // The HTML body is no JSON, so the redirect ends as "Status 302", like other unreadable
    // replies.
    studio::Antwort weiter = antwort(302, "<html>moved</html>", "text/html");
    weiter.kopf.emplace("Location", "/konto/api/ziel");
    server.setze("GET", "/konto/api/alt", weiter);
    server.setze("GET", "/konto/api/ziel", studio::Antwort::ok());
    auto api = api_bauen(server.adresse());
    auto a = ausgang([&] { return api_anfrage(*api, "de", "alt", std::nullopt, std::nullopt); });
    EXPECT_EQ(als_fehler(a), (Fehler{"server", "Status 302", std::nullopt}));
    // The target would have answered with ok, so following the redirect would show in the result
    // and in this log.
    EXPECT_TRUE(server.anfragen("/konto/api/ziel").empty());
}

TEST(ApiAntwort, BodyIsReadOnlyUpToTheLimit) {
    studio::Server server;
    // 5018 bytes in all, well above the first limit of 1000 and read whole with the second.
    std::string gross = "{\"ok\":true,\"x\":\"" + std::string(5000, 'a') + "\"}";
    server.setze("GET", "/gross", antwort(200, gross));
    auto api = api_bauen(server.adresse());
    HttpAnfrage a;
    a.adresse = server.adresse() + "/gross";
    a.grenze = 1000;
    HttpAntwort r = api->client->senden(a);
    // Over the limit the part already read is not handed out. The flag and an empty body keep a
    // cut reply from being taken for a whole one, and api_antwort reports it like an unreadable
    // body.
    EXPECT_TRUE(r.zu_gross);
    EXPECT_TRUE(r.koerper.empty());
    auto ergebnis = ausgang([&] { return api_antwort(r); });
    EXPECT_EQ(als_fehler(ergebnis), (Fehler{"server", "Status 200", std::nullopt}));

    // The limit is inclusive: a body of exactly this many bytes comes through whole.
    a.grenze = gross.size();
    r = api->client->senden(a);
    EXPECT_FALSE(r.zu_gross);
    EXPECT_EQ(r.koerper, gross);
}

TEST(FormKodieren, UrlStandardBytes) {
    // A blank becomes +, while star, hyphen, dot and underscore stay. The rest is written byte by
    // byte in upper-case hex, so ä turns into %C3%A4, and the tilde is encoded too.
    EXPECT_EQ(form_kodieren({{"mail", "a b@c.de"}, {"passwort", "ä&=+*-._~!/"}}),
              "mail=a+b%40c.de&passwort=%C3%A4%26%3D%2B*-._%7E%21%2F");
    // An empty name with an empty value still leaves its equals sign, while no fields at all give
    // an empty body.
    EXPECT_EQ(form_kodieren({{"", ""}, {"x y", "\n"}}), "=&x+y=%0A");
    EXPECT_EQ(form_kodieren({}), "");
}

TEST(ApiAnfrage, MethodBodyAndHeaders) {
    studio::Server server;
    // The GET replies set a cookie on purpose, so that the later requests can show that it is not
    // sent back.
    server.setze_praefix("GET", "/konto/api/", [](const studio::Anfrage&) {
        studio::Antwort a = studio::Antwort::ok();
        a.kopf.emplace("Set-Cookie", "sitzung=1; Path=/");
        return a;
    });
    server.setze_praefix("POST", "/konto/api/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    // The slash at the end has to go, or the path would begin with two and miss the prefixes set
    // above.
    auto api = api_bauen(server.adresse() + "/");

    // The last argument decides the method: std::nullopt sends a GET, while Felder, even without
    // an entry, makes it a POST.
    api_anfrage(*api, "de", "konto", std::nullopt, std::nullopt);
    api_anfrage(*api, "de", "konto", std::string("ab12"), std::nullopt);
    api_anfrage(*api, "de", "abmelden", std::nullopt, Felder{});
    api_anfrage(*api, "de", "anmelden", std::nullopt, Felder{{"mail", "a b@c.de"}, {"passwort", "p&w"}});

    auto log = server.anfragen();
    ASSERT_EQ(log.size(), 4u);
    for (const auto& a : log) {
        // The version is written out here and in TextPartsInOrderThenTheImage, so a new launcher
        // version needs both places changed.
        EXPECT_EQ(a.kopfwert("x-launcher"), "0.2.16");
        EXPECT_EQ(a.kopfwert("user-agent"), "TarnwickLauncher/0.2.16");
        EXPECT_EQ(a.kopf.count("accept-encoding"), 0u);
        EXPECT_EQ(a.kopf.count("cookie"), 0u);  // no cookie is kept
    }
    EXPECT_EQ(log[0].methode, "GET");
    EXPECT_EQ(log[0].body, "");
    EXPECT_EQ(log[0].kopf.count("content-type"), 0u);
    // Without a token the header is missing altogether and not sent empty.
    EXPECT_EQ(log[0].kopf.count("x-launcher-token"), 0u);
    EXPECT_EQ(log[1].kopfwert("x-launcher-token"), "ab12");
    EXPECT_EQ(log[2].methode, "POST");
    EXPECT_EQ(log[2].body, "");
    EXPECT_EQ(log[2].kopfwert("content-type"), "application/x-www-form-urlencoded");
    // A POST without fields still announces its length of 0 and its form type.
    EXPECT_EQ(log[2].kopfwert("content-length"), "0");
    EXPECT_EQ(log[3].body, "mail=a+b%40c.de&passwort=p%26w");
    EXPECT_EQ(log[3].kopfwert("content-type"), "application/x-www-form-urlencoded");
}

TEST(ApiAnfrage, EnglishPrefixOnlyForExactlyEn) {
    studio::Server server;
    server.setze_praefix("GET", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    auto api = api_bauen(server.adresse());
    // The language is compared as it stands: another case, a region or a leading blank all lead to
    // the path without prefix.
    const std::pair<const char*, const char*> faelle[] = {
        {"en", "/en/konto/api/stand"}, {"de", "/konto/api/stand"},   {"EN", "/konto/api/stand"},
        {"de-DE", "/konto/api/stand"}, {"en-GB", "/konto/api/stand"}, {"", "/konto/api/stand"},
        {" en", "/konto/api/stand"},
    };
    for (auto [sprache, pfad] : faelle) {
        // Empties the log, so that the entry checked below belongs to this pass.
        server.vergessen();
        api_stand(*api, sprache);
        auto log = server.anfragen();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].pfad, pfad) << "'" << sprache << "'";
    }
}

TEST(ApiAnfrage, PathIsEncodedAndKeptBelowTheApi) {
    studio::Server server;
    server.setze_praefix("GET", "/konto/api/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    auto api = api_bauen(server.adresse());
    // Bytes a URL cannot carry are encoded, the query's apostrophe among them, but existing
    // escapes stay: %2e%2e in a query does not become %252e. Dots matter as whole path segments of
    // one or two, so "..." and a ".." after the question mark pass.
    const std::pair<const char*, const char*> gut[] = {
        {"beta/meldungen?seite=2&je=20", "/konto/api/beta/meldungen?seite=2&je=20"},
        {"support/\xC3\xA4 b", "/konto/api/support/%C3%A4%20b"},
        {"x{y}`<\">", "/konto/api/x%7By%7D%60%3C%22%3E"},
        {"admin/liste?q='a b'&w=..", "/konto/api/admin/liste?q=%27a%20b%27&w=.."},
        {"a/.../b", "/konto/api/a/.../b"},
        {"kasse?weg=%2e%2e", "/konto/api/kasse?weg=%2e%2e"},
    };
    for (auto [pfad, ziel] : gut) {
        server.vergessen();
        api_anfrage(*api, "de", pfad, std::nullopt, std::nullopt);
        auto log = server.anfragen();
        ASSERT_EQ(log.size(), 1u) << pfad;
        EXPECT_EQ(log[0].ziel, ziel);
    }
    server.vergessen();
    // A dot segment is found in each spelling, plain, as %2e or %2E, and mixed. The backslash is
    // refused because URL parsers treat it as a slash in http addresses, and # would cut the rest
    // off as a fragment. Control characters could break the request line.
    const char* schlecht[] = {"../admin", "support/..", "a/./b", "a/%2e%2E/b", "a/.%2e", "%2e",
                              "a\\..\\b", "a#b", "konto\r\nX-Evil: 1", "a\tb", "a\x7f"};
    for (const char* pfad : schlecht) {
        auto a = ausgang([&] { return api_anfrage(*api, "de", pfad, std::nullopt, std::nullopt); });
        EXPECT_EQ(als_fehler(a), fehler_code("unbekannt")) << pfad;
    }
    // The length 3 keeps the zero byte in the string; built from the bare literal it would end
    // after "a".
    auto a = ausgang([&] { return api_anfrage(*api, "de", std::string("a\0b", 3), std::nullopt, std::nullopt); });
    EXPECT_EQ(als_fehler(a), fehler_code("unbekannt"));
    // Checked once for all refused paths: each must fail before a request goes out.
    EXPECT_TRUE(server.anfragen().empty());
}

TEST(ApiAnfrage, TokenWithLineBreakIsNotSent) {
    studio::Server server;
    server.setze_praefix("GET", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    auto api = api_bauen(server.adresse());
    // The token becomes a header's value, where a line break would begin another header. Such a
    // token ends as "netz", while a bad path gives "unbekannt".
    for (const std::string& token : {std::string("ab\r\nX-Evil: 1"), std::string("ab\ncd"), std::string("a\0b", 3)}) {
        auto a = ausgang([&] { return api_konto(*api, token); });
        EXPECT_EQ(als_fehler(a).code, "netz");
    }
    EXPECT_TRUE(server.anfragen().empty());
}

TEST(ApiAnfrage, PathFunctions) {
    studio::Server server;
    server.setze_praefix("GET", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    server.setze_praefix("POST", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    auto api = api_bauen(server.adresse());
    // These two calls take no language and use the path without prefix. The order of all calls
    // below has to match the table, which is compared by index.
    api_konto(*api, "t");
    api_abmelden(*api, "t");
    // An empty last argument ends the path at support, while "7" adds /7.
    api_support(*api, "en", "t", "");
    api_support(*api, "de", "t", "7");
    api_admin(*api, "de", "t", "kontenliste?q=a", std::nullopt);
    api_admin(*api, "de", "t", "tickets/1", Felder{{"status", "zu"}});
    // An empty rest or one starting with ? follows kasse directly. A name such as bestellungen
    // gets a slash in between.
    api_kasse(*api, "de", "t", "", std::nullopt);
    api_kasse(*api, "de", "t", "?sitzung=1", std::nullopt);
    api_kasse(*api, "en", "t", "bestellungen", Felder{});
    api_abrufen(*api, "de", std::nullopt, "beta/meldungen?seite=1&je=20");
    // The third value tells whether the token's header must be present. Just the last call goes
    // out without a token.
    const std::tuple<const char*, const char*, bool> erwartet[] = {
        {"GET", "/konto/api/konto", true},
        {"POST", "/konto/api/abmelden", true},
        {"GET", "/en/konto/api/support", true},
        {"GET", "/konto/api/support/7", true},
        {"GET", "/konto/api/admin/kontenliste?q=a", true},
        {"POST", "/konto/api/admin/tickets/1", true},
        {"GET", "/konto/api/kasse", true},
        {"GET", "/konto/api/kasse?sitzung=1", true},
        {"POST", "/en/konto/api/kasse/bestellungen", true},
        {"GET", "/konto/api/beta/meldungen?seite=1&je=20", false},
    };
    auto log = server.anfragen();
    ASSERT_EQ(log.size(), std::size(erwartet));
    for (std::size_t i = 0; i < log.size(); ++i) {
        auto [methode, ziel, token] = erwartet[i];
        EXPECT_EQ(log[i].methode, methode) << ziel;
        EXPECT_EQ(log[i].ziel, ziel);
        EXPECT_EQ(log[i].kopf.count("x-launcher-token"), token ? 1u : 0u) << ziel;
    }
    // Index 5 is the sixth call, the one of api_admin with fields.
    EXPECT_EQ(log[5].body, "status=zu");
}

TEST(ApiAnfrage, StalledServerEndsInNetzAfterSixtySeconds) {
    studio::Server server;
    server.setze("GET", "/konto/api/stand", testhilfe::haengende_antwort());
    KunstUhr uhr;
    auto api = api_bauen(server.adresse(), uhr);
    auto zukunft = im_hintergrund([&] { return api_stand(*api, "de"); });
    // The clock may move only once the request is under way; moved earlier, the 59 seconds could
    // pass before the limit begins to count.
    ASSERT_TRUE(warten_bis([&] { return server.anfragen("/konto/api/stand").size() == 1; }));
    // 59 seconds leave the request waiting, and one more reaches the limit of 60 exactly.
    uhr.vorstellen(59s);
    EXPECT_TRUE(laeuft_noch(zukunft));
    uhr.vorstellen(1s);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready);
    Fehler f = als_fehler(testhilfe::abwarten(zukunft, "the request"));
    EXPECT_EQ(f.code, "netz");
    // The text names the limit in milliseconds. wert stays empty, because no reply and so no
    // status arrived.
    EXPECT_NE(f.text.find("60000"), std::string::npos) << f.text;
    EXPECT_FALSE(f.wert);
}

TEST(ApiAnfrage, UnreachableAndUnreadableAddressesAreNetz) {
    std::string tot;
    {
        // The server goes at the end of this block, which leaves an address where nothing listens
        // any more.
        studio::Server server;
        tot = server.adresse();
    }
    // The second address fails without a connection, since a port cannot exceed 65535. Both must
    // give the same code with a text that is not empty.
    for (const std::string& basis : {tot, std::string("http://127.0.0.1:99999")}) {
        auto api = api_bauen(basis);
        auto a = ausgang([&] { return api_stand(*api, "de"); });
        Fehler f = als_fehler(a);
        EXPECT_EQ(f.code, "netz") << basis;
        EXPECT_FALSE(f.text.empty());
        EXPECT_FALSE(f.wert);
    }
}

TEST(ApiAnfrage, BarePrefixGoesToPortEighty) {
    httplib::Server http;
    http.Get("/konto/api/stand", [](const httplib::Request&, httplib::Response& r) {
        r.set_content(R"({"ok":true,"port":80})", "application/json");
    });
    // Ports below 1024 often need special rights, and another program may hold this one, so a
    // failed bind skips the test.
    if (!http.bind_to_port("127.0.0.1", 80)) GTEST_SKIP() << "port 80 is not free here";
    std::thread faden([&] { http.listen_after_bind(); });
    Ausgang<json> a;
    {
        // The prefix without digits passes server_adresse, and an empty port in a URL means the
        // scheme's default, 80 for http.
        Umgebung u("LAUNCHER_SERVER", "http://127.0.0.1:");
        auto api = api_bauen(server_adresse());
        a = ausgang([&] { return api_stand(*api, "de"); });
    }  // the client and its kept connection go before the server stops
    // stop() works on a running server. If the request failed early and stop() came before the
    // start, listen_after_bind would go on and join would wait for good.
    warten_bis([&] { return http.is_running(); });
    http.stop();
    faden.join();
    // Checked after join, because an ASSERT that returned earlier would destroy a thread still
    // joinable and so end the whole test program.
    ASSERT_TRUE(std::holds_alternative<json>(a));
    EXPECT_EQ(std::get<json>(a)["port"], 80);
}

TEST(HttpKlient, CancelFlagEndsTheRequest) {
    studio::Server server;
    server.setze("GET", "/h", testhilfe::haengende_antwort());
    auto api = api_bauen(server.adresse());
    HttpAnfrage a;
    a.adresse = server.adresse() + "/h";
    a.abbruch = neuer_abbruch();
    auto zukunft = im_hintergrund([&] { return api->client->senden(a).status; });
    ASSERT_TRUE(warten_bis([&] { return server.anfragen("/h").size() == 1; }));
    // Set from this thread while senden waits in the other; both share the same flag.
    a.abbruch->store(true);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready);
    auto ergebnis = testhilfe::abwarten(zukunft, "the request");
    ASSERT_TRUE(std::holds_alternative<Fehler>(ergebnis));
    // A cancelled request has a code of its own, so callers can tell it from a network failure,
    // which is "netz".
    EXPECT_EQ(std::get<Fehler>(ergebnis).code, "abgebrochen");
}

// The stall limit counts from the last arrival: the time before the reply counts until the
// reply comes, then every byte starts it again.
TEST(HttpKlient, NothingArrivingForTheStallLimitEndsTheRequest) {
    studio::Server server;
    std::promise<void> tor;
    // A shared future can be copied into the handler, which a plain one does not allow.
    std::shared_future<void> offen = tor.get_future().share();
    server.setze("GET", "/h", [offen](const studio::Anfrage&) {
        // The bound of 10 seconds frees the server's thread if the test ends before it opens the
        // gate.
        offen.wait_for(10s);
        studio::Antwort a;
        a.body = std::string(100000, 'x');
        // Sends 1000 of the 100000 bytes and then holds, so the transfer stalls in the middle of
        // the body.
        a.haengen_nach = 1000;
        return a;
    });
    KunstUhr uhr;
    HttpKlient client(uhr);
    HttpAnfrage a;
    a.adresse = server.adresse() + "/h";
    a.stillstand = 30s;
    // Atomic because the request runs on another thread while this one polls the count.
    std::atomic<std::size_t> bytes{0};
    a.empfaenger = [&](const HttpAntwort&, std::string_view stueck) {
        bytes += stueck.size();
        return true;
    };
    auto zukunft = im_hintergrund([&] { return client.senden(a).status; });
    ASSERT_TRUE(warten_bis([&] { return server.anfragen("/h").size() == 1; }));
    // One second short of the limit with no reply yet, so the wait before the reply is measured
    // too.
    uhr.vorstellen(29s);
    EXPECT_TRUE(laeuft_noch(zukunft));
    tor.set_value();
    // The clock must not move before all 1000 bytes are in, or a late one would start the limit
    // again after the advance.
    ASSERT_TRUE(warten_bis([&] { return bytes.load() == 1000; }));
    uhr.vorstellen(29s);
    EXPECT_TRUE(laeuft_noch(zukunft)) << "58 s in all, but 29 s since the last byte";
    // 30 seconds since the last byte, and now the request has to end.
    uhr.vorstellen(1s);
    auto ergebnis = testhilfe::abwarten(zukunft, "the stalled request");
    ASSERT_TRUE(std::holds_alternative<Fehler>(ergebnis));
    EXPECT_EQ(std::get<Fehler>(ergebnis).code, "netz");
    EXPECT_NE(std::get<Fehler>(ergebnis).text.find("30000"), std::string::npos) << std::get<Fehler>(ergebnis).text;
    // Stops the server while clock and gate still exist; declared first, it would otherwise be
    // destroyed after them.
    server.stoppen();
}

// A receiver that holds the transfer (a slow disk) is no stall of the server, however long
// it takes.
TEST(HttpKlient, AReceiverThatHoldsTheTransferIsNoStall) {
    studio::Server server;
    // 12 MiB, enough to fill the client's queue while the receiver below sleeps.
    const std::string body(12u << 20, 'x');
    server.setze("GET", "/h", studio::Antwort{.body = body});
    KunstUhr uhr;
    HttpKlient client(uhr);
    HttpAnfrage a;
    a.adresse = server.adresse() + "/h";
    a.stillstand = 30s;
    std::size_t bytes = 0;
    a.empfaenger = [&](const HttpAntwort&, std::string_view stueck) {
        // Holds on the first piece alone; the later ones are just counted.
        if (bytes == 0) {
            // The queue fills and the transfer pauses meanwhile; the clock then moves on while
            // the transfer thread keeps looking.
            std::this_thread::sleep_for(500ms);
            uhr.vorstellen(60s);
            // Gives the transfer thread time to look at a clock that is now 60 seconds on, twice
            // the limit. A client that counted the pause as a stall would give up here.
            std::this_thread::sleep_for(200ms);
        }
        bytes += stueck.size();
        return true;
    };
    auto ergebnis = ausgang([&] { return client.senden(a).status; });
    ASSERT_TRUE(std::holds_alternative<long>(ergebnis)) << std::get<Fehler>(ergebnis).text;
    EXPECT_EQ(std::get<long>(ergebnis), 200);
    // The pause may not cost any data either.
    EXPECT_EQ(bytes, body.size());
}

TEST(HttpKlient, OneConnectionServesManyRequestsAndThreads) {
    studio::Server server;
    server.setze("GET", "/konto/api/stand", studio::Antwort::ok());
    auto api = api_bauen(server.adresse());
    api_stand(*api, "de");
    api_stand(*api, "de");
    auto log = server.anfragen();
    ASSERT_EQ(log.size(), 2u);
    // The same client port in both entries means that the second request used the connection kept
    // from the first.
    EXPECT_EQ(log[0].gegenstelle_port, log[1].gegenstelle_port);

    std::vector<std::thread> faeden;
    std::atomic<int> gut{0};
    // 12 threads with 5 requests each on one shared Api, so 60 successes are expected after the
    // joins.
    for (int i = 0; i < 12; ++i)
        faeden.emplace_back([&] {
            for (int j = 0; j < 5; ++j)
                if (std::holds_alternative<json>(ausgang([&] { return api_stand(*api, "de"); }))) ++gut;
        });
    for (auto& f : faeden) f.join();
    EXPECT_EQ(gut.load(), 60);
}

TEST(ApiMehrteilig, TextPartsInOrderThenTheImage) {
    studio::Server server;
    server.setze_praefix("POST", "/", [](const studio::Anfrage&) { return studio::Antwort::ok({{"id", 5}}); });
    auto api = api_bauen(server.adresse());
    // The length 15 takes in the zero byte in the middle and the literal's closing one. With the
    // line breaks and the hyphens near the end, the bytes resemble a separator and must still
    // arrive unchanged.
    std::string bytes("\x89PNG\r\n\x1A\n\0\r\n--x", 15);
    json r = api_mehrteilig(*api, "en", "tok", "beta/meldungen", {{"linie", "12"}, {"text", "Zwei\r\nZeilen"}},
                            Bild{"screenshot.png", bytes});
    EXPECT_EQ(r["id"], 5);
    auto log = server.anfragen();
    ASSERT_EQ(log.size(), 1u);
    const auto& a = log[0];
    EXPECT_EQ(a.methode, "POST");
    EXPECT_EQ(a.pfad, "/en/konto/api/beta/meldungen");
    EXPECT_EQ(a.kopfwert("x-launcher-token"), "tok");
    EXPECT_EQ(a.kopfwert("x-launcher"), "0.2.16");
    std::string typ = a.kopfwert("content-type");
    const std::string vor = "multipart/form-data; boundary=";
    ASSERT_EQ(typ.substr(0, vor.size()), vor);
    // The boundary's value is left open; just a length of at least 20 characters is asked for.
    EXPECT_GE(typ.size(), vor.size() + 20);
    // The server's multipart reader sees the parts in order, none with a content type.
    ASSERT_EQ(a.teile.size(), 3u);
    // The image's part is named "bild" by the function itself, since Bild brings just the file
    // name and the bytes. Text parts have no file name.
    const std::tuple<const char*, const char*, std::string> erwartet[] = {
        {"linie", "", "12"}, {"text", "", "Zwei\r\nZeilen"}, {"bild", "screenshot.png", bytes}};
    for (std::size_t i = 0; i < 3; ++i) {
        auto [name, datei, inhalt] = erwartet[i];
        EXPECT_EQ(a.teile[i].name, name);
        EXPECT_EQ(a.teile[i].dateiname, datei);
        EXPECT_EQ(a.teile[i].typ, "") << name;
        EXPECT_EQ(a.teile[i].inhalt, inhalt) << name;
    }
}

TEST(ApiMehrteilig, WithoutPartsAndQuotedNames) {
    // Without parts the body is the closing boundary line alone.
    EXPECT_EQ(mehrteilig_kodieren("G", {}), "--G--\r\n");
    // A quote in a name becomes %22 and a line break %0D%0A, so that a name cannot end its quoted
    // text or begin another header line.
    EXPECT_EQ(mehrteilig_kodieren("G", {{"a\"b", "w", "x\r\ny.png"}}),
              "--G\r\nContent-Disposition: form-data; name=\"a%22b\"; filename=\"x%0D%0Ay.png\"\r\n\r\nw\r\n--G--\r\n");

    studio::Server server;
    server.setze_praefix("POST", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(); });
    auto api = api_bauen(server.adresse());
    // With no parts and no image it is still sent as a POST, and the server reads an empty list of
    // parts.
    api_mehrteilig(*api, "de", "tok", "beta/meldungen/3/loeschen", {}, std::nullopt);
    auto log = server.anfragen();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].pfad, "/konto/api/beta/meldungen/3/loeschen");
    EXPECT_EQ(log[0].kopfwert("x-launcher-token"), "tok");
    EXPECT_TRUE(log[0].teile.empty());
}

TEST(ApiMehrteilig, LimitIsOneHundredEightySeconds) {
    studio::Server server;
    server.setze("POST", "/konto/api/beta/meldungen", testhilfe::haengende_antwort());
    KunstUhr uhr;
    auto api = api_bauen(server.adresse(), uhr);
    auto zukunft = im_hintergrund(
        [&] { return api_mehrteilig(*api, "de", "tok", "beta/meldungen", {{"text", "x"}}, std::nullopt); });
    ASSERT_TRUE(warten_bis([&] { return server.anfragen().size() == 1; }));
    // Past the 60 seconds of an ordinary request, to show that an upload has a limit of its own.
    uhr.vorstellen(61s);
    EXPECT_TRUE(laeuft_noch(zukunft));
    // 61 and 119 make exactly 180 seconds.
    uhr.vorstellen(119s);
    ASSERT_EQ(zukunft.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(als_fehler(testhilfe::abwarten(zukunft, "the request")).code, "netz");
}
