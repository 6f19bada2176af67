#include "plattform/oeffner.hpp"

#include "plattform/breit_windows.hpp"
#include "plattform/registry.hpp"

#include <objbase.h>
#include <shellapi.h>

#include <stdexcept>

namespace tarnwick::plattform {
namespace {

// The shell's opener: the program the user's system assigns to the address or file, with its
// default verb. It leaves nothing behind for the caller to reap.
class ShellOeffner final : public Oeffner {
public:
    std::optional<std::uint32_t> oeffnen(const std::string& ziel) override {
        // Shell extensions are COM objects: the thread needs COM while it asks the shell.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        const std::wstring datei = breit(ziel);
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
        info.lpFile = datei.c_str();
        info.nShow = SW_SHOWNORMAL;
        const BOOL ok = ShellExecuteExW(&info);
        const DWORD code = GetLastError();
        if (SUCCEEDED(com)) CoUninitialize();
        if (!ok) throw std::runtime_error(fehlertext(code));
        return std::nullopt;
    }

    // The user's own classes first, then the merged view of HKEY_CLASSES_ROOT.
    bool handler_da(const std::string& schema) override {
        if (schema.empty()) return false;
        auto& registry = system_registry();
        for (auto [wurzel, vorsatz] : {std::pair{Hauptschluessel::HKCU, "Software\\Classes\\"}, {Hauptschluessel::HKCR, ""}}) {
            auto befehl = registry.text(wurzel, vorsatz + schema + "\\Shell\\Open\\Command", "");
            if (befehl && befehl->find_first_not_of(" \t\r\n\v\f") != std::string::npos) return true;
        }
        return false;
    }
};

}  // namespace

std::shared_ptr<Oeffner> system_oeffner() {
    static auto o = std::make_shared<ShellOeffner>();
    return o;
}

}  // namespace tarnwick::plattform
