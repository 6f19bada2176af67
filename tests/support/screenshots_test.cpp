/*
 * Checks how the newest screenshots are found in the game's folder and in Steam's user folders,
 * given a kennung and read back. Most tests build files with fixed sizes and write times under a
 * Umfeld, run the command "beta_screenshots" and compare the list; the last one calls
 * screenshot_ordner and neueste_bilder directly. A kennung from a listing is what
 * "beta_bild_lesen" takes, so a search has to come before a read. The Steam root comes from
 * LAUNCHER_STEAM_ORDNER and the game's folder from the setting omsi_pfad, so a test controls both
 * places.
 */
#include "support/screenshots.hpp"

#include <gtest/gtest.h>

#include "grundlage/pfad.hpp"
#include "hilfe/testkern.hpp"
#include "support/beta.hpp"

using namespace tarnwick;
using testhilfe::Testkern;
namespace fs = std::filesystem;

namespace {

// Eight signature bytes plus the five of "pixel" make 13 bytes, the "groesse" that the first test
// expects in the raw JSON.
const std::string PNG = std::string("\x89PNG\r\n\x1A\n", 8) + "pixel";

// Sets the last write time from seconds after 1970. The file clock may count from another epoch,
// so the value goes through from_sys instead of being used directly.
void zeit(const fs::path& p, std::int64_t sekunden) {
    fs::last_write_time(p, fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(sekunden))));
}

// A file with its last write at `sekunden` after 1970; with `groesse`, made that large first.
void datei(const fs::path& p, std::int64_t sekunden, const std::string& inhalt = PNG,
           std::optional<std::uintmax_t> groesse = std::nullopt) {
    fs::create_directories(p.parent_path());
    testhilfe::schreiben(p, inhalt);
    // Resizing also changes the last write time, so zeit() has to come after it.
    if (groesse) fs::resize_file(p, *groesse);
    zeit(p, sekunden);
}

fs::path steam_ordner(const fs::path& wurzel, const std::string& benutzer) {
    return wurzel / "userdata" / benutzer / "760" / "remote" / "252530" / "screenshots";
}

// A test core with the beta commands, signed in, whose game folder setting points to `spiel`.
// Neither folder is created here; datei() makes them as needed. `steam` has no effect until a test
// puts it into LAUNCHER_STEAM_ORDNER.
struct Umfeld : Testkern {
    fs::path spiel = t / "OMSI 2";
    fs::path steam = t / "Steam";
    Umfeld() : Testkern(beta_befehle()) {
        testhilfe::schreiben(t / "daten" / "konto.json", R"({"beta":true})");
        anmelden();
        kern->einstellungen->aendern([&](Einstellungen e) {
            e.omsi_pfad = pfad_text(spiel);
            return e;
        });
    }
    // Runs a new search on each call, so files changed in between show up in the next result.
    json suchen() { return antwort("beta_screenshots"); }
    std::vector<std::string> namen() {
        std::vector<std::string> aus;
        for (const auto& a : suchen()) aus.push_back(a["name"]);
        return aus;
    }
};

TEST(Screenshots, WhatCountsAsOneTable) {
    Umfeld u;
    testhilfe::Umgebung steam("LAUNCHER_STEAM_ORDNER", u.steam.c_str());
    // The game's folder in another letter case; Steam users by number only.
    const fs::path omsi = u.spiel / "screenshots";
    const fs::path nutzer = steam_ordner(u.steam, "123");
    const fs::path null = steam_ordner(u.steam, "0");
    // The files left out below mostly carry times of 2000 or 3000. If one were wrongly accepted,
    // it would appear ahead of "Shot.PNG" at 1000.
    datei(omsi / "Shot.PNG", 1000);
    datei(omsi / "a.b.webp", 999);
    datei(omsi / ".png", 2000);
    datei(omsi / "shot.png.txt", 2000);
    fs::create_directories(omsi / "x.png");
    datei(omsi / "leer.png", 2000, "");
    // 65 MiB is left out, while "voll.bmp" below with exactly 64 MiB is listed.
    datei(omsi / "riesig.bmp", 2000, PNG, 65u << 20);
    datei(omsi / "voll.bmp", 500, PNG, 64u << 20);
    // A link to a file is not listed, although its name and its target would both pass.
    fs::create_symlink(omsi / "Shot.PNG", omsi / "verweis.png");
    datei(omsi / "alt.jpeg", -5000);  // before 1970
    datei(nutzer / "gleich_a.jpg", 800);
    datei(nutzer / "gleich_b.jpg", 800);
    // A preview is not an entry of its own. It is found through the same file name in "thumbnails"
    // and returned for "gleich_b.jpg" when "klein" is true.
    datei(nutzer / "thumbnails" / "gleich_b.jpg", 800, "\xFF\xD8\xFF klein");
    datei(null / "null.png", 700);
    // "12a" is not a number, so this user folder is skipped; "0" above does count.
    datei(steam_ordner(u.steam, "12a") / "buchstabe.png", 3000);
    datei(u.steam / "userdata" / "456" / "sonst.png", 3000);

    json liste = u.suchen();
    std::vector<std::tuple<std::string, std::uint64_t, std::string>> gesehen;
    for (const auto& a : liste) gesehen.emplace_back(a["name"], a["zeit"], a["quelle"]);
    // Newest first over both places together. Times before 1970 are reported as 0, as for
    // "alt.jpeg" with -5000.
    EXPECT_EQ(gesehen, (std::vector<std::tuple<std::string, std::uint64_t, std::string>>{
                           {"Shot.PNG", 1000, "omsi"},
                           {"a.b.webp", 999, "omsi"},
                           {"gleich_b.jpg", 800, "steam"},  // the greater path first
                           {"gleich_a.jpg", 800, "steam"},
                           {"null.png", 700, "steam"},
                           {"voll.bmp", 500, "omsi"},
                           {"alt.jpeg", 0, "omsi"},
                       }));
    EXPECT_EQ(u.rufen("beta_screenshots").json.find("[{\"kennung\":"), 0u);
    // The text before the kennung is 13 characters long, so finding the rest at 13 + 24 = 37
    // proves that the first entry's kennung has 24 characters and that the keys keep this order.
    EXPECT_EQ(u.rufen("beta_screenshots").json.find("\",\"name\":\"Shot.PNG\",\"zeit\":1000,\"quelle\":\"omsi\",\"groesse\":13}"),
              std::string("[{\"kennung\":\"").size() + 24);

    // Registered as file entries: Steam's preview for "klein", the file itself without one.
    auto lesen = [&](const json& a, bool klein) {
        Rueckgabe r = u.rufen("beta_bild_lesen", {{"kennung", a["kennung"]}, {"klein", klein}});
        return std::string(r.bytes.begin(), r.bytes.end());
    };
    // Entry 2 is "gleich_b.jpg", which has a preview; entry 0 is "Shot.PNG", which has none.
    EXPECT_TRUE(lesen(liste[2], true) == "\xFF\xD8\xFF klein");
    EXPECT_TRUE(lesen(liste[2], false) == PNG);
    EXPECT_TRUE(lesen(liste[0], true) == PNG);
    // A file that is no image is listed, and fails only when read.
    datei(omsi / "falsch.png", 1500, "kein Bild");
    // The new file needs another search to get its kennung. With time 1500 it comes before
    // "Shot.PNG".
    liste = u.suchen();
    ASSERT_EQ(liste[0]["name"], "falsch.png");
    EXPECT_EQ(u.antwort("beta_bild_lesen", {{"kennung", liste[0]["kennung"]}, {"klein", false}}),
              testhilfe::fehler_wert("beta_bild_typ"));
}

TEST(Screenshots, TheKennungFollowsPathTimeAndSize) {
    Umfeld u;
    const fs::path p = u.spiel / "Screenshots" / "s.png";
    datei(p, 1234);
    json a = u.suchen();
    ASSERT_EQ(a.size(), 1u);
    // SHA-256 of the path, the time and the size, 8 bytes little-endian each; 12 bytes of it.
    std::string daten = pfad_text(p);
    // For 1234, which is 0x04D2, this appends D2 04 and six zero bytes; the size 13 gives 0D and
    // seven zero bytes.
    for (std::uint64_t w : {std::uint64_t{1234}, std::uint64_t{PNG.size()}})
        for (int i = 0; i < 8; ++i) daten += static_cast<char>((w >> (8 * i)) & 0xFF);
    EXPECT_EQ(a[0]["kennung"], testhilfe::sha256_hex(daten).substr(0, 24));
    EXPECT_EQ(u.suchen()[0]["kennung"], a[0]["kennung"]);  // unchanged: the same
    // Same path and time, but 14 bytes instead of 13, so the size alone must change the kennung.
    datei(p, 1234, PNG + "x");
    EXPECT_NE(u.suchen()[0]["kennung"], a[0]["kennung"]);
    // Back to 13 bytes with a time one second later, so compared with the first listing only the
    // time differs.
    datei(p, 1235);
    const json b = u.suchen();
    EXPECT_NE(b[0]["kennung"], a[0]["kennung"]);
    // The second argument limits the bytes used: two of the three become lowercase hex digits.
    EXPECT_EQ(hex_text(std::vector<std::uint8_t>{0x00, 0xAB, 0x7F}, 2), "00ab");
}

TEST(Screenshots, TheNewestTwelveOfBothPlaces) {
    Umfeld u;
    testhilfe::Umgebung steam("LAUNCHER_STEAM_ORDNER", u.steam.c_str());
    // The game's files get the even times 100 to 158 and Steam's the odd times 101 to 159, so the
    // newest ones alternate between the places.
    for (int i = 0; i < 30; ++i) {
        datei(u.spiel / "Screenshots" / ("o" + std::to_string(i) + ".png"), 100 + 2 * i);
        datei(steam_ordner(u.steam, "7") / ("s" + std::to_string(i) + ".jpg"), 101 + 2 * i);
    }
    json liste = u.suchen();
    ASSERT_EQ(liste.size(), 12u);
    // The times run from 159 down to 148. The last is 100 + 2 * 24, hence "o24.png".
    for (std::size_t i = 0; i < liste.size(); ++i) EXPECT_EQ(liste[i]["zeit"], 159 - i) << i;
    EXPECT_EQ(liste[0]["name"], "s29.jpg");
    EXPECT_EQ(liste[11]["name"], "o24.png");
}

TEST(Screenshots, PlacesWithoutSettingOrSteam) {
    Umfeld u;
    datei(u.spiel / "Screenshots" / "o.png", 10);
    datei(steam_ordner(u.steam, "1") / "s.png", 20);
    // In test mode without LAUNCHER_STEAM_ORDNER no Steam folder counts.
    EXPECT_EQ(u.namen(), std::vector<std::string>{"o.png"});
    {
        testhilfe::Umgebung steam("LAUNCHER_STEAM_ORDNER", u.steam.c_str());
        EXPECT_EQ(u.namen(), (std::vector<std::string>{"s.png", "o.png"}));
        u.kern->einstellungen->aendern([](Einstellungen e) {
            e.omsi_pfad = std::nullopt;
            return e;
        });
        EXPECT_EQ(u.namen(), std::vector<std::string>{"s.png"});
        u.kern->einstellungen->aendern([](Einstellungen e) {
            e.omsi_pfad = "";  // no folder, not the current one
            return e;
        });
        EXPECT_EQ(u.namen(), std::vector<std::string>{"s.png"});
    }
    // The Steam variable ended with the block above and the game's folder is still unset, so there
    // is no place left to search.
    EXPECT_EQ(u.suchen(), json::array());
    testhilfe::Umgebung leer("LAUNCHER_STEAM_ORDNER", "");
    EXPECT_EQ(u.suchen(), json::array());
}

TEST(ScreenshotOrdner, EachFolderOnceAndLinksFollowed) {
    testhilfe::TempOrdner t;
    fs::create_directories(steam_ordner(t / "steam", "5"));
    fs::create_directories(t / "spiel" / "SCREENSHOTS");
    const std::string w = pfad_text(t / "steam");
    // The first two spellings of the Steam root yield one folder, the third a second one; with the
    // game's folder that makes three.
    auto ordner = screenshot_ordner(pfad_text(t / "spiel"), {w, w + "/", pfad_text(t / "steam" / ".." / "steam")});
    ASSERT_EQ(ordner.size(), 3u);  // a ".." is a component of its own
    EXPECT_EQ(ordner[0].pfad, t / "spiel" / "SCREENSHOTS");
    EXPECT_EQ(ordner[0].quelle, "omsi");
    EXPECT_EQ(ordner[1].pfad, steam_ordner(t / "steam", "5"));
    EXPECT_EQ(ordner[1].quelle, "steam");

    // The game's folder and a Steam root through links; a folder name that is a link counts too.
    fs::create_directory_symlink(t / "spiel", t / "spiel_verweis");
    fs::create_directory_symlink(t / "steam", t / "steam_verweis");
    ordner = screenshot_ordner(pfad_text(t / "spiel_verweis"), {pfad_text(t / "steam_verweis")});
    ASSERT_EQ(ordner.size(), 2u);
    datei(t / "spiel" / "SCREENSHOTS" / "a.png", 5);
    auto bilder = neueste_bilder(ordner, 12);
    ASSERT_EQ(bilder.size(), 1u);
    // The path keeps the link's name as given and is not resolved to the target.
    EXPECT_EQ(bilder[0].pfad, t / "spiel_verweis" / "SCREENSHOTS" / "a.png");
    // The real folder goes first, so that the link created below is the only match for the name.
    fs::remove_all(t / "spiel" / "SCREENSHOTS");
    fs::create_directories(t / "woanders");
    fs::create_directory_symlink(t / "woanders", t / "spiel" / "Screenshots");
    datei(t / "woanders" / "b.png", 6);
    bilder = neueste_bilder(screenshot_ordner(pfad_text(t / "spiel"), {}), 12);
    ASSERT_EQ(bilder.size(), 1u);
    EXPECT_EQ(bilder[0].pfad, t / "spiel" / "Screenshots" / "b.png");
    // Places that do not exist give an empty list, not an error.
    EXPECT_TRUE(screenshot_ordner(pfad_text(t / "fehlt"), {pfad_text(t / "fehlt")}).empty());
}

}  // namespace
