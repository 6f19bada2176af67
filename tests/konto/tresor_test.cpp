// Runs against the real Secret Service of the test session's private keyring.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <vector>

#include "grundlage/fehler.hpp"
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

// Runs this test program's `test` in a child of its own (libsecret keeps its connection for
// the process), with the environment changed as given; its exit status.
int im_kind(const std::string& test, std::vector<std::string> vorne, const std::vector<std::string>& umgebung) {
    std::vector<std::string> argumente = std::move(vorne);
    argumente.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    argumente.push_back("--gtest_also_run_disabled_tests");
    argumente.push_back("--gtest_filter=" + test);
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string eintrag = *e;
        bool ersetzt = false;
        for (const auto& neu : umgebung) ersetzt |= eintrag.substr(0, eintrag.find('=')) == neu.substr(0, neu.find('='));
        if (!ersetzt) env.push_back(eintrag);
    }
    env.insert(env.end(), umgebung.begin(), umgebung.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

// Run by NoSecretServiceAtAll in a child whose session bus has no Secret Service.
TEST(Tresor, DISABLED_OhneDienst) {
    Tresor tresor = tresor_eintrag(plattform::system_schluesselbund());
    EXPECT_FALSE(token_laden(tresor));
    // Nothing can be stored here, so nothing can come back: the sign-out is clean.
    EXPECT_NO_THROW(token_loeschen(tresor));
    try {
        token_speichern(tresor, std::string(64, 'a'));
        ADD_FAILURE() << "stored without a Secret Service";
    } catch (const Fehler& f) {
        EXPECT_EQ(f.code, "tresor");
    }
}

TEST(Tresor, NoSecretServiceAtAll) {
    testhilfe::TempOrdner t;
    testhilfe::schreiben(t / "bus.conf",
                         "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                         "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig><type>session</type><listen>unix:dir=" + t.pfad().string() + "</listen>"
                         "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                         "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                         "</busconfig>\n");
    const std::string dienst = "LAUNCHER_TRESOR=" + eigener_dienst("ohne");
    // No session bus at all.
    EXPECT_EQ(im_kind("Tresor.DISABLED_OhneDienst", {},
                      {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (t / "kein-bus").string(), dienst}),
              0);
    EXPECT_EQ(im_kind("Tresor.DISABLED_OhneDienst", {}, {"DBUS_SESSION_BUS_ADDRESS=", "DISPLAY=", dienst}), 0);
    // A session bus on which no Secret Service runs or can be started.
    EXPECT_EQ(im_kind("Tresor.DISABLED_OhneDienst", {"dbus-run-session", "--config-file=" + (t / "bus.conf").string(), "--"},
                      {dienst}),
              0);
}

TEST(Tresor, EntryName) {
    {
        Umgebung u("LAUNCHER_TRESOR", nullptr);
        EXPECT_EQ(tresor_eintrag(plattform::system_schluesselbund()).ziel(), "geraetetoken.Tarnwick Launcher");
    }
    {
        Umgebung u("LAUNCHER_TRESOR", "Andere");
        EXPECT_EQ(tresor_eintrag(plattform::system_schluesselbund()).ziel(), "geraetetoken.Andere");
    }
    {
        Umgebung u("LAUNCHER_TRESOR", "");
        EXPECT_EQ(tresor_eintrag(plattform::system_schluesselbund()).ziel(), "geraetetoken.");
    }
}

TEST(Tresor, TokenFormOnLoadWithRealKeyring) {
    Umgebung u("LAUNCHER_TRESOR", eigener_dienst("form").c_str());
    Tresor tresor = tresor_eintrag(plattform::system_schluesselbund());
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
        ta = tresor_eintrag(plattform::system_schluesselbund());
    }
    {
        Umgebung u("LAUNCHER_TRESOR", b.c_str());
        tb = tresor_eintrag(plattform::system_schluesselbund());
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
