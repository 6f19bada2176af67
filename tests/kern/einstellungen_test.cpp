#include <gtest/gtest.h>

#include "grundlage/dateien.hpp"
#include "kern/einstellungen.hpp"
#include "hilfe/hilfe.hpp"
#include "grundlage/json.hpp"
#include "plattform/system.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace tarnwick;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;

namespace {

struct LadeFall {
    const char* name;
    std::optional<std::string> datei;  // none: no file
    const char* lang;                  // the system's locale
    Einstellungen erwartet;
};

Einstellungen mit(std::function<void(Einstellungen&)> f) {
    Einstellungen e;
    f(e);
    return e;
}

}  // namespace

TEST(EinstellungenLaden, Cases) {
    const LadeFall faelle[] = {
        {"no file, German (Austria)", std::nullopt, "de_AT.UTF-8", mit([](auto& e) { e.sprache = "de"; })},
        {"no file, Swiss German", std::nullopt, "de_CH", mit([](auto& e) { e.sprache = "de"; })},
        {"no file, French", std::nullopt, "fr_FR.UTF-8", mit([](auto& e) { e.sprache = "en"; })},
        {"no file, C locale", std::nullopt, "C", mit([](auto& e) { e.sprache = "en"; })},
        {"DE in the file", R"({"sprache":"DE"})", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"de-DE in the file", R"({"sprache":"de-DE"})", "de_DE", mit([](auto& e) { e.sprache = "de"; })},
        {"en kept on German", R"({"sprache":"en"})", "de_DE", mit([](auto& e) { e.sprache = "en"; })},
        {"missing keys", R"({"omsi_pfad":"C:\\OMSI","zwischen_ordner":"D:\\z","sprache":"de","paket_behalten":true,"leiste_eingeklappt":true})",
         "en_US", mit([](auto& e) {
             e.omsi_pfad = "C:\\OMSI";
             e.zwischen_ordner = "D:\\z";
             e.sprache = "de";
             e.paket_behalten = true;
             e.leiste_eingeklappt = true;
         })},
        {"null paths", R"({"omsi_pfad":null,"openomsi_pfad":null,"dunkel":true})", "en_US",
         mit([](auto& e) {
             e.sprache = "en";
             e.dunkel = true;
         })},
        {"string for a flag", R"({"omsi_pfad":"C:\\OMSI","paket_behalten":"true"})", "en_US",
         mit([](auto& e) { e.sprache = "en"; })},
        {"null for sprache", R"({"omsi_pfad":"x","sprache":null})", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"null for a flag", R"({"omsi_pfad":"x","dunkel":null})", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"number for a path", R"({"omsi_pfad":5})", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"byte-order mark", "\xEF\xBB\xBF{\"omsi_pfad\":\"x\"}", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"duplicate key", R"({"omsi_pfad":"x","omsi_pfad":"y"})", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"trailing text", R"({"omsi_pfad":"x"} {})", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"white space around", " \r\n\t{\"omsi_pfad\":\"x\"}\n ", "en_US", mit([](auto& e) {
             e.omsi_pfad = "x";
             e.sprache = "en";
         })},
        {"not an object", "[]", "en_US", mit([](auto& e) { e.sprache = "en"; })},
        {"extra key", R"({"omsi_pfad":"x","alt":1})", "en_US", mit([](auto& e) {
             e.omsi_pfad = "x";
             e.sprache = "en";
         })},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        TempOrdner t;
        Umgebung lc_all("LC_ALL", nullptr), lc_messages("LC_MESSAGES", nullptr), lang("LANG", fall.lang);
        if (fall.datei) testhilfe::schreiben(t / "einstellungen.json", *fall.datei);
        EXPECT_EQ(einstellungen_laden(t.pfad()), fall.erwartet);
    }
}

TEST(EinstellungenLaden, LocaleVariablesInOrder) {
    Umgebung lc_all("LC_ALL", ""), lc_messages("LC_MESSAGES", "de_LU.UTF-8"), lang("LANG", "en_GB");
    EXPECT_EQ(plattform::benutzersprache() & 0x3FF, 0x07);
    EXPECT_EQ(sprache_regel("", plattform::benutzersprache()), "de");
    EXPECT_EQ(sprache_regel("", 0x0C07), "de");  // German (Austria) as Windows reports it
    EXPECT_EQ(sprache_regel("", 0x040C), "en");
}

TEST(EinstellungenSpeichern, LayoutExactAndExtraKeyDropped) {
    TempOrdner t;
    testhilfe::schreiben(t / "einstellungen.json", R"({"alt":1,"omsi_pfad":"C:\\Spiele\\OMSI 2","sprache":"de"})");
    Einstellungen e = einstellungen_laden(t.pfad());
    e.zwischen_ordner = "D:\\Pakete für Ö";
    e.dunkel = true;
    einstellungen_speichern(t.pfad(), e, plattform::system_dateisystem());
    EXPECT_EQ(testhilfe::lesen(t / "einstellungen.json"),
              "{\n"
              "  \"omsi_pfad\": \"C:\\\\Spiele\\\\OMSI 2\",\n"
              "  \"zwischen_ordner\": \"D:\\\\Pakete für Ö\",\n"
              "  \"sprache\": \"de\",\n"
              "  \"paket_behalten\": false,\n"
              "  \"leiste_eingeklappt\": false,\n"
              "  \"dunkel\": true,\n"
              "  \"openomsi_pfad\": null\n"
              "}");
    EXPECT_EQ(einstellungen_laden(t.pfad()), e);
    EXPECT_FALSE(fs::exists(t / "einstellungen.neu"));
}

TEST(EinstellungenSpeichern, CreatesTheDataFolder) {
    TempOrdner t;
    Einstellungen e;
    e.sprache = "en";
    einstellungen_speichern(t / "neu/daten", e, plattform::system_dateisystem());
    EXPECT_EQ(einstellungen_laden(t / "neu/daten"), e);
}

TEST(EinstellungenSpeichern, FailedReplaceKeepsOldFile) {
    TempOrdner t;
    // A non-empty folder in the file's place cannot be replaced.
    fs::create_directories(t / "einstellungen.json/alt");
    Einstellungen e;
    e.sprache = "de";
    try {
        einstellungen_speichern(t.pfad(), e, plattform::system_dateisystem());
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "datei");
        EXPECT_FALSE(f.text.empty());
    }
    EXPECT_TRUE(fs::is_directory(t / "einstellungen.json/alt"));
    EXPECT_TRUE(fs::exists(t / "einstellungen.neu"));
    fs::remove_all(t / "einstellungen.json");
    einstellungen_speichern(t.pfad(), e, plattform::system_dateisystem());
    EXPECT_FALSE(fs::exists(t / "einstellungen.neu"));
}

TEST(EinstellungenWert, KeysAndForms) {
    Einstellungen e;
    e.omsi_pfad = "C:\\OMSI";
    e.sprache = "en";
    EXPECT_EQ(json_kompakt(einstellungen_wert(e)),
              R"({"omsi_pfad":"C:\\OMSI","zwischen_ordner":null,"sprache":"en","paket_behalten":false,)"
              R"("leiste_eingeklappt":false,"dunkel":false,"openomsi_pfad":null})");
}

TEST(EinstellungenLesen, NamesTheRecord) {
    try {
        einstellungen_lesen(json_parsen(R"({"dunkel":1})"));
        FAIL();
    } catch (const JsonFehler& f) {
        EXPECT_NE(f.meldung.find("struct Einstellungen"), std::string::npos) << f.meldung;
    }
}

TEST(ZwischenOrdner, Trimming) {
    const std::pair<std::optional<std::string>, std::string> faelle[] = {
        {std::nullopt, "/daten/downloads"},
        {"", "/daten/downloads"},
        {"   \t", "/daten/downloads"},
        {"\xE3\x80\x80\xC2\xA0", "/daten/downloads"},  // ideographic and no-break space
        {"  D:\\Pakete  ", "D:\\Pakete"},
        {"\xE2\x80\x83/mnt/pakete\n", "/mnt/pakete"},
        {" a b ", "a b"},
    };
    for (const auto& [wert, erwartet] : faelle) {
        Einstellungen e;
        e.zwischen_ordner = wert;
        EXPECT_EQ(zwischen_ordner_bestimmen("/daten", e), fs::path(erwartet)) << wert.value_or("<none>");
    }
}

TEST(Datenordner, EnvironmentRules) {
    TempOrdner temp;
    Umgebung xdg("XDG_DATA_HOME", "/xdg"), tmp("TMPDIR", temp.pfad().c_str());
    {
        Umgebung d("LAUNCHER_DATEN", "/eigen/ordner"), l("LOCALAPPDATA", "/lokal");
        EXPECT_EQ(datenordner_finden(), fs::path("/eigen/ordner"));
        EXPECT_TRUE(testmodus());
    }
    {
        Umgebung d("LAUNCHER_DATEN", ""), l("LOCALAPPDATA", "/lokal");
        EXPECT_EQ(datenordner_finden(), fs::path(""));
        EXPECT_TRUE(testmodus());
    }
    {
        Umgebung d("LAUNCHER_DATEN", "/kaputt\xFF"), l("LOCALAPPDATA", "/lokal");
        EXPECT_EQ(datenordner_finden(), fs::path("/lokal/Tarnwick/Launcher"));
        EXPECT_FALSE(testmodus());
    }
    {
        Umgebung d("LAUNCHER_DATEN", nullptr), l("LOCALAPPDATA", "/lokal\xC3");
        // LOCALAPPDATA set but not text: the temporary folder's, as on Windows.
        EXPECT_EQ(datenordner_finden(), temp / ("tarnwick-" + std::to_string(::geteuid())) / "Tarnwick" / "Launcher");
    }
    {
        Umgebung d("LAUNCHER_DATEN", nullptr), l("LOCALAPPDATA", nullptr);
        EXPECT_EQ(datenordner_finden(), fs::path("/xdg/Tarnwick/Launcher"));
    }
}

TEST(Datenordner, FallBackOnlyToAFolderOfTheUsersOwn) {
    TempOrdner tmp;
    Umgebung d("LAUNCHER_DATEN", nullptr), l("LOCALAPPDATA", nullptr), x("XDG_DATA_HOME", nullptr),
        h("HOME", nullptr), t("TMPDIR", tmp.pfad().c_str());
    const fs::path eigen = tmp / ("tarnwick-" + std::to_string(::geteuid()));
    auto modus = [](const fs::path& p) {
        struct stat st {};
        return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    // Made for this user alone; the data folder below it is left to its first save.
    EXPECT_EQ(datenordner_finden(), eigen / "Tarnwick" / "Launcher");
    EXPECT_EQ(modus(eigen), 0700u);
    EXPECT_FALSE(fs::exists(eigen / "Tarnwick"));
    EXPECT_EQ(datenordner_finden(), eigen / "Tarnwick" / "Launcher");  // found again as it is
    // One of ours that others could enter is closed to them first.
    ::chmod(eigen.c_str(), 0755);
    EXPECT_EQ(datenordner_finden(), eigen / "Tarnwick" / "Launcher");
    EXPECT_EQ(modus(eigen), 0700u);

    // What someone else could have put there first is refused.
    struct Fall {
        const char* was;
        std::function<bool()> anlegen;  // false: cannot be set up here (not root)
    };
    auto ordner = [](const fs::path& p, mode_t m) { return fs::create_directory(p) && ::chmod(p.c_str(), m) == 0; };
    const Fall faelle[] = {
        {"another user's folder", [&] { return ordner(eigen, 0700) && ::chown(eigen.c_str(), 4242, 4242) == 0; }},
        {"a link to a folder of ours",
         [&] {
             fs::create_directory_symlink(tmp / "ziel", eigen);
             return ordner(tmp / "ziel", 0700);
         }},
        {"a file", [&] {
             testhilfe::schreiben(eigen, "x");
             return true;
         }},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        fs::remove_all(eigen);
        fs::remove_all(tmp / "ziel");
        if (!f.anlegen()) continue;
        try {
            datenordner_finden();
            ADD_FAILURE() << "accepted";
        } catch (const Fehler& fehler) {
            EXPECT_EQ(fehler.code, "datei");
            EXPECT_NE(fehler.text.find(tmp.pfad().string()), std::string::npos) << fehler.text;
        }
    }
}

TEST(EinstellungenStand, OneChangeAtATimeFileAndMemoryTogether) {
    TempOrdner t;
    EinstellungenStand stand(t.pfad(), einstellungen_laden(t.pfad()), plattform::system_dateisystem());
    std::atomic<int> gleichzeitig{0};
    std::atomic<bool> ueberlappt{false};
    std::vector<std::thread> faeden;
    for (int n = 0; n < 8; ++n)
        faeden.emplace_back([&, n] {
            for (int i = 0; i < 25; ++i)
                stand.aendern([&](Einstellungen e) {
                    if (++gleichzeitig > 1) ueberlappt = true;
                    e.omsi_pfad = "/spiel/" + std::to_string(n) + "/" + std::to_string(i);
                    std::this_thread::yield();
                    --gleichzeitig;
                    return e;
                });
        });
    for (auto& f : faeden) f.join();
    EXPECT_FALSE(ueberlappt);
    // The last change is the one on disk and in memory.
    EXPECT_EQ(einstellungen_laden(t.pfad()), stand.kopie());
}

TEST(EinstellungenStand, AFailedChangeLeavesFileAndMemory) {
    TempOrdner t;
    EinstellungenStand stand(t.pfad(), einstellungen_laden(t.pfad()), plattform::system_dateisystem());
    stand.aendern([](Einstellungen e) {
        e.dunkel = true;
        return e;
    });
    const auto vorher = testhilfe::lesen(t / "einstellungen.json");
    bool gehoert = false;
    stand.beobachten([&](const Einstellungen&) { gehoert = true; });
    EXPECT_THROW(stand.aendern([](Einstellungen) -> Einstellungen { throw fehler_code("zwischen_ordner"); }), Fehler);
    EXPECT_TRUE(stand.kopie().dunkel);
    EXPECT_EQ(testhilfe::lesen(t / "einstellungen.json"), vorher);
    EXPECT_FALSE(gehoert);
}
