#include "plattform/system.hpp"

#include "plattform/breit_windows.hpp"

namespace tarnwick::plattform {
namespace {

std::optional<std::wstring> umgebung_breit(const char* name) { return plattform::umgebung_breit(breit(name).c_str()); }

}  // namespace

std::optional<std::string> umgebung_text(const char* name) {
    auto wert = umgebung_breit(name);
    if (!wert) return std::nullopt;
    return schmal(*wert);
}

bool umgebung_gesetzt(const char* name) { return umgebung_breit(name).has_value(); }

std::optional<std::filesystem::path> lokale_daten() {
    auto wert = umgebung_breit("LOCALAPPDATA");
    if (!wert || !schmal(*wert)) return std::nullopt;
    return std::filesystem::path(*wert);
}

std::optional<std::filesystem::path> heim_ordner() {
    auto wert = umgebung_breit("USERPROFILE");
    if (!wert || wert->empty() || !schmal(*wert)) return std::nullopt;
    return std::filesystem::path(*wert);
}

std::filesystem::path temp_ordner() {
    std::wstring puffer(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(puffer.size()), puffer.data());
    if (n > puffer.size()) {
        puffer.assign(n, L'\0');
        n = GetTempPathW(static_cast<DWORD>(puffer.size()), puffer.data());
    }
    if (n == 0 || n > puffer.size()) return std::filesystem::path(L"C:\\Windows\\Temp");
    puffer.resize(n);
    // "C:\Users\x\AppData\Local\Temp\" without its closing separator; a drive root keeps it.
    if (puffer.size() > 3 && puffer.back() == L'\\') puffer.pop_back();
    return std::filesystem::path(puffer);
}

std::filesystem::path benutzer_temp_ordner() { return temp_ordner(); }

std::uint16_t benutzersprache() { return static_cast<std::uint16_t>(GetUserDefaultUILanguage()); }

}  // namespace tarnwick::plattform
