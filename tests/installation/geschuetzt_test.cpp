/*
 * Checks how single records and line lists are sealed, stored and read back in a scratch folder,
 * through a file system double that logs operations and can be told to fail. A whole-file record
 * is written to a `.neu` file and then renamed over the `.dat` file, so a failed write leaves the
 * earlier record readable. Line lists hold one sealed, unpadded base64 record per line, and lines
 * that can't be read are skipped. Writing reports failure by throwing `Fehler`, while reading
 * treats missing or damaged data as absent.
 */
#include "installation/geschuetzt.hpp"

#include <gtest/gtest.h>

#include "grundlage/base64.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "installation/zeilenliste.hpp"

using namespace tarnwick;
using testhilfe::StoerDateisystem;
using testhilfe::TempOrdner;
using testhilfe::Vorgang;

namespace {

const std::string SUMME(64, 'b');

// Two calls with the same arguments compare equal, so a test can rebuild the expected record
// instead of keeping it. `version` is the field that tells an earlier write from a later one.
Auftrag auftrag(std::uint64_t karte, const std::string& version = "1.0") {
    Auftrag a;
    a.karte = karte;
    a.kauf = 3;
    a.titel = {"Karte", "Map"};
    a.version = version;
    a.omsi = "/spiel";
    a.zwischen = "/zwischen";
    return a;
}

// The size is taken from the path's length, so "maps/a" gives 6 and the path alone decides the
// whole record.
Datei datei(const std::string& pfad) { return {pfad, pfad.size(), SUMME, false, false}; }

// `schutz` is given the address of `ds`, so `ds` is declared first and is destroyed after it. A
// copied Umfeld would hand on the pointer to the source's `ds`.
struct Umfeld {
    TempOrdner t;
    StoerDateisystem ds;
    Schutz schutz{testhilfe::eigener_datenschutz(), &ds};
};

TEST(Geschuetzt, WholeFileRecordsRoundTripSealed) {
    Umfeld u;
    // Neither `neu` nor `auftraege` exists yet, so the write has to create both folders.
    const fs::path pfad = u.t / "neu/auftraege/12.dat";
    geschuetzt_json_schreiben(u.schutz, pfad, auftrag(12));
    EXPECT_EQ(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad), auftrag(12));
    // Sealed: no trace of the text in the file, and no temporary file left.
    EXPECT_EQ(testhilfe::lesen(pfad).find("karte"), std::string::npos);
    EXPECT_FALSE(fs::exists(u.t / "neu/auftraege/12.neu"));
    // The rename must be the last logged operation: the record appears under its final name only
    // once its content is complete.
    EXPECT_EQ(u.ds.protokoll().back(), "umbenennen " + (u.t / "neu/auftraege/12.neu").string() + " " + pfad.string());

    Manifest m;
    m.karte = 12;
    m.titel = {"a", "b"};
    m.dateien = {datei("maps/a")};
    geschuetzt_json_schreiben(u.schutz, u.t / "m.dat", m);
    EXPECT_EQ(geschuetzt_json_lesen<Manifest>(u.schutz, u.t / "m.dat"), m);
    // One record type is not the other.
    EXPECT_FALSE(geschuetzt_json_lesen<Auftrag>(u.schutz, u.t / "m.dat"));
}

TEST(Geschuetzt, RecordsThatReadAsAbsent) {
    Umfeld u;
    const fs::path pfad = u.t / "7.dat";
    geschuetzt_json_schreiben(u.schutz, pfad, auftrag(7));
    const std::string echt = testhilfe::lesen(pfad);
    std::string text;
    datensatz_text(text, auftrag(7));

    struct Fall {
        const char* name;
        std::string inhalt;
    };
    std::vector<Fall> faelle = {
        {"plain JSON", text},
        {"empty", ""},
        {"cut short", echt.substr(0, echt.size() - 1)},
        {"one more byte", echt + "\n"},
    };
    // Flipping one bit always changes the byte. The places cover the first byte, one near the
    // start, the middle and the last, so damage must be noticed wherever it lies.
    for (std::size_t i : {std::size_t{0}, std::size_t{12}, echt.size() / 2, echt.size() - 1}) {
        std::string kaputt = echt;
        kaputt[i] = static_cast<char>(kaputt[i] ^ 0x10);
        faelle.push_back({"one changed byte", kaputt});
    }
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        testhilfe::schreiben(pfad, f.inhalt);
        EXPECT_FALSE(geschuetzt_lesen(u.schutz, pfad));
        EXPECT_FALSE(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad));
    }
    // Another user's record.
    testhilfe::schreiben(pfad, echt);
    // The untouched bytes still read, which shows that the refusals above came from the changes
    // and the next one comes from the other protection.
    EXPECT_TRUE(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad));
    Schutz anderer{testhilfe::eigener_datenschutz(), &echtes_dateisystem()};
    EXPECT_FALSE(geschuetzt_json_lesen<Auftrag>(anderer, pfad));
    // Sealed, but not a record: "{}" and a record with a wrong-case word.
    geschuetzt_schreiben(u.schutz, pfad, "{}");
    // Unsealing succeeds here, so the refusals that follow come from parsing the record, not from
    // the seal.
    EXPECT_EQ(geschuetzt_lesen(u.schutz, pfad), "{}");
    EXPECT_FALSE(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad));
    EXPECT_FALSE(geschuetzt_json_lesen<Manifest>(u.schutz, pfad));
    std::string falsch = text;
    // 8 is the length of `wartet` with its two quotes. If the word were not in the text, `replace`
    // would throw and the test would fail rather than pass unnoticed.
    falsch.replace(falsch.find("\"wartet\""), 8, "\"Wartet\"");
    geschuetzt_schreiben(u.schutz, pfad, falsch);
    EXPECT_FALSE(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad));
    // Missing, and a folder in the record's place.
    EXPECT_FALSE(geschuetzt_lesen(u.schutz, u.t / "fehlt.dat"));
    fs::create_directory(u.t / "ordner.dat");
    EXPECT_FALSE(geschuetzt_lesen(u.schutz, u.t / "ordner.dat"));
}

TEST(Geschuetzt, AFailedWriteKeepsTheEarlierRecord) {
    struct Fall {
        const char* name;
        Vorgang vorgang;  // on the temporary file, or the record for a rename
        std::string code;
        bool neu_bleibt;
    };
    // Only a failed open comes before the temporary file exists. The other three fail later and
    // leave it behind, which the write tolerates.
    const Fall faelle[] = {
        {"flush", Vorgang::flushen, "datei", true},
        {"rename", Vorgang::umbenennen, "datei", true},
        {"write", Vorgang::schreiben, "datei", true},
        {"open", Vorgang::oeffnen, "datei", false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // A new Umfeld for each case keeps the planned failure and a leftover `.neu` file out of
        // the next one.
        Umfeld u;
        const fs::path pfad = u.t / "auftraege/5.dat";
        geschuetzt_json_schreiben(u.schutz, pfad, auftrag(5, "alt"));
        // Set only after the first write, which has to succeed. The failure is tied to the `.neu`
        // path in all four cases; for the rename that is the source.
        u.ds.stoeren(f.vorgang, u.t / "auftraege/5.neu", std::errc::no_space_on_device);
        try {
            geschuetzt_json_schreiben(u.schutz, pfad, auftrag(5, "neu"));
            ADD_FAILURE() << "no error";
        } catch (const Fehler& e) {
            EXPECT_EQ(e.code, f.code);
            EXPECT_EQ(e.text, std::make_error_code(std::errc::no_space_on_device).message());
        }
        EXPECT_EQ(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad)->version, "alt");
        EXPECT_EQ(fs::exists(u.t / "auftraege/5.neu"), f.neu_bleibt);
    }
    // The folder cannot be made.
    Umfeld u;
    u.ds.stoeren(Vorgang::ordner_anlegen, u.t / "auftraege", std::errc::read_only_file_system);
    // The inner `catch` checks the code and throws again, because EXPECT_THROW must still see the
    // Fehler leave the statement.
    EXPECT_THROW(
        try { geschuetzt_json_schreiben(u.schutz, u.t / "auftraege/5.dat", auftrag(5)); } catch (const Fehler& e) {
            EXPECT_EQ(e.code, "datei");
            throw;
        },
        Fehler);
}

TEST(Geschuetzt, FailedProtectionAndTextThatCannotBeWritten) {
    Umfeld u;
    const fs::path pfad = u.t / "5.dat";
    geschuetzt_json_schreiben(u.schutz, pfad, auftrag(5, "alt"));
    Schutz kaputt{plattform::kein_datenschutz(), &u.ds};
    try {
        geschuetzt_json_schreiben(kaputt, pfad, auftrag(5, "neu"));
        ADD_FAILURE() << "no error";
    } catch (const Fehler& e) {
        EXPECT_EQ(e, fehler_code("schutz"));
    }
    EXPECT_EQ(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad)->version, "alt");
    // The temporary file is opened before the text is sealed, so failed protection leaves it with
    // no bytes and never reaches the rename.
    EXPECT_EQ(fs::file_size(u.t / "5.neu"), 0u);  // the temporary file stays, empty
    EXPECT_THROW(schutz_anwenden(kaputt, "x", Richtung::oeffnen), Fehler);
    EXPECT_THROW(geschuetzte_zeile(kaputt, datei("a")), Fehler);

    try {
        // 0xC3 opens a two-byte UTF-8 sequence that never continues, so the text can't be written
        // as a record. The code is "daten", distinct from "schutz" and "datei".
        geschuetzt_json_schreiben(u.schutz, pfad, auftrag(5, "\xC3"));
        ADD_FAILURE() << "no error";
    } catch (const Fehler& e) {
        EXPECT_EQ(e.code, "daten");
    }
    EXPECT_EQ(geschuetzt_json_lesen<Auftrag>(u.schutz, pfad)->version, "alt");
}

// A Datei whose line leaves bits over in its last character (the sealed length is no
// multiple of three).
Datei datei_mit_rest(const Schutz& schutz) {
    // Unpadded base64 has a length divisible by 4 exactly when the byte count is a multiple of
    // three; one byte over gives 2 extra characters, two give 3. The path grows until the sealed
    // length fits. Callers seal the Datei again, so they rely on equal records sealing to equal
    // lengths.
    for (std::string pfad = "maps/x";; pfad += "x") {
        if (geschuetzte_zeile(schutz, datei(pfad)).size() % 4 != 0) return datei(pfad);
    }
}

TEST(Geschuetzt, LineFiles) {
    Umfeld u;
    auto zeile = [&](const std::string& p) { return geschuetzte_zeile(u.schutz, datei(p)); };
    const Datei rest = datei_mit_rest(u.schutz);
    std::string mit_rest = geschuetzte_zeile(u.schutz, rest);
    EXPECT_EQ(geschuetzte_zeile_lesen<Datei>(u.schutz, mit_rest), rest);
    // The same bytes with a leftover bit set: refused.
    std::string bits = mit_rest;
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // With 2 or 3 characters in the last group, its final character has 4 or 2 unused low bits,
    // all zero when well formed. Setting the lowest one turns index 0, `A`, into index 1, `B`, and
    // the decoded bytes stay the same.
    bits.back() = ALPHABET[ALPHABET.find(bits.back()) | 1];
    ASSERT_NE(bits, mit_rest);
    EXPECT_FALSE(geschuetzte_zeile_lesen<Datei>(u.schutz, bits));
    // Padding is refused, although the bytes are the same.
    auto versiegelt = base64_lesen(mit_rest, Fuellung::ohne);
    ASSERT_TRUE(versiegelt);
    const std::string gepolstert = base64_schreiben(*versiegelt);
    ASSERT_EQ(gepolstert.back(), '=');
    EXPECT_FALSE(geschuetzte_zeile_lesen<Datei>(u.schutz, gepolstert));

    Schutz anderer{testhilfe::eigener_datenschutz(), &echtes_dateisystem()};
    const std::string inhalt = zeile("a") + "\r\n" +                 // carriage return
                               "\n" +                                // empty line
                               "  " + zeile("b") + " \t\n" +         // blanks around it
                               gepolstert + "\n" +                   // padded
                               bits + "\n" +                         // leftover bits
                               geschuetzte_zeile(anderer, datei("fremd")) + "\n" +  // another user's
                               base64_schreiben(R"({"pfad":"c"})", Fuellung::ohne) + "\n" +  // not sealed
                               "kein base64!\n" +
                               zeile("a") + "\n" +                   // the same path again: both kept
                               zeile("d");                           // no line feed at the end
    const fs::path liste = u.t / "7.liste";
    testhilfe::schreiben(liste, inhalt);
    auto gelesen = geschuetzte_zeilen_lesen<Datei>(u.schutz, liste);
    // Four of the ten lines survive, in file order. Each bad line costs only itself, and the
    // reader doesn't merge equal paths.
    std::vector<Datei> erwartet = {datei("a"), datei("b"), datei("a"), datei("d")};
    EXPECT_EQ(gelesen, erwartet);
    // The lines hold Datei records; as Entpackt none reads.
    EXPECT_TRUE(geschuetzte_zeilen_lesen<Entpackt>(u.schutz, liste).empty());

    EXPECT_TRUE(geschuetzte_zeilen_lesen<Datei>(u.schutz, u.t / "fehlt.liste").empty());
    // Bytes that aren't UTF-8 void the whole list, even the good lines `a` and `b`, unlike an
    // unreadable line of plain characters, which is merely skipped.
    testhilfe::schreiben(liste, zeile("a") + "\n\xff\xfe\n" + zeile("b") + "\n");
    EXPECT_TRUE(geschuetzte_zeilen_lesen<Datei>(u.schutz, liste).empty());  // not UTF-8
}

TEST(Geschuetzt, ALineAppendedAfterOneCutShortIsKept) {
    // A full disk or a killed writer may leave the last line cut short; the next line must
    // still be read as its own, not lost with the broken one.
    Umfeld u;
    auto zeile = [&](const std::string& p) { return geschuetzte_zeile(u.schutz, datei(p)); };
    const fs::path liste = u.t / "7.liste";
    const struct {
        const char* name;
        std::string vorher;
        std::vector<Datei> danach;
    } faelle[] = {
        {"cut short", zeile("a") + "\n" + zeile("b").substr(0, 12), {datei("a"), datei("c")}},
        {"whole but without its line feed", zeile("a"), {datei("a"), datei("c")}},
        {"ended", zeile("a") + "\n", {datei("a"), datei("c")}},
        {"empty", "", {datei("c")}},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        testhilfe::schreiben(liste, f.vorher);
        datei_anhaengen(u.schutz, liste, datei("c"));
        EXPECT_EQ(geschuetzte_zeilen_lesen<Datei>(u.schutz, liste), f.danach);
    }
}

TEST(Geschuetzt, UnpackLines) {
    Umfeld u;
    Entpackt e{true, "maps/a", 4, SUMME};
    std::string z = geschuetzte_zeile(u.schutz, e);
    EXPECT_EQ(z.find('='), std::string::npos);
    // The single-line reader itself accepts a trailing carriage return, as left when a CRLF file
    // is split at line feeds.
    EXPECT_EQ(geschuetzte_zeile_lesen<Entpackt>(u.schutz, z + "\r"), e);
    // A line whose record lacks `spiel` is skipped.
    Schutz s = u.schutz;
    // Properly sealed and valid JSON, so only the absent field can cause the refusal.
    auto ohne_spiel = schutz_anwenden(s, R"({"pfad":"a","groesse":1,"pruefsumme":"s"})", Richtung::schuetzen);
    EXPECT_FALSE(geschuetzte_zeile_lesen<Entpackt>(s, base64_schreiben(ohne_spiel, Fuellung::ohne)));
}

}  // namespace
