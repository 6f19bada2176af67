// Process creation, command lines and the snapshot as Windows has them.
#include <gtest/gtest.h>

#include <cstring>

#include "plattform/breit_windows.hpp"

#include <shellapi.h>
#include <winternl.h>
#include "plattform/prozesse.hpp"
#include "plattform/prozesse_windows.hpp"
#include "plattform/zeichen.hpp"
#include "../plattform/umfeld.hpp"

using namespace tarnwick;
using plattform::Nachschau;
namespace fs = std::filesystem;

namespace {

// Looks in the test program's own folder, so the helpers are found whatever the working folder is.
fs::path neben_mir(const wchar_t* name) {
    wchar_t selbst[32768];
    const DWORD n = GetModuleFileNameW(nullptr, selbst, 32768);
    return fs::path(std::wstring(selbst, n)).parent_path() / name;
}

// The parser reads the first word by simpler rules meant for a program name. "x.exe" takes that
// place and is skipped with teile + 1, so the text under test is read as real arguments. The array
// and its strings are one block, freed after they are copied.
std::vector<std::wstring> zerlegt(const std::wstring& zeile) {
    int anzahl = 0;
    LPWSTR* teile = CommandLineToArgvW((L"x.exe " + zeile).c_str(), &anzahl);
    std::vector<std::wstring> aus(teile + 1, teile + anzahl);
    LocalFree(teile);
    return aus;
}

}  // namespace

TEST(Befehlszeile, EachArgumentComesBackFromTheSystemsParser) {
    const std::wstring faelle[] = {
        L"einfach", L"", L"mit Leerzeichen", L"\"", L"a\"b", L"a\\b", L"a\\\"b", L"endet\\", L"endet mit\\",
        L"\\\\server\\share\\", L"tab\there", L"\\\\\"\\\\",
    };
    for (const auto& f : faelle) {
        // Exactly one argument has to come back. An empty one must therefore be quoted, or it
        // would vanish, and one with a blank would otherwise split in two.
        EXPECT_EQ(zerlegt(plattform::argument_quoten(f)), std::vector<std::wstring>{f}) << plattform::schmal_ersetzt(f);
    }
    EXPECT_EQ(plattform::argument_quoten(L"einfach"), L"einfach");
    // The blank calls for quotes. The inner backslashes stay single because no quote follows them;
    // the last one is doubled, or it would escape the closing quote.
    EXPECT_EQ(plattform::argument_quoten(L"C:\\Programme\\x y\\"), L"\"C:\\Programme\\x y\\\\\"");
}

// The reply of the native query is trusted only where its characters lie inside it.
TEST(Befehlszeile, ReplyHeaderMustPointIntoItsBuffer) {
    // Builds a reply as a header followed by 64 bytes for the characters. Both lengths are in
    // bytes, and versatz moves the header's pointer away from the start of the characters. The
    // header can only be filled once the buffer exists, since it holds an address inside it.
    auto antwort = [](USHORT laenge, USHORT hoechstens, std::ptrdiff_t versatz, const std::wstring& text) {
        std::vector<unsigned char> puffer(sizeof(UNICODE_STRING) + 64, 0);
        std::memcpy(puffer.data() + sizeof(UNICODE_STRING), text.data(), text.size() * 2);
        UNICODE_STRING kopf{laenge, hoechstens,
                            reinterpret_cast<PWSTR>(puffer.data() + static_cast<std::ptrdiff_t>(sizeof(UNICODE_STRING)) + versatz)};
        std::memcpy(puffer.data(), &kopf, sizeof kopf);
        return plattform::befehlszeile_aus_antwort(puffer);
    };
    // Four characters of two bytes each make 8; the maximum of 10 leaves room for a terminator.
    EXPECT_EQ(antwort(8, 10, 0, L"omsi"), "omsi");
    // An empty command line is a valid answer and must stay distinct from nullopt, which stands
    // for an unusable reply.
    EXPECT_EQ(antwort(0, 0, 0, L""), "");
    EXPECT_EQ(antwort(8, 6, 0, L"omsi"), std::nullopt);  // maximum below the length
    EXPECT_EQ(antwort(8, 8, -static_cast<std::ptrdiff_t>(sizeof(UNICODE_STRING)) - 2, L"omsi"), std::nullopt);  // before it
    // Starting 8 bytes into the 64, a length of 64 would end 8 bytes past the buffer.
    EXPECT_EQ(antwort(64, 64, 8, L"omsi"), std::nullopt);  // runs past its end
    const wchar_t kaputt[] = {L'a', static_cast<wchar_t>(0xD800), L'b'};
    // Half a surrogate pair has no UTF-8 form. It becomes U+FFFD, and the characters around it
    // survive.
    EXPECT_EQ(antwort(6, 6, 0, std::wstring(kaputt, 3)), "a\xEF\xBF\xBD" "b");
    // Three bytes are too few even for the header, so the size must be checked before the header
    // is read.
    EXPECT_EQ(plattform::befehlszeile_aus_antwort({1, 2, 3}), std::nullopt);
}

// A set-up's "/D=" takes the rest of the line as it stands: blanks and all, no quotes.
TEST(ProzessStarten, LastArgumentVerbatimOnlyWhenAsked) {
    umfeld::TempOrdner t;
    for (bool wortgetreu : {false, true}) {
        const fs::path datei = t / (wortgetreu ? "roh" : "gequotet");
        plattform::Prozessbefehl b;
        b.programm = neben_mir(L"tarnwick_hilfe.exe");
        // With "zeile" the helper writes its raw command line to the file named next, so the
        // quoting is seen before any parser removes it.
        b.argumente = {"zeile", umfeld::text(datei), "/S", "/D=C:\\Program Files\\openOMSI"};
        b.letztes_wortgetreu = wortgetreu;
        std::error_code fehler;
        auto pid = plattform::prozess_starten(b, fehler);
        ASSERT_TRUE(pid) << fehler.message();
        // The helper writes the file while it runs, so it has to be reaped before the file is
        // read.
        plattform::prozess_ernten(*pid);
        auto zeile = umfeld::lesen(datei);
        ASSERT_TRUE(zeile);
        const std::string ende = wortgetreu ? " /S /D=C:\\Program Files\\openOMSI" : " /S \"/D=C:\\Program Files\\openOMSI\"";
        // The minimum keeps substr from throwing when the line is shorter than the expected
        // ending; the comparison then simply fails and prints the line.
        EXPECT_EQ(zeile->substr(zeile->size() - std::min(zeile->size(), ende.size())), ende) << *zeile;
        // The program's path is quoted, since folders have blanks.
        EXPECT_EQ(zeile->front(), '"');
    }
}

TEST(ProzessStarten, ExitCodesAsSignedThirtyTwoBits) {
    // 4294967295 is 2^32 - 1 and becomes -1; 3221225477 - 2^32 is -1073741819. 259 is also what
    // Windows reports as the exit code of a process still running, so the state is checked apart
    // from the code.
    for (auto [code, erwartet] : {std::pair{4294967295u, -1}, {3221225477u, -1073741819}, {259u, 259}}) {
        std::error_code fehler;
        auto pid = plattform::prozess_starten(umfeld::befehl_ende(code), fehler);
        ASSERT_TRUE(pid) << fehler.message();
        auto ende = plattform::prozess_warten(*pid);
        EXPECT_EQ(ende.lage, Nachschau::Lage::beendet);
        EXPECT_EQ(ende.code, erwartet);
    }
}

// Windows refuses to start a program whose manifest asks for administrator rights with error
// 740, which the launcher reports and never works around. Wine grants every program those
// rights and so never gives it; the core's tests put it in through the spawner seam.
TEST(ProzessStarten, ProgramThatAsksForElevationGives740) {
    std::error_code fehler;
    plattform::Prozessbefehl b;
    b.programm = neben_mir(L"tarnwick_erhoehung.exe");
    auto pid = plattform::prozess_starten(b, fehler);
    // Only under Wine may the start succeed. The process is reaped before the skip; on Windows a
    // successful start falls through and fails below.
    if (pid && umfeld::unter_wine()) {
        plattform::prozess_ernten(*pid);
        GTEST_SKIP() << "Wine runs it with the rights it asks for";
    }
    ASSERT_FALSE(pid);
    EXPECT_EQ(fehler.value(), 740);
    EXPECT_TRUE(plattform::erhoehung_verlangt(fehler));
}

// A process started by the platform layer is found in the snapshot with its image path in its
// folder, and its command line is read.
TEST(Schnappschuss, StartedProcessIsFoundInItsFolder) {
    umfeld::TempOrdner t;
    const fs::path ordner = t / "Ordner mit \xC3\xA4";
    fs::create_directories(ordner);
    const fs::path programm = ordner / L"Omsi.exe";
    fs::copy_file(neben_mir(L"tarnwick_hilfe.exe"), programm);
    plattform::Prozessbefehl b;
    b.programm = programm;
    // "warten" keeps the process alive while it is looked at; the helper ignores the second
    // argument, whose blank is there to force quotes in the command line.
    b.argumente = {"warten", "-mit Leerzeichen"};
    b.arbeitsordner = ordner;
    std::error_code fehler;
    auto pid = plattform::prozess_starten(b, fehler);
    ASSERT_TRUE(pid) << fehler.message();

    std::optional<std::vector<plattform::ProzessEintrag>> liste;
    // Snapshots are taken until one holds the new process. The lambda fills the outer list, so the
    // matching snapshot is kept and the search after it is sure to find the entry.
    ASSERT_TRUE(umfeld::warten_bis([&] {
        liste = plattform::prozessliste();
        return liste && std::any_of(liste->begin(), liste->end(), [&](const auto& e) { return e.pid == *pid; });
    }));
    auto eintrag = std::find_if(liste->begin(), liste->end(), [&](const auto& e) { return e.pid == *pid; });
    EXPECT_EQ(plattform::ascii_klein(eintrag->name), "omsi.exe");

    auto exe = plattform::exe_pfad(*pid);
    ASSERT_TRUE(exe);
    // The trailing backslash makes the prefix end at a folder boundary, so a sibling whose name
    // merely starts the same would not match.
    const std::string im_ordner = plattform::ascii_klein(umfeld::text(ordner) + "\\");
    EXPECT_EQ(plattform::ascii_klein(*exe).rfind(im_ordner, 0), 0u) << *exe;
    // Asks the file system whether both paths name one file, since their spelling may differ.
    EXPECT_TRUE(fs::equivalent(umfeld::pfad(*exe), programm));

    auto zeile = plattform::befehlszeile_lesen(*pid);
    ASSERT_TRUE(zeile);
    EXPECT_EQ(*zeile, "\"" + umfeld::text(programm) + "\" warten \"-mit Leerzeichen\"");
    auto argumente = plattform::befehlsargumente_lesen(*pid);
    ASSERT_TRUE(argumente);
    EXPECT_EQ(*argumente, (std::vector<std::string>{umfeld::text(programm), "warten", "-mit Leerzeichen"}));

    // The process would wait forever, and Windows does not delete the file of a running program.
    // It is ended and waited for here, before the temporary folder goes. Ending it this way gives
    // exit code 1.
    EXPECT_FALSE(plattform::prozess_beenden(*pid));
    EXPECT_EQ(plattform::prozess_warten(*pid).code, 1);
}

TEST(ProzessStarten, WindowsProgramsRunAsTheyAre) {
    plattform::Prozessbefehl b;
    b.programm = neben_mir(L"tarnwick_hilfe.exe");
    b.argumente = {"warten"};
    EXPECT_TRUE(plattform::ist_windows_programm(b.programm));
    // On Windows the program needs nothing put in front of it, so program and arguments must come
    // back unchanged.
    auto start = plattform::windows_start(b);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->programm, b.programm);
    EXPECT_EQ(start->argumente, b.argumente);
}
