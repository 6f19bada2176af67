#include "plattform/schluesselbund.hpp"

#include "plattform/breit_windows.hpp"

#include <wincred.h>

#include <vector>

namespace tarnwick::plattform {
namespace {

[[noreturn]] void werfen(DWORD code) { throw SchluesselbundFehler(fehlertext(code)); }

// A generic credential of the Credential Manager whose target is "<user>.<service>"; the
// secret is kept as UTF-16LE, as other Windows programs read such a secret.
class Anmeldeinformationen : public Schluesselbund {
public:
    std::optional<std::string> lesen(const std::string& dienst, const std::string& benutzer) override {
        PCREDENTIALW eintrag = nullptr;
        if (!CredReadW(ziel(dienst, benutzer).c_str(), CRED_TYPE_GENERIC, 0, &eintrag)) {
            const DWORD code = GetLastError();
            if (code == ERROR_NOT_FOUND) return std::nullopt;
            werfen(code);
        }
        std::optional<std::string> text;
        if (eintrag->CredentialBlobSize % 2 == 0) {
            std::u16string einheiten(eintrag->CredentialBlobSize / 2, u'\0');
            for (std::size_t i = 0; i < einheiten.size(); ++i)
                einheiten[i] = static_cast<char16_t>(eintrag->CredentialBlob[2 * i] | eintrag->CredentialBlob[2 * i + 1] << 8);
            text = utf8_aus_utf16(einheiten);
            SecureZeroMemory(einheiten.data(), einheiten.size() * sizeof(char16_t));
        }
        if (eintrag->CredentialBlob) SecureZeroMemory(eintrag->CredentialBlob, eintrag->CredentialBlobSize);
        CredFree(eintrag);
        if (!text) throw SchluesselbundFehler("the stored secret is not valid UTF-16 text");
        return text;
    }

    void schreiben(const std::string& dienst, const std::string& benutzer, const std::string& geheimnis) override {
        std::wstring name = ziel(dienst, benutzer);
        std::wstring nutzer = breit(benutzer);
        const std::u16string einheiten = utf16_aus_utf8(geheimnis);
        std::vector<BYTE> bytes;
        bytes.reserve(einheiten.size() * 2);
        for (char16_t e : einheiten) {
            bytes.push_back(static_cast<BYTE>(e & 0xFF));
            bytes.push_back(static_cast<BYTE>(e >> 8));
        }
        CREDENTIALW eintrag{};
        eintrag.Type = CRED_TYPE_GENERIC;
        eintrag.TargetName = name.data();
        eintrag.UserName = nutzer.data();
        eintrag.CredentialBlobSize = static_cast<DWORD>(bytes.size());
        eintrag.CredentialBlob = bytes.empty() ? nullptr : bytes.data();
        eintrag.Persist = CRED_PERSIST_ENTERPRISE;
        const BOOL ok = CredWriteW(&eintrag, 0);
        const DWORD code = GetLastError();
        SecureZeroMemory(bytes.data(), bytes.size());
        if (!ok) werfen(code);
    }

    void loeschen(const std::string& dienst, const std::string& benutzer) override {
        if (CredDeleteW(ziel(dienst, benutzer).c_str(), CRED_TYPE_GENERIC, 0)) return;
        const DWORD code = GetLastError();
        // No credential, or no store for this log-on at all: nothing can remain.
        if (code == ERROR_NOT_FOUND || code == ERROR_NO_SUCH_LOGON_SESSION) return;
        werfen(code);
    }

private:
    static std::wstring ziel(const std::string& dienst, const std::string& benutzer) {
        return breit(benutzer + "." + dienst);
    }
};

}  // namespace

std::shared_ptr<Schluesselbund> system_schluesselbund() {
    static auto bund = std::make_shared<Anmeldeinformationen>();
    return bund;
}

}  // namespace tarnwick::plattform
