// Runs against the real Secret Service of the test session's private keyring.
#include <gtest/gtest.h>

#include <cstdio>

#include "hilfe/hilfe.hpp"
#include "konto/tresor.hpp"

using namespace tarnwick;
using testhilfe::Umgebung;

namespace {

// A service name of its own per test, so parallel test programs never share an entry.
std::string eigener_dienst(const char* name) { return std::string("tarnwick-test-") + name + "-" + std::to_string(::getpid()); }

// What secret-tool, the Secret Service's own client, sees under the entry.
std::string secret_tool(const std::string& dienst) {
    std::string befehl = "secret-tool lookup service '" + dienst + "' username geraetetoken 2>/dev/null";
    std::string aus;
    if (FILE* p = ::popen(befehl.c_str(), "r")) {
        char puffer[256];
        while (std::fgets(puffer, sizeof puffer, p)) aus += puffer;
        ::pclose(p);
    }
    return aus;
}

}  // namespace

TEST(Tresor, EntryName) {
    {
        Umgebung u("LAUNCHER_TRESOR", nullptr);
        EXPECT_EQ(tresor_eintrag().ziel(), "geraetetoken.Tarnwick Launcher");
    }
    {
        Umgebung u("LAUNCHER_TRESOR", "Andere");
        EXPECT_EQ(tresor_eintrag().ziel(), "geraetetoken.Andere");
    }
    {
        Umgebung u("LAUNCHER_TRESOR", "");
        EXPECT_EQ(tresor_eintrag().ziel(), "geraetetoken.");
    }
}

TEST(Tresor, TokenFormOnLoadWithRealKeyring) {
    Umgebung u("LAUNCHER_TRESOR", eigener_dienst("form").c_str());
    Tresor tresor = tresor_eintrag();
    const std::pair<std::string, bool> faelle[] = {
        {std::string(63, 'a'), false},
        {std::string(64, 'a'), true},
        {std::string(65, 'a'), false},
        {std::string(63, 'a') + "g", false},
        {std::string(32, 'A') + std::string(32, 'f'), true},
        {std::string(62, '0') + "\xC3\xA4", false},
    };
    for (const auto& [geheimnis, gueltig] : faelle) {
        SCOPED_TRACE(geheimnis);
        token_speichern(tresor, geheimnis);
        auto geladen = token_laden(tresor);
        EXPECT_EQ(geladen.has_value(), gueltig);
        if (gueltig) {
            EXPECT_EQ(*geladen, geheimnis);  // upper case used unchanged
        }
        // A malformed entry stays as it is.
        EXPECT_EQ(secret_tool(tresor.dienst), geheimnis);
    }
    token_loeschen(tresor);
    EXPECT_FALSE(token_laden(tresor));
    EXPECT_EQ(secret_tool(tresor.dienst), "");
    token_loeschen(tresor);  // nothing stored: nothing happens
}

TEST(Tresor, EntriesNeverMix) {
    std::string a = eigener_dienst("a"), b = eigener_dienst("b");
    Tresor ta, tb;
    {
        Umgebung u("LAUNCHER_TRESOR", a.c_str());
        ta = tresor_eintrag();
    }
    {
        Umgebung u("LAUNCHER_TRESOR", b.c_str());
        tb = tresor_eintrag();
    }
    token_speichern(ta, std::string(64, '1'));
    EXPECT_FALSE(token_laden(tb));
    token_speichern(tb, std::string(64, '2'));
    token_speichern(tb, std::string(64, '3'));  // replaces: one entry with the new secret
    EXPECT_EQ(token_laden(ta), std::string(64, '1'));
    EXPECT_EQ(token_laden(tb), std::string(64, '3'));
    token_loeschen(ta);
    token_loeschen(tb);
}
