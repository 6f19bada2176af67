// The Credential Manager's generic credential: its target name, its UTF-16LE secret, and what
// the store refuses.
#include <gtest/gtest.h>

#include "plattform/breit_windows.hpp"
#include "plattform/schluesselbund.hpp"
#include "../plattform/umfeld.hpp"

#include <wincred.h>

using namespace tarnwick;

namespace {

struct Eintrag {
    PCREDENTIALW c = nullptr;
    explicit Eintrag(const std::wstring& ziel) { CredReadW(ziel.c_str(), CRED_TYPE_GENERIC, 0, &c); }
    ~Eintrag() {
        if (c) CredFree(c);
    }
};

}  // namespace

TEST(Anmeldeinformationen, TargetUserPersistenceAndUtf16Secret) {
    auto bund = plattform::system_schluesselbund();
    const std::string token = "0123456789abcdefABCDEF" + std::string(42, '9');
    bund->schreiben("Tarnwick Launcher Test", "geraetetoken", token);
    {
        Eintrag e(L"geraetetoken.Tarnwick Launcher Test");
        ASSERT_TRUE(e.c);
        EXPECT_EQ(e.c->Type, static_cast<DWORD>(CRED_TYPE_GENERIC));
        EXPECT_EQ(e.c->Persist, static_cast<DWORD>(CRED_PERSIST_ENTERPRISE));
        EXPECT_EQ(std::wstring(e.c->UserName), L"geraetetoken");
        ASSERT_EQ(e.c->CredentialBlobSize, 128u);
        for (std::size_t i = 0; i < token.size(); ++i) {
            EXPECT_EQ(e.c->CredentialBlob[2 * i], static_cast<BYTE>(token[i]));
            EXPECT_EQ(e.c->CredentialBlob[2 * i + 1], 0);
        }
    }
    // The empty service name leaves the full stop alone at the end.
    bund->schreiben("", "geraetetoken", token);
    EXPECT_TRUE(Eintrag(L"geraetetoken.").c);
    bund->loeschen("", "geraetetoken");
    bund->loeschen("Tarnwick Launcher Test", "geraetetoken");
    EXPECT_FALSE(Eintrag(L"geraetetoken.Tarnwick Launcher Test").c);
}

TEST(Anmeldeinformationen, RefusedCredentialGivesTheStoresText) {
    auto bund = plattform::system_schluesselbund();
    // Past the 2560 bytes of a credential's secret.
    const std::string zu_gross(CRED_MAX_CREDENTIAL_BLOB_SIZE, 'x');
    try {
        bund->schreiben("Tarnwick Test Zu Gross", "geraetetoken", zu_gross);
        if (umfeld::unter_wine()) {
            bund->loeschen("Tarnwick Test Zu Gross", "geraetetoken");
            GTEST_SKIP() << "Wine's Credential Manager takes secrets of any size";
        }
        FAIL() << "written";
    } catch (const plattform::SchluesselbundFehler& f) {
        EXPECT_FALSE(std::string(f.what()).empty());
    }
    EXPECT_EQ(bund->lesen("Tarnwick Test Zu Gross", "geraetetoken"), std::nullopt);
}

TEST(Anmeldeinformationen, SecretThatIsNoUtf16TextIsAFailureNotAValue) {
    auto bund = plattform::system_schluesselbund();
    for (std::vector<BYTE> blob : {std::vector<BYTE>{'a', 0, 'b'}, std::vector<BYTE>{'a', 0, 0x00, 0xD8}}) {
        std::wstring ziel = L"geraetetoken.Tarnwick Test Kaputt";
        CREDENTIALW c{};
        c.Type = CRED_TYPE_GENERIC;
        c.TargetName = ziel.data();
        c.CredentialBlobSize = static_cast<DWORD>(blob.size());
        c.CredentialBlob = blob.data();
        c.Persist = CRED_PERSIST_LOCAL_MACHINE;
        ASSERT_TRUE(CredWriteW(&c, 0));
        EXPECT_THROW(bund->lesen("Tarnwick Test Kaputt", "geraetetoken"), plattform::SchluesselbundFehler);
        // The entry stays as it is.
        EXPECT_TRUE(Eintrag(ziel).c);
    }
    bund->loeschen("Tarnwick Test Kaputt", "geraetetoken");
}
