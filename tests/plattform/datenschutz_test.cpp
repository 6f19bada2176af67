#include "plattform/datenschutz_linux.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "hilfe/hilfe.hpp"

using namespace tarnwick::plattform;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

const std::string ENTROPIE = "tarnwick.datensatz.v01";

mode_t modus(const fs::path& pfad) {
    struct stat st {};
    EXPECT_EQ(::lstat(pfad.c_str(), &st), 0) << pfad;
    return st.st_mode & 07777;
}

TEST(Datenschutz, SealsAndOpensUnderTheKeyAndEntropy) {
    TempOrdner t;
    auto schutz = schluessel_datenschutz(t / "k/schluessel", ::geteuid());
    for (std::string text : {std::string(), std::string("{\"karte\":7}"), std::string(100000, '\x01')}) {
        auto zu = schutz->schuetzen(text, ENTROPIE);
        ASSERT_TRUE(zu);
        EXPECT_EQ(zu->size(), text.size() + 28);
        // The text does not show through (an empty one has nothing to show: random bytes of
        // the nonce and tag may hold any byte).
        if (!text.empty()) {
            EXPECT_EQ(zu->find(text), std::string::npos);
        }
        EXPECT_EQ(schutz->oeffnen(*zu, ENTROPIE), text);
        // A fresh nonce each time: the same text never seals alike.
        EXPECT_NE(schutz->schuetzen(text, ENTROPIE), zu);
        EXPECT_FALSE(schutz->oeffnen(*zu, "tarnwick.datensatz.v02"));
        EXPECT_FALSE(schutz->oeffnen(*zu, ""));
    }
    // The key was made once, private, in a private folder.
    EXPECT_EQ(fs::file_size(t / "k/schluessel"), 32u);
    EXPECT_EQ(modus(t / "k/schluessel"), 0600u);
    EXPECT_EQ(modus(t / "k"), 0700u);
    EXPECT_EQ(std::distance(fs::directory_iterator(t / "k"), fs::directory_iterator()), 1);
}

TEST(Datenschutz, AnyChangedByteOrAnotherKeyIsUnreadable) {
    TempOrdner t;
    auto schutz = schluessel_datenschutz(t / "a", ::geteuid());
    auto zu = schutz->schuetzen("{\"karte\":7,\"kauf\":9}", ENTROPIE);
    ASSERT_TRUE(zu);
    for (std::size_t i = 0; i < zu->size(); ++i) {
        for (unsigned char bit : {0x01, 0x80}) {
            std::string kaputt = *zu;
            kaputt[i] = static_cast<char>(kaputt[i] ^ bit);
            EXPECT_FALSE(schutz->oeffnen(kaputt, ENTROPIE)) << "byte " << i;
        }
    }
    EXPECT_FALSE(schutz->oeffnen(zu->substr(0, zu->size() - 1), ENTROPIE));
    EXPECT_FALSE(schutz->oeffnen(*zu + "x", ENTROPIE));
    EXPECT_FALSE(schutz->oeffnen("{\"karte\":7,\"kauf\":9}", ENTROPIE));
    EXPECT_FALSE(schutz->oeffnen("", ENTROPIE));

    // Another user's key (another key file) opens nothing of this one; the same file does.
    auto anderer = schluessel_datenschutz(t / "b", ::geteuid());
    EXPECT_FALSE(anderer->oeffnen(*zu, ENTROPIE));
    EXPECT_EQ(schluessel_datenschutz(t / "a", ::geteuid())->oeffnen(*zu, ENTROPIE), "{\"karte\":7,\"kauf\":9}");
}

TEST(Datenschutz, RefusesAKeyFileThatIsNotPrivate) {
    struct Fall {
        const char* name;
        void (*anlegen)(const fs::path& datei);
        uid_t besitzer_abstand;  // the expected owner: this user plus this
    };
    const Fall faelle[] = {
        {"readable by the group", [](const fs::path& d) { fs::permissions(d, fs::perms(0640)); }, 0},
        {"readable by others", [](const fs::path& d) { fs::permissions(d, fs::perms(0604)); }, 0},
        {"another owner", [](const fs::path&) {}, 1},
        {"too short",
         [](const fs::path& d) {
             testhilfe::schreiben(d, std::string(31, 'k'));
             fs::permissions(d, fs::perms(0600));
         },
         0},
        {"too long",
         [](const fs::path& d) {
             testhilfe::schreiben(d, std::string(33, 'k'));
             fs::permissions(d, fs::perms(0600));
         },
         0},
        {"a link to a good key",
         [](const fs::path& d) {
             fs::rename(d, d.string() + ".echt");
             fs::create_symlink(d.string() + ".echt", d);
         },
         0},
        {"a folder",
         [](const fs::path& d) {
             fs::remove(d);
             fs::create_directory(d);
         },
         0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        TempOrdner t;
        const fs::path datei = t / "schluessel";
        auto zu = schluessel_datenschutz(datei, ::geteuid())->schuetzen("x", ENTROPIE);
        ASSERT_TRUE(zu);
        f.anlegen(datei);
        const bool ordner = fs::is_directory(datei);
        const std::string vorher = ordner || fs::is_symlink(datei) ? "" : testhilfe::lesen(datei);
        auto schutz = schluessel_datenschutz(datei, ::geteuid() + f.besitzer_abstand);
        EXPECT_FALSE(schutz->schuetzen("x", ENTROPIE));
        EXPECT_FALSE(schutz->oeffnen(*zu, ENTROPIE));
        // Refused, never replaced.
        EXPECT_EQ(fs::is_directory(datei), ordner);
        if (!vorher.empty()) {
            EXPECT_EQ(testhilfe::lesen(datei), vorher);
        }
    }
}

TEST(Datenschutz, RacingFirstUsesAgreeOnOneKey) {
    TempOrdner t;
    const fs::path datei = t / "neu/schluessel";
    constexpr int N = 8;
    std::vector<std::optional<std::string>> versiegelt(N);
    std::vector<std::thread> faeden;
    for (int i = 0; i < N; ++i)
        faeden.emplace_back([&, i] {
            versiegelt[i] = schluessel_datenschutz(datei, ::geteuid())->schuetzen(std::to_string(i), ENTROPIE);
        });
    for (auto& f : faeden) f.join();
    auto spaeter = schluessel_datenschutz(datei, ::geteuid());
    for (int i = 0; i < N; ++i) {
        ASSERT_TRUE(versiegelt[i]);
        EXPECT_EQ(spaeter->oeffnen(*versiegelt[i], ENTROPIE), std::to_string(i));
    }
    // No temporary key file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(t / "neu"), fs::directory_iterator()), 1);
}

TEST(Datenschutz, KeyFileOfTheUser) {
    using testhilfe::Umgebung;
    {
        Umgebung x("XDG_CONFIG_HOME", "/konf"), h("HOME", "/heim");
        EXPECT_EQ(benutzer_schluessel_datei(), fs::path("/konf/tarnwick/datenschutz.schluessel"));
    }
    {
        // A relative configuration folder counts as none.
        Umgebung x("XDG_CONFIG_HOME", "konf"), h("HOME", "/heim");
        EXPECT_EQ(benutzer_schluessel_datei(), fs::path("/heim/.config/tarnwick/datenschutz.schluessel"));
    }
    {
        Umgebung x("XDG_CONFIG_HOME", nullptr), h("HOME", nullptr);
        EXPECT_FALSE(benutzer_schluessel_datei());
    }
}

}  // namespace
