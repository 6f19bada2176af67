// Drives as Windows names them, and paths past MAX_PATH.
#include <gtest/gtest.h>

#include "plattform/breit_windows.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/laufwerke.hpp"
#include "../plattform/umfeld.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

TEST(Laufwerke, FixedDrivesAreLetterRoots) {
    auto wurzeln = plattform::feste_laufwerke();
    for (const auto& w : wurzeln) {
        // Stops here on a wrong length, because the next line reads the first character and takes
        // the rest with substr(1).
        ASSERT_EQ(w.size(), 3u) << w;
        EXPECT_TRUE(w[0] >= 'A' && w[0] <= 'Z' && w.substr(1) == ":\\") << w;
        EXPECT_EQ(GetDriveTypeW(plattform::breit(w).c_str()), static_cast<UINT>(DRIVE_FIXED));
    }
    EXPECT_NE(std::find(wurzeln.begin(), wurzeln.end(), "C:\\"), wurzeln.end());
}

TEST(Laufwerke, DeepPathPastMaxPath) {
    umfeld::TempOrdner t;
    // Starts from the extended-length form, because CreateDirectoryW refuses plain paths this
    // long. It makes one level per call, so each pass goes one deeper.
    std::wstring tief = plattform::langer_pfad(t.pfad());
    for (int i = 0; i < 12; ++i) {
        tief += L"\\" + std::wstring(30, static_cast<wchar_t>(L'a' + i));
        ASSERT_TRUE(CreateDirectoryW(tief.c_str(), nullptr));
    }
    ASSERT_GT(tief.size(), static_cast<std::size_t>(MAX_PATH));
    // Cuts off the four characters of the extended-length prefix, so that both spellings of the
    // same path are tested.
    const fs::path ohne_vorsatz(tief.substr(4));
    // The root comes back without a backslash, unlike the entries of feste_laufwerke. The
    // temporary folder has to be on C: for this to hold.
    EXPECT_EQ(plattform::volumen_wurzel(ohne_vorsatz), fs::path(L"C:"));
    EXPECT_EQ(plattform::volumen_wurzel(fs::path(tief)), fs::path(L"C:"));
    EXPECT_TRUE(plattform::freier_platz(ohne_vorsatz));
    EXPECT_EQ(plattform::volumen_wurzel(fs::path(L"C:\\")), fs::path(L"C:"));
}
