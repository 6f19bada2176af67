#include "kern/zwischenordner.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "grundlage/fehler.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

TEST(Zwischenordner, TheFourPathsWithAndWithoutTestMode) {
    TempOrdner t;
    Umgebung tmp{"TMPDIR", (t / "tmp").c_str()};
    const fs::path eigen = t / "tmp" / ("tarnwick-" + std::to_string(::geteuid()));
    const std::pair<std::string_view, std::string> namen[] = {
        {ANHANG_ORDNER, "Tarnwick Launcher Anhang"},
        {DOKUMENTE_ORDNER, "Tarnwick Launcher Dokumente"},
        {UPDATE_ORDNER, "Tarnwick Launcher Update"},
        {OPENOMSI_ORDNER, "Tarnwick Launcher openOMSI"},
    };
    {
        Umgebung daten{"LAUNCHER_DATEN", nullptr};
        for (auto& [name, text] : namen) EXPECT_EQ(zwischenordner(name), eigen / text);
    }
    {
        Umgebung daten{"LAUNCHER_DATEN", (t / "D").c_str()};
        for (auto& [name, text] : namen) EXPECT_EQ(zwischenordner(name), t / "D" / "zwischen" / text);
    }
    {
        // Set to the empty text is test mode too: "zwischen" in the current folder.
        Umgebung daten{"LAUNCHER_DATEN", ""};
        EXPECT_EQ(zwischenordner(UPDATE_ORDNER), fs::path("zwischen") / "Tarnwick Launcher Update");
    }
    EXPECT_FALSE(fs::exists(t / "tmp"));  // only paths were built
}

fs::perms rechte(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::mask; }

Fehler anlegen_fehler(std::string_view name) {
    try {
        zwischenordner_anlegen(name);
    } catch (const Fehler& f) {
        return f;
    }
    return {"kein Fehler", "", {}};
}

TEST(ZwischenordnerAnlegen, TheUsersOwnBaseIsPrivate) {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", nullptr};
    Umgebung tmp{"TMPDIR", (t / "tmp").c_str()};
    const fs::path basis = zwischen_basis();

    // Made with its parent, for the user alone.
    EXPECT_EQ(zwischenordner_anlegen(DOKUMENTE_ORDNER), basis / "Tarnwick Launcher Dokumente");
    EXPECT_EQ(rechte(basis), fs::perms::owner_all);
    EXPECT_TRUE(fs::is_directory(basis / "Tarnwick Launcher Dokumente"));

    // Opened to others: closed again.
    fs::permissions(basis, fs::perms::all, fs::perm_options::replace);
    zwischenordner_anlegen(ANHANG_ORDNER);
    EXPECT_EQ(rechte(basis), fs::perms::owner_all);

    // A link in its place, to a folder of someone else's choosing: refused, nothing written.
    fs::remove_all(basis);
    fs::create_directories(t / "fremd");
    fs::create_directory_symlink(t / "fremd", basis);
    Fehler f = anlegen_fehler(UPDATE_ORDNER);
    EXPECT_EQ(f.code, "datei");
    EXPECT_NE(f.text.find(basis.string()), std::string::npos) << f.text;
    EXPECT_TRUE(fs::is_empty(t / "fremd"));

    // Another user's folder, where the test may hand one over (CI runs as root).
    if (::geteuid() == 0) {
        fs::remove(basis);
        fs::create_directory(basis);
        fs::permissions(basis, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(::chown(basis.c_str(), 4242, 4242), 0);
        EXPECT_EQ(anlegen_fehler(UPDATE_ORDNER).code, "datei");
        EXPECT_FALSE(fs::exists(basis / "Tarnwick Launcher Update"));
    }
}

TEST(ZwischenordnerAnlegen, TestModeAndAFolderThatCannotBeMade) {
    TempOrdner t;
    Umgebung daten{"LAUNCHER_DATEN", (t / "D").c_str()};
    EXPECT_EQ(zwischenordner_anlegen(OPENOMSI_ORDNER), t / "D" / "zwischen" / "Tarnwick Launcher openOMSI");
    testhilfe::schreiben(t / "datei", "x");
    Umgebung blockiert{"LAUNCHER_DATEN", (t / "datei").c_str()};
    Fehler f = anlegen_fehler(ANHANG_ORDNER);
    EXPECT_EQ(f.code, "datei");
    EXPECT_FALSE(f.text.empty());
}

}  // namespace
