/*
 * Tests the support commands from choosing files to sending them, against a local test server.
 * "support_dateien_waehlen" checks the files from a scripted dialog and stores the path of those
 * that pass under a kennung; "support_senden" takes these kennungen, reads the files and posts
 * them as multipart parts. The table of kennungen is the shared state: a successful send removes
 * the ones it used, while a failed send, a cancelled dialog or a sign-out leaves it alone.
 * "support" fetches tickets and needs only the sign-in. The tests look at the command's answer,
 * the requests that reached the server and the table.
 */
#include "support/support.hpp"

#include <gtest/gtest.h>

#include "hilfe/netz.hpp"
#include "hilfe/testkern.hpp"
#include "support/anhang.hpp"
#include "support/stand.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::fehler_wert;
using testhilfe::Testkern;
namespace fs = std::filesystem;

namespace {

// The server's default answer. The commands hand it on unchanged, so tests compare their result
// with it directly.
const json TICKET = {{"ok", true}, {"ticket", {{"id", 7}, {"nummer", "T-7"}}}, {"eintraege", json::array()}};

// A signed-in core with the support commands and a server that answers GET and POST on any path
// with TICKET. A test that needs another answer sets it for one exact path, which then wins over
// the prefix.
struct Umfeld : Testkern {
    Umfeld() : Testkern(support_befehle()) {
        anmelden();
        server.setze_praefix("GET", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(TICKET); });
        server.setze_praefix("POST", "/", [](const studio::Anfrage&) { return studio::Antwort::ok(TICKET); });
    }
    fs::path datei(const std::string& name, const std::string& inhalt) {
        fs::create_directories(t / "wahl");
        testhilfe::schreiben(t / "wahl" / name, inhalt);
        return t / "wahl" / name;
    }
    // A file of `groesse` bytes without writing them.
    fs::path duenn(const std::string& name, std::uintmax_t groesse) {
        // Creates the file empty and then only extends it, so the tests around 10 MiB need not
        // write that much data.
        auto p = datei(name, "");
        fs::resize_file(p, groesse);
        return p;
    }
    // The lambda returns by value, so the caller gets a copy. A test can keep it and compare it
    // with a later state of the table.
    Anhangtabelle::Eintraege tabelle() {
        return kern->support->anhaenge.mit([](auto& e) { return e; });
    }
    // Chooses the files through the command and returns the kennungen of those that passed.
    std::vector<std::string> waehlen(const std::vector<fs::path>& pfade) {
        // The dialog's answer has to be set before the command runs, because the command asks for
        // it at once. Rejected files are dropped here, so the result can be shorter than `pfade`;
        // check its size before indexing.
        app.dateien_antwort(pfade);
        std::vector<std::string> aus;
        for (const auto& w : antwort("support_dateien_waehlen"))
            if (w["ok"] == true) aus.push_back(w["kennung"]);
        return aus;
    }
    json senden(json argumente) { return antwort("support_senden", std::move(argumente)); }
};

// True for a string of exactly 24 lowercase hex digits, and false for null or other types, so it
// can be called on a rejected entry as well.
bool kennung_form(const json& k) {
    if (!k.is_string() || k.get<std::string>().size() != 24) return false;
    for (char c : k.get<std::string>())
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Each row gives a path and the expected size, error and shown name. The type is judged before the
// size: "leer.exe" and the missing "fehlt.exe" report "typ", while "leer.txt" and "fehlt.csv"
// report "leer".
TEST(SupportDateienWaehlen, TheCheckAsOneTable) {
    Umfeld u;
    struct Fall {
        fs::path pfad;
        std::uint64_t groesse;
        const char* fehler;  // nullptr: passes
        std::string name;
    };
    // Used in two rows below, to show that choosing one path twice makes two separate entries.
    const auto doppelt = u.datei("zweimal.txt", "x");
    // Only the last ending counts and letter case does not: "archiv.tar.gz" fails, "Bericht.PDF"
    // passes. 10485760 bytes, 10 MiB, is the largest size allowed; one byte more is "gross". In
    // the shown name an invalid byte such as 0xFF becomes the replacement character, the bytes EF
    // BF BD.
    const std::vector<Fall> faelle = {
        {u.datei("Bericht.PDF", "%PDF"), 4, nullptr, "Bericht.PDF"},
        {u.datei("bild.JPEG", "jpg"), 3, nullptr, "bild.JPEG"},
        {u.datei("archiv.tar.gz", "gz"), 2, "typ", "archiv.tar.gz"},
        {u.datei("punkt.", "x"), 1, "typ", "punkt."},
        {u.datei("log", "zeile"), 5, nullptr, "log"},
        {u.duenn("voll.pdf", 10485760), 10485760, nullptr, "voll.pdf"},
        {u.duenn("zuviel.pdf", 10485761), 10485761, "gross", "zuviel.pdf"},
        {u.datei("leer.txt", ""), 0, "leer", "leer.txt"},
        {u.datei("leer.exe", ""), 0, "typ", "leer.exe"},
        {u.t / "wahl" / "fehlt.csv", 0, "leer", "fehlt.csv"},  // its size cannot be read
        {u.t / "wahl" / "fehlt.exe", 0, "typ", "fehlt.exe"},
        {u.t / "wahl", 0, "typ", "wahl"},  // a folder
        {doppelt, 1, nullptr, "zweimal.txt"},
        {doppelt, 1, nullptr, "zweimal.txt"},
        {u.datei("ungültig\xff.txt", "x"), 1, nullptr, "ungültig\xEF\xBF\xBD.txt"},
    };
    std::vector<fs::path> pfade;
    for (const auto& f : faelle) pfade.push_back(f.pfad);
    u.app.dateien_antwort(pfade);
    const std::string text = u.rufen("support_dateien_waehlen").json;
    // The record's keys in their order.
    EXPECT_EQ(text.find("[{\"kennung\":"), 0u) << text;
    // A file that passes has "fehler" as null rather than leaving the key out.
    EXPECT_NE(text.find("\",\"name\":\"Bericht.PDF\",\"groesse\":4,\"ok\":true,\"fehler\":null}"), std::string::npos);
    json liste = json::parse(text);
    ASSERT_TRUE(liste.is_array()) << liste;
    // Rejected files stay in the answer in their place, so row i of the table belongs to entry i
    // of the list.
    ASSERT_EQ(liste.size(), faelle.size());
    std::set<std::string> kennungen;
    for (std::size_t i = 0; i < faelle.size(); ++i) {
        const auto& f = faelle[i];
        const json& w = liste[i];
        SCOPED_TRACE(f.name);
        EXPECT_EQ(w["name"], f.name);
        EXPECT_EQ(w["groesse"], f.groesse);
        EXPECT_EQ(w["ok"], f.fehler == nullptr);
        // An entry has either an error or a kennung; the other one is null.
        if (f.fehler) {
            EXPECT_EQ(w["fehler"], f.fehler);
            EXPECT_TRUE(w["kennung"].is_null());
        } else {
            EXPECT_TRUE(w["fehler"].is_null());
            ASSERT_TRUE(kennung_form(w["kennung"])) << w;
            kennungen.insert(w["kennung"]);
            // The table holds the path as chosen, even where the shown name had to be repaired, so
            // the file can still be opened.
            EXPECT_EQ(u.tabelle().at(w["kennung"]), f.pfad);
        }
    }
    // Seven rows pass: "Bericht.PDF", "bild.JPEG", "log", "voll.pdf", "zweimal.txt" twice and the
    // name with the invalid byte. A repeated kennung would make the set smaller.
    EXPECT_EQ(kennungen.size(), 7u);  // the same file twice: two kennungen
    auto dialoge = u.app.dateidialoge();
    ASSERT_FALSE(dialoge.empty());
    // A recorded dialog is a pair: the filter with its name and endings, and whether several files
    // may be chosen.
    EXPECT_EQ(dialoge[0].first.name, "Anhang");
    EXPECT_EQ(dialoge[0].first.endungen, (std::vector<std::string>{"pdf", "jpg", "jpeg", "png", "txt", "doc", "docx",
                                                                    "odt", "rtf", "xls", "xlsx", "ods", "csv", "log"}));
    EXPECT_TRUE(dialoge[0].second);  // several files
}

TEST(SupportDateienWaehlen, CancelledOrFailedDialogLeavesTheTable) {
    Umfeld u;
    auto k = u.waehlen({u.datei("a.txt", "a")});
    ASSERT_EQ(k.size(), 1u);
    const auto vorher = u.tabelle();

    // An empty list stands for a cancelled dialog and gives an empty array, not an error. A
    // string, as below, stands for a dialog that failed; its text ends up in the "intern" error.
    u.app.dateien_antwort(std::vector<fs::path>{});
    EXPECT_EQ(u.antwort("support_dateien_waehlen"), json::array());
    u.app.dateien_antwort(std::string("no display"));
    EXPECT_EQ(u.antwort("support_dateien_waehlen"), fehler_wert("intern", "no display"));
    EXPECT_EQ(u.tabelle(), vorher);
    // One dialog each for the first choice, the cancelled one and the failed one.
    EXPECT_EQ(u.app.dateidialoge().size(), 3u);

    // Needs no sign-in, and signing out keeps the choice.
    konto_vergessen(*u.kern);
    EXPECT_EQ(u.tabelle(), vorher);
    EXPECT_EQ(u.waehlen({u.datei("b.txt", "b")}).size(), 1u);
}

TEST(SupportAnzeigen, TheReferenceRule) {
    Umfeld u;
    // One to nine ASCII digits pass and go into the path as written, so "000000001" keeps its
    // zeros.
    for (const char* weg : {"0", "7", "000000001", "123456789"}) {
        // Clears the recorded requests, so that the count of one below covers this call alone.
        u.server.vergessen();
        EXPECT_EQ(u.antwort("support", {{"weg", weg}}), TICKET) << weg;
        auto a = u.server.anfragen();
        ASSERT_EQ(a.size(), 1u) << weg;
        EXPECT_EQ(a[0].methode, "GET");
        EXPECT_EQ(a[0].ziel, std::string("/konto/api/support/") + weg);
        EXPECT_EQ(a[0].kopfwert("x-launcher-token"), std::string(64, 'a'));
    }
    u.server.vergessen();
    // Ten digits are too many. Signs, spaces, slashes and letters are refused, and so are digits
    // outside ASCII such as the last two. The refusal comes before any request.
    for (const char* weg : {"1234567890", "12a", "1/2", "1 2", "-1", "+1", "anhang", "anhang/0123", "½", "١"})
        EXPECT_EQ(u.antwort("support", {{"weg", weg}}), fehler_wert("unbekannt")) << weg;
    EXPECT_TRUE(u.server.anfragen().empty());

    // Without a reference the command asks for the bare support path.
    for (const json& args : {json::object(), json{{"weg", nullptr}}, json{{"weg", ""}}}) {
        u.server.vergessen();
        EXPECT_EQ(u.antwort("support", args), TICKET) << args;
        auto a = u.server.anfragen();
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].ziel, "/konto/api/support") << args;
    }
    u.sprache("en");
    u.server.vergessen();
    u.antwort("support", {{"weg", "5"}});
    EXPECT_EQ(u.server.anfragen().at(0).ziel, "/en/konto/api/support/5");
    EXPECT_EQ(u.rufen("support", {{"weg", 5}}).art, Rueckgabe::Art::Text);  // a number is no text
}

TEST(SupportAnzeigen, SignInRules) {
    Umfeld u;
    // The server's verdicts pass through; its "anmeldung" forgets the sign-in first.
    u.server.setze("GET", "/konto/api/support/3",
                   studio::Antwort::fehler("ticket", "Das Ticket gibt es nicht.", 404));
    json f = u.antwort("support", {{"weg", "3"}});
    EXPECT_EQ(f["code"], "ticket");
    EXPECT_EQ(f["text"], "Das Ticket gibt es nicht.");
    // "wert" carries the HTTP status of the server's error.
    EXPECT_EQ(f["wert"], 404);
    // An error other than "anmeldung" does not touch the sign-in.
    EXPECT_TRUE(token_lesen(*u.kern));

    u.server.setze("GET", "/konto/api/support", studio::Antwort::fehler("anmeldung", "", 401));
    EXPECT_EQ(u.antwort("support")["code"], "anmeldung");
    // The token must be gone from the running core and, as the next line checks, from the secret
    // store too; otherwise it could come back later.
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_FALSE(u.bund->lesen(u.kern->konto->tresor().dienst, "geraetetoken").has_value());

    // Without a token nothing is sent, and the reference is judged first.
    u.server.vergessen();
    EXPECT_EQ(u.antwort("support"), fehler_wert("anmeldung"));
    // "x" is refused as "unbekannt" although the sign-in is missing too, which shows the order of
    // the two checks.
    EXPECT_EQ(u.antwort("support", {{"weg", "x"}}), fehler_wert("unbekannt"));
    EXPECT_TRUE(u.server.anfragen().empty());
}

using T = testhilfe::Teilzeile;
using testhilfe::teile;

TEST(SupportSenden, TheParts) {
    Umfeld u;
    // The order matters below: k[0] is "Bericht.PDF", k[1] is "log" and k[2] is "bild.png". The
    // PNG content has a zero byte in the middle, so its length of 7 is given explicitly; without
    // it the string would end after four bytes.
    auto k = u.waehlen({u.datei("Bericht.PDF", "%PDF-1"), u.datei("log", "zeile 1\r\nzeile 2\n"),
                        u.datei("bild.png", std::string("\x89PNG\0\r\n", 7))});
    ASSERT_EQ(k.size(), 3u);

    // A new ticket with everything.
    EXPECT_EQ(u.senden({{"betreff", "Absturz"}, {"text", "Hallo"}, {"inhalt", 42}, {"dateien", {k[1], k[0]}}}),
              TICKET);
    auto a = u.server.anfragen();
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].methode, "POST");
    EXPECT_EQ(a[0].ziel, "/konto/api/support/neu");
    EXPECT_EQ(a[0].kopfwert("x-launcher-token"), std::string(64, 'a'));
    EXPECT_EQ(a[0].kopfwert("content-type").rfind("multipart/form-data; boundary=", 0), 0u);
    // The fields come first in a fixed order, then the files in the order of the call, here k[1]
    // before k[0]. The number 42 travels as text, and line ends in a file stay as they are.
    EXPECT_EQ(teile(a[0]), (std::vector<T>{{"text", "", "", "Hallo"},
                                           {"betreff", "", "", "Absturz"},
                                           {"inhalt", "", "", "42"},
                                           {"dateien[]", "log", "", "zeile 1\r\nzeile 2\n"},
                                           {"dateien[]", "Bericht.PDF", "", "%PDF-1"}}));

    // Without betreff and inhalt: an empty betreff, no inhalt; a given 0 is "0"; no files.
    struct Fall {
        json args;
        std::vector<T> teile;
    };
    // A null argument counts as a missing one. "inhalt" 0 is a real value and must not be dropped
    // as if it were absent.
    const std::vector<Fall> faelle = {
        {{{"text", ""}}, {{"text", "", "", ""}, {"betreff", "", "", ""}}},
        {{{"text", "t"}, {"betreff", nullptr}, {"inhalt", nullptr}, {"dateien", nullptr}},
         {{"text", "", "", "t"}, {"betreff", "", "", ""}}},
        {{{"text", "t"}, {"inhalt", 0}, {"dateien", json::array()}},
         {{"text", "", "", "t"}, {"betreff", "", "", ""}, {"inhalt", "", "", "0"}}},
    };
    for (const auto& f : faelle) {
        u.server.vergessen();
        EXPECT_EQ(u.senden(f.args), TICKET) << f.args;
        EXPECT_EQ(teile(u.server.anfragen().at(0)), f.teile) << f.args;
    }

    // A reply ignores betreff and inhalt; English goes below "/en".
    u.sprache("en");
    u.server.vergessen();
    EXPECT_EQ(u.senden({{"ticket", 12}, {"betreff", "x"}, {"inhalt", 3}, {"text", "Danke"}, {"dateien", {k[2]}}}),
              TICKET);
    a = u.server.anfragen();
    ASSERT_EQ(a.size(), 1u);
    // A "ticket" argument turns the send into a reply: its number goes into the path in place of
    // "neu".
    EXPECT_EQ(a[0].ziel, "/en/konto/api/support/12/antworten");
    // All seven bytes arrive, including the zero byte and the line end, so the content is not cut
    // or converted.
    EXPECT_EQ(teile(a[0]), (std::vector<T>{{"text", "", "", "Danke"},
                                           {"dateien[]", "bild.png", "", std::string("\x89PNG\0\r\n", 7)}}));

    // Wrong types are the channel's.
    for (const json& args : {json::object(), json{{"text", 1}}, json{{"text", "t"}, {"ticket", -1}},
                             json{{"text", "t"}, {"inhalt", 1.5}}, json{{"text", "t"}, {"dateien", {1}}}})
        EXPECT_EQ(u.rufen("support_senden", args).art, Rueckgabe::Art::Text) << args;
}

TEST(SupportSenden, KennungenGoOnlyWithSuccess) {
    Umfeld u;
    // The file must exist while it is chosen, or it would get no kennung; it is deleted only
    // afterwards.
    const auto weg = u.datei("weg.txt", "weg");
    auto k = u.waehlen({u.datei("a.txt", "A"), u.datei("b.txt", "B"), weg});
    ASSERT_EQ(k.size(), 3u);

    // Unknown, wrong case, deleted: "anhang_weg" and nothing sent; the others stay.
    std::string gross = k[0];
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can have.
    for (char& c : gross) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::remove(weg);
    // The valid k[0] comes first in each call, and still no request goes out: one bad kennung
    // stops the whole send.
    for (const std::string& x : {std::string(24, '0'), gross, k[2]})
        EXPECT_EQ(u.senden({{"text", "t"}, {"dateien", {k[0], x}}}), fehler_wert("anhang_weg")) << x;
    EXPECT_TRUE(u.server.anfragen().empty());
    EXPECT_EQ(u.tabelle().size(), 3u);

    // A failed send keeps them: the same call sends the same files again.
    u.server.setze("POST", "/konto/api/support/neu", studio::Antwort::fehler("ticket", "Zu viele Dateien.", 422));
    // k[0] is named twice on purpose, so the file "a.txt" must be sent twice.
    json f = u.senden({{"text", "t"}, {"dateien", {k[0], k[1], k[0]}}});
    EXPECT_EQ(f["code"], "ticket");
    EXPECT_EQ(f["text"], "Zu viele Dateien.");
    // Replaces the error set above for this path, so the repeated call succeeds.
    u.server.setze("POST", "/konto/api/support/neu", studio::Antwort::ok(TICKET));
    EXPECT_EQ(u.senden({{"text", "t"}, {"dateien", {k[0], k[1], k[0]}}}), TICKET);
    auto a = u.server.anfragen("/konto/api/support/neu");
    ASSERT_EQ(a.size(), 2u);
    // The failed and the repeated send must carry the same parts, which shows that the first one
    // used nothing up.
    EXPECT_EQ(teile(a[0]), teile(a[1]));
    EXPECT_EQ(teile(a[1]), (std::vector<T>{{"text", "", "", "t"},
                                           {"betreff", "", "", ""},
                                           {"dateien[]", "a.txt", "", "A"},
                                           {"dateien[]", "b.txt", "", "B"},
                                           {"dateien[]", "a.txt", "", "A"}}));

    // Named twice, removed once: both are gone now, the deleted file's kennung stays.
    EXPECT_EQ(u.tabelle().size(), 1u);
    // k[2] was not part of the successful send, so its entry remains although its file no longer
    // exists.
    EXPECT_EQ(u.tabelle().count(k[2]), 1u);
    u.server.vergessen();
    // The file still exists, but its kennung was used up by the successful send; it has to be
    // chosen again.
    EXPECT_EQ(u.senden({{"text", "t"}, {"dateien", {k[0]}}}), fehler_wert("anhang_weg"));
    EXPECT_TRUE(u.server.anfragen().empty());
}

TEST(SupportSenden, SignInAndTimeLimit) {
    Umfeld u;
    auto k = u.waehlen({u.datei("a.txt", "A")});

    // The server's "anmeldung": signed out, the choice kept.
    u.server.setze("POST", "/konto/api/support/9/antworten", studio::Antwort::fehler("anmeldung", "", 401));
    EXPECT_EQ(u.senden({{"ticket", 9}, {"text", "t"}, {"dateien", k}})["code"], "anmeldung");
    EXPECT_FALSE(token_lesen(*u.kern));
    EXPECT_EQ(u.tabelle().size(), 1u);
    // Without a token nothing is read or sent, not even an unknown kennung.
    u.server.vergessen();
    // "x" would give "anhang_weg" if the kennungen were checked first; "anmeldung" shows that the
    // sign-in comes before them.
    EXPECT_EQ(u.senden({{"text", "t"}, {"dateien", {"x"}}}), fehler_wert("anmeldung"));
    EXPECT_TRUE(u.server.anfragen().empty());

    // 180 s on the client's clock, then "netz" with the kennungen kept.
    u.anmelden();
    u.server.setze("POST", "/konto/api/support/neu", testhilfe::haengende_antwort());
    // The send blocks until the server answers or the time is up, so it runs in its own thread
    // while this one moves the clock.
    auto zukunft = std::async(std::launch::async, [&] { return u.senden({{"text", "t"}, {"dateien", k}}); });
    // The request must have arrived before the clock moves. Otherwise the time limit might start
    // only after the jump, and 180 s would not be enough to end it.
    ASSERT_TRUE(testhilfe::warten_bis([&] { return u.server.anfragen("/konto/api/support/neu").size() == 1; }));
    // One second short of the limit the send must still be waiting; the next second brings it to
    // exactly 180 s.
    u.uhr.vorstellen(179s);
    EXPECT_TRUE(testhilfe::laeuft_noch(zukunft));
    u.uhr.vorstellen(1s);
    json f = testhilfe::abwarten(zukunft, "the send");
    EXPECT_EQ(f["code"], "netz");
    // The error text names the limit in milliseconds: 180 s is 180000.
    EXPECT_NE(f["text"].get<std::string>().find("180000"), std::string::npos) << f;
    EXPECT_EQ(u.tabelle().size(), 1u);
}

}  // namespace
