// The user's interface language, folders and environment as Windows gives them.
#include <gtest/gtest.h>

#include "plattform/breit_windows.hpp"
#include "plattform/system.hpp"
#include "plattform/zeichen.hpp"
#include "plattform/plattform.hpp"

using namespace tarnwick;

TEST(Sprache, TheUsersDefaultInterfaceLanguage) {
    EXPECT_EQ(plattform::benutzersprache(), GetUserDefaultUILanguage());
    // The second run of werkzeuge/windows-tests gives Wine a German locale (Austria): the
    // primary language 7 sits in the low ten bits, the sub-language 3 above them.
    if (auto erwartet = plattform::umgebung_text("TARNWICK_SPRACHE_ERWARTET")) {
        EXPECT_EQ(plattform::benutzersprache(), std::stoul(*erwartet, nullptr, 16));
        EXPECT_EQ(plattform::benutzersprache() & 0x3FF, 0x07);
        EXPECT_EQ(plattform::benutzersprache() >> 10, 0x03);
    }
}

TEST(Ordner, TemporaryAndLocalFolders) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    ASSERT_GT(n, 0u);
    std::wstring erwartet(temp, n);
    erwartet.pop_back();  // its closing separator
    EXPECT_EQ(plattform::temp_ordner().native(), erwartet);
    EXPECT_EQ(plattform::benutzer_temp_ordner(), plattform::temp_ordner());

    const std::wstring alt = *plattform::umgebung_breit(L"LOCALAPPDATA");
    EXPECT_EQ(plattform::lokale_daten()->native(), alt);
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    EXPECT_EQ(plattform::lokale_daten(), std::nullopt);  // no guess in its place
    SetEnvironmentVariableW(L"LOCALAPPDATA", alt.c_str());

    const std::wstring profil = *plattform::umgebung_breit(L"USERPROFILE");
    EXPECT_EQ(plattform::heim_ordner()->native(), profil);
    SetEnvironmentVariableW(L"USERPROFILE", L"");
    EXPECT_EQ(plattform::heim_ordner(), std::nullopt);
    SetEnvironmentVariableW(L"USERPROFILE", profil.c_str());
}

TEST(Ordner, ValuesThatAreNoUnicodeCountAsNone) {
    const wchar_t kaputt[] = {L'C', L':', L'\\', static_cast<wchar_t>(0xDC00), L'\0'};
    const std::wstring alt = *plattform::umgebung_breit(L"LOCALAPPDATA");
    SetEnvironmentVariableW(L"LOCALAPPDATA", kaputt);
    SetEnvironmentVariableW(L"TARNWICK_KAPUTT", kaputt);
    EXPECT_EQ(plattform::lokale_daten(), std::nullopt);
    EXPECT_EQ(plattform::umgebung_text("TARNWICK_KAPUTT"), std::nullopt);
    EXPECT_TRUE(plattform::umgebung_gesetzt("TARNWICK_KAPUTT"));
    SetEnvironmentVariableW(L"LOCALAPPDATA", alt.c_str());
    SetEnvironmentVariableW(L"TARNWICK_KAPUTT", nullptr);
}

TEST(Ordner, LongPathsTakeTheExtendedForm) {
    struct Fall {
        std::wstring ein, aus;
    };
    const Fall faelle[] = {
        {L"C:\\Spiele\\OMSI 2", L"\\\\?\\C:\\Spiele\\OMSI 2"},
        {L"c:/Spiele/./x/../OMSI 2", L"\\\\?\\c:\\Spiele\\OMSI 2"},
        {L"\\\\server\\share\\Spiele", L"\\\\?\\UNC\\server\\share\\Spiele"},
        {L"//server/share/Spiele", L"\\\\?\\UNC\\server\\share\\Spiele"},
        {L"\\\\?\\C:\\schon\\lang", L"\\\\?\\C:\\schon\\lang"},
        {L"\\\\?\\UNC\\server\\share", L"\\\\?\\UNC\\server\\share"},
        {L"\\\\.\\pipe\\x", L"\\\\.\\pipe\\x"},
    };
    for (const auto& f : faelle) EXPECT_EQ(plattform::langer_pfad(f.ein), f.aus) << plattform::schmal_ersetzt(f.ein);
    // A relative path is taken in the working folder.
    wchar_t ordner[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, ordner);
    std::wstring erwartet = L"\\\\?\\" + std::wstring(ordner);
    if (erwartet.back() != L'\\') erwartet += L'\\';
    EXPECT_EQ(plattform::langer_pfad(L"relativ\\x"), erwartet + L"relativ\\x");
}

TEST(Plattform, TheBundleHoldsEveryFacility) {
    auto p = plattform::system_plattform();
    EXPECT_TRUE(p.schluesselbund && p.registry && p.oeffner && p.netz && p.datenschutz && p.prozesse && p.volumen);
}
