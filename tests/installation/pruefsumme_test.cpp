#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "hilfe/hilfe.hpp"
#include "installation/pfade.hpp"
#include "installation/pruefsumme.hpp"
#include "grundlage/text.hpp"

extern char** environ;

using namespace tarnwick;
using testhilfe::TempOrdner;

namespace {

// The 64 hex digits that Debian's b3sum prints for a file.
std::string b3sum(const fs::path& datei) {
    int rohr[2];
    if (::pipe(rohr) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    std::string pfad = datei.string();
    char* argv[] = {const_cast<char*>("b3sum"), const_cast<char*>("--no-names"), pfad.data(), nullptr};
    pid_t pid;
    int status = posix_spawnp(&pid, "b3sum", &aktionen, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    if (status != 0) {
        ::close(rohr[0]);
        throw std::runtime_error("b3sum not started");
    }
    std::string aus;
    char puffer[256];
    for (ssize_t n; (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;) aus.append(puffer, static_cast<std::size_t>(n));
    ::close(rohr[0]);
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("b3sum failed");
    return std::string(trimmen(aus));
}

std::string zufall_bytes(std::size_t laenge, unsigned saat) {
    std::mt19937_64 zufall(saat);
    std::string aus(laenge, '\0');
    for (auto& c : aus) c = static_cast<char>(zufall());
    return aus;
}

bool nur_kleine_hexziffern(const std::string& text) {
    return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

TEST(DateiPruefsumme, EqualsB3sum) {
    TempOrdner t;
    // Empty, around BLAKE3's 1 KiB chunk, around the 1 MiB read block, and several blocks.
    const std::size_t groessen[] = {0, 1, 1024, 1025, 1 << 20, (1 << 20) + 1, (5 << 20) + 1234};
    for (std::size_t groesse : groessen) {
        fs::path datei = t / ("d" + std::to_string(groesse));
        testhilfe::schreiben(datei, zufall_bytes(groesse, static_cast<unsigned>(groesse)));
        std::error_code fehler;
        Pruefsumme p = datei_pruefsumme(datei, fehler);
        ASSERT_FALSE(fehler) << fehler.message();
        EXPECT_EQ(p.text, b3sum(datei)) << groesse;
        EXPECT_EQ(p.groesse, groesse);
        EXPECT_EQ(p.text.size(), 64u);
        EXPECT_TRUE(nur_kleine_hexziffern(p.text)) << p.text;
    }
    // The digest of no input, as published with BLAKE3.
    EXPECT_EQ(pruefsumme_text(""), "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262");
}

TEST(DateiPruefsumme, SameBytesSameTextAndPiecesEqualWhole) {
    TempOrdner t;
    std::string inhalt = zufall_bytes(3 << 20, 7);
    testhilfe::schreiben(t / "a", inhalt);
    testhilfe::schreiben(t / "unter/b", inhalt);
    std::error_code f1, f2;
    EXPECT_EQ(datei_pruefsumme(t / "a", f1).text, datei_pruefsumme(t / "unter/b", f2).text);
    // The unpack step hashes what it writes, in whatever pieces it writes them.
    Blake3 h;
    for (std::size_t i = 0; i < inhalt.size(); i += 100'003) h.aufnehmen(std::string_view(inhalt).substr(i, 100'003));
    EXPECT_EQ(h.text(), pruefsumme_text(inhalt));
}

// The split hash equals the one-pass hash for every shape of tree: pieces of several sizes,
// inputs just above one piece, whole numbers of pieces, odd tails down to one byte, and tails
// that end inside a chunk or a block.
TEST(Baum, PiecesJoinedEqualOnePass) {
    const std::string eingabe = zufall_bytes((3 << 20) + 4097, 11);
    for (std::size_t stueck : {std::size_t{1024}, std::size_t{4096}, std::size_t{65536}, BAUM_STUECK}) {
        std::vector<std::size_t> laengen{stueck + 1, 2 * stueck, 2 * stueck + 1, 3 * stueck - 1, 5 * stueck + 64,
                                         7 * stueck + 1023, 8 * stueck};
        if (stueck < 65536) laengen.push_back(33 * stueck + 65);
        laengen.push_back(eingabe.size());
        for (std::size_t n : laengen) {
            if (n > eingabe.size()) continue;
            SCOPED_TRACE(std::to_string(stueck) + " " + std::to_string(n));
            const std::string_view ganz = std::string_view(eingabe).substr(0, n);
            std::vector<Verkettung> teile;
            for (std::size_t a = 0; a < n; a += stueck) teile.push_back(baum_stueck(ganz.substr(a, stueck), a));
            EXPECT_EQ(baum_wurzel(teile, n, stueck), pruefsumme_text(ganz));
        }
    }
}

TEST(DateiPruefsumme, ErrorsAreReturned) {
    TempOrdner t;
    std::error_code fehler;
    EXPECT_TRUE(datei_pruefsumme(t / "fehlt", fehler).text.empty());
    EXPECT_EQ(fehler, std::errc::no_such_file_or_directory);
    fs::create_directories(t / "ordner");
    EXPECT_TRUE(datei_pruefsumme(t / "ordner", fehler).text.empty());
    EXPECT_EQ(fehler, std::errc::is_a_directory);
}

TEST(Sicherungsdateiname, OnePerPathWhateverItsCaseAndOnePerGameFolder) {
    TempOrdner t;
    struct Fall {
        const char* a;
        const char* b;
    } gleich[] = {
        {"Maps/A.txt", "maps/a.txt"},
        {"MAPS/\xC3\x84RGER/\xCE\x9F\xCE\xA3/a.cfg", "maps/\xC3\xA4rger/\xCE\xBF\xCF\x82/a.cfg"},
        {"Texture/\xC4\xB0.bmp", "texture/i\xCC\x87.bmp"},
    };
    for (const auto& f : gleich) {
        std::string name = sicherungsdatei_name("C:\\OMSI 2", f.a);
        EXPECT_EQ(name, sicherungsdatei_name("C:\\OMSI 2", f.b)) << f.a;
        EXPECT_EQ(name.size(), 40u);
        EXPECT_TRUE(nur_kleine_hexziffern(name)) << name;
        // The start of the checksum of the folder, a NUL and the lower-cased path.
        testhilfe::schreiben(t / "pfad", std::string("c:\\omsi 2", 9) + '\0' + kleinschreiben(f.a));
        EXPECT_EQ(name, b3sum(t / "pfad").substr(0, 40)) << f.a;
    }
    EXPECT_NE(sicherungsdatei_name("/spiel", "maps/a.txt"), sicherungsdatei_name("/spiel", "maps/b.txt"));
    EXPECT_NE(sicherungsdatei_name("/spiel", "maps/a.txt"), sicherungsdatei_name("/spiel", "maps\\a.txt"));
    // Another game folder, another backup; the same folder spelt otherwise, the same.
    EXPECT_NE(sicherungsdatei_name("/spiel", "maps/a.txt"), sicherungsdatei_name("/spiel2", "maps/a.txt"));
    EXPECT_NE(sicherungsdatei_name("/spiel/m", "aps/a.txt"), sicherungsdatei_name("/spiel", "m/aps/a.txt"));
    EXPECT_EQ(sicherungsdatei_name("D:\\OMSI 2", "a"), sicherungsdatei_name("d:\\omsi 2\\", "a"));
    EXPECT_EQ(sicherungsdatei_name("/spiele/omsi", "a"), sicherungsdatei_name("/Spiele/OMSI/", "a"));
}
