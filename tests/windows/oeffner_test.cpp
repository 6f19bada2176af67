// The shell's opener: a file opens with what the system assigns to it (a program runs).
#include <gtest/gtest.h>

#include "plattform/breit_windows.hpp"
#include "plattform/oeffner.hpp"
#include "../plattform/umfeld.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

TEST(Oeffner, OpensThroughTheShellAndLeavesNothingToReap) {
    umfeld::TempOrdner t;
    wchar_t selbst[32768];
    const DWORD n = GetModuleFileNameW(nullptr, selbst, 32768);
    const fs::path programm = t / "ge\xC3\xB6" "ffnet.exe";
    fs::copy_file(fs::path(std::wstring(selbst, n)).parent_path() / L"tarnwick_hilfe.exe", programm);
    const fs::path marke = t / "marke";
    umfeld::Umgebung u("TARNWICK_MARKE", umfeld::text(marke));

    EXPECT_EQ(plattform::system_oeffner()->oeffnen(umfeld::text(programm)), std::nullopt);
    EXPECT_TRUE(umfeld::warten_bis([&] { return umfeld::lesen(marke) == "geoeffnet"; }));
}

TEST(Oeffner, MissingFileIsRefusedWithTheSystemsText) {
    umfeld::TempOrdner t;
    try {
        plattform::system_oeffner()->oeffnen(umfeld::text(t / "fehlt.txt"));
        FAIL() << "opened";
    } catch (const std::runtime_error& f) {
        EXPECT_FALSE(std::string(f.what()).empty());
    }
}

// steam.reg gives "steam" a command in HKCU's classes and HKCR, "tarnwick-leer" a blank one.
TEST(Oeffner, HandlerOfAnAddressSchemeFromTheClasses) {
    auto oeffner = plattform::system_oeffner();
    EXPECT_TRUE(oeffner->handler_da("steam"));
    EXPECT_FALSE(oeffner->handler_da("tarnwick-leer"));
    EXPECT_FALSE(oeffner->handler_da("tarnwick-fehlt"));
    EXPECT_FALSE(oeffner->handler_da(""));
}
