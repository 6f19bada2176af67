/*
 * Runs the download step paket_laden against a test server that can be told to fail, and judges it
 * from outside by requests, pauses, files and the saved job record. PaketUmfeld bundles what a run
 * shares: the job, the server, the package source, the clock, the cancel flag and a file layer
 * that logs operations and injects faults. A test first arranges the part file, the record and the
 * server's faults, then calls the step, then reads these logs back. The step writes to a part file
 * and renames it when complete, so the tests watch both paths. Stall and cancel tests run it in
 * the background, because the call blocks until the clock or the flag moves.
 */
#include "installation/paket_laden.hpp"

#include <gtest/gtest.h>

#include "hilfe/netz.hpp"
#include "hilfe/paket_umfeld.hpp"
#include "installation/ablage.hpp"
#include "installation/paket.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::PaketUmfeld;
using studio::Paketstoerung;

namespace {

// Larger than the points where transfers are cut or hang (1000, 100000, L / 2), so a fault strikes
// before the end. It also divides evenly: L * 2 / 5 is 120000 and L / 2 is 150000.
const std::size_t L = 300000;

// Mixes the position into each byte twice, so that data appended at a wrong offset differs from
// the original; a plain counter would repeat every 256 bytes. For i = 7 and saat = 1 the sum is
// 917 + 1 + 17 = 935, stored as 167.
std::string inhalt(std::size_t n, unsigned saat = 1) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7 + saat * 17) & 0xFF);
    return s;
}

const std::string P = inhalt(L);
// Differs from P in length and, through the seed, by 17 (modulo 256) at each shared position. A
// file spliced from old and new bytes can therefore match neither.
const std::string NEU = inhalt(L + 1000, 2);

// Runs the step to its end on the calling thread and turns a thrown Fehler into a value. An empty
// progress function selects the recorder behind p.berichte(); passing one replaces that recorder
// for the run.
testhilfe::Ausgang<bool> laden(PaketUmfeld& p, const Fortschritt& fortschritt = {}) {
    return testhilfe::ausgang([&] {
        paket_laden(p.auftrag, p.u, p.pakete.adresse("p.zip"), p.abbruch, fortschritt ? fortschritt : p.fortschritt());
        return true;
    });
}

// Flattens an outcome for comparison: "" means success, a failure gives its code and, if there is
// one, a space and the text, as in "paket_abruf 403". Comparing with a bare code such as "netz"
// thus also demands an empty text.
std::string code(const testhilfe::Ausgang<bool>& a) {
    if (auto* f = std::get_if<Fehler>(&a)) return f->code + (f->text.empty() ? "" : " " + f->text);
    return "";
}

// Each request's Range, and " if=<tag>" when it carried If-Range.
std::vector<std::string> bereiche(PaketUmfeld& p) {
    std::vector<std::string> aus;
    for (const auto& a : p.server.anfragen("/pakete/p.zip")) {
        std::string b = a.kopfwert("range");
        if (!a.kopfwert("if-range").empty()) b += " if=" + a.kopfwert("if-range");
        aus.push_back(b);
    }
    return aus;
}

// Builds the expected pause log in the clock's own duration type, so it compares directly with
// p.uhr.schlaefe().
std::vector<Dauer> sekunden(std::initializer_list<int> s) {
    std::vector<Dauer> aus;
    for (int x : s) aus.push_back(std::chrono::seconds(x));
    return aus;
}

// The edge cases of the download as one table: the part file and the record before, the
// faults of the stand-in, and then the requests, the pauses, the outcome and the files.
TEST(PaketLaden, Cases) {
    // 300000 * 2 / 5 gives "bytes=120000-", an open range from the first byte the part file lacks.
    const std::string bereich40 = "bytes=" + std::to_string(L * 2 / 5) + "-";
    struct Fall {
        const char* name;
        std::function<void(PaketUmfeld&)> vorher;
        // One entry per request, in order; "" is a request without Range, and an empty list means
        // that no request may be made.
        std::vector<std::string> erwartet;  // "T" stands for the package's entity tag
        // The whole pause log, not a sample. Replies of 500 lengthen the pause by 2 s each time,
        // while transfers that broke off wait 2 s each; in both rows the seventh failure ends the
        // step. Replies of 401, 403 and 404 cause no pause and are counted together, the third
        // being final.
        std::vector<Dauer> pausen;
        std::string fehler;
        std::string ergebnis = P;  // "paket.zip" on success
    };
    // Makes a setup step that writes the first n bytes of von as the part file. The returned
    // lambda holds its own copy of von, since it runs after this call has ended.
    auto teil = [](std::size_t n, const std::string& von = P) {
        return [n, von](PaketUmfeld& p) { testhilfe::schreiben(p.teil(), von.substr(0, n)); };
    };
    const Fall faelle[] = {
        {"a fresh download", [](PaketUmfeld&) {}, {""}, {}, ""},
        {"resumed with If-Range",
         [&](PaketUmfeld& p) {
             teil(L * 2 / 5)(p);
             p.auftrag.etag = p.pakete.etag("p.zip");
             // With size and tag known, the request carries If-Range, so the server sends the
             // missing 180000 bytes only if its file is still the same one.
             p.auftrag.gesamt_zip = L;
         },
         {bereich40 + " if=T"}, {}, ""},
        {"resumed without a stored tag",
         [&](PaketUmfeld& p) { teil(L * 2 / 5)(p); },
         {bereich40}, {}, ""},
        {"the file changed: the whole new file from byte 0",
         [&](PaketUmfeld& p) {
             teil(L * 2 / 5)(p);
             // A tag the server does not hold makes If-Range fail, and HTTP then answers with the
             // whole file. The old 120000 bytes must go, and the recorded size must change from
             // 300000 to 301000.
             p.auftrag.etag = "\"alt\"";
             p.auftrag.gesamt_zip = L;
             p.pakete.anbieten("p.zip", NEU);
         },
         {bereich40 + " if=\"alt\""}, {}, "", NEU},
        {"a server that ignores ranges: written from the start",
         [&](PaketUmfeld& p) {
             teil(L * 2 / 5)(p);
             // The reply to the range request is the full body from byte 0. Appending it to the
             // 120000 bytes present would give 420000 bytes.
             p.pakete.bereiche_ignorieren(true);
         },
         {bereich40}, {}, ""},
        {"a part file longer than the package",
         [&](PaketUmfeld& p) {
             // 300004 bytes against a known size of 300000: no range can complete this file, so
             // the download starts again without one.
             testhilfe::schreiben(p.teil(), P + "mehr");
             p.auftrag.gesamt_zip = L;
         },
         {""}, {}, ""},
        {"exactly the size: no request", [&](PaketUmfeld& p) {
             teil(L)(p);
             // The known size alone shows that the part file is complete. Without it, the step
             // would have to ask the server.
             p.auftrag.gesamt_zip = L;
         },
         {}, {}, ""},
        {"416: the part file goes, at once from 0",
         [&](PaketUmfeld& p) {
             teil(1000)(p);
             p.pakete.stoeren("p.zip", {{.status = 416}});
         },
         {"bytes=1000-", ""}, {}, ""},
        {"403: a new address, twice",
         [&](PaketUmfeld& p) { p.pakete.stoeren("p.zip", {{.status = 403}, {.status = 404}}); },
         {"", "", ""}, {}, ""},
        {"a third 403 ends",
         [&](PaketUmfeld& p) { p.pakete.stoeren("p.zip", {{.status = 403}, {.status = 401}, {.status = 403}}); },
         {"", "", ""}, {}, "paket_abruf 403", ""},
        {"500 six times, then the package",
         [&](PaketUmfeld& p) { p.pakete.stoeren("p.zip", std::vector<Paketstoerung>(6, {.status = 500})); },
         {"", "", "", "", "", "", ""}, sekunden({2, 4, 6, 8, 10, 12}), ""},
        {"500 seven times ends",
         [&](PaketUmfeld& p) { p.pakete.stoeren("p.zip", std::vector<Paketstoerung>(7, {.status = 500})); },
         {"", "", "", "", "", "", ""}, sekunden({2, 4, 6, 8, 10, 12}), "paket_abruf 500", ""},
        {"a broken connection, resumed 2 s later",
         [&](PaketUmfeld& p) { p.pakete.stoeren("p.zip", {{.abbrechen_nach = L / 2}}); },
         {"", "bytes=" + std::to_string(L / 2) + "- if=T"}, sekunden({2}), ""},
        {"broken seven times ends",
         [&](PaketUmfeld& p) { p.pakete.stoeren("p.zip", std::vector<Paketstoerung>(7, {.abbrechen_nach = 1000})); },
         {"", "bytes=1000- if=T", "bytes=2000- if=T", "bytes=3000- if=T", "bytes=4000- if=T", "bytes=5000- if=T",
          "bytes=6000- if=T"},
         sekunden({2, 2, 2, 2, 2, 2}), "netz", ""},
        {"a 206 from elsewhere is not appended",
         [&](PaketUmfeld& p) {
             teil(1000)(p);
             // The request asks for byte 1000 but the reply begins at 900; appending it would
             // store bytes 900 to 999 twice.
             p.pakete.stoeren("p.zip", {{.anfang = 900}});
         },
         {"bytes=1000-", ""}, {}, ""},
        {"a 206 without Content-Range is not appended",
         [&](PaketUmfeld& p) {
             teil(1000)(p);
             // Without Content-Range nothing confirms that the body begins at byte 1000, so the
             // part file is given up and the next request starts at 0.
             p.pakete.stoeren("p.zip", {{.ohne_laenge = true}});
         },
         {"bytes=1000-", ""}, {}, ""},
        {"no length and no known size: not taken as complete",
         [&](PaketUmfeld& p) { p.pakete.stoeren("p.zip", {{.ohne_laenge = true}}); },
         {"", "bytes=" + std::to_string(L) + "- if=T", ""}, sekunden({2}), ""},
        {"no length, the size known from the directory",
         [&](PaketUmfeld& p) {
             // The known size is what lets 300000 received bytes count as complete here. In the
             // case above it is missing, so the step waits 2 s, asks for more from byte 300000 and
             // finally loads the file anew.
             p.auftrag.gesamt_zip = L;
             p.pakete.stoeren("p.zip", {{.ohne_laenge = true}});
         },
         {""}, {}, ""},
        {"a body running past the known size is dropped each time",
         [&](PaketUmfeld& p) {
             // Claims 150000 bytes while the server sends 300000 without a length, so the excess
             // shows only while the body arrives. Each try drops the part file, which is why no
             // later request carries a Range.
             p.auftrag.gesamt_zip = L / 2;
             p.pakete.stoeren("p.zip", std::vector<Paketstoerung>(7, {.ohne_laenge = true}));
             // Nothing past the size reaches the disk.
             p.ds.vorher(testhilfe::Vorgang::loeschen, p.teil(),
                         [&p] { EXPECT_LE(fs::file_size(p.teil()), L / 2); });
         },
         {"", "", "", "", "", "", ""}, sekunden({2, 2, 2, 2, 2, 2}), "netz", ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        PaketUmfeld p;
        p.auftrag.schritt = Schritt::laden;
        p.pakete.anbieten("p.zip", P);
        // Cases with 401, 403 or 404 need this: the step then asks the account service for a new
        // address, which must have an answer ready.
        p.pakete.vorbereitung(907, "p.zip");
        f.vorher(p);
        // Read after the setup, because a case may have replaced the offered package and with it
        // the tag.
        const std::string tag = p.pakete.etag("p.zip");
        auto aus = laden(p);
        EXPECT_EQ(code(aus), f.fehler);
        std::vector<std::string> erwartet = f.erwartet;
        // Swaps only the letter T for the real tag, three characters after the start of "if=T". An
        // expectation with a literal tag, such as if="alt", does not match and stays.
        for (auto& e : erwartet)
            if (auto i = e.find("if=T"); i != std::string::npos) e.replace(i + 3, 1, tag);
        EXPECT_EQ(bereiche(p), erwartet);
        EXPECT_EQ(p.uhr.schlaefe(), f.pausen);
        // The account token belongs to the account service's requests and must not travel to the
        // package's address.
        for (const auto& a : p.server.anfragen("/pakete/p.zip")) EXPECT_EQ(a.kopfwert("x-launcher-token"), "");
        if (f.fehler.empty()) {
            // Compared inside EXPECT_TRUE so that a failure does not print two strings of 300000
            // bytes.
            EXPECT_TRUE(testhilfe::lesen(p.paket()) == f.ergebnis);
            EXPECT_FALSE(fs::exists(p.teil()));
            EXPECT_EQ(p.auftrag.gesamt_zip, f.ergebnis.size());
            // The case without a request has no reply from which a tag could be learnt.
            if (!f.erwartet.empty()) {
                EXPECT_EQ(p.auftrag.etag, p.pakete.etag("p.zip"));
            }
        } else {
            EXPECT_FALSE(fs::exists(p.paket()));
        }
    }
}

// The record is saved at each reply that starts a transfer, with what it learnt.
TEST(PaketLaden, TheRecordLearnsSizeAndTagAtOnce) {
    PaketUmfeld p;
    p.auftrag.schritt = Schritt::laden;
    p.pakete.anbieten("p.zip", P);
    // The break after 1000 bytes separates saving at the reply from saving at the end: the first
    // transfer never gets that far.
    p.pakete.stoeren("p.zip", {{.abbrechen_nach = 1000}});
    std::optional<Auftrag> gespeichert;
    auto aus = laden(p, [&](const AuftragStand&) {
        // Keeps the record found on disk at the first report only. Reading it at later reports
        // would let a late save pass unnoticed.
        if (!gespeichert) gespeichert = auftrag_lesen(p.u.ablage, 7);
    });
    ASSERT_EQ(code(aus), "");
    ASSERT_TRUE(gespeichert);
    EXPECT_EQ(gespeichert->gesamt_zip, L);
    EXPECT_EQ(gespeichert->etag, p.pakete.etag("p.zip"));
}

// Reports: the first block at once (a resume's bytes included), then at most one per 200 ms
// of the clock, each with a speed; the percentage runs within 4..70.
TEST(PaketLaden, Reports) {
    // The job's clock moves 50 ms at every look, the transfer's own clock not at all.
    struct TaktUhr : KunstUhr {
        // Four looks make up the 200 ms between reports, and time has passed at each look, so a
        // speed can be computed. The object is declared before the environment that points to it
        // and so outlives it.
        Zeitpunkt jetzt() override {
            vorstellen(50ms);
            return KunstUhr::jetzt();
        }
    } takt;
    PaketUmfeld p;
    // Replaces the job's clock only. The transfer's stall limit runs on the other clock, which
    // stands still here, so the looks cannot add up to a stall.
    p.u.uhr = &takt;
    p.auftrag.schritt = Schritt::laden;
    const std::string gross = inhalt(8u << 20);
    p.pakete.anbieten("p.zip", gross);
    p.auftrag.gesamt_zip = gross.size();
    // Resumes at 1 MiB of 8 MiB, so reports that counted only newly loaded bytes would start too
    // low.
    testhilfe::schreiben(p.teil(), gross.substr(0, 1u << 20));
    std::size_t bloecke = 0;
    p.ds.aufheben();
    ASSERT_EQ(code(laden(p)), "");
    for (const auto& zeile : p.ds.protokoll())
        if (zeile.rfind("schreiben", 0) == 0) ++bloecke;
    auto berichte = p.berichte();
    ASSERT_GE(berichte.size(), 2u);
    EXPECT_GT(berichte[0].geladen, 1u << 20);
    // At most 5 MiB of the 8 MiB: loose about the block size, yet a first report sent only near
    // the end would fail.
    EXPECT_LE(berichte[0].geladen, (1u << 20) + (4u << 20));
    EXPECT_LT(berichte.size(), bloecke / 2) << "reports are throttled";
    for (std::size_t i = 0; i < berichte.size(); ++i) {
        EXPECT_EQ(berichte[i].schritt, Schritt::laden);
        EXPECT_EQ(berichte[i].gesamt, gross.size());
        // The preparation fills 0 to 4 percent, so the bar must not fall back when the download
        // begins.
        EXPECT_GE(berichte[i].prozent, 4);
        EXPECT_LE(berichte[i].prozent, 70);
        EXPECT_GT(berichte[i].rate, 0);
        if (i) {
            EXPECT_GT(berichte[i].geladen, berichte[i - 1].geladen);
        }
    }
}

// The stall limit ends a transfer that brings nothing, and the retry resumes it: a stalled
// server cannot hold the job for ever.
TEST(PaketLaden, AStalledTransferIsRetried) {
    PaketUmfeld p;
    p.auftrag.schritt = Schritt::laden;
    p.pakete.anbieten("p.zip", P);
    p.pakete.stoeren("p.zip", {{.haengen_nach = 100000}});
    auto zukunft = testhilfe::im_hintergrund([&] {
        paket_laden(p.auftrag, p.u, p.pakete.adresse("p.zip"), p.abbruch, p.fortschritt());
        return true;
    });
    // The clock may move only once all 100000 bytes are on disk. Arriving bytes restart the stall
    // limit, so an earlier jump could be lost and the transfer would hang on.
    ASSERT_TRUE(testhilfe::warten_bis([&] { return fs::exists(p.teil()) && fs::file_size(p.teil()) == 100000; }));
    p.uhr.vorstellen(PAKET_STILLSTAND);
    auto aus = testhilfe::abwarten(zukunft, "the stalled download", std::chrono::seconds(20));
    ASSERT_EQ(code(aus), "");
    EXPECT_TRUE(testhilfe::lesen(p.paket()) == P);
    // The second request carries the tag learnt from the first reply, although the job started
    // without one.
    EXPECT_EQ(bereiche(p), (std::vector<std::string>{"", "bytes=100000- if=" + p.pakete.etag("p.zip")}));
}

// A cancel ends the step within a fraction of a second, in a stalled body as in a retry's
// pause, and the record keeps what the transfer learnt; the part file stays.
TEST(PaketLaden, CancelEndsAtOnce) {
    for (bool in_pause : {false, true}) {
        SCOPED_TRACE(in_pause ? "in a pause" : "in a stalled body");
        PaketUmfeld p;
        // The system clock keeps the 2 s pause running in real time, so the flag set after about
        // 100 ms falls inside it.
        p.u.uhr = &systemuhr();  // a real pause of 2 s
        p.auftrag.schritt = Schritt::laden;
        p.pakete.anbieten("p.zip", P);
        // Both faults leave 100000 bytes in the part file, so one wait condition serves both
        // variants.
        if (in_pause) p.pakete.stoeren("p.zip", {{.abbrechen_nach = 100000}});
        else p.pakete.stoeren("p.zip", {{.haengen_nach = 100000}});
        auto zukunft = testhilfe::im_hintergrund([&] {
            paket_laden(p.auftrag, p.u, p.pakete.adresse("p.zip"), p.abbruch, p.fortschritt());
            return true;
        });
        ASSERT_TRUE(testhilfe::warten_bis([&] { return fs::exists(p.teil()) && fs::file_size(p.teil()) == 100000; }));
        if (in_pause) std::this_thread::sleep_for(100ms);  // the transfer has broken off meanwhile
        p.abbruch = true;
        // One second is shorter than the retry's pause, so sitting the pause out would fail here.
        ASSERT_EQ(zukunft.wait_for(1s), std::future_status::ready) << "the cancel took more than a second";
        EXPECT_EQ(code(zukunft.get()), "abgebrochen");
        EXPECT_EQ(fs::file_size(p.teil()), 100000u);
        auto gespeichert = auftrag_lesen(p.u.ablage, 7);
        ASSERT_TRUE(gespeichert);
        EXPECT_EQ(gespeichert->gesamt_zip, L);
        // One request in total: the cancel must not start the pending retry.
        EXPECT_EQ(p.server.anfragen("/pakete/p.zip").size(), 1u);
    }
}

// File failures end the step with "datei" and the system's text; the part file stays.
TEST(PaketLaden, FileFailures) {
    struct Fall {
        const char* name;
        testhilfe::Vorgang vorgang;
        bool teil;  // the part file, else the package
        std::errc art;
    };
    const Fall faelle[] = {
        {"a full disk", testhilfe::Vorgang::schreiben, true, std::errc::no_space_on_device},
        {"the part file does not open", testhilfe::Vorgang::oeffnen, true, std::errc::permission_denied},
        {"the rename", testhilfe::Vorgang::umbenennen, false, std::errc::io_error},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        PaketUmfeld p;
        p.auftrag.schritt = Schritt::laden;
        p.pakete.anbieten("p.zip", P);
        // A fault is tied to an operation and a path; for the rename that path is the target,
        // hence the package and not the part file.
        p.ds.stoeren(f.vorgang, f.teil ? p.teil() : p.paket(), f.art);
        auto aus = laden(p);
        ASSERT_TRUE(std::holds_alternative<Fehler>(aus));
        EXPECT_EQ(std::get<Fehler>(aus).code, "datei");
        EXPECT_EQ(std::get<Fehler>(aus).text, std::make_error_code(f.art).message());
        EXPECT_FALSE(fs::exists(p.paket()));
        // File errors are not retried: a single request, unlike network failures with their seven
        // tries.
        EXPECT_EQ(p.server.anfragen("/pakete/p.zip").size(), 1u);
    }
    // A record that cannot be saved ends the step before a byte is written.
    PaketUmfeld p;
    p.pakete.anbieten("p.zip", P);
    // Saving the record ends in a rename onto its own path, so this fault hits the save and leaves
    // the part file's operations alone.
    p.ds.stoeren(testhilfe::Vorgang::umbenennen, auftrag_pfad(p.u.ablage.daten, 7), std::errc::io_error);
    // Compares only the five letters of the code, since code() appends the system's text.
    EXPECT_EQ(code(laden(p)).substr(0, 5), "datei");
    // The part file may be absent or empty; either shows that no package byte was written.
    EXPECT_FALSE(fs::exists(p.teil()) && fs::file_size(p.teil()) > 0);
}

// No reply at all: seven tries with the growing pauses, then "netz" with the client's text.
TEST(PaketLaden, NoReplyAtAll) {
    PaketUmfeld p;
    std::string tot;
    {
        // The server lives only inside this block. Its address stays well formed afterwards, but
        // nobody listens there, so connecting fails.
        studio::Server weg;
        tot = weg.adresse() + "/p.zip";
    }
    Fehler f;
    try {
        paket_laden(p.auftrag, p.u, tot, p.abbruch, p.fortschritt());
    } catch (const Fehler& e) {
        f = e;
    }
    // If nothing was thrown, f is still default-made and this comparison fails.
    EXPECT_EQ(f.code, "netz");
    EXPECT_FALSE(f.text.empty());
    EXPECT_EQ(p.uhr.schlaefe(), sekunden({2, 4, 6, 8, 10, 12}));
}

}  // namespace
