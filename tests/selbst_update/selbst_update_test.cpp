/*
 * Tests the launcher's self-update, from comparing versions and reading the server's record to
 * starting the installer. The first part feeds tables of inputs to plain functions. The second
 * sends update_pruefen and update_installieren through Umfeld, which joins the command table, a
 * local HTTP server and an app that records what is asked of it. The key given to Umfeld picks the
 * route: with one, the app's planned updater answers and the server sees no request; with an empty
 * or blank one, the stand reply is read and the installer downloaded and started. Replies and plan
 * have to be set before the command runs.
 */
#include "selbst_update/selbst_update.hpp"

#include <gtest/gtest.h>

#include "hilfe/netz.hpp"
#include "hilfe/testkern.hpp"
#include "installation/auftraege.hpp"
#include "kern/zwischenordner.hpp"
#include "server/api.hpp"

using namespace tarnwick;

namespace {

TEST(VersionNeuer, ComparesNumbersBeforeTheSuffix) {
    const std::tuple<const char*, const char*, bool> faelle[] = {
        {"0.2.17", "0.2.16", true},
        {"0.2.16", "0.2.16", false},
        {"0.2.16.1", "0.2.16", true},
        {"0.2.16.0", "0.2.16", false},
        {"1.0", "0.2.16", true},
        {"0.3.0-beta", "0.2.16", true},
        {"v1.0", "0.2.16", false},  // the first part counts 0
        {"v0.3", "0.2.16", true},   // 0 and 0, then 3 against 2
        {"0.10", "0.9", true},      // numbers, not text
        {"0.9", "0.10", false},
        {"0.2.15", "0.2.16", false},
        {"+1.0", "0.9", true},
        {"0.2.16-x", "0.2.16", false},
        {"0..17", "0.0.16", true},
        {"18446744073709551616", "1", false},  // too large for 64 bits: 0
        {"18446744073709551615", "1", true},
        {"", "0", false},
        {"0.2.17", "", true},
    };
    for (auto [a, b, neuer] : faelle) EXPECT_EQ(version_neuer(a, b), neuer) << a << " vs " << b;
}

const std::string BASIS = "https://www.tarnwick.de";
// 64 lower-case hex digits, the form a read record holds. The bad digests below are made from it
// by dropping, adding or swapping one character.
const std::string HASH = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A good "stand" reply with one field of its record replaced, or removed for null.
json satz(const std::string& feld = "", const json& wert = nullptr) {
    // Starts from a complete valid record each time, so that a refusal can only come from the one
    // field changed.
    json l = json::object();
    l["version"] = "0.3.0";
    l["adresse"] = BASIS + "/launcher/Tarnwick-Launcher-Setup-0.3.0.exe";
    l["sha256"] = HASH;
    l["groesse"] = 1000;
    if (!feld.empty()) {
        // null stands for removal, so this helper cannot build a field that is present with the
        // value null.
        if (wert.is_null()) l.erase(feld);
        else l[feld] = wert;
    }
    json aus = json::object();
    aus["ok"] = true;
    aus["launcher"] = l;
    return aus;
}

// The digest comes in with mixed case and must come out equal to HASH.
TEST(NeufassungLesen, AcceptsAGoodRecordAndLowerCasesTheDigest) {
    json stand = satz("sha256", "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef");
    // The limit itself still passes; the table of broken rules holds the value one byte above it.
    stand["launcher"]["groesse"] = LAUNCHER_SETUP_GRENZE;
    auto n = neufassung_lesen(BASIS, stand);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, (Neufassung{"0.3.0", BASIS + "/launcher/Tarnwick-Launcher-Setup-0.3.0.exe", HASH, LAUNCHER_SETUP_GRENZE}));
    EXPECT_TRUE(neufassung_lesen("http://127.0.0.1:8080",
                                 satz("adresse", "http://127.0.0.1:8080/launcher/x.exe")));
}

TEST(NeufassungLesen, RefusesEveryBrokenRule) {
    // The row with another host begins with the whole text of BASIS, so comparing against the bare
    // base would let it pass; the address has to go on with /launcher/ right after it. \xc2\x85 is
    // U+0085 in UTF-8, which means control characters are judged by code point and not by byte.
    // 1000.0 is refused although its value is whole, because the number's type counts.
    const std::tuple<const char*, const char*, json> faelle[] = {
        {"no version", "version", nullptr},
        {"version a number", "version", 3},
        {"no address", "adresse", nullptr},
        {"no digest", "sha256", nullptr},
        {"no size", "groesse", nullptr},
        {"size a text", "groesse", "1000"},
        {"size negative", "groesse", -1},
        {"size with a fraction", "groesse", 1000.5},
        {"size written as a float", "groesse", 1000.0},
        {"size 0", "groesse", 0},
        {"size one byte over 300 MiB", "groesse", LAUNCHER_SETUP_GRENZE + 1},
        {"63 digits", "sha256", HASH.substr(1)},
        {"65 digits", "sha256", HASH + "0"},
        {"a letter g", "sha256", "g" + HASH.substr(1)},
        {"another host", "adresse", "https://www.tarnwick.de.boese.example/launcher/x.exe"},
        {"another folder", "adresse", BASIS + "/downloads/x.exe"},
        {"launcher without slash", "adresse", BASIS + "/launcherx/x.exe"},
        {"two dots", "adresse", BASIS + "/launcher/../konto/x.exe"},
        {"a blank", "adresse", BASIS + "/launcher/a b.exe"},
        {"a backslash", "adresse", BASIS + "/launcher/a\\b.exe"},
        {"a line feed", "adresse", BASIS + "/launcher/a\nb.exe"},
        {"DEL", "adresse", BASIS + "/launcher/a\x7f.exe"},
        {"a C1 control", "adresse", BASIS + "/launcher/a\xc2\x85.exe"},
    };
    for (const auto& [name, feld, wert] : faelle) EXPECT_FALSE(neufassung_lesen(BASIS, satz(feld, wert))) << name;
    // Wrong shapes around the record, such as an array, a missing launcher or a launcher that is a
    // text, must give an empty result too and not a type exception from the JSON library.
    EXPECT_FALSE(neufassung_lesen(BASIS, json::array()));
    EXPECT_FALSE(neufassung_lesen(BASIS, json{{"ok", true}}));
    EXPECT_FALSE(neufassung_lesen(BASIS, json{{"launcher", "0.3.0"}}));
    // A letter outside ASCII is kept, so "ü" is no pass.
    EXPECT_TRUE(neufassung_lesen(BASIS, satz("adresse", BASIS + "/launcher/\xc3\xbc.exe")));
}

// The size as the server's reply writes it.
TEST(NeufassungLesen, ReadsTheSizeAsWrittenInTheReply) {
    // Changes the serialized text and parses it again, because a json value set in code would not
    // show how the parser types a number written as 1e3.
    auto mit_groesse = [](const std::string& groesse) {
        std::string text = satz().dump();
        // The size is the one place in the dump with these digits. If an earlier field ever
        // contained 1000, that one would be replaced and the size stay as it was.
        auto stelle = text.find("1000");
        return json::parse(text.replace(stelle, 4, groesse));
    };
    EXPECT_TRUE(neufassung_lesen(BASIS, mit_groesse("1000")));
    EXPECT_TRUE(neufassung_lesen(BASIS, mit_groesse("314572800")));
    // 1e3 parses as a floating-point number, just like 1000.0. 314572801 is 300 * 1024 * 1024 + 1.
    // The last value is 2^64, one more than an unsigned 64-bit integer holds, so the parser falls
    // back to a float.
    for (const char* g : {"1000.0", "1e3", "-5", "0", "314572801", "18446744073709551616"})
        EXPECT_FALSE(neufassung_lesen(BASIS, mit_groesse(g))) << g;
}

TEST(NeufassungLesen, OnlyHttpsOrLoopbackWithAPortServeAsBase) {
    for (const std::string basis : {"http://www.tarnwick.de", "http://127.0.0.1", "http://localhost:8080",
                                    "ftp://127.0.0.1:21", "http://127.0.0.2:80"}) {
        EXPECT_FALSE(neufassung_lesen(basis, satz("adresse", basis + "/launcher/x.exe"))) << basis;
    }
}

// Blanks, both kinds of slash and bytes outside ASCII are dropped, while dots stay. Without
// separators the version cannot add a folder to the path: ..\..\x leaves ....x inside the file
// name.
TEST(SetupDateiname, CleansTheVersionAndCutsItAt32) {
    EXPECT_EQ(setup_dateiname("0.3.0 beta/1"), "Tarnwick-Launcher-Setup-0.3.0beta1.exe");
    EXPECT_EQ(setup_dateiname(std::string(40, 'a')), "Tarnwick-Launcher-Setup-" + std::string(32, 'a') + ".exe");
    // The cut counts kept characters only.
    EXPECT_EQ(setup_dateiname(" / " + std::string(32, '1') + "2"), "Tarnwick-Launcher-Setup-" + std::string(32, '1') + ".exe");
    EXPECT_EQ(setup_dateiname("..\\..\\x"), "Tarnwick-Launcher-Setup-....x.exe");
    // The two bytes of "ü" are both dropped. The literal is split because \xbc1 would be read as
    // one longer hex escape.
    EXPECT_EQ(setup_dateiname("\xc3\xbc" "1"), "Tarnwick-Launcher-Setup-1.exe");
}

}  // namespace

// ---- the commands

namespace befehle {

using testhilfe::fehler_wert;
using testhilfe::sha256_hex;
using testhilfe::Umgebung;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A build with a key (any text counts as present) or without one.
struct Umfeld : testhilfe::Testkern {
    // Hands the self-update's command table and the key to Testkern; the tests then run a command
    // by name through antwort().
    explicit Umfeld(const std::string& schluessel = "") : Testkern(selbst_update_befehle(), schluessel) {}

    // The server's launcher record for `version`, with the installer's bytes.
    void satz(const std::string& version, const std::string& setup, const json& hinweise = nullptr) {
        // Uses the file name the code under test builds, so a version with a blank or slash still
        // gets an address that neufassung_lesen accepts.
        const std::string pfad = "/launcher/" + setup_dateiname(version);
        // Digest and size are taken from the very bytes served below, so the download passes its
        // check until a test replaces one of the two replies.
        json l = {{"version", version},
                  {"adresse", server.adresse() + pfad},
                  {"sha256", sha256_hex(setup)},
                  {"groesse", setup.size()}};
        if (!hinweise.is_null()) l["hinweise"] = hinweise;
        server.setze("GET", "/konto/api/stand", studio::Antwort::ok({{"launcher", l}}));
        server.setze("GET", pfad, studio::Antwort{.body = setup, .typ = "application/octet-stream"});
    }
    // Paths in the order of the log. An empty list is how the tests show that a command asked
    // nothing of the server.
    std::vector<std::string> anfragen() const {
        std::vector<std::string> aus;
        for (auto& a : server.anfragen()) aus.push_back(a.pfad);
        return aus;
    }
};

TEST(UpdatePruefen, WithoutAKeyTheServersRecord) {
    Umfeld u;
    u.satz("0.2.17", "x", json{{"de", "Neu"}, {"en", "New"}});
    // The notes come back as JSON text inside a string, not as an object; notes that are a plain
    // text or missing become an empty string.
    EXPECT_EQ(u.antwort("update_pruefen"),
              (json{{"bereit", true}, {"weg", "ersatz"}, {"version", "0.2.17"}, {"hinweise", R"({"de":"Neu","en":"New"})"}}));
    u.satz("0.3.0", "x", "Nur ein Text");
    EXPECT_EQ(u.antwort("update_pruefen")["hinweise"], "");
    u.satz("0.3.0", "x");
    EXPECT_EQ(u.antwort("update_pruefen")["hinweise"], "");
    u.satz("0.2.16", "x", json{{"de", "Neu"}});
    // The offered version equals the running one, so version is null and the key hinweise is left
    // out, although the record has notes.
    EXPECT_EQ(u.antwort("update_pruefen"), (json{{"bereit", true}, {"weg", "ersatz"}, {"version", nullptr}}));
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::ok({{"launcher", "kaputt"}}));
    // For the check, an unreadable record looks the same as nothing newer. update_installieren
    // reports the same kind of record as an error.
    EXPECT_EQ(u.antwort("update_pruefen"), (json{{"bereit", true}, {"weg", "ersatz"}, {"version", nullptr}}));
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::fehler("wartung", "Gleich wieder da", 503));
    // A refusal by the server is passed on instead: its code and text stay, and wert holds the
    // HTTP status.
    EXPECT_EQ(u.antwort("update_pruefen"), (json{{"code", "wartung"}, {"text", "Gleich wieder da"}, {"wert", 503}}));
    EXPECT_TRUE(u.app.gebaut().empty());  // no updater without a key
    // White space alone is no key.
    Umfeld leer(" \n\t");
    leer.satz("0.2.17", "x");
    EXPECT_EQ(leer.antwort("update_pruefen")["weg"], "ersatz");
}

TEST(UpdatePruefen, WithAKeyTheSignedRouteAlone) {
    Umfeld u("schluessel");
    u.satz("0.9.0", "x");
    // The record offers 0.9.0, yet version is null, because with a key the updater's answer alone
    // counts.
    EXPECT_EQ(u.antwort("update_pruefen"), (json{{"bereit", true}, {"weg", "signiert"}, {"version", nullptr}}));
    u.app.plan.pruefung = std::optional<Aktualisierung>{{"0.3.1", "Hinweise"}};
    EXPECT_EQ(u.antwort("update_pruefen"),
              (json{{"bereit", true}, {"weg", "signiert"}, {"version", "0.3.1"}, {"hinweise", "Hinweise"}}));
    u.app.plan.pruefung = std::optional<Aktualisierung>{{"0.3.1", std::nullopt}};
    // Missing notes stay null on this route, where the route "ersatz" gives an empty string.
    EXPECT_EQ(u.antwort("update_pruefen")["hinweise"], nullptr);

    // A failing feed fails the check: no route "ersatz", nothing asked of the server.
    u.app.plan.pruefung = std::string("feed not reachable");
    EXPECT_EQ(u.antwort("update_pruefen"), fehler_wert("update", "feed not reachable"));
    // The faults pile up, since the earlier ones stay in the plan. The replies thus also show the
    // order: a build error hides the failing check, and an unreadable address hides both.
    u.app.plan.baufehler = "refused";
    EXPECT_EQ(u.antwort("update_pruefen"), fehler_wert("update", "refused"));
    u.app.plan.adresse_unlesbar = true;
    EXPECT_EQ(u.antwort("update_pruefen"), fehler_wert("update"));
    EXPECT_TRUE(u.anfragen().empty());
}

// The feeds: the configured one for the built-in server, else the base's own.
TEST(UpdaterBauen, TheFeedOfTheServerBase) {
    testhilfe::AufnahmeApp app;
    app.feeds = {"https://konfiguriert.example/launcher/aktuell.json"};
    // The configured feed goes with the built-in server. Any other base gets
    // /launcher/aktuell.json attached, so a launcher pointed at a local server asks that one for
    // updates.
    updater_bauen(app, eingebauter_server());
    updater_bauen(app, "http://127.0.0.1:8080");
    EXPECT_EQ(app.gebaut(), (std::vector<std::vector<std::string>>{{"https://konfiguriert.example/launcher/aktuell.json"},
                                                                   {"http://127.0.0.1:8080/launcher/aktuell.json"}}));
}

TEST(UpdateInstallieren, NotWhileAJobIsRegistered) {
    for (const char* schluessel : {"", "schluessel"}) {
        Umfeld u(schluessel);
        u.satz("0.3.0", "x");
        // Registers a job without running one. The entry in the map is enough to refuse, so a job
        // still waiting for its turn blocks the update as well.
        u.kern->auftraege->laufende.mit([](KartenMap<Abbruch>& l) { l[7] = neuer_abbruch(); });  // waiting
        EXPECT_EQ(u.antwort("update_installieren", {{"weg", "ersatz"}}), fehler_wert("laeuft_noch"));
        // The refusal must come before the first request and before an updater is built, on both
        // routes.
        EXPECT_TRUE(u.anfragen().empty());
        EXPECT_TRUE(u.app.gebaut().empty());
    }
}

// Which route each `weg` takes: without a key always "ersatz", with one always "signiert".
TEST(UpdateInstallieren, TheRouteOfEachWeg) {
    const std::vector<json> wege = {json{{"weg", "signiert"}}, json{{"weg", "SIGNIERT"}}, json{{"weg", "ersatz"}},
                                    json{{"weg", nullptr}}, json::object()};
    for (const auto& argumente : wege) {
        // The record offers the running version, so the command stops after the stand request with
        // update_aktuell. That code and the single request identify the route without a download.
        Umfeld ohne;
        ohne.satz("0.2.16", "x");
        EXPECT_EQ(ohne.antwort("update_installieren", argumente), fehler_wert("update_aktuell")) << argumente;
        EXPECT_EQ(ohne.anfragen(), std::vector<std::string>{"/konto/api/stand"});
        EXPECT_TRUE(ohne.app.gebaut().empty());

        Umfeld mit("schluessel");
        mit.satz("0.3.0", "x");
        mit.app.plan.pruefung = std::optional<Aktualisierung>{};  // nothing newer
        // Nothing newer is a plain success with null here, while the other route reports
        // update_aktuell. No restart may follow.
        EXPECT_EQ(mit.antwort("update_installieren", argumente), nullptr) << argumente;
        EXPECT_EQ(mit.app.gebaut().size(), 1u);
        EXPECT_TRUE(mit.anfragen().empty());  // never the launcher record
        EXPECT_EQ(mit.app.neustarts(), 0);
    }
}

TEST(UpdateInstallieren, TheSignedRouteRestartsAfterTheInstallation) {
    Umfeld u("schluessel");
    u.app.plan.pruefung = std::optional<Aktualisierung>{{"0.3.0", std::nullopt}};
    // Each pair is the size of one piece and the announced total. The events carry the running sum
    // instead: 100, then 200, then 250 of 250.
    u.app.plan.stuecke = {{100, 250}, {100, 250}, {50, 250}};
    EXPECT_EQ(u.antwort("update_installieren", {{"weg", "signiert"}}), nullptr);
    EXPECT_EQ(u.app.installationen(), 1);
    EXPECT_EQ(u.app.neustarts(), 1);
    // The signed route asks for a restart and not for the end of the program, which belongs to the
    // route "ersatz".
    EXPECT_TRUE(u.app.beendet().empty());
    EXPECT_EQ(u.app.ereignisse("update"), (std::vector<json>{{{"geladen", 100}, {"gesamt", 250}},
                                                             {{"geladen", 200}, {"gesamt", 250}},
                                                             {{"geladen", 250}, {"gesamt", 250}}}));
    // No length announced: gesamt null.
    Umfeld v("schluessel");
    v.app.plan.pruefung = std::optional<Aktualisierung>{{"0.3.0", std::nullopt}};
    v.app.plan.stuecke = {{10, std::nullopt}};
    EXPECT_EQ(v.antwort("update_installieren"), nullptr);
    EXPECT_EQ(v.app.ereignisse("update"), (std::vector<json>{{{"geladen", 10}, {"gesamt", nullptr}}}));
    // A failed installation: "update" with its text, no restart.
    Umfeld w("schluessel");
    w.app.plan.pruefung = std::optional<Aktualisierung>{{"0.3.0", std::nullopt}};
    w.app.plan.installationsfehler = "the update's signature does not match the download";
    EXPECT_EQ(w.antwort("update_installieren"), fehler_wert("update", "the update's signature does not match the download"));
    EXPECT_EQ(w.app.neustarts(), 0);
}

TEST(UpdateInstallieren, TheRouteErsatzRecordAndDownload) {
    Umfeld u;
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::ok({{"launcher", "x"}}));
    EXPECT_EQ(u.antwort("update_installieren"), fehler_wert("update"));
    u.server.setze("GET", "/konto/api/stand", studio::Antwort::fehler("wartung", "", 503));
    EXPECT_EQ(u.antwort("update_installieren")["code"], "wartung");
    // A download that fails its check: the download's Fehler, no file, no end.
    u.satz("0.3.0", "das Setup");
    // The record still announces digest and size of "das Setup", while the body is one byte
    // longer. The extra byte shows up as update_pruefsumme.
    u.server.setze("GET", "/launcher/Tarnwick-Launcher-Setup-0.3.0.exe", studio::Antwort{.body = "das Setup!"});
    EXPECT_EQ(u.antwort("update_installieren"), fehler_wert("update_pruefsumme"));
    // Bytes that failed the check must not stay under the path from which the installer would be
    // started.
    EXPECT_FALSE(fs::exists(setup_pfad("0.3.0")));
    EXPECT_TRUE(u.app.beendet().empty());
}

// Test mode with LAUNCHER_UPDATE_PROTOKOLL: the file's two lines instead of the start,
// replaced on a second run, and the launcher keeps running.
TEST(UpdateInstallieren, TheTestHookWritesItsTwoLines) {
    Umfeld u;
    // Adds just the hook's variable. Test mode depends on LAUNCHER_DATEN, which is already set
    // here.
    Umgebung protokoll{"LAUNCHER_UPDATE_PROTOKOLL", (u.t / "protokoll.txt").c_str()};
    const std::string setup(200000, 's');
    u.satz("0.3.0 beta/1", setup);
    // The second pass finds the installer and the log of the first. Appending would leave four
    // lines in the log and fail the comparison.
    for (int lauf = 0; lauf < 2; ++lauf) {
        EXPECT_EQ(u.antwort("update_installieren", {{"weg", "ersatz"}}), nullptr);
        const fs::path pfad = u.zwischen("Tarnwick Launcher Update") / "Tarnwick-Launcher-Setup-0.3.0beta1.exe";
        EXPECT_EQ(setup_pfad("0.3.0 beta/1"), pfad);
        EXPECT_EQ(testhilfe::lesen(pfad), setup);
        EXPECT_EQ(testhilfe::lesen(u.t / "protokoll.txt"), pfad.string() + "\n/P /UPDATE /R\n");
    }
    EXPECT_TRUE(u.app.beendet().empty());
    auto schritte = u.app.ereignisse("update");
    ASSERT_FALSE(schritte.empty());
    // How many pieces arrive is up to the transfer, so just the last event is fixed: everything
    // loaded.
    EXPECT_EQ(schritte.back(), (json{{"geladen", setup.size()}, {"gesamt", setup.size()}}));
}

// Without the hook the installer really starts, with its three arguments; then the end of the
// program is asked for, with exit code 0.
TEST(UpdateInstallieren, TheInstallerStartsAndTheProgramEnds) {
    // The first pass has test mode without the hook's variable, the second the variable without
    // test mode. Neither alone may replace the real start.
    for (bool testhook_ohne_daten : {false, true}) {
        Umfeld u;
        const fs::path protokoll = u.t / "setup-aufruf.txt";
        // The started program inherits this variable and writes its own path and arguments to the
        // file, which is how the test sees the start.
        Umgebung aufruf{"STUDIO_SETUP_PROTOKOLL", protokoll.c_str()};
        // LAUNCHER_UPDATE_PROTOKOLL alone, without test mode, starts the installer too.
        std::optional<Umgebung> ohne_daten, haken;
        // The settings sit in optionals declared outside, because variables local to this block
        // would end at its brace, before the command runs.
        if (testhook_ohne_daten) {
            haken.emplace("LAUNCHER_UPDATE_PROTOKOLL", (u.t / "nie.txt").c_str());
            ohne_daten.emplace("LAUNCHER_DATEN", nullptr);
        }
        Umgebung tmp{"TMPDIR", u.t.pfad().c_str()};
        // Serves a real program from the build folder, so that the downloaded file can be run.
        u.satz("0.3.0", testhilfe::lesen(testhilfe::im_build("studio-setup")));
        EXPECT_EQ(u.antwort("update_installieren"), nullptr);
        // The command does not wait for the installer, so its log may appear after the reply.
        ASSERT_TRUE(testhilfe::warten_bis([&] { return fs::exists(protokoll); })) << "the installer did not start";
        const fs::path pfad = setup_pfad("0.3.0");
        EXPECT_EQ(testhilfe::lesen(protokoll), pfad.string() + "\n/P\n/UPDATE\n/R\n");
        EXPECT_EQ(u.app.beendet(), std::vector<int>{0});
        EXPECT_FALSE(fs::exists(u.t / "nie.txt"));
    }
}

TEST(SetupAusfuehren, AStartFailureNamesTheSystemsNumber) {
    testhilfe::TempOrdner t;
    // Without LAUNCHER_DATEN the hook is out of play and the start is really tried.
    Umgebung daten{"LAUNCHER_DATEN", nullptr};
    // The file exists but has no format the system can run, so the start fails with ENOEXEC. That
    // number has to reach the caller in the text and not get lost in a child process.
    testhilfe::schreiben(t / "kaputt.exe", "MZ kein Programm dieses Systems");
    try {
        setup_ausfuehren(t / "kaputt.exe", plattform::system_dateisystem());
        // Without this line a call that throws nothing would pass the test.
        ADD_FAILURE() << "started";
    } catch (const Fehler& f) {
        EXPECT_EQ(f, fehler_mit_text("update", "Setup startet nicht (" + std::to_string(ENOEXEC) + ")"));
    }
    try {
        setup_ausfuehren(t / "fehlt.exe", plattform::system_dateisystem());
        ADD_FAILURE() << "started";
    } catch (const Fehler& f) {
        // A missing file is reported as "datei", apart from a file that is there but does not
        // start.
        EXPECT_EQ(f.code, "datei");
    }
}

}  // namespace befehle
