// The program that the Windows tests start, one behaviour per first argument:
//   ende N              ends with exit code N (a 32-bit number, 4294967295 too)
//   warten              runs until it is ended
//   zeile DATEI ...     writes its own command line as it arrived
//   argumente DATEI ... writes its arguments as the system's parser reads them, one a line
//   umgebung NAME DATEI writes the variable's value, or "-" when it is not set
//   ordner DATEI        writes its working folder
//   enkel DATEI         starts itself with "warten", writes that child's id and waits
//   (none)              opened by the shell: writes "geoeffnet" into %TARNWICK_MARKE%
// Texts are written as UTF-8.
#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

void schreiben(const std::wstring& datei, const std::string& text) {
    std::ofstream aus(datei.c_str(), std::ios::binary);
    aus << text;
}

}  // namespace

int main() {
    int anzahl = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &anzahl);
    if (!argv) return 90;
    const std::wstring art = anzahl > 1 ? argv[1] : L"";
    if (art.empty()) {
        wchar_t marke[32768];
        const DWORD n = GetEnvironmentVariableW(L"TARNWICK_MARKE", marke, 32768);
        if (n == 0 || n >= 32768) return 91;
        schreiben(marke, "geoeffnet");
        return 0;
    }
    if (art == L"ende" && anzahl > 2) return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
    if (art == L"warten") {
        Sleep(INFINITE);
        return 0;
    }
    if (anzahl < 3) return 92;
    if (art == L"zeile") {
        schreiben(argv[2], utf8(GetCommandLineW()));
    } else if (art == L"argumente") {
        std::string text;
        for (int i = 3; i < anzahl; ++i) text += utf8(argv[i]) + "\n";
        schreiben(argv[2], text);
    } else if (art == L"umgebung" && anzahl > 3) {
        static wchar_t wert[32768];
        SetLastError(ERROR_SUCCESS);
        const DWORD n = GetEnvironmentVariableW(argv[2], wert, 32768);
        const bool fehlt = n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND;
        schreiben(argv[3], fehlt ? "-" : utf8(std::wstring(wert, n)));
    } else if (art == L"ordner") {
        wchar_t ordner[32768];
        const DWORD n = GetCurrentDirectoryW(32768, ordner);
        schreiben(argv[2], utf8(std::wstring(ordner, n)));
    } else if (art == L"enkel") {
        wchar_t selbst[32768];
        GetModuleFileNameW(nullptr, selbst, 32768);
        std::wstring zeile = L"\"" + std::wstring(selbst) + L"\" warten";
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION info{};
        if (!CreateProcessW(selbst, zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &info)) return 93;
        schreiben(argv[2], std::to_string(info.dwProcessId) + "\n");
        Sleep(INFINITE);
    } else {
        return 94;
    }
    return 0;
}
