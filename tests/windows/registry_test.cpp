// The registry of Windows: Steam's keys of the prepared Wine registry (steam.reg, imported by
// werkzeuge/windows-tests), the value types, and the 32- and 64-bit views.
#include <gtest/gtest.h>

#include <vector>

#include "plattform/breit_windows.hpp"
#include "plattform/registry.hpp"

using namespace tarnwick;
using plattform::Hauptschluessel;

namespace {

const std::wstring testschluessel = L"Software\\Tarnwick Test Registry";

// Writes one value of any type under HKCU\<testschluessel> in the given view.
void setzen(HKEY wurzel, const std::wstring& schluessel, const wchar_t* name, DWORD typ, const void* daten, DWORD groesse,
            REGSAM ansicht = 0) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(wurzel, schluessel.c_str(), 0, nullptr, 0, KEY_SET_VALUE | ansicht, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(k, name, 0, typ, static_cast<const BYTE*>(daten), groesse), ERROR_SUCCESS);
    RegCloseKey(k);
}

void text_setzen(const wchar_t* name, DWORD typ, std::wstring wert) {
    setzen(HKEY_CURRENT_USER, testschluessel, name, typ, wert.c_str(), static_cast<DWORD>((wert.size() + 1) * 2));
}

struct Aufraeumen {
    ~Aufraeumen() { RegDeleteTreeW(HKEY_CURRENT_USER, testschluessel.c_str()); }
};

}  // namespace

TEST(Registry, FindsSteamsKeysInThePreparedRegistry) {
    auto& r = plattform::system_registry();
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, "Software\\Valve\\Steam", "SteamPath"), "c:/program files (x86)/steam");
    EXPECT_EQ(r.text(Hauptschluessel::HKLM, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"),
              "C:\\Program Files (x86)\\Steam");
    EXPECT_EQ(r.text(Hauptschluessel::HKLM, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 252530",
                     "InstallLocation"),
              "D:\\Spiele\\OMSI 2");
    // The default value, in HKCU's classes and in HKCR.
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, "Software\\Classes\\steam\\Shell\\Open\\Command", ""),
              "\"C:\\Program Files (x86)\\Steam\\steam.exe\" -- \"%1\"");
    EXPECT_EQ(r.text(Hauptschluessel::HKCR, "steam\\Shell\\Open\\Command", ""),
              "\"C:\\Steam\\steam.exe\" \"%1\"");
    // Names without regard to case, as the registry compares them.
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, "SOFTWARE\\VALVE\\steam", "steampath"), "c:/program files (x86)/steam");
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, "Software\\Valve\\Steam", "Fehlt"), std::nullopt);
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, "Software\\Valve\\Fehlt", "SteamPath"), std::nullopt);
}

TEST(Registry, StringTypesOnlyAsStored) {
    Aufraeumen a;
    text_setzen(L"einfach", REG_SZ, L"Stra\u00DFe \U0001F68C");
    text_setzen(L"erweiterbar", REG_EXPAND_SZ, L"%ProgramFiles%\\Steam");
    const std::wstring mehrere(L"eins\0zwei\0\0", 11);
    setzen(HKEY_CURRENT_USER, testschluessel, L"mehrere", REG_MULTI_SZ, mehrere.data(), static_cast<DWORD>(mehrere.size() * 2));
    const std::wstring nuls(L"wert\0\0\0", 7);
    setzen(HKEY_CURRENT_USER, testschluessel, L"nuls", REG_SZ, nuls.data(), static_cast<DWORD>(nuls.size() * 2));
    const DWORD zahl = 7;
    setzen(HKEY_CURRENT_USER, testschluessel, L"zahl", REG_DWORD, &zahl, sizeof zahl);
    const wchar_t kaputt[] = {L'a', static_cast<wchar_t>(0xD800), L'b', L'\0'};
    setzen(HKEY_CURRENT_USER, testschluessel, L"kaputt", REG_SZ, kaputt, sizeof kaputt);
    const std::wstring lang(5000, L'x');
    text_setzen(L"lang", REG_SZ, lang);
    text_setzen(L"", REG_SZ, L"standard");

    auto& r = plattform::system_registry();
    const std::string k = "Software\\Tarnwick Test Registry";
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, "einfach"), "Stra\xC3\x9F" "e \xF0\x9F\x9A\x8C");
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, "erweiterbar"), "%ProgramFiles%\\Steam");  // not expanded
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, "mehrere"), "eins\nzwei");
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, "nuls"), "wert");
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, "zahl"), std::nullopt);
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, "kaputt"), std::nullopt);
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, "lang"), std::string(5000, 'x'));
    EXPECT_EQ(r.text(Hauptschluessel::HKCU, k, ""), "standard");
}

// A 64-bit launcher sees the 32-bit view only through the "WOW6432Node" names; the two views
// hold values of their own.
TEST(Registry, ThirtyTwoBitViewThroughWow6432Node) {
    const std::wstring schluessel = L"SOFTWARE\\Tarnwick Test Ansicht";
    const std::wstring w32 = L"aus 32", w64 = L"aus 64";
    setzen(HKEY_LOCAL_MACHINE, schluessel, L"InstallPath", REG_SZ, w32.c_str(), static_cast<DWORD>((w32.size() + 1) * 2),
           KEY_WOW64_32KEY);
    setzen(HKEY_LOCAL_MACHINE, schluessel, L"InstallPath", REG_SZ, w64.c_str(), static_cast<DWORD>((w64.size() + 1) * 2),
           KEY_WOW64_64KEY);
    auto& r = plattform::system_registry();
    EXPECT_EQ(r.text(Hauptschluessel::HKLM, "SOFTWARE\\Tarnwick Test Ansicht", "InstallPath"), "aus 64");
    EXPECT_EQ(r.text(Hauptschluessel::HKLM, "SOFTWARE\\WOW6432Node\\Tarnwick Test Ansicht", "InstallPath"), "aus 32");
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, schluessel.c_str(), KEY_WOW64_32KEY, 0);
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, schluessel.c_str(), KEY_WOW64_64KEY, 0);
}
