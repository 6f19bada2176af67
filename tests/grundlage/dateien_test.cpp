#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "grundlage/dateien.hpp"
#include "hilfe/hilfe.hpp"
#include "grundlage/json.hpp"
#include "plattform/dateisystem.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;

TEST(NeuPfad, Names) {
    const std::pair<const char*, const char*> faelle[] = {
        {"a/konto.json", "a/konto.neu"},
        {"a/paket.zip.teil", "a/paket.zip.neu"},
        {"a/liste", "a/liste.neu"},
        {"a/.profil", "a/.profil.neu"},
        {"konto.json", "konto.neu"},
    };
    for (auto [ziel, neu] : faelle) EXPECT_EQ(neu_pfad(ziel), fs::path(neu)) << ziel;
}

TEST(DateiLesen, BoundAndWhatIsNoFile) {
    TempOrdner t;
    testhilfe::schreiben(t / "acht", "[1,2,3 ]");
    EXPECT_EQ(datei_lesen(t / "acht", 8), "[1,2,3 ]");
    EXPECT_EQ(datei_lesen(t / "acht", 7), std::nullopt);
    EXPECT_EQ(json_lesen(t / "acht", 8), json({1, 2, 3}));
    EXPECT_EQ(json_lesen(t / "acht", 7), std::nullopt);
    EXPECT_EQ(datei_lesen(t / "fehlt"), std::nullopt);
    fs::create_directories(t / "ordner");
    EXPECT_EQ(datei_lesen(t / "ordner"), std::nullopt);
    // A FIFO in the file's place neither blocks nor reads as a file.
    ASSERT_EQ(::mkfifo((t / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(datei_lesen(t / "fifo"), std::nullopt);

    // The file system's own read says why, and leaves nothing of a refused file.
    auto& ds = plattform::system_dateisystem();
    const std::tuple<const char*, std::size_t, std::errc> faelle[] = {
        {"fehlt", 100, std::errc::no_such_file_or_directory},
        {"ordner", 100, std::errc::is_a_directory},
        {"fifo", 100, std::errc::invalid_argument},
        {"acht", 7, std::errc::file_too_large},
    };
    for (auto [name, grenze, art] : faelle) {
        std::string inhalt = "alt";
        EXPECT_EQ(ds.lesen(t / name, grenze, inhalt), std::make_error_code(art)) << name;
        EXPECT_EQ(inhalt, "") << name;
    }
    std::string inhalt;
    EXPECT_FALSE(ds.lesen(t / "acht", 8, inhalt));
    EXPECT_EQ(inhalt, "[1,2,3 ]");
}

TEST(Unlesbar, NamesBesideAndNeverOverAnEarlierCopy) {
    const std::tuple<const char*, int, const char*> faelle[] = {
        {"a/einstellungen.json", 1, "a/einstellungen.unlesbar.json"},
        {"a/einstellungen.json", 2, "a/einstellungen.unlesbar-2.json"},
        {"a/liste", 1, "a/liste.unlesbar"},
        {"a/.profil", 3, "a/.profil.unlesbar-3"},
        {"a/paket.zip.teil", 1, "a/paket.zip.unlesbar.teil"},
    };
    for (auto [pfad, nummer, name] : faelle) EXPECT_EQ(unlesbar_pfad(pfad, nummer), fs::path(name)) << pfad;

    TempOrdner t;
    testhilfe::schreiben(t / "x.json", "eins");
    EXPECT_EQ(unlesbar_beiseite(t / "x.json"), t / "x.unlesbar.json");
    testhilfe::schreiben(t / "x.json", "zwei");
    EXPECT_EQ(unlesbar_beiseite(t / "x.json"), t / "x.unlesbar-2.json");
    EXPECT_EQ(testhilfe::lesen(t / "x.unlesbar.json"), "eins");
    EXPECT_EQ(testhilfe::lesen(t / "x.unlesbar-2.json"), "zwei");
    // A link is moved as the link, whatever it leads to.
    fs::create_symlink(t / "nirgends", t / "x.json");
    EXPECT_EQ(unlesbar_beiseite(t / "x.json"), t / "x.unlesbar-3.json");
    EXPECT_TRUE(fs::is_symlink(t / "x.unlesbar-3.json"));
    EXPECT_EQ(unlesbar_beiseite(t / "x.json"), std::nullopt);  // nothing there
    EXPECT_FALSE(fs::exists(fs::symlink_status(t / "x.json")));
}

TEST(JsonSchreiben, LayoutAndNoTemporaryLeft) {
    TempOrdner t;
    json a = json::object();
    a["y"] = json::array();
    a["x"] = json::object();
    json w = json::object();
    w["b"] = 1;
    w["a"] = a;
    json_schreiben(t / "tief/er/konto.json", w, plattform::system_dateisystem());
    EXPECT_EQ(testhilfe::lesen(t / "tief/er/konto.json"),
              "{\n  \"a\": {\n    \"x\": {},\n    \"y\": []\n  },\n  \"b\": 1\n}");
    EXPECT_FALSE(fs::exists(t / "tief/er/konto.neu"));
}

TEST(JsonSchreiben, FailedRenameKeepsTargetAndLeavesTemporary) {
    TempOrdner t;
    // A non-empty folder in the target's place cannot be replaced by a file, even as root.
    fs::create_directories(t / "konto.json/drin");
    try {
        json_schreiben(t / "konto.json", json{{"neu", 1}}, plattform::system_dateisystem());
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "datei");
        EXPECT_FALSE(f.text.empty());
    }
    EXPECT_TRUE(fs::is_directory(t / "konto.json/drin"));
    EXPECT_TRUE(fs::exists(t / "konto.neu"));
    fs::remove_all(t / "konto.json");
    json_schreiben(t / "konto.json", json{{"neu", 2}}, plattform::system_dateisystem());
    EXPECT_FALSE(fs::exists(t / "konto.neu"));
    EXPECT_EQ((*json_lesen(t / "konto.json"))["neu"], 2);
}

TEST(JsonSchreiben, ParentThatIsAFileGivesDatei) {
    TempOrdner t;
    testhilfe::schreiben(t / "datei", "x");
    try {
        json_schreiben(t / "datei/konto.json", json::object(), plattform::system_dateisystem());
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "datei");
    }
}

TEST(JsonSchreiben, ManyWritersLeaveOneWholeVersion) {
    TempOrdner t;
    fs::path ziel = t / "konto.json";
    std::atomic<bool> ende{false};
    std::atomic<int> gesehen{0}, kaputt{0};
    std::thread leser([&] {
        while (!ende) {
            if (auto inhalt = datei_lesen(ziel)) {
                ++gesehen;
                try {
                    json w = json_parsen(*inhalt);
                    if (w["liste"].size() != 500 || w["liste"][499] != w["wer"]) ++kaputt;
                } catch (const JsonFehler&) {
                    ++kaputt;
                }
            }
        }
    });
    std::vector<std::thread> schreiber;
    for (int i = 0; i < 8; ++i)
        schreiber.emplace_back([&, i] {
            for (int n = 0; n < 25; ++n) {
                json w{{"wer", i}, {"liste", json::array()}};
                for (int k = 0; k < 500; ++k) w["liste"].push_back(i);
                json_schreiben(ziel, w, plattform::system_dateisystem());
            }
        });
    for (auto& s : schreiber) s.join();
    ende = true;
    leser.join();
    EXPECT_EQ(kaputt, 0);
    auto zuletzt = json_lesen(ziel);
    ASSERT_TRUE(zuletzt);
    EXPECT_EQ((*zuletzt)["liste"].size(), 500u);
    EXPECT_FALSE(fs::exists(t / "konto.neu"));
}

TEST(JsonSchreiben, TargetsSharingATemporaryFileStayWhole) {
    TempOrdner t;
    std::vector<std::thread> schreiber;
    for (const char* name : {"a.json", "a.JSON", "a.txt"})
        schreiber.emplace_back([&, name] {
            for (int n = 0; n < 40; ++n) {
                json w{{"name", name}, {"liste", json::array()}};
                for (int k = 0; k < 300; ++k) w["liste"].push_back(name);
                json_schreiben(t / name, w, plattform::system_dateisystem());
            }
        });
    for (auto& s : schreiber) s.join();
    for (const char* name : {"a.json", "a.JSON", "a.txt"}) {
        auto w = json_lesen(t / name);
        ASSERT_TRUE(w) << name;
        EXPECT_EQ((*w)["name"], name);
        EXPECT_EQ((*w)["liste"].size(), 300u);
    }
}

TEST(JsonLesen, AbsentCases) {
    TempOrdner t;
    const std::pair<const char*, const char*> faelle[] = {
        {"leer.json", ""},
        {"rest.json", "{} x"},
        {"bom.json", "\xEF\xBB\xBF{}"},
        {"kaputt.json", "{\"a\":"},
    };
    for (auto [name, inhalt] : faelle) {
        testhilfe::schreiben(t / name, inhalt);
        EXPECT_FALSE(json_lesen(t / name)) << name;
    }
    EXPECT_FALSE(json_lesen(t / "fehlt.json"));
    fs::create_directories(t / "ordner.json");
    EXPECT_FALSE(json_lesen(t / "ordner.json"));
    testhilfe::schreiben(t / "null.json", " null\n");
    auto null = json_lesen(t / "null.json");
    ASSERT_TRUE(null);
    EXPECT_TRUE(null->is_null());
    testhilfe::schreiben(t / "feld.json", "[1,2]");
    EXPECT_EQ(json_lesen(t / "feld.json")->size(), 2u);
}

TEST(ZufallHex, FormAndLength) {
    EXPECT_EQ(zufall_hex(0), "");
    for (std::size_t n : {1u, 12u, 16u}) {
        std::string z = zufall_hex(n);
        EXPECT_EQ(z.size(), 2 * n);
        EXPECT_EQ(z.find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    EXPECT_NE(zufall_hex(16), zufall_hex(16));
}

TEST(DateiErsetzen, TheTemporaryFileIsMadeAfreshNeverThroughALink) {
    TempOrdner t;
    testhilfe::schreiben(t / "fremd", "fremd");
    testhilfe::schreiben(t / "anders", "anders");
    // A link planted at the temporary name, and a hard link of another file at it.
    fs::create_directories(t / "daten");
    fs::create_symlink(t / "fremd", t / "daten" / "einstellungen.neu");
    fs::create_hard_link(t / "anders", t / "daten" / "konto.neu");
    json_schreiben(t / "daten" / "einstellungen.json", json{{"a", 1}}, plattform::system_dateisystem());
    json_schreiben(t / "daten" / "konto.json", json{{"b", 2}}, plattform::system_dateisystem());
    EXPECT_EQ(testhilfe::lesen(t / "fremd"), "fremd");
    EXPECT_EQ(testhilfe::lesen(t / "anders"), "anders");
    EXPECT_FALSE(fs::is_symlink(t / "daten" / "einstellungen.json"));
    EXPECT_EQ((*json_lesen(t / "daten" / "einstellungen.json"))["a"], 1);
    EXPECT_EQ((*json_lesen(t / "daten" / "konto.json"))["b"], 2);
}

TEST(DateiErsetzen, FolderAndFilesForTheUserAlone) {
    TempOrdner t;
    json_schreiben(t / "daten" / "unter" / "konto.json", json{{"a", 1}}, plattform::system_dateisystem());
    const auto rechte = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    EXPECT_EQ(rechte(t / "daten"), fs::perms::owner_all);
    EXPECT_EQ(rechte(t / "daten" / "unter"), fs::perms::owner_all);
    EXPECT_EQ(rechte(t / "daten" / "unter" / "konto.json"), fs::perms::owner_read | fs::perms::owner_write);
}
