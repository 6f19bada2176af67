#include "plattform/datenschutz.hpp"

#include <windows.h>
#include <dpapi.h>

namespace tarnwick::plattform {
namespace {

// The user's data protection of Windows: no description, no prompt, no user interface, bound
// to the current user (no machine scope).
class WindowsDatenschutz final : public Datenschutz {
public:
    std::optional<std::string> schuetzen(std::string_view klartext, std::string_view entropie) override {
        return aufrufen(true, klartext, entropie);
    }
    std::optional<std::string> oeffnen(std::string_view geschuetzt, std::string_view entropie) override {
        return aufrufen(false, geschuetzt, entropie);
    }

private:
    static DATA_BLOB blob(std::string_view bytes) {
        static BYTE leer = 0;  // an empty input still needs a buffer to point at
        return {static_cast<DWORD>(bytes.size()),
                bytes.empty() ? &leer : reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    }

    static std::optional<std::string> aufrufen(bool schuetzen, std::string_view ein, std::string_view entropie) {
        if (ein.size() > DATENSCHUTZ_GRENZE || entropie.size() > DATENSCHUTZ_GRENZE) return std::nullopt;
        DATA_BLOB eingabe = blob(ein);
        DATA_BLOB zusatz = blob(entropie);
        DATA_BLOB ausgabe{};
        BOOL ok = schuetzen ? CryptProtectData(&eingabe, nullptr, &zusatz, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &ausgabe)
                            : CryptUnprotectData(&eingabe, nullptr, &zusatz, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &ausgabe);
        if (!ok || !ausgabe.pbData) {
            if (ausgabe.pbData) LocalFree(ausgabe.pbData);
            return std::nullopt;
        }
        std::string kopie(reinterpret_cast<const char*>(ausgabe.pbData), ausgabe.cbData);
        if (!schuetzen) SecureZeroMemory(ausgabe.pbData, ausgabe.cbData);
        LocalFree(ausgabe.pbData);
        return kopie;
    }
};

}  // namespace

std::shared_ptr<Datenschutz> benutzer_datenschutz() {
    static const std::shared_ptr<Datenschutz> schutz = std::make_shared<WindowsDatenschutz>();
    return schutz;
}

}  // namespace tarnwick::plattform
