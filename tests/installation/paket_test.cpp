/*
 * Checks what surrounds the download: polling the account service until it hands out an address,
 * fetching single byte ranges, and reading a ZIP directory out of such ranges. The pieces build on
 * each other: paket_verzeichnis_lesen fetches the file's tail, looks for the end record in it,
 * asks for further ranges if the directory lies outside, and stores the total and unpacked sizes
 * in the job. The parsers are first tested on bytes in memory, then the whole path runs against
 * the test server, where the number and ranges of the requests matter as much as the result.
 * Archives come from zip_archiv, and zip_lage gives the true offsets to compare with.
 */
#include "installation/paket.hpp"

#include <gtest/gtest.h>

#include "hilfe/netz.hpp"
#include "hilfe/paket_umfeld.hpp"
#include "hilfe/zip_archiv.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::ZipBild;
using testhilfe::ZipDatei;
using testhilfe::zip_archiv;

namespace {

// Returns the Fehler that f throws. If f returns normally, the code is "kein Fehler", so the
// caller's comparison fails with a readable value; other exceptions pass through to the test
// framework.
Fehler fehler_von(const std::function<void()>& f) {
    try {
        f();
    } catch (const Fehler& e) {
        return e;
    }
    return fehler_code("kein Fehler");
}

std::string fuell(std::size_t n, char c = 'x') { return std::string(n, c); }

// --- the preparation ---

TEST(PaketVorbereiten, ReportsTheServersPercentageThenAsksForTheAddress) {
    testhilfe::PaketUmfeld p;
    p.pakete.anbieten("a.zip", "PK");
    // Two progress replies before the finished one make three status requests but only two pauses:
    // after the last reply the address is asked for at once.
    p.pakete.vorbereitung(907, "a.zip", {50, 100.5});
    std::string adresse = paket_vorbereiten(p.auftrag, p.u, p.abbruch, p.fortschritt());
    EXPECT_EQ(adresse, p.pakete.adresse("a.zip") + "?schein=1");
    auto berichte = p.berichte();
    ASSERT_EQ(berichte.size(), 2u);
    // The server's percentage is scaled to the step's share: 50 * 4 / 100 = 2. The second value,
    // 100.5, would give 4.02 and is cut to 4.
    EXPECT_DOUBLE_EQ(berichte[0].prozent, 2);  // 50 % of the step's 4
    EXPECT_DOUBLE_EQ(berichte[1].prozent, 4);  // clamped
    EXPECT_EQ(berichte[0].schritt, Schritt::vorbereiten);
    EXPECT_EQ(berichte[0].geladen, 0u);
    // Each poll 1.2 s after the reply before it.
    EXPECT_EQ(p.uhr.schlaefe(), (std::vector<Dauer>{1200ms, 1200ms}));
    // The purchase number, the token and the language's route.
    auto stand = p.server.anfragen("/konto/api/download/907/fortschritt");
    ASSERT_EQ(stand.size(), 3u);
    EXPECT_EQ(stand[0].kopfwert("x-launcher-token"), p.u.token);
    EXPECT_EQ(p.server.anfragen("/konto/api/download/907/link").size(), 1u);
}

// Replies of other shapes: a status that is not a text, a percentage that is not a number, a
// "fertig" whose address reply has no text "link" (polled again); a resumed job in "laden"
// sends no reports.
TEST(PaketVorbereiten, OtherRepliesKeepPolling) {
    testhilfe::PaketUmfeld p;
    p.auftrag.schritt = Schritt::laden;
    int stand = 0, link = 0;
    // First a reply with both fields of the wrong type, then "fertig" from the second poll on.
    // Neither wrong type may end the polling.
    p.server.setze("GET", "/konto/api/download/907/fortschritt", [&](const studio::Anfrage&) {
        switch (stand++) {
            case 0: return studio::Antwort::ok({{"status", 1}, {"prozent", "20"}});
            default: return studio::Antwort::ok({{"status", "fertig"}});
        }
    });
    p.server.setze("GET", "/konto/api/download/907/link", [&](const studio::Anfrage&) {
        // The first address reply holds a number in "link", which counts as not ready yet and
        // leads back to the status poll.
        if (link++ == 0) return studio::Antwort::ok({{"link", 5}});
        return studio::Antwort::ok({{"link", "https://cdn.example/p.zip"}});
    });
    EXPECT_EQ(paket_vorbereiten(p.auftrag, p.u, p.abbruch, p.fortschritt()), "https://cdn.example/p.zip");
    EXPECT_TRUE(p.berichte().empty());
    // The three polls are the malformed reply, "fertig" with the unusable link, and "fertig" again
    // with the text link; hence also two link requests.
    EXPECT_EQ(stand, 3);
    EXPECT_EQ(link, 2);

    p.auftrag.schritt = Schritt::vorbereiten;
    stand = 0;
    // Skips the unusable link, so the second run needs two polls: the malformed one, which sends
    // the single report, and "fertig".
    link = 1;
    paket_vorbereiten(p.auftrag, p.u, p.abbruch, p.fortschritt());
    ASSERT_EQ(p.berichte().size(), 1u);
    EXPECT_DOUBLE_EQ(p.berichte()[0].prozent, 0);  // "20" is no number
}

TEST(PaketVorbereiten, ErrorsAndCancel) {
    testhilfe::PaketUmfeld p;
    // An error reply of the account service is final: its code and text reach the caller unchanged
    // and polling stops.
    p.server.setze("GET", "/konto/api/download/907/fortschritt",
                   studio::Antwort::fehler("anmeldung", "abgelaufen", 401));
    Fehler f = fehler_von([&] { paket_vorbereiten(p.auftrag, p.u, p.abbruch, p.fortschritt()); });
    EXPECT_EQ(f.code, "anmeldung");
    EXPECT_EQ(f.text, "abgelaufen");

    // A cancel during the pause between polls ends the preparation before the next poll.
    p.server.setze("GET", "/konto/api/download/907/fortschritt", [&](const studio::Anfrage&) {
        // Set while the first poll is being answered, so the flag is already up before a second
        // poll could begin.
        p.abbruch = true;
        return studio::Antwort::ok({{"status", "laeuft"}});
    });
    // Clears the request log, so the count below starts with the cancel case and leaves out the
    // 401 reply before it.
    p.server.vergessen();
    f = fehler_von([&] { paket_vorbereiten(p.auftrag, p.u, p.abbruch, p.fortschritt()); });
    EXPECT_EQ(f.code, "abgebrochen");
    EXPECT_EQ(p.server.anfragen("/konto/api/download/907/fortschritt").size(), 1u);

    // A status request that stalls is cut by the cancel flag, not by its 60 s.
    p.abbruch = false;
    p.server.setze("GET", "/konto/api/download/907/fortschritt", testhilfe::haengende_antwort());
    auto zukunft = testhilfe::im_hintergrund([&] { return paket_vorbereiten(p.auftrag, p.u, p.abbruch, {}); });
    // Two because the log still holds the cancelled poll; the second is the hanging one. The flag
    // is raised only once that request has reached the server.
    ASSERT_TRUE(testhilfe::warten_bis([&] { return p.server.anfragen("/konto/api/download/907/fortschritt").size() == 2; }));
    p.abbruch = true;
    // Five seconds of real time are far below the request's 60 s, so waiting for the timeout would
    // fail.
    auto aus = testhilfe::abwarten(zukunft, "the cancelled preparation", std::chrono::seconds(5));
    ASSERT_TRUE(std::holds_alternative<Fehler>(aus));
    EXPECT_EQ(std::get<Fehler>(aus).code, "abgebrochen");
}

// Only https addresses, and http to 127.0.0.1 only in test mode.
TEST(PaketVorbereiten, OnlySafeAddresses) {
    struct Fall {
        const char* adresse;
        // The expected answer with LAUNCHER_DATEN set (test mode) and without it.
        bool test, sonst;
    };
    const Fall faelle[] = {
        {"https://cdn.example/p.zip", true, true},
        {"HTTPS://cdn.example/p.zip", true, true},
        {"http://127.0.0.1:8080/p.zip", true, false},
        {"http://localhost:8080/p.zip", false, false},
        {"http://127.0.0.2/p.zip", false, false},
        {"http://cdn.example/p.zip", false, false},
        {"ftp://cdn.example/p.zip", false, false},
        {"file:///etc/passwd", false, false},
        {"/pakete/p.zip", false, false},
        {"", false, false},
    };
    for (const Fall& f : faelle) {
        {
            // The inner braces end this setting before the next one begins, so the two changes to
            // the same variable do not overlap.
            testhilfe::Umgebung an("LAUNCHER_DATEN", "/daten");
            EXPECT_EQ(paket_adresse_erlaubt(f.adresse), f.test) << f.adresse;
        }
        testhilfe::Umgebung aus("LAUNCHER_DATEN", nullptr);
        EXPECT_EQ(paket_adresse_erlaubt(f.adresse), f.sonst) << f.adresse;
    }

    testhilfe::PaketUmfeld p;
    p.server.setze("GET", "/konto/api/download/907/fortschritt", studio::Antwort::ok({{"status", "fertig"}}));
    // A text that is not an allowed address ends the preparation with an error, unlike a "link" of
    // the wrong type, which is polled again.
    p.server.setze("GET", "/konto/api/download/907/link", studio::Antwort::ok({{"link", "http://cdn.example/p.zip"}}));
    Fehler f = fehler_von([&] { paket_vorbereiten(p.auftrag, p.u, p.abbruch, p.fortschritt()); });
    EXPECT_EQ(f.code, "paket_abruf");
    EXPECT_EQ(f.text, "Adresse nicht erlaubt");
}

// --- the pieces of the file ---

TEST(PaketAbrufen, ContentRangeAndLengths) {
    struct Fall {
        const char* wert;
        std::optional<Inhaltsbereich> bereich;
    };
    // Reading is lenient: a part that cannot be read becomes 0, which for the total means unknown.
    // The 20-digit total does not fit into 64 bits and also becomes 0. Only a control character or
    // a byte outside ASCII makes the whole value invalid.
    const Fall faelle[] = {
        {"bytes 0-99/1000", Inhaltsbereich{0, 1000}},
        {"bytes 868928-999999/1000000", Inhaltsbereich{868928, 1000000}},
        {"bytes */1000", Inhaltsbereich{0, 1000}},
        {"bytes bytes 5-9/10", Inhaltsbereich{5, 10}},
        {"+5-9/+10", Inhaltsbereich{5, 10}},
        {"bytes 5-9", Inhaltsbereich{5, 0}},
        {"bytes x-9/*", Inhaltsbereich{0, 0}},
        {"bytes 5-9/99999999999999999999", Inhaltsbereich{5, 0}},
        {"bytes 5-9/10\x01", std::nullopt},
        {"bytes 5-9/10\xC3\xA4", std::nullopt},
    };
    for (const Fall& f : faelle) {
        auto b = inhaltsbereich_lesen(f.wert);
        // Stops the test on a mismatch, because the lines below read f.bereich as soon as b has a
        // value.
        ASSERT_EQ(b.has_value(), f.bereich.has_value()) << f.wert;
        if (b) {
            EXPECT_EQ(b->anfang, f.bereich->anfang) << f.wert;
            EXPECT_EQ(b->gesamt, f.bereich->gesamt) << f.wert;
        }
    }
    HttpAntwort a;
    // Stricter than the range parser: digits only, so "+10" is no length here although "+5-9/+10"
    // is read above. "0" is a real length and must stay distinct from a missing one.
    for (auto [wert, laenge] : std::vector<std::pair<std::string, std::optional<std::uint64_t>>>{
             {"1000", 1000}, {"0", 0}, {"+10", std::nullopt}, {"1e3", std::nullopt}, {"", std::nullopt}}) {
        a.kopf = {{"content-length", wert}};
        EXPECT_EQ(genaue_laenge(a), laenge) << wert;
    }
    a.kopf.clear();
    EXPECT_EQ(genaue_laenge(a), std::nullopt);
}

// What a range request keeps is the range asked for, wherever the server put the body: a
// server that ignores the range sends 40 MiB, of which only the tail is kept.
TEST(PaketAbrufen, KeepsOnlyTheAskedRange) {
    testhilfe::PaketUmfeld p;
    std::string datei(40u << 20, '\0');
    // Writes the number of each 4096-byte block, modulo 256, at its start. The tail of 131072
    // bytes spans 32 blocks with different numbers, so a piece shifted by a block would not
    // compare equal.
    for (std::size_t i = 0; i < datei.size(); i += 4096) datei[i] = static_cast<char>(i >> 12);
    p.pakete.anbieten("a.zip", datei);
    const std::string adresse = p.pakete.adresse("a.zip");
    const HttpKlient& client = *p.u.api->client;
    for (bool ignorieren : {false, true}) {
        SCOPED_TRACE(ignorieren ? "ranges ignored" : "ranges served");
        p.pakete.bereiche_ignorieren(ignorieren);
        // A suffix range: the last 131072 bytes, without knowing the size. The reply must then
        // reveal start and total, here 41811968 and 41943040.
        Paketstueck ende = paket_abrufen(client, adresse, "bytes=-131072");
        EXPECT_EQ(ende.daten.size(), 131072u);
        EXPECT_EQ(ende.anfang, datei.size() - 131072);
        EXPECT_EQ(ende.gesamt, datei.size());
        EXPECT_TRUE(ende.daten == datei.substr(datei.size() - 131072));
        // Both ends of a range are inclusive, so 5000000 to 5000099 is 100 bytes.
        Paketstueck mitte = paket_abrufen(client, adresse, "bytes=5000000-5000099");
        EXPECT_EQ(mitte.anfang, 5000000u);
        EXPECT_EQ(mitte.daten, datei.substr(5000000, 100));
    }
    // A file smaller than the tail, answered whole.
    p.pakete.anbieten("klein.zip", "PK12345");
    // Asking for more tail than the file has gives the whole file, so the start is 0 and not a
    // negative offset.
    Paketstueck klein = paket_abrufen(client, p.pakete.adresse("klein.zip"), "bytes=-131072");
    EXPECT_EQ(klein.daten, "PK12345");
    EXPECT_EQ(klein.anfang, 0u);
    EXPECT_EQ(klein.gesamt, 7u);
    // A 206 with "*" in place of its range: start 0, the size after "/".
    p.server.setze("GET", "/stern", [](const studio::Anfrage&) {
        studio::Antwort a{.status = 206, .body = fuell(10)};
        a.kopf.emplace("Content-Range", "bytes */1000");
        return a;
    });
    Paketstueck stern = paket_abrufen(client, p.server.adresse() + "/stern", "bytes=-131072");
    EXPECT_EQ(stern.anfang, 0u);
    EXPECT_EQ(stern.gesamt, 1000u);
    // A body without any length: its own length is the size.
    p.pakete.stoeren("klein.zip", {{.ohne_laenge = true}});
    // Ranges are ignored as well, so the reply has neither Content-Range nor Content-Length to
    // take the total from.
    p.pakete.bereiche_ignorieren(true);
    EXPECT_EQ(paket_abrufen(client, p.pakete.adresse("klein.zip"), "bytes=-131072").gesamt, 7u);
}

TEST(PaketAbrufen, Failures) {
    testhilfe::PaketUmfeld p;
    p.pakete.anbieten("a.zip", fuell(1000));
    const HttpKlient& client = *p.u.api->client;
    // The faults are used up one per request: the loop takes 404 and 416, and the request after it
    // gets the broken body. A 416 is an error here, whereas paket_laden answers it by starting
    // again from 0.
    p.pakete.stoeren("a.zip", {{.status = 404}, {.status = 416}, {.abbrechen_nach = 10}});
    for (const char* text : {"Status 404", "Status 416"}) {
        Fehler f = fehler_von([&] { paket_abrufen(client, p.pakete.adresse("a.zip"), "bytes=-131072"); });
        EXPECT_EQ(f.code, "paket_abruf");
        EXPECT_EQ(f.text, text);
    }
    // A body that breaks off is a network failure and not a short piece: the 10 bytes received are
    // not handed back.
    Fehler f = fehler_von([&] { paket_abrufen(client, p.pakete.adresse("a.zip"), "bytes=0-999"); });
    EXPECT_EQ(f.code, "netz");
    EXPECT_FALSE(f.text.empty());
    // A redirect is no piece of the package and is not followed, to no scheme.
    for (const char* ziel : {"file:///etc/passwd", "http://cdn.example/p.zip", "https://cdn.example/p.zip"}) {
        p.server.setze("GET", "/weiter", [ziel](const studio::Anfrage&) {
            studio::Antwort a{.status = 302};
            a.kopf.emplace("Location", ziel);
            return a;
        });
        Fehler w = fehler_von([&] { paket_abrufen(client, p.server.adresse() + "/weiter", "bytes=-131072"); });
        EXPECT_EQ(w.code, "paket_abruf") << ziel;
        // The text names the redirect itself, which shows that its target was not requested, not
        // even the https one.
        EXPECT_EQ(w.text, "Status 302") << ziel;
    }
    // A stalled body ends at the stall limit, not never.
    p.pakete.stoeren("a.zip", {{.haengen_nach = 10}});
    auto zukunft = testhilfe::im_hintergrund(
        [&] { return paket_abrufen(client, p.pakete.adresse("a.zip"), "bytes=-131072").gesamt; });
    // The server's log shows the request before the client has its first bytes, which set
    // the stall clock afresh; so the clock moves until the client gives up.
    testhilfe::warten_bis(
        [&] {
            // Each round moves the clock by a full stall limit, then leaves the client 20 ms of
            // real time to notice it.
            p.uhr.vorstellen(PAKET_STILLSTAND);
            return zukunft.wait_for(std::chrono::milliseconds(20)) == std::future_status::ready;
        },
        "the stalled range request to end", std::chrono::seconds(10));
    auto aus = zukunft.get();
    ASSERT_TRUE(std::holds_alternative<Fehler>(aus));
    EXPECT_EQ(std::get<Fehler>(aus).code, "netz");
}

// --- the archive's structures ---

TEST(ZipStrukturen, EndRecord) {
    const std::string einfach = zip_archiv({.dateien = {{"maps/a.map", "abc"}}});
    const auto lage = testhilfe::zip_lage({.dateien = {{"maps/a.map", "abc"}}});
    auto e = zip_ende_finden(einfach);
    ASSERT_TRUE(e);
    // For a plain archive the end record already holds the directory's offset and size, so the
    // result is the directory's place itself.
    EXPECT_EQ(std::get<ZipVerzeichnisort>(*e), (ZipVerzeichnisort{lage.verzeichnis, lage.verzeichnis_groesse}));

    // A comment follows the end record, which therefore no longer sits in the last 22 bytes and
    // has to be searched for. The directory before it does not move, so the offset equals that of
    // the plain archive.
    const ZipBild mit_kommentar{.dateien = {{"maps/a.map", "abc"}}, .kommentar = fuell(3000)};
    e = zip_ende_finden(zip_archiv(mit_kommentar));
    ASSERT_TRUE(e);
    EXPECT_EQ(std::get<ZipVerzeichnisort>(*e).offset, lage.verzeichnis);

    const ZipBild zip64{.dateien = {{"maps/a.map", "abc"}}, .zip64 = true};
    e = zip_ende_finden(zip_archiv(zip64));
    ASSERT_TRUE(e);
    // For ZIP64 the result is only the offset of the ZIP64 end record; the directory's place has
    // to be read from there in a second step.
    EXPECT_EQ(std::get<Zip64Ende>(*e).offset, testhilfe::zip_lage(zip64).zip64_ende);

    // A ZIP64 end record without its locator, and no record at all.
    std::string ohne_locator = zip_archiv(zip64);
    // The locator takes the 20 bytes before the 22-byte end record, so its signature starts 42
    // bytes before the end. Spoiling one byte of it hides the way to the ZIP64 record.
    ohne_locator[ohne_locator.size() - 22 - 20] = 'X';
    EXPECT_FALSE(zip_ende_finden(ohne_locator));
    EXPECT_FALSE(zip_ende_finden(fuell(5000)));
    // The end record is at least 22 bytes long: 21 cannot hold it, while exactly 22 are enough
    // even though the directory itself is outside the piece.
    EXPECT_FALSE(zip_ende_finden(einfach.substr(einfach.size() - 21)));
    EXPECT_TRUE(zip_ende_finden(einfach.substr(einfach.size() - 22)));
}

TEST(ZipStrukturen, Directory) {
    // One entry for each special rule: a folder is left out, backslashes become slashes, a byte
    // that is not valid UTF-8 becomes U+FFFD, and a size of 5 * 2^32 does not fit into the 32-bit
    // field.
    const ZipBild bild{.dateien = {{"maps/", ""},
                                   {"maps\\ost\\a.map", "abc"},
                                   {"Vehicles/b\xFF.bus", "de"},
                                   {"gross.dat", "x", std::uint64_t{5} << 32, true}}};
    const std::string z = zip_archiv(bild);
    const auto lage = testhilfe::zip_lage(bild);
    const std::string_view v = std::string_view(z).substr(lage.verzeichnis, lage.verzeichnis_groesse);
    const std::vector<ZipEintrag> erwartet{
        {"maps/ost/a.map", 3, 3}, {"Vehicles/b\xEF\xBF\xBD.bus", 2, 2}, {"gross.dat", std::uint64_t{5} << 32, 1}};
    EXPECT_EQ(zip_verzeichnis_lesen(v), erwartet);
    // A header cut short or followed by something else ends the list there.
    EXPECT_EQ(zip_verzeichnis_lesen(v.substr(0, v.size() - 1)).size(), 2u);
    std::string anders(v);
    // The search from position 10 skips the first header's signature and hits the second. Reading
    // stops there, and all that came before is the folder.
    anders[anders.find("PK\x01\x02", 10)] = 'Q';
    EXPECT_EQ(zip_verzeichnis_lesen(anders).size(), 0u);  // the folder before it is skipped
    // The fixed part of a directory header is 46 bytes, so 45 hold no entry at all.
    EXPECT_TRUE(zip_verzeichnis_lesen(v.substr(0, 45)).empty());
}

TEST(ZipStrukturen, PiecesAndNumbers) {
    // The piece starts at file offset 100 and covers 100 to 105. Offset 102 is its third byte, so
    // three bytes from there are "cde".
    EXPECT_EQ(paket_ausschnitt(100, "abcdef", 102, 3), std::optional<std::string_view>("cde"));
    EXPECT_EQ(paket_ausschnitt(100, "abcdef", 100, 6), std::optional<std::string_view>("abcdef"));
    EXPECT_FALSE(paket_ausschnitt(100, "abcdef", 99, 2));
    // 104 + 3 reaches 107, one past the end at 106; a partial match gives nothing, not a shortened
    // view.
    EXPECT_FALSE(paket_ausschnitt(100, "abcdef", 104, 3));
    // The largest offset plus 2 wraps round to 1, so an end computed by plain addition would look
    // as if it lay inside the limit.
    EXPECT_FALSE(paket_ausschnitt(100, "abcdef", ~std::uint64_t{0}, 2));
    // Reads eight bytes with the lowest first, starting at index 1: 0x02 becomes the lowest byte
    // and 0x09 the highest.
    EXPECT_EQ(zahl64_lesen(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9), 1), 0x0908070605040302u);
    EXPECT_EQ(zahl64_lesen("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 0), ~std::uint64_t{0});
    // Seven bytes are too few for a number of eight; the result is 0 and nothing is read past the
    // end.
    EXPECT_EQ(zahl64_lesen("1234567", 0), 0u);
}

// --- the remote directory ---

// Archives of each layout behind the stand-in: the sizes found, and how many requests it took.
TEST(PaketVerzeichnis, Layouts) {
    std::vector<ZipDatei> viele;
    // Each header takes at least 46 + 9 + 60 + 1 = 116 bytes, so 3000 of them make 348000 or more
    // and cannot fit into the tail of 131072.
    for (int i = 0; i < 3000; ++i) viele.push_back({"maps/ost/" + fuell(60, 'n') + std::to_string(i), "d"});
    struct Fall {
        const char* name;
        ZipBild bild;
        // Sum of the unpacked sizes; a folder adds nothing, so the first case gives 3 + 2 = 5.
        std::uint64_t entpackt;
        // One request if the tail holds all that is needed, one more for a directory outside it
        // and one more for a ZIP64 end record outside it. Ignored ranges do not change the count.
        std::size_t anfragen;
        bool ignorieren = false;
    };
    const Fall faelle[] = {
        {"smaller than the tail", {.dateien = {{"maps/a.map", "abc"}, {"maps/", ""}, {"b.txt", "12"}}}, 5, 1},
        {"smaller than the tail, answered whole", {.dateien = {{"maps/a.map", "abc"}}}, 3, 1, true},
        {"a comment after the end record", {.dateien = {{"maps/a.map", "abc"}}, .kommentar = fuell(5000)}, 3, 1},
        {"larger than the tail, directory inside it", {.dateien = {{"maps/a.map", fuell(400000)}}}, 400000, 1},
        {"the directory outside the tail", {.dateien = viele, .fuellung = 300000}, 3000, 2},
        {"the directory outside the tail, ranges ignored", {.dateien = viele, .fuellung = 300000}, 3000, 2, true},
        {"ZIP64 with its end record in the tail",
         {.dateien = {{"maps/a.map", "abc", std::uint64_t{6} << 30, true}}, .zip64 = true},
         std::uint64_t{6} << 30,
         1},
        {"ZIP64 with its end record outside the tail",
         {.dateien = {{"maps/a.map", "abc", std::uint64_t{6} << 30, true}}, .zip64 = true, .zip64_zusatz = 200000},
         std::uint64_t{6} << 30,
         3},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        testhilfe::PaketUmfeld p;
        const std::string z = zip_archiv(f.bild);
        p.pakete.anbieten("a.zip", z);
        p.pakete.bereiche_ignorieren(f.ignorieren);
        paket_verzeichnis_lesen(p.auftrag, *p.u.api->client, p.pakete.adresse("a.zip"), &p.abbruch);
        // The total comes from the reply, not from the number of bytes kept, which for a large
        // archive is only the tail.
        EXPECT_EQ(p.auftrag.gesamt_zip, z.size());
        EXPECT_EQ(p.auftrag.entpackt_gesamt, f.entpackt);
        auto anfragen = p.server.anfragen("/pakete/a.zip");
        ASSERT_EQ(anfragen.size(), f.anfragen);
        EXPECT_EQ(anfragen[0].kopfwert("range"), "bytes=-131072");
        EXPECT_EQ(anfragen[0].kopfwert("x-launcher-token"), "");
        // The ZIP64 end record first, then the directory, each by a range of its own.
        const auto lage = testhilfe::zip_lage(f.bild);
        // Index of the next request to check; the tail was number 0. The ZIP64 branch moves it on,
        // so the directory check finds its request in either layout.
        std::size_t n = 1;
        if (f.anfragen > 1 && f.bild.zip64) {
            // The fixed ZIP64 end record is 56 bytes long, so its last byte is at offset + 55.
            EXPECT_EQ(anfragen[n++].kopfwert("range"),
                      "bytes=" + std::to_string(lage.zip64_ende) + "-" + std::to_string(lage.zip64_ende + 55));
        }
        // False when the tail already held the directory, as no request is left to check.
        if (n < f.anfragen) {
            EXPECT_EQ(anfragen[n].kopfwert("range"), "bytes=" + std::to_string(lage.verzeichnis) + "-" +
                                                         std::to_string(lage.verzeichnis + lage.verzeichnis_groesse - 1));
        }
    }
}

// What is no usable directory gives "paket_format" and leaves the record as it was.
TEST(PaketVerzeichnis, NoUsableDirectory) {
    // Overwrites the directory's size (byte 12) and offset (byte 16) in the end record, lowest
    // byte first. It takes the record to be the last 22 bytes, so the archive must have no
    // comment.
    auto mit_ende = [](std::string z, std::uint32_t groesse, std::uint32_t offset) {
        const std::size_t i = z.size() - 22;
        for (int k = 0; k < 4; ++k) {
            z[i + 12 + k] = static_cast<char>(groesse >> (8 * k));
            z[i + 16 + k] = static_cast<char>(offset >> (8 * k));
        }
        return z;
    };
    const std::string gut = zip_archiv({.dateien = {{"maps/a.map", "abc"}}});
    std::string zip64_kaputt = zip_archiv({.dateien = {{"maps/a.map", "abc"}}, .zip64 = true});
    // Breaks the signature of the ZIP64 end record but leaves its locator intact, so the reader is
    // led to a place that holds no valid record.
    zip64_kaputt[testhilfe::zip_lage({.dateien = {{"maps/a.map", "abc"}}, .zip64 = true}).zip64_ende] = 'X';
    struct Fall {
        const char* name;
        std::string datei;
    };
    // An unusable size is refused before its entries matter: 600 MiB is too large, and a directory
    // of 100 bytes starting 50 before the end reaches 50 past it. A directory that yields no file,
    // being empty or holding only folders, counts as unusable too.
    const Fall faelle[] = {
        {"no end record", fuell(1000)},
        {"a directory of 600 MiB", mit_ende(gut, 600u << 20, 0)},
        {"a directory reaching past the file", mit_ende(gut, 100, static_cast<std::uint32_t>(gut.size() - 50))},
        {"an empty directory", mit_ende(gut, 0, 0)},
        {"only folders", zip_archiv({.dateien = {{"maps/", ""}, {"maps/ost/", ""}}})},
        {"a broken ZIP64 end record", zip64_kaputt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        testhilfe::PaketUmfeld p;
        p.pakete.anbieten("a.zip", f.datei);
        // An arbitrary earlier value; it must survive, which shows that the job is changed only
        // after the directory has been read successfully.
        p.auftrag.gesamt_zip = 11;
        Fehler e = fehler_von([&] { paket_verzeichnis_lesen(p.auftrag, *p.u.api->client, p.pakete.adresse("a.zip")); });
        EXPECT_EQ(e.code, "paket_format");
        EXPECT_EQ(p.auftrag.gesamt_zip, 11u);
        EXPECT_FALSE(p.auftrag.entpackt_gesamt);
    }
}

}  // namespace
