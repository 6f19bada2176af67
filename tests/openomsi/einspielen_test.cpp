#include "openomsi/einspielen.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "openomsi/exe_fassung.hpp"

#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/openomsi_feed.hpp"
#include "hilfe/dateibaum.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/prozesse.hpp"
#include "hilfe/stoer_dateisystem.hpp"
#include "hilfe/zip_bau.hpp"

using namespace tarnwick;
using testhilfe::lesen;
using testhilfe::schreiben;
using testhilfe::TempOrdner;
using testhilfe::Vorgang;
using testhilfe::ZipEintrag;
namespace fs = std::filesystem;

namespace {

// What a folder holds: its files with their bytes and links, and its folders.
using Bild = std::pair<std::vector<std::string>, std::vector<std::string>>;
Bild bild(const fs::path& ordner) { return {testhilfe::dateien_unter(ordner), testhilfe::ordner_unter(ordner)}; }

std::string exe_bytes(const std::u16string& version) {
    return testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", version)).bytes;
}

// An installation of openOMSI 1.2.2 with a user's mod, and the release 1.2.3 as downloaded.
struct Umfeld {
    TempOrdner t;
    fs::path inst = t / "openOMSI";
    fs::path staging = inst / ".openomsi-update";
    fs::path archiv = t / "openOMSI-1.2.3-windows-x64.zip";
    testhilfe::StoerDateisystem ds;
    testhilfe::VolumenFake volumen;
    UpdateDienste dienste{.ds = ds, .volumen = volumen, .prozessdienst = plattform::system_prozesse()};

    Umfeld() {
        testhilfe::exe_legen(inst, u"openOMSI", u"1.2.2");
        schreiben(inst / "core.dll", "core alt");
        schreiben(inst / "mods" / "bus.cfg", "des Nutzers");
        packen({{.name = "openomsi.exe", .daten = exe_bytes(u"1.2.3"), .deflate = true},
                {.name = "core.dll", .daten = "core neu", .deflate = true}});
    }
    void packen(const std::vector<ZipEintrag>& eintraege) { testhilfe::zip_schreiben(archiv, eintraege); }
    testhilfe::Ausgang<OpenomsiTausch> einspielen() {
        return testhilfe::ausgang([&] { return openomsi_update_einspielen(archiv, inst, "1.2.3", "1.2.2", dienste); });
    }
    testhilfe::Ausgang<bool> entpacken() {
        return testhilfe::ausgang([&] {
            update_entpacken(archiv, staging, ds);
            return true;
        });
    }
    std::uint64_t noetig() const { return zip_groesse(archiv) + STAGING_RESERVE; }
};

template <class T>
Fehler fehler(const testhilfe::Ausgang<T>& a) {
    return std::holds_alternative<Fehler>(a) ? std::get<Fehler>(a) : Fehler{"kein Fehler", "", {}};
}

}  // namespace

TEST(EintragTeile, EntryNamesAreJudgedAsWindowsPaths) {
    using Teile = std::vector<std::string>;
    struct Fall {
        std::string name;
        std::optional<Teile> teile;
    };
    const Fall faelle[] = {
        {"openomsi.exe", Teile{"openomsi.exe"}},
        {"plugins/a.dll", Teile{"plugins", "a.dll"}},
        {"plugins\\a.dll", Teile{"plugins", "a.dll"}},
        {"plugins/", Teile{"plugins"}},
        {"a//./b\\\\c", Teile{"a", "b", "c"}},
        {"a/../b.dll", Teile{"b.dll"}},
        {"a/b/../../c", Teile{"c"}},
        {"./", Teile{}},
        {"", Teile{}},
        {"...", Teile{"..."}},
        {"a..b/c..", Teile{"a..b", "c.."}},
        {"../x.dll", std::nullopt},
        {"..", std::nullopt},
        {"a/../../x.dll", std::nullopt},
        {"a\\..\\..\\x.dll", std::nullopt},
        {"C:\\x.dll", std::nullopt},
        {"c:x.dll", std::nullopt},
        {"C:", std::nullopt},
        {"\\x.dll", std::nullopt},
        {"/x.dll", std::nullopt},
        {"\\\\server\\share\\x.dll", std::nullopt},
        {"\\\\?\\C:\\x.dll", std::nullopt},
        {std::string("a\0b.dll", 7), std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(eintrag_teile(f.name), f.teile);
    }
    // A drive only counts at the start; later on "C:" is a name like any other here.
    EXPECT_EQ(eintrag_teile("a/C:/b"), (Teile{"a", "C:", "b"}));
    EXPECT_EQ(eintrag_teile("1:x"), (Teile{"1:x"}));
}

TEST(UpdateEntpacken, TheEntryRulesOfTheStaging) {
    const std::string exe = exe_bytes(u"1.2.3");
    struct Fall {
        const char* was;
        std::vector<ZipEintrag> eintraege;
        Bild staging;
        std::function<void(Umfeld&)> vorher = {};
    };
    const Fall faelle[] = {
        {"a single top folder unpacks as it is",
         {testhilfe::zip_ordner("openOMSI-1.2.3/"),
          {.name = "openOMSI-1.2.3/openomsi.exe", .daten = exe, .deflate = true},
          {"openOMSI-1.2.3/core.dll", "c"}},
         {{"openOMSI-1.2.3/core.dll=c", "openOMSI-1.2.3/openomsi.exe=" + exe}, {"openOMSI-1.2.3"}}},
        {"__MACOSX and ._ files are skipped, __macosx is not",
         {testhilfe::zip_ordner("__MACOSX/"),
          {"__MACOSX/b.dll", "b"},
          {"__MACOSX/._a.dll", "a"},
          {"sub/._c.dll", "c"},
          {"._d.dll", "d"},
          {"__macosx/e.dll", "e"},
          {"f.dll", "f"}},
         {{"__macosx/e.dll=e", "f.dll=f"}, {"__macosx"}}},
        {"names that climb out or name a root or drive are skipped, the rest unpacked",
         {{"../x.dll", "1"},
          {"C:\\x.dll", "2"},
          {"\\x.dll", "3"},
          {"a/../../x.dll", "4"},
          {"/y.dll", "5"},
          {"ok.dll", "ok"},
          {"a\\b.dll", "b"},
          {"a/./../c.dll", "c"}},
         {{"a/b.dll=b", "c.dll=c", "ok.dll=ok"}, {"a"}}},
        {"a NUL in a name reaches the rules as a blank",
         {{.name = std::string("a\0b.dll", 7), .daten = "n", .utf8 = false}},
         {{"a b.dll=n"}, {}}},
        {"a folder entry without files makes an empty folder",
         {testhilfe::zip_ordner("plugins/"), {"data\\", ""}, {"openomsi.exe", exe}},
         {{"openomsi.exe=" + exe}, {"data", "plugins"}}},
        {"parts that differ only in case land in one folder",
         {{"Plugins/a.dll", "a"}, {"plugins/b.dll", "b"}, testhilfe::zip_ordner("PLUGINS/"), {"plugins/A.DLL", "A"}},
         {{"Plugins/a.dll=A", "Plugins/b.dll=b"}, {"Plugins"}}},
        {"a link entry becomes a plain file, no link", {testhilfe::zip_link("verweis", "../../..")}, {{"verweis=../../.."}, {}}},
        {"a leftover staging folder is removed and made afresh",
         {{"neu.dll", "neu"}},
         {{"neu.dll=neu"}, {}},
         [](Umfeld& u) {
             schreiben(u.staging / "alt.dll", "alt");
             schreiben(u.staging / "tief" / "x" / "y.dll", "y");
         }},
        {"a leftover staging link goes, not what it points to",
         {{"neu.dll", "neu"}},
         {{"neu.dll=neu"}, {}},
         [](Umfeld& u) {
             schreiben(u.t / "draussen" / "wert.txt", "bleibt");
             fs::create_directory_symlink(u.t / "draussen", u.staging);
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        if (f.vorher) f.vorher(u);
        u.packen(f.eintraege);
        ASSERT_TRUE(std::holds_alternative<bool>(u.entpacken())) << fehler(u.entpacken()).text;
        EXPECT_EQ(fs::symlink_status(u.staging).type(), fs::file_type::directory);
        EXPECT_EQ(bild(u.staging), f.staging);
        // Nothing beside the staging folder, nothing outside the installation.
        EXPECT_FALSE(fs::exists(u.t / "x.dll"));
        EXPECT_FALSE(fs::exists(u.inst / "x.dll"));
        EXPECT_EQ(lesen(u.inst / "core.dll"), "core alt");
        if (fs::exists(u.t / "draussen")) {
            EXPECT_EQ(bild(u.t / "draussen"), (Bild{{"wert.txt=bleibt"}, {}}));
        }
    }
}

TEST(UpdateEntpacken, ALinkInsideTheStagingFolderIsNotFollowed) {
    Umfeld u;
    fs::create_directories(u.t / "draussen");
    u.packen({{"a.dll", "a"}, {"lnk/x.dll", "x"}, testhilfe::zip_ordner("lnk/sub/"), {"lnk", "ueber den Link"}, {"b.dll", "b"}});
    // Something else places a link in the staging folder while it is filled.
    u.ds.vorher(Vorgang::oeffnen, u.staging / "a.dll",
                [&] { fs::create_directory_symlink(u.t / "draussen", u.staging / "lnk"); });
    ASSERT_TRUE(std::holds_alternative<bool>(u.entpacken()));
    EXPECT_TRUE(fs::is_empty(u.t / "draussen"));
    EXPECT_EQ(bild(u.staging), (Bild{{"a.dll=a", "b.dll=b", "lnk (link)"}, {}}));
}

TEST(UpdateEntpacken, AnInstallationReachedThroughALinkUnpacksIntoItsRealFolder) {
    Umfeld u;
    fs::create_directory_symlink(u.inst, u.t / "verweis");
    u.packen({{"a.dll", "a"}, {"sub/b.dll", "b"}});
    update_entpacken(u.archiv, u.t / "verweis" / OPENOMSI_STAGING, echtes_dateisystem());
    EXPECT_EQ(bild(u.staging), (Bild{{"a.dll=a", "sub/b.dll=b"}, {"sub"}}));
}

TEST(ZipGroesse, TheDirectorysSizesSummedWithoutDecompressing) {
    Umfeld u;
    u.packen({{"a.dll", std::string(1000, 'a'), true}, testhilfe::zip_ordner("b/"), {"b/c.dll", "ccc"}});
    EXPECT_EQ(zip_groesse(u.archiv), 1003u);
    // A size the directory claims counts as it stands: nothing is read to find out.
    u.packen({{.name = "a.dll", .daten = "a", .groesse = 0xFFFFFFF0u}, {"b/c.dll", "ccc"}});
    EXPECT_EQ(zip_groesse(u.archiv), 0xFFFFFFF0ull + 3);
    EXPECT_EQ(fehler(testhilfe::ausgang([&] { return zip_groesse(u.t / "fehlt.zip"); })).code, "openomsi_entpacken");
}

TEST(Schreibtest, AFileIsMadeAndGoneAgain) {
    TempOrdner t;
    testhilfe::StoerDateisystem ds;
    EXPECT_TRUE(schreibtest(t.pfad(), ds));
    EXPECT_TRUE(fs::is_empty(t.pfad()));
    // A deletion that fails leaves the empty file; the test still passed.
    ds.stoeren(Vorgang::loeschen, t / ".openomsi-write-test", std::errc::device_or_resource_busy);
    EXPECT_TRUE(schreibtest(t.pfad(), ds));
    EXPECT_EQ(lesen(t / ".openomsi-write-test"), "");
    ds.aufheben();
    ds.stoeren(Vorgang::oeffnen, t / ".openomsi-write-test", std::errc::read_only_file_system);
    EXPECT_FALSE(schreibtest(t.pfad(), ds));
    EXPECT_FALSE(schreibtest(t / "fehlt", echtes_dateisystem()));
}

TEST(UpdateVorpruefen, ProcessesFromTheFolderAndAFolderWithoutWriteAccess) {
    Umfeld u;
    EXPECT_NO_THROW(update_vorpruefen(u.inst, u.dienste));
    u.ds.stoeren(Vorgang::oeffnen, u.inst / ".openomsi-write-test", std::errc::permission_denied);
    EXPECT_EQ(fehler(testhilfe::ausgang([&] {
                  update_vorpruefen(u.inst, u.dienste);
                  return true;
              })),
              fehler_code("openomsi_schreibschutz"));
    testhilfe::Helfer helfer(testhilfe::programm_kopie(u.inst / "bin" / "openomsi-dienst"), {"30"});
    EXPECT_EQ(fehler(testhilfe::ausgang([&] {
                  update_vorpruefen(u.inst, u.dienste);
                  return true;
              })),
              fehler_wert_setzen(fehler_code("openomsi_offen"), json{{"pids", {helfer.pid()}}}));
}

TEST(OpenomsiUpdateEinspielen, TheCasesOfTheStaging) {
    struct Fall {
        const char* was;
        std::function<void(Umfeld&)> vorbereiten;
        std::function<Fehler(Umfeld&)> fehler;  // none: the update goes through
        bool nichts_angefasst = false;  // not even the write test ran
    };
    const Fall faelle[] = {
        {"no add-on in the folder",
         [](Umfeld& u) { fs::remove(u.inst / "openomsi.exe"); },
         [](Umfeld&) { return fehler_code("openomsi_fehlt"); },
         true},
        {"an ARM64 build",
         [](Umfeld& u) {
             testhilfe::PeBild bild = testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"1.2.2"));
             bild.u16(bild.pe_kopf + 4, PE_ARM64);
             schreiben(u.inst / "openomsi.exe", bild.bytes);
         },
         [](Umfeld&) { return fehler_code("openomsi_arm"); },
         true},
        {"the process list cannot be read",
         [](Umfeld& u) { u.dienste.prozesse_im_ordner = [](std::string_view) { return std::nullopt; }; },
         [](Umfeld&) { return fehler_code("openomsi_offen"); },
         true},
        {"a folder without write access",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::oeffnen, u.inst / ".openomsi-write-test", std::errc::permission_denied); },
         [](Umfeld&) { return fehler_code("openomsi_schreibschutz"); }},
        {"no ZIP archive",
         [](Umfeld& u) { schreiben(u.archiv, "<html>Fehlerseite</html>"); },
         [](Umfeld&) { return fehler_mit_text("openomsi_entpacken", "Not a zip archive"); }},
        {"no archive at all",
         [](Umfeld& u) { fs::remove(u.archiv); },
         [](Umfeld&) { return fehler_mit_text("openomsi_entpacken", "No such file or directory"); }},
        {"free space one byte short",
         [](Umfeld& u) { u.volumen.frei = u.noetig() - 1; },
         [](Umfeld& u) {
             return fehler_wert_setzen(fehler_code("platz"),
                                       json{{"noetig", u.noetig()}, {"frei", u.noetig() - 1}, {"ordner", "/mnt/platte"}});
         }},
        {"an entry with a wrong CRC",
         [](Umfeld& u) {
             u.packen({{"openomsi.exe", exe_bytes(u"1.2.3")}, {.name = "core.dll", .daten = "core neu", .crc = 1}});
         },
         [](Umfeld&) { return fehler_mit_text("openomsi_entpacken", "CRC error"); }},
        {"a write that fails while unpacking",
         [](Umfeld& u) { u.ds.stoeren(Vorgang::schreiben, u.staging / "core.dll", std::errc::no_space_on_device); },
         [](Umfeld&) { return fehler_aus_art("openomsi_entpacken", std::errc::no_space_on_device); }},
        {"a leftover staging folder that cannot be removed",
         [](Umfeld& u) {
             schreiben(u.staging / "alt.dll", "alt");
             u.ds.stoeren(Vorgang::loeschen, u.staging / "alt.dll", std::errc::device_or_resource_busy);
         },
         [](Umfeld&) { return fehler_aus_art("openomsi_entpacken", std::errc::device_or_resource_busy); }},
        {"the release under a single top folder",
         [](Umfeld& u) { u.packen({{"openOMSI-1.2.3/openomsi.exe", exe_bytes(u"1.2.3")}}); },
         [](Umfeld&) { return fehler_mit_text("openomsi_archiv", "ohne openomsi.exe"); }},
        {"free space exactly enough", [](Umfeld& u) { u.volumen.frei = u.noetig(); }, nullptr},
        {"free space unknown", [](Umfeld&) {}, nullptr},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        Umfeld u;
        f.vorbereiten(u);
        const Bild vorher = bild(u.inst);
        const auto ausgang = u.einspielen();
        if (f.fehler) {
            EXPECT_EQ(fehler(ausgang), f.fehler(u));
            EXPECT_EQ(bild(u.inst), vorher);
            if (f.nichts_angefasst) {
                EXPECT_TRUE(u.ds.protokoll().empty());
            }
        } else {
            ASSERT_TRUE(std::holds_alternative<OpenomsiTausch>(ausgang)) << fehler(ausgang).code << " " << fehler(ausgang).text;
            EXPECT_EQ(std::get<OpenomsiTausch>(ausgang), (OpenomsiTausch{{"core.dll", "openomsi.exe"}, {}, {}}));
            EXPECT_EQ(lesen(u.inst / "openomsi.exe"), exe_bytes(u"1.2.3"));
            EXPECT_EQ(lesen(u.inst / "core.dll"), "core neu");
            EXPECT_EQ(lesen(u.inst / "mods" / "bus.cfg"), "des Nutzers");
            EXPECT_FALSE(fs::exists(u.staging));
            EXPECT_FALSE(fs::exists(u.inst / ".openomsi-write-test"));
        }
        EXPECT_TRUE(fs::exists(u.archiv) || std::string(f.was) == "no archive at all");  // the caller's to remove
    }
}

TEST(OpenomsiUpdateEinspielen, AnAddOnStartedFromTheFolderStopsItBeforeAnythingIsUnpacked) {
    Umfeld u;
    UpdateDienste system{.ds = u.ds, .volumen = u.volumen, .prozessdienst = plattform::system_prozesse()};  // the game integration's running check
    testhilfe::Helfer helfer(testhilfe::programm_kopie(u.inst / "openomsi-helfer"), {"30"});
    const Bild vorher = bild(u.inst);
    EXPECT_EQ(fehler(testhilfe::ausgang([&] { return openomsi_update_einspielen(u.archiv, u.inst, "1.2.3", "1.2.2", system); })),
              fehler_wert_setzen(fehler_code("openomsi_offen"), json{{"pids", {helfer.pid()}}}));
    EXPECT_EQ(bild(u.inst), vorher);
    EXPECT_TRUE(u.ds.protokoll().empty());
}
