#include "openomsi/setup.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

#include "hilfe/hilfe.hpp"
#include "hilfe/netz.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/prozesse.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> zeilen(const fs::path& datei) {
    std::vector<std::string> aus;
    std::string text = testhilfe::lesen(datei);
    for (std::size_t a = 0, e; (e = text.find('\n', a)) != std::string::npos; a = e + 1) aus.push_back(text.substr(a, e - a));
    return aus;
}

// The stand-in set-up as downloaded: a plain file in a folder whose name has blanks.
struct SetupUmfeld {
    TempOrdner t;
    fs::path setup = t / "Tarnwick Launcher openOMSI" / "openOMSI-0.9.3-windows-x64-setup.exe";
    fs::path ziel = t / "Name With Blanks" / "Programs" / "openOMSI";
    fs::path protokoll = t / "protokoll";
    Umgebung protokoll_schalter{"FEED_SETUP_PROTOKOLL", protokoll.c_str()};
    Umgebung code{"FEED_SETUP_CODE", nullptr};
    Umgebung haengen{"FEED_SETUP_HAENGEN", nullptr};
    Umgebung inhalt{"FEED_SETUP_INHALT", nullptr};
    testhilfe::ProzesseFake prozesse;
    KunstUhr uhr;

    SetupUmfeld() {
        testhilfe::schreiben(setup, testhilfe::lesen(FEED_SETUP));
        // The test clock runs the 900 s at once; a set-up that ends is seen ended at its first look.
        prozesse.erst_nach_ende = true;
    }

    testhilfe::Ausgang<bool> ausfuehren(const fs::path& wohin) {
        return testhilfe::ausgang([&] {
            openomsi_setup_ausfuehren(setup, wohin, prozesse, uhr);
            return true;
        });
    }
    testhilfe::Ausgang<bool> ausfuehren() { return ausfuehren(ziel); }
};

Fehler fehler(const testhilfe::Ausgang<bool>& a) {
    return std::holds_alternative<Fehler>(a) ? std::get<Fehler>(a) : Fehler{"kein Fehler", "", {}};
}

}  // namespace

TEST(SetupBefehlszeile, TheTargetStandsUnquotedAtTheEnd) {
    const std::string tmp = R"(C:\Users\Name With Blanks\AppData\Local\Temp\Tarnwick Launcher openOMSI\)";
    const std::string ziel = R"(C:\Users\Name With Blanks\AppData\Local\Programs\openOMSI)";
    EXPECT_EQ(setup_befehlszeile(tmp + "openOMSI-0.9.3-windows-x64-setup.exe", ziel),
              "\"" + tmp + "openOMSI-0.9.3-windows-x64-setup.exe\" /S /D=" + ziel);
    // Backslashes are doubled only before a quote, the closing one included.
    EXPECT_EQ(setup_befehlszeile(R"(C:\a\)", R"(\\server\share\x y)"), R"("C:\a\\" /S /D=\\server\share\x y)");
    EXPECT_EQ(setup_befehlszeile(R"(C:\a\"b)", "C:\\x"), R"("C:\a\\\"b" /S /D=C:\x)");
}

TEST(SetupZielPruefen, QuotesControlsAndRelativePathsAreRefused) {
    struct Fall {
        std::string ziel;
        Pfadstil stil;
        bool gut;
    };
    const Fall faelle[] = {
        {R"(C:\Users\Name With Blanks\AppData\Local\Programs\openOMSI)", Pfadstil::windows, true},
        {R"(\\server\share\openOMSI)", Pfadstil::windows, true},
        {R"(C:\Programme\Ärger – 2\openOMSI)", Pfadstil::windows, true},
        {R"(Programs\openOMSI)", Pfadstil::windows, false},
        {R"(C:openOMSI)", Pfadstil::windows, false},
        {R"(\openOMSI)", Pfadstil::windows, false},
        {R"(C:\Users\"Name"\openOMSI)", Pfadstil::windows, false},
        {"C:\\Users\\Name\tTab\\openOMSI", Pfadstil::windows, false},
        {"C:\\Users\\Name\nZeile\\openOMSI", Pfadstil::windows, false},
        {"C:\\Users\\Name\x7F\\openOMSI", Pfadstil::windows, false},
        {"C:\\Users\\Name\xC2\x85\\openOMSI", Pfadstil::windows, false},   // U+0085
        {"C:\\Users\\Name\xC2\x9F\\openOMSI", Pfadstil::windows, false},   // U+009F
        {"C:\\Users\\Name\xC2\xA0\\openOMSI", Pfadstil::windows, true},    // U+00A0 is no control
        {"/home/name with blanks/.local/share/Programs/openOMSI", Pfadstil::posix, true},
        {"home/name/openOMSI", Pfadstil::posix, false},
        {"/home/\"name\"/openOMSI", Pfadstil::posix, false},
        {"/home/name\t/openOMSI", Pfadstil::posix, false},
        {"", Pfadstil::posix, false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.ziel);
        auto aus = testhilfe::ausgang([&] { return setup_ziel_pruefen(f.ziel, f.stil); });
        if (f.gut) {
            ASSERT_TRUE(std::holds_alternative<std::string>(aus));
            EXPECT_EQ(std::get<std::string>(aus), f.ziel);
        } else {
            ASSERT_TRUE(std::holds_alternative<Fehler>(aus));
            EXPECT_EQ(std::get<Fehler>(aus), fehler_mit_text("openomsi_setup", "Zielordner"));
        }
    }
    // What is not valid UTF-8 becomes U+FFFD, which passes.
    EXPECT_EQ(setup_ziel_pruefen("/home/a\xFF/openOMSI", Pfadstil::posix), "/home/a\xEF\xBF\xBD/openOMSI");
}

TEST(WinePfad, TheRootIsDriveZ) {
    EXPECT_EQ(wine_pfad("/home/name with blanks/Programs/openOMSI"), R"(Z:\home\name with blanks\Programs\openOMSI)");
    EXPECT_EQ(wine_pfad("/"), "Z:\\");
}

// The target with blanks reaches the set-up as one argument, after "/S", in the set-up's folder.
TEST(OpenomsiSetupAusfuehren, SilentIntoTheTargetAsOneArgument) {
    SetupUmfeld u;
    ASSERT_TRUE(std::holds_alternative<bool>(u.ausfuehren())) << fehler(u.ausfuehren()).text;
    EXPECT_EQ(zeilen(u.protokoll), (std::vector<std::string>{"/S", "/D=" + u.ziel.string(), u.setup.parent_path().string()}));
    EXPECT_TRUE(fs::is_regular_file(u.ziel / "openomsi.exe"));
    EXPECT_TRUE(fs::is_regular_file(u.ziel / ".openomsi-files"));
    EXPECT_TRUE(fs::is_regular_file(u.setup));  // left for the caller
    ASSERT_EQ(u.prozesse.befehle().size(), 1u);
    EXPECT_EQ(u.prozesse.befehle()[0].programm, u.setup);
}

TEST(OpenomsiSetupAusfuehren, Outcomes) {
    struct Fall {
        const char* was;
        std::function<void(SetupUmfeld&)> vorbereiten;
        std::optional<Fehler> erwartet;  // none: success
        bool gestartet = true;
    };
    auto umgebung = [](const char* name, const char* wert) {
        return [=](SetupUmfeld&) { ::setenv(name, wert, 1); };
    };
    const Fall faelle[] = {
        {"exit code 2", umgebung("FEED_SETUP_CODE", "2"), fehler_mit_text("openomsi_setup", "Code 2")},
        {"exit code 255", umgebung("FEED_SETUP_CODE", "255"), fehler_mit_text("openomsi_setup", "Code 255")},
        {"elevation demanded",
         [](SetupUmfeld& u) { u.prozesse.start_fehler = std::error_code(plattform::ERHOEHUNG_NOETIG, std::system_category()); },
         fehler_code("openomsi_admin"), false},
        {"no program",
         [](SetupUmfeld& u) { testhilfe::schreiben(u.setup, std::string(100, '\x01')); },
         fehler_mit_text("openomsi_setup", std::make_error_code(std::errc::executable_format_error).message()), false},
        {"the look fails",
         [](SetupUmfeld& u) { u.prozesse.blick_fehler = std::make_error_code(std::errc::no_child_process); },
         fehler_mit_text("openomsi_setup", std::make_error_code(std::errc::no_child_process).message())},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        SetupUmfeld u;
        f.vorbereiten(u);
        auto aus = u.ausfuehren();
        if (f.erwartet) EXPECT_EQ(fehler(aus), *f.erwartet);
        else EXPECT_TRUE(std::holds_alternative<bool>(aus)) << fehler(aus).text;
        EXPECT_EQ(u.prozesse.pids().size(), f.gestartet ? 1u : 0u);
        for (auto pid : u.prozesse.pids()) {
            // A look that failed leaves the child to its parent; every other end has reaped it.
            if (u.prozesse.blick_fehler) plattform::prozess_ernten(pid);
            else EXPECT_EQ(plattform::prozess_ansehen(pid).lage, plattform::Nachschau::Lage::fehler);
        }
    }
}

TEST(OpenomsiSetupAusfuehren, UnusableTargetsStartNothing) {
    for (const std::string ziel : {"relativ/openOMSI", "/home/\"a\"/openOMSI", "/home/a\tb", "/home/a\nb"}) {
        SCOPED_TRACE(ziel);
        SetupUmfeld u;
        EXPECT_EQ(fehler(u.ausfuehren(ziel)), fehler_mit_text("openomsi_setup", "Zielordner"));
        EXPECT_TRUE(u.prozesse.befehle().empty());
        EXPECT_FALSE(fs::exists(u.protokoll));
    }
}

// 900 s on the clock, then the set-up is ended and reaped.
TEST(OpenomsiSetupAusfuehren, AHangEndsAfter900Seconds) {
    SetupUmfeld u;
    u.prozesse.erst_nach_ende = false;
    Umgebung haengen("FEED_SETUP_HAENGEN", "1");
    EXPECT_EQ(fehler(u.ausfuehren()), fehler_mit_text("openomsi_setup", "Zeit"));
    EXPECT_GE(u.uhr.geschlafen(), SETUP_FRIST);
    EXPECT_LT(u.uhr.geschlafen(), SETUP_FRIST + 2 * SETUP_BLICK);
    ASSERT_EQ(u.prozesse.pids().size(), 1u);
    EXPECT_EQ(u.prozesse.beendet(), u.prozesse.pids());
    const auto pid = static_cast<pid_t>(u.prozesse.pids()[0]);
    EXPECT_EQ(::kill(pid, 0), -1);  // gone, not a zombie of ours
    EXPECT_EQ(errno, ESRCH);
}

// An end seen at the first look needs no sleep; each look that finds it running, one of 300 ms.
TEST(OpenomsiSetupAusfuehren, ALookEvery300Milliseconds) {
    for (int laufend : {0, 1, 3}) {
        SCOPED_TRACE(laufend);
        SetupUmfeld u;
        u.prozesse.erst_laufend = laufend;
        ASSERT_TRUE(std::holds_alternative<bool>(u.ausfuehren()));
        EXPECT_EQ(u.uhr.geschlafen(), laufend * SETUP_BLICK);
    }
}

// A Windows set-up runs through Wine with the target in Wine's form; without Wine it is refused.
TEST(OpenomsiSetupAusfuehren, AWindowsSetupRunsThroughWine) {
    SetupUmfeld u;
    testhilfe::schreiben(u.setup, testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", u"0.9.3")).bytes);
    fs::create_directories(u.t / "leer");
    {
        Umgebung pfad("PATH", (u.t / "leer").c_str());
        EXPECT_EQ(fehler(u.ausfuehren()), fehler_mit_text("openomsi_setup", "Wine ist nicht installiert"));
        EXPECT_TRUE(u.prozesse.befehle().empty());
    }
    const fs::path wine = u.t / "wine" / "wine";
    testhilfe::schreiben(wine, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$FEED_SETUP_PROTOKOLL\"\n");
    fs::permissions(wine, fs::perms::owner_all);
    Umgebung pfad("PATH", wine.parent_path().c_str());
    ASSERT_TRUE(std::holds_alternative<bool>(u.ausfuehren())) << fehler(u.ausfuehren()).text;
    EXPECT_EQ(zeilen(u.protokoll), (std::vector<std::string>{u.setup.string(), "/S", "/D=" + wine_pfad(u.ziel.string())}));
    EXPECT_EQ(u.prozesse.befehle()[0].arbeitsordner, u.setup.parent_path());
}
