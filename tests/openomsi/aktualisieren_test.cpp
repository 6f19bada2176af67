/*
 * Runs the openomsi_aktualisieren command against a local release feed and a prepared installation
 * folder, and checks its reply, the files, the events and the requests it made. An Umfeld
 * publishes a release newer than the installed one; a test changes what it needs before calling
 * rufen. The command looks up the release ("suche"), downloads the archive ("laden") and swaps the
 * files ("tauschen"), and a failure on the way must leave the folder as it was. The kern's single
 * slot and its cached openOMSI state are shared with the other commands, so tests check both after
 * a call.
 */
#include "openomsi/aktualisieren.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>

#include "hilfe/dateibaum.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/openomsi_feed.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/prozesse.hpp"
#include "hilfe/zip_bau.hpp"
#include "kern/zwischenordner.hpp"
#include "openomsi/auftrag.hpp"
#include "openomsi/stand.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/startmerker.hpp"

using namespace tarnwick;
using testhilfe::fehler_der_antwort;
using testhilfe::fehler_erwartet;
using testhilfe::openomsi_phase;
using R = Rueckgabe::Art;
using testhilfe::lesen;
using testhilfe::schreiben;
namespace fs = std::filesystem;

namespace {

// Goes into the release tag, the download path and the archive's name. It has to match the
// u"1.5.0" given to exe_bytes, because an archive whose program reports another version is
// refused.
const std::string NEU = "1.5.0";

// Builds a program image whose version resource carries the given text. Tests call it again to
// compare with the installed file, so equal input has to give equal bytes.
std::string exe_bytes(const std::u16string& version) {
    return testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", version)).bytes;
}

// openOMSI 1.4 installed by the set-up into the target folder, updated once before (its list
// names "alt.dll", which the new release lacks), with a user's mod; the release 1.5.0 with
// its set-up and its archive.
struct Umfeld : testhilfe::OpenomsiFeedUmfeld {
    fs::path inst = ziel();
    // Stored, not compressed: the unpacked release is then no larger than the archive, which the
    // space cases count with.
    std::string archiv = testhilfe::zip_bauen({{.name = "openomsi.exe", .daten = exe_bytes(u"1.5.0")},
                                              {.name = "core.dll", .daten = "core neu"},
                                              {.name = "plugin.dll", .daten = "plugin"}});

    // Against the release, core.dll is replaced, plugin.dll is new and alt.dll is dropped, so one
    // update covers each kind of change. mods/bus.cfg is missing from the list of program files
    // and has to stay untouched.
    Umfeld() {
        testhilfe::exe_legen(inst, u"openOMSI", u"1.4");
        schreiben(inst / "core.dll", "core alt");
        schreiben(inst / "alt.dll", "alt");
        schreiben(inst / ".openomsi-files", "openomsi.exe\ncore.dll\nalt.dll\n");
        schreiben(inst / "mods" / "bus.cfg", "des Nutzers");
        veroeffentlichen(NEU, "setup", archiv);
    }

    // The tag has a leading v but the file name is built from the bare version, so the path
    // contains "v1.5.0/" followed by zip_name("1.5.0").
    std::string zip_pfad() const { return feed::DOWNLOAD_PFAD + "v" + NEU + "/" + zip_name(NEU); }
    fs::path geladene_datei() const { return zwischenordner(OPENOMSI_ORDNER) / zip_name(NEU); }
    std::vector<std::string> ordnerbild() const { return testhilfe::dateien_unter(inst); }
    // The files' paths alone.
    std::vector<std::string> namen() const {
        std::vector<std::string> aus;
        // An entry is the path, then "=" and more. The cut is at the first "=", so a test file
        // with that character in its path would be shortened.
        for (const auto& eintrag : ordnerbild()) aus.push_back(eintrag.substr(0, eintrag.find('=')));
        std::sort(aus.begin(), aus.end());
        return aus;
    }
    // The release with its archive asset changed.
    void zip_aendern(const std::function<void(json&)>& aendern) {
        // Works on a copy and republishes only the record. The served archive keeps its bytes, so
        // a changed digest or size no longer fits the download.
        json zip = zip_asset;
        aendern(zip);
        f.release(feed::Feed::release_record("v" + NEU, {setup_asset, zip}));
    }
    // The task uses this Umfeld, which has to outlive it. The future from std::async waits in its
    // destructor, so a future declared after the Umfeld finishes first.
    std::future<Rueckgabe> im_hintergrund() {
        return std::async(std::launch::async, [this] { return rufen("openomsi_aktualisieren"); });
    }
};


// A marker for the table of outcomes, compared with the expected value and not with the command's
// reply.
const json ERFOLG = "updated";

}  // namespace

// A whole update: the phases in order, the new program files in place with the backups and
// both lists, the user's files untouched, the archive gone, the slot free and the cached state
// forgotten; the reply names the installation with its new version, the old version and the
// swap.
TEST(OpenomsiAktualisieren, UpdatesInPlaceAndNamesWhatItSwapped) {
    Umfeld u;
    // Filled first, since otherwise finding the cached state empty at the end would prove nothing.
    u.puffer_fuellen();
    const std::string alte_exe = lesen(u.inst / "openomsi.exe");

    Rueckgabe r = u.rufen("openomsi_aktualisieren");
    ASSERT_EQ(r.art, R::Erfolg) << r.json;
    // Comparing the text also fixes the order of the keys and of the names within "ersetzt".
    EXPECT_EQ(r.json, R"({"installation":{"ordner":")" + u.inst.string() +
                          R"(","version":"1.5.0","quelle":"setup"},"alt":"1.4",)"
                          R"("tausch":{"ersetzt":["core.dll","openomsi.exe"],"neu":["plugin.dll"],"beiseite":["alt.dll"]}})");

    // A replaced file appears twice, once with .old-update. plugin.dll has no backup because
    // nothing was there before, and alt.dll remains only as its backup.
    EXPECT_EQ(u.namen(), (std::vector<std::string>{".openomsi-files", ".openomsi-files.old-update",
                                                   ".openomsi-previous", "alt.dll.old-update", "core.dll",
                                                   "core.dll.old-update", "mods/bus.cfg", "openomsi.exe",
                                                   "openomsi.exe.old-update", "plugin.dll"}));
    // The new list is sorted and names the release's files alone; the backup keeps the old list
    // byte for byte, alt.dll included.
    EXPECT_EQ(lesen(u.inst / ".openomsi-files"), "core.dll\nopenomsi.exe\nplugin.dll\n");
    EXPECT_EQ(lesen(u.inst / ".openomsi-files.old-update"), "openomsi.exe\ncore.dll\nalt.dll\n");
    EXPECT_EQ(lesen(u.inst / ".openomsi-previous"), "1.4");
    EXPECT_EQ(lesen(u.inst / "alt.dll.old-update"), "alt");
    EXPECT_EQ(lesen(u.inst / "core.dll"), "core neu");
    EXPECT_EQ(lesen(u.inst / "core.dll.old-update"), "core alt");
    EXPECT_EQ(lesen(u.inst / "mods" / "bus.cfg"), "des Nutzers");
    // EXPECT_TRUE on the comparison keeps the binary image out of the failure output.
    EXPECT_TRUE(lesen(u.inst / "openomsi.exe") == exe_bytes(u"1.5.0"));
    EXPECT_TRUE(lesen(u.inst / "openomsi.exe.old-update") == alte_exe);
    EXPECT_EQ(lesen(u.inst / "plugin.dll"), "plugin");

    const std::uint64_t n = u.archiv.size();
    const auto ereignisse = u.ereignisse();
    // The checks below need a first, a second and a last event, so a shorter list has to end the
    // test here.
    ASSERT_GE(ereignisse.size(), 3u);
    EXPECT_EQ(ereignisse.front(), openomsi_phase("suche", 0, 0));
    EXPECT_EQ(ereignisse[1], openomsi_phase("laden", 0, n));
    EXPECT_EQ(ereignisse.back(), openomsi_phase("tauschen", n, n));
    // Covers the progress events between the first "laden" and the final "tauschen". With exactly
    // three events the loop does not run, since 2 + 1 < 3 is false.
    for (std::size_t i = 2; i + 1 < ereignisse.size(); ++i) EXPECT_EQ(ereignisse[i]["phase"], "laden");
    EXPECT_FALSE(fs::exists(u.geladene_datei()));
    EXPECT_EQ(u.f.anfragen(feed::RELEASE_PFAD).size(), 1u);
    EXPECT_TRUE(u.frei());
    EXPECT_TRUE(u.puffer_leer());

    // Now up to date: the second call asks the feed again and ends before any download.
    EXPECT_EQ(fehler_der_antwort(u.rufen("openomsi_aktualisieren")), fehler_erwartet("openomsi_aktuell"));
    EXPECT_EQ(u.f.anfragen(feed::RELEASE_PFAD).size(), 2u);
    // The count stays at one, the download of the first call.
    EXPECT_EQ(u.f.anfragen(u.zip_pfad()).size(), 1u);
}

// Every way an update ends before or at the swap: the installation as it was, nothing left
// in the temporary folder, the slot free, the cached state forgotten, and the feed and the
// archive asked only as far as the command got.
TEST(OpenomsiAktualisieren, Outcomes) {
    // The order counts: the checks below compare with >=, so a case marked archiv also expects the
    // release to have been requested.
    enum Bis { nichts, release, archiv };
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> vorbereiten;
        // Called after the command has run, because some expected values depend on the case's own
        // Umfeld, such as the size of its archive.
        std::function<json(Umfeld&)> erwartet;  // the Fehler, or ERFOLG
        Bis gefragt;                             // what the feed was asked for
    };
    auto fehler = [](std::string code, std::string text = "", json wert = nullptr) {
        // Captures by value, as the returned function outlives the parameters of the outer one.
        return [=](Umfeld&) { return fehler_erwartet(code, text, wert); };
    };
    auto erfolg = [](Umfeld&) { return ERFOLG; };
    // 16 MiB and 64 MiB. For an archive of n bytes the download needs n + 16777216 free and the
    // installation 2 * n + 67108864. The numbers have to agree with those the command uses.
    const std::uint64_t reserve_laden = 16777216, reserve_update = 67108864;
    // The download's drive and the installation's drive, each just short or just enough.
    auto platz = [&](bool installation, std::uint64_t fehlt) {
        // fehlt is the number of bytes missing: 1 must stop the update, and 0 leaves exactly the
        // required amount, which must be enough.
        return [=](Umfeld& u) {
            const std::uint64_t n = u.archiv.size();
            const std::uint64_t noetig = installation ? 2 * n + reserve_update : n + reserve_laden;
            u.volumen->frei_fuer = [=, inst = u.inst](const fs::path& p) -> std::optional<std::uint64_t> {
                // Both sides are truth values, so this picks only the drive under test. With
                // installation true, the folder itself gets noetig - fehlt and another path gets
                // no figure. A drive without a figure does not stop the update, as the cases with
                // just enough space show.
                if ((p == inst) == installation) return noetig - fehlt;
                return std::nullopt;
            };
        };
    };
    auto platz_fehler = [&](bool installation) {
        return [=](Umfeld& u) {
            const std::uint64_t n = u.archiv.size();
            // The same sum as in platz. The expected "frei" is one byte less, so this belongs with
            // a fehlt of 1.
            const std::uint64_t noetig = installation ? 2 * n + reserve_update : n + reserve_laden;
            return fehler_erwartet("platz", "", {{"noetig", noetig}, {"frei", noetig - 1}, {"ordner", "/mnt/platte"}});
        };
    };
    // Versions compare by number with missing parts as zero, so 1.4 equals 1.4.0 and a blocked
    // "1.5" could be mistaken for 1.5.0; blocking therefore goes by the exact text. An installed
    // text that does not compare ends as up to date after the feed was asked, while a test build
    // or a missing version ends before that.
    const Fall faelle[] = {
        {"1.4 against 1.4.0", [](Umfeld& u) { u.veroeffentlichen("1.4.0", "setup", u.archiv); },
         fehler("openomsi_aktuell"), release},
        {"an older release", [](Umfeld& u) { u.veroeffentlichen("1.3.9", "setup", u.archiv); },
         fehler("openomsi_aktuell"), release},
        {"an installed version that does not compare",
         [](Umfeld& u) { testhilfe::exe_legen(u.inst, u"openOMSI", u"Vorschau"); }, fehler("openomsi_aktuell"), release},
        {"a test build installed", [](Umfeld& u) { testhilfe::exe_legen(u.inst, u"openOMSI", u"1.4-pr3"); },
         fehler("openomsi_unbekannt"), nichts},
        {"no version installed", [](Umfeld& u) { testhilfe::exe_legen(u.inst, u"openOMSI"); },
         fehler("openomsi_unbekannt"), nichts},
        {"no installation", [](Umfeld& u) { fs::remove_all(u.inst); }, fehler("openomsi_fehlt"), nichts},
        // Before the discovery: without an installation too.
        {"the switch offers no add-on",
         [](Umfeld& u) {
             u.schalter({{"angebot", false}});
             // With the folder gone, a command that looked for the installation first would answer
             // openomsi_fehlt instead.
             fs::remove_all(u.inst);
         },
         fehler("openomsi_aus"), nichts},
        {"the server cannot be reached", [](Umfeld& u) { u.studio.stoppen(); }, erfolg, archiv},
        {"the release is blocked", [](Umfeld& u) { u.schalter({{"gesperrt", {"1.5.0"}}}); },
         fehler("openomsi_kaputt", "", {{"version", "1.5.0"}}), release},
        {"a blocked text that is only equal as a version", [](Umfeld& u) { u.schalter({{"gesperrt", {"1.5"}}}); },
         erfolg, archiv},
        {"the release is faulty", [](Umfeld& u) { u.f.health({{"bad", {"v1.5.0"}}}); },
         fehler("openomsi_kaputt", "", {{"version", "1.5.0"}}), release},
        {"no archive", [](Umfeld& u) { u.veroeffentlichen(NEU, "setup", std::nullopt); }, fehler("openomsi_release"),
         release},
        {"the feed fails", [](Umfeld& u) { u.f.release_antwort(studio::Antwort::json({{"message", "down"}}, 503)); },
         fehler("openomsi_github", "Status 503"), release},
        {"cancelled before the download",
         [](Umfeld& u) {
             // The cancel arrives while the command waits for the release. The reply that follows
             // is valid, so only the cancel can keep the archive from being requested.
             u.f.server().setze("GET", feed::RELEASE_PFAD, [&u](const studio::Anfrage&) {
                 openomsi_abbrechen(*u.kern);
                 json assets = {u.setup_asset, u.zip_asset};
                 return studio::Antwort::json(feed::Feed::release_record("v" + NEU, assets));
             });
         },
         fehler("abgebrochen"), release},
        {"a wrong checksum", [](Umfeld& u) { u.zip_aendern([](json& a) { a["digest"] = "sha256:" + std::string(64, 'a'); }); },
         fehler("openomsi_pruefsumme"), archiv},
        {"a wrong size", [](Umfeld& u) { u.zip_aendern([](json& a) { a["size"] = a["size"].get<std::uint64_t>() - 1; }); },
         fehler("openomsi_pruefsumme"), archiv},
        {"the archive is missing",
         [](Umfeld& u) { u.f.server().setze("GET", u.zip_pfad(), studio::Antwort::fehler("x", "", 404)); },
         fehler("openomsi_github", "Status 404"), archiv},
        {"too little space for the download", platz(false, 1), platz_fehler(false), release},
        {"just enough space for the download", platz(false, 0), erfolg, archiv},
        {"too little space beside the installation", platz(true, 1), platz_fehler(true), release},
        {"just enough space beside the installation", platz(true, 0), erfolg, archiv},
        {"an archive without the add-on",
         [](Umfeld& u) {
             u.archiv = testhilfe::zip_bauen({{.name = "core.dll", .daten = "core neu"}});
             // Publishing again makes size and digest fit the new bytes. The download then passes
             // its check, and the failure comes from the content.
             u.veroeffentlichen(NEU, "setup", u.archiv);
         },
         fehler("openomsi_archiv", "ohne openomsi.exe"), archiv},
        {"an archive of another version",
         [](Umfeld& u) {
             u.archiv = testhilfe::zip_bauen({{.name = "openomsi.exe", .daten = exe_bytes(u"1.4.1")}});
             u.veroeffentlichen(NEU, "setup", u.archiv);
         },
         fehler("openomsi_archiv", "openOMSI 1.4.1"), archiv},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        u.puffer_fuellen();
        f.vorbereiten(u);
        // Taken after vorbereiten, because some cases change or remove the folder themselves.
        const auto vorher = u.ordnerbild();
        Rueckgabe r = u.rufen("openomsi_aktualisieren");
        const json erwartet = f.erwartet(u);
        if (erwartet == ERFOLG) {
            ASSERT_EQ(r.art, R::Erfolg) << r.json;
            EXPECT_EQ(json::parse(r.json)["installation"]["version"], NEU);
            EXPECT_EQ(lesen(u.inst / "core.dll"), "core neu");
        } else {
            EXPECT_EQ(fehler_der_antwort(r), erwartet);
            EXPECT_TRUE(u.ordnerbild() == vorher) << "the installation changed";
        }
        // Both sides are truth values, so a request too many fails as well as one too few. For a
        // case marked release, the release must have been requested and the archive not.
        EXPECT_EQ(!u.f.anfragen(feed::RELEASE_PFAD).empty(), f.gefragt >= release);
        EXPECT_EQ(!u.f.anfragen(u.zip_pfad()).empty(), f.gefragt >= archiv);
        EXPECT_FALSE(fs::exists(u.geladene_datei()));
        // Checked after a success too, where the folder is not compared as a whole.
        EXPECT_FALSE(fs::exists(u.inst / ".openomsi-update"));
        EXPECT_TRUE(u.frei());
        EXPECT_TRUE(u.puffer_leer());
        const auto ereignisse = u.ereignisse();
        ASSERT_FALSE(ereignisse.empty());
        EXPECT_EQ(ereignisse.front(), openomsi_phase("suche", 0, 0));
        // "laden" is announced only once the release, the version and the free space have passed,
        // so an earlier end leaves "suche" as the sole event.
        if (f.gefragt < archiv) {
            EXPECT_EQ(ereignisse.size(), 1u);
        }
    }
}

// The add-on started from its folder stops the update before the feed is asked.
TEST(OpenomsiAktualisieren, AnAddOnRunningFromTheFolderStopsItBeforeTheFeedIsAsked) {
    Umfeld u;
    // The running file is called openomsi-helfer, not openomsi.exe, and its pid must still be
    // reported.
    testhilfe::Helfer helfer(testhilfe::programm_kopie(u.inst / "openomsi-helfer"), {"30"});
    // The picture is taken after the helper was copied in, or the copy itself would count as a
    // change.
    const auto vorher = u.ordnerbild();
    EXPECT_EQ(fehler_der_antwort(u.rufen("openomsi_aktualisieren")),
              fehler_erwartet("openomsi_offen", "", {{"pids", {helfer.pid()}}}));
    EXPECT_TRUE(u.ordnerbild() == vorher) << "the installation changed";
    EXPECT_TRUE(u.f.anfragen(feed::RELEASE_PFAD).empty());
    EXPECT_TRUE(u.frei());
}

// A second call while the first downloads fails at once and leaves the first and the cached
// state alone; a cancel ends the download, removes its file and changes nothing.
TEST(OpenomsiAktualisieren, ASecondCallAndACancelDuringTheDownload) {
    Umfeld u;
    studio::Antwort stockend{200, u.archiv, "application/octet-stream"};
    // The server stops sending after half the archive, which holds the first update in its
    // download until the cancel.
    stockend.haengen_nach = u.archiv.size() / 2;
    u.f.server().setze("GET", u.zip_pfad(), stockend);
    const auto vorher = u.ordnerbild();

    auto erster = u.im_hintergrund();
    // Waiting for received bytes makes sure that the slot is taken and the file has been created
    // before the second call.
    testhilfe::warten_bis(
        [&] {
            auto e = u.ereignisse();
            return !e.empty() && e.back()["phase"] == "laden" && e.back()["geladen"] > 0;
        },
        "the download to begin");
    EXPECT_TRUE(fs::exists(u.geladene_datei()));
    // Filled while the first update is running, so a refused call that cleared the cached state
    // would be noticed below.
    u.puffer_fuellen();

    EXPECT_EQ(fehler_der_antwort(u.rufen("openomsi_aktualisieren")), fehler_erwartet("laeuft_noch"));
    // Installing and updating share one slot, so an update in progress blocks the installation
    // too.
    EXPECT_EQ(fehler_der_antwort(u.rufen("openomsi_installieren")), fehler_erwartet("laeuft_noch"));
    EXPECT_EQ(u.kern->openomsi->openomsi_art.kopie(), "aktualisieren");
    EXPECT_FALSE(u.puffer_leer());
    EXPECT_TRUE(testhilfe::laeuft_noch(erster));

    // The cancel itself succeeds; the cancelled command reports "abgebrochen" through its own
    // reply.
    EXPECT_EQ(u.rufen("openomsi_abbrechen").art, R::Erfolg);
    EXPECT_EQ(fehler_der_antwort(testhilfe::abwarten(erster, "the cancelled update")), fehler_erwartet("abgebrochen"));
    EXPECT_FALSE(fs::exists(u.geladene_datei()));
    EXPECT_TRUE(u.ordnerbild() == vorher) << "the installation changed";
    EXPECT_TRUE(u.frei());
    // The state filled during the download is gone, so the update clears it when it ends, even
    // after a cancel.
    EXPECT_TRUE(u.puffer_leer());
    u.f.server().stoppen();
}

// Once "tauschen" is sent a cancel is too late: the update completes.
TEST(OpenomsiAktualisieren, ACancelAfterTheSwapBeganIsIgnored) {
    Umfeld u;
    u.app.bei_ereignis = [&u](const std::string& name, const std::string& text) {
        // The name is tested first, so only the text of an openomsi event is parsed. The cancel is
        // sent as soon as the swap is announced.
        if (name == "openomsi" && json::parse(text)["phase"] == "tauschen") openomsi_abbrechen(*u.kern);
    };
    Rueckgabe r = u.rufen("openomsi_aktualisieren");
    // A cancel honoured at this point could leave old and new files mixed, so the reply must be a
    // success and not "abgebrochen".
    ASSERT_EQ(r.art, R::Erfolg) << r.json;
    EXPECT_TRUE(lesen(u.inst / "openomsi.exe") == exe_bytes(u"1.5.0"));
    EXPECT_TRUE(u.frei());
}
