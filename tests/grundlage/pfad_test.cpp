#include <gtest/gtest.h>

#include <string>

#include "installation/pfade.hpp"
#include "installation/platz.hpp"
#include "grundlage/pfad.hpp"

using namespace tarnwick;

namespace {

// One path rule applied to a row's inputs, as text ("ja"/"nein" for tests, "-" for none).
std::string anwenden(std::string_view regel, const char* a, const char* b, Pfadstil stil) {
    auto wahr = [](bool x) { return std::string(x ? "ja" : "nein"); };
    if (regel == "pfad_normal") return pfad_normal(a);
    if (regel == "pfad_ohne_endtrenner") return pfad_ohne_endtrenner(a, stil);
    if (regel == "pfad_liegt_in") return wahr(pfad_liegt_in(a, b));
    if (regel == "pfad_anfang") return pfad_anfang(a).value_or("-");
    if (regel == "gleiches_laufwerk") return wahr(gleiches_laufwerk(a, b));
    if (regel == "pfad_absolut") return wahr(pfad_absolut(a, stil));
    if (regel == "pfad_anfuegen") return pfad_anfuegen(a, b, stil);
    if (regel == "auftrag_ordner") {
        std::string text = pfad_anfuegen(a, b, stil);
        if (stil == plattform::pfadstil()) {
            EXPECT_EQ(auftrag_ordner(a, std::stoull(b)), pfad_aus_text(text));
        }
        return text;
    }
    if (regel == "pfad_verbinden") {
        std::string text = pfad_verbinden_text(a, b, stil);
        // Nothing of these folders exists, so the native join takes the parts as given.
        if (stil == plattform::pfadstil()) {
            EXPECT_EQ(pfad_verbinden(pfad_aus_text(a), b), pfad_aus_text(text));
        }
        return text;
    }
    ADD_FAILURE() << "unknown rule " << regel;
    return {};
}

struct Beispiel {
    const char* regel;
    const char* win_a;
    const char* win_b;
    const char* win;
    const char* lin_a;
    const char* lin_b;
    const char* lin;
};

// The examples of the path rules, each in a Windows and a Linux form.
const Beispiel beispiele[] = {
    {"pfad_normal", "C:/Games/OMSI 2/", "", "c:\\games\\omsi 2", "/spiele/OMSI 2/", "", "\\spiele\\omsi 2"},
    {"pfad_normal", "\\\\\\", "", "", "///", "", ""},
    {"pfad_normal", "C:\\", "", "c:", "/", "", ""},
    {"pfad_normal", "D:\\Spiele\\..\\\\\xC3\x84RGER", "", "d:\\spiele\\..\\\\\xC3\xA4rger", "/Spiele/..//\xC3\x84RGER", "",
     "\\spiele\\..\\\\\xC3\xA4rger"},
    {"pfad_normal", "\\\\?\\C:\\OMSI", "", "\\\\?\\c:\\omsi", "./OMSI", "", ".\\omsi"},

    {"pfad_ohne_endtrenner", "C:\\Spiele\\OMSI\\", "", "C:\\Spiele\\OMSI", "/spiele/OMSI/", "", "/spiele/OMSI"},
    {"pfad_ohne_endtrenner", "C:\\Spiele\\OMSI//\\", "", "C:\\Spiele\\OMSI", "/spiele/OMSI\\//", "", "/spiele/OMSI"},
    // A root keeps its separator: C: alone is the drive's current folder, not its root.
    {"pfad_ohne_endtrenner", "C:\\", "", "C:\\", "/", "", "/"},
    {"pfad_ohne_endtrenner", "C:/\\/", "", "C:/", "///", "", "/"},
    {"pfad_ohne_endtrenner", "C:", "", "C:", "C:\\", "", "C:"},
    {"pfad_ohne_endtrenner", "\\\\?\\C:\\", "", "\\\\?\\C:\\", "\\", "", ""},
    {"pfad_ohne_endtrenner", "\\\\Server\\Freigabe\\\\", "", "\\\\Server\\Freigabe\\", "//server/share//", "",
     "//server/share"},
    {"pfad_ohne_endtrenner", "\\\\\\", "", "\\", "spiele\\", "", "spiele"},
    {"pfad_ohne_endtrenner", "", "", "", "", "", ""},

    {"pfad_liegt_in", "c:\\games\\OPENOMSI\\bin\\openomsi.exe", "C:\\Games\\openOMSI\\", "ja",
     "/spiele/OPENOMSI/bin/openomsi", "/spiele/openOMSI/", "ja"},
    {"pfad_liegt_in", "c:\\games\\OPENOMSI\\bin\\openomsi.exe", "C:\\Games\\open", "nein",
     "/spiele/OPENOMSI/bin/openomsi", "/spiele/open", "nein"},
    {"pfad_liegt_in", "C:\\Games\\openOMSI", "c:/games/openomsi/", "nein", "/spiele/openOMSI", "/spiele/openomsi/",
     "nein"},
    {"pfad_liegt_in", "C:/Temp/a.exe", "c:\\temp", "ja", "/tmp/a", "/TMP", "ja"},
    {"pfad_liegt_in", "C:\\a", "\\\\", "nein", "/a", "//", "nein"},

    {"pfad_anfang", "C:\\OMSI 2", "", "c:", "/spiele/OMSI 2", "", "\\"},
    {"pfad_anfang", "\\\\Server\\Freigabe\\OMSI", "", "\\\\server\\freigabe", "Spiele/OMSI", "", "spiele"},
    {"pfad_anfang", "\\\\?\\C:\\OMSI", "", "\\\\?\\c:", "./OMSI", "", "."},
    {"pfad_anfang", "\\\\?\\UNC\\Server\\Freigabe\\x", "", "\\\\?\\unc\\server\\freigabe", "../x", "", ".."},
    {"pfad_anfang", "\\\\.\\COM1\\x", "", "\\\\.\\com1", "\xC3\x84/x", "", "\xC3\xA4"},
    {"pfad_anfang", "\\\\Server", "", "\\", "//spiele", "", "\\"},
    {"pfad_anfang", "", "", "-", "", "", "-"},

    {"gleiches_laufwerk", "C:\\Tarnwick", "c:\\OMSI 2", "ja", "/home/spieler/a", "/home/spieler/b", "ja"},
    {"gleiches_laufwerk", "D:\\Downloads", "C:\\OMSI 2", "nein", "/proc/self", "/", "nein"},
    {"gleiches_laufwerk", "\\\\server\\a\\x", "\\\\SERVER\\A\\y", "ja", "/", "/", "ja"},
    {"gleiches_laufwerk", "", "C:\\", "nein", "", "/", "nein"},

    {"pfad_absolut", "C:\\OMSI 2", "", "ja", "/opt/omsi", "", "ja"},
    {"pfad_absolut", "C:/OMSI 2", "", "ja", "//opt", "", "ja"},
    {"pfad_absolut", "C:OMSI", "", "nein", "opt/omsi", "", "nein"},
    {"pfad_absolut", "\\OMSI", "", "nein", "\\opt", "", "nein"},
    {"pfad_absolut", "\\\\server\\share\\x", "", "ja", "./x", "", "nein"},
    {"pfad_absolut", "\\\\?\\C:\\x", "", "ja", "~/x", "", "nein"},
    {"pfad_absolut", "", "", "nein", "", "", "nein"},

    {"pfad_anfuegen", "C:\\OMSI 2", "Omsi.exe", "C:\\OMSI 2\\Omsi.exe", "/spiele/OMSI 2", "Omsi.exe",
     "/spiele/OMSI 2/Omsi.exe"},
    {"pfad_anfuegen", "C:\\OMSI 2\\", "Omsi.exe", "C:\\OMSI 2\\Omsi.exe", "/spiele/OMSI 2/", "Omsi.exe",
     "/spiele/OMSI 2/Omsi.exe"},
    {"pfad_anfuegen", "C:\\Steam", "D:\\Bibliothek", "D:\\Bibliothek", "/steam", "/bibliothek", "/bibliothek"},
    {"pfad_anfuegen", "C:\\Steam", "\\Spiele", "C:\\Spiele", "/steam", "\\spiele", "/steam/\\spiele"},
    {"pfad_anfuegen", "C:", "OMSI", "C:OMSI", "", "OMSI", "OMSI"},
    {"pfad_anfuegen", "C:\\Steam", "D:Lib", "D:Lib", "steam", "lib", "steam/lib"},

    {"auftrag_ordner", "D:\\Downloads", "42", "D:\\Downloads\\42", "/home/spieler/Downloads", "42",
     "/home/spieler/Downloads/42"},

    {"pfad_verbinden", "C:\\OMSI 2", "maps/MyMap/global.cfg", "C:\\OMSI 2\\maps\\MyMap\\global.cfg", "/spiele/OMSI 2",
     "maps/MyMap/global.cfg", "/spiele/OMSI 2/maps/MyMap/global.cfg"},
    {"pfad_verbinden", "C:\\OMSI 2\\", "a//./b/", "C:\\OMSI 2\\a\\b", "/spiele/", "a//./b/", "/spiele/a/b"},
    // A part never replaces the folder, whatever it looks like.
    {"pfad_verbinden", "C:\\OMSI 2", "maps/D:/x", "C:\\OMSI 2\\maps\\D:\\x", "/spiele", "maps//etc", "/spiele/maps/etc"},
};

}  // namespace

TEST(Pfadregeln, ExamplesInWindowsAndLinuxForm) {
    for (const auto& b : beispiele) {
        EXPECT_EQ(anwenden(b.regel, b.win_a, b.win_b, Pfadstil::windows), b.win)
            << b.regel << "(" << b.win_a << ", " << b.win_b << ")";
        EXPECT_EQ(anwenden(b.regel, b.lin_a, b.lin_b, Pfadstil::posix), b.lin)
            << b.regel << "(" << b.lin_a << ", " << b.lin_b << ")";
    }
}

TEST(Pfadregeln, NativeTextRoundTrip) {
    EXPECT_EQ(pfad_text(pfad_aus_text("/spiele/\xC3\x84rger/Stra\xC3\x9F" "e")), "/spiele/\xC3\x84rger/Stra\xC3\x9F" "e");
    // A Linux name need not be UTF-8; as text it gets the replacement character.
    EXPECT_EQ(pfad_text(std::filesystem::path("/a\xFF" "b")), "/a\xEF\xBF\xBD" "b");
    EXPECT_EQ(pfad_normal("/A\xFF" "B"), "\\a\xEF\xBF\xBD" "b");
}

TEST(Pfadregeln, InsideAResolvedFolderPartByPart) {
    EXPECT_TRUE(pfad_innerhalb("/inst/.openomsi-update", "/inst/.openomsi-update"));
    EXPECT_TRUE(pfad_innerhalb("/inst/.openomsi-update/a/b", "/inst/.openomsi-update/"));
    EXPECT_FALSE(pfad_innerhalb("/inst/.openomsi-update-x/a", "/inst/.openomsi-update"));  // no prefix of text
    EXPECT_FALSE(pfad_innerhalb("/inst", "/inst/.openomsi-update"));
    EXPECT_FALSE(pfad_innerhalb("/Inst/a", "/inst"));  // as spelled
}
