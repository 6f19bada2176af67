#include "plattform/registry.hpp"

#include "plattform/breit_windows.hpp"

#include <vector>

namespace tarnwick::plattform {
namespace {

HKEY wurzel_griff(Hauptschluessel wurzel) {
    switch (wurzel) {
        case Hauptschluessel::HKCU: return HKEY_CURRENT_USER;
        case Hauptschluessel::HKLM: return HKEY_LOCAL_MACHINE;
        case Hauptschluessel::HKCR: return HKEY_CLASSES_ROOT;
    }
    return HKEY_CURRENT_USER;
}

// The registry of Windows, opened for reading in the process's own view: a 64-bit launcher
// reaches the 32-bit view through the "WOW6432Node" names that its callers spell out.
class WindowsRegistry : public Registry {
public:
    std::optional<std::string> text(Hauptschluessel wurzel, std::string_view schluessel,
                                    std::string_view name) override {
        HKEY offen = nullptr;
        if (RegOpenKeyExW(wurzel_griff(wurzel), breit(schluessel).c_str(), 0, KEY_QUERY_VALUE, &offen) != ERROR_SUCCESS)
            return std::nullopt;
        auto wert = lesen(offen, breit(name));
        RegCloseKey(offen);
        return wert;
    }

private:
    static std::optional<std::string> lesen(HKEY offen, const std::wstring& name) {
        std::vector<BYTE> daten(256);
        for (int versuch = 0; versuch < 8; ++versuch) {
            DWORD typ = 0;
            DWORD groesse = static_cast<DWORD>(daten.size());
            const LSTATUS s = RegQueryValueExW(offen, name.c_str(), nullptr, &typ, daten.data(), &groesse);
            if (s == ERROR_MORE_DATA) {
                daten.resize(groesse + 2);  // a value that grew meanwhile is asked for again
                continue;
            }
            if (s != ERROR_SUCCESS) return std::nullopt;
            if (typ != REG_SZ && typ != REG_EXPAND_SZ && typ != REG_MULTI_SZ) return std::nullopt;
            // Stored as written: an odd byte at the end belongs to no character.
            std::wstring text(groesse / 2, L'\0');
            for (std::size_t i = 0; i < text.size(); ++i)
                text[i] = static_cast<wchar_t>(daten[2 * i] | daten[2 * i + 1] << 8);
            while (!text.empty() && text.back() == L'\0') text.pop_back();
            // A multi-string's items, each ended by a NUL, joined by line feeds.
            if (typ == REG_MULTI_SZ)
                for (wchar_t& c : text)
                    if (c == L'\0') c = L'\n';
            return schmal(text);
        }
        return std::nullopt;
    }
};

}  // namespace

Registry& system_registry() {
    static WindowsRegistry registry;
    return registry;
}

}  // namespace tarnwick::plattform
