#include "huelle/minisign.hpp"

#include <gtest/gtest.h>

#include "grundlage/base64.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/minisign.hpp"

using namespace tarnwick;
using testhilfe::MinisignPaar;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

struct Umfeld {
    MinisignPaar paar;
    TempOrdner t;
    fs::path datei = t / "Setup.exe";
    Umfeld() { testhilfe::schreiben(datei, "MZ das Installationsprogramm\n" + std::string(100000, 'x')); }
    MinisignSchluessel schluessel() const { return *minisign_schluessel_lesen(paar.pub_text()); }
    // Our verdict on the file and the signature text, by every way the check is offered.
    bool gut(const std::string& signatur) const {
        auto sig = minisignatur_lesen(signatur);
        if (!sig) return false;
        bool aus_datei = minisign_datei_pruefen(schluessel(), *sig, datei);
        EXPECT_EQ(minisign_pruefen(schluessel(), *sig, testhilfe::lesen(datei)), aus_datei);
        return aus_datei;
    }
};

// The two lines of a signature file that carry data, changed in place.
std::string zeile_aendern(const std::string& text, int nummer, const std::function<std::string(std::string)>& f) {
    std::vector<std::string> zeilen;
    std::size_t anfang = 0;
    for (std::size_t ende; (ende = text.find('\n', anfang)) != std::string::npos; anfang = ende + 1)
        zeilen.push_back(text.substr(anfang, ende - anfang));
    zeilen[static_cast<std::size_t>(nummer)] = f(zeilen[static_cast<std::size_t>(nummer)]);
    std::string aus;
    for (auto& z : zeilen) aus += z + "\n";
    return aus;
}

// Decodes a Base64 line, changes its bytes and encodes it again.
std::string bytes_aendern(const std::string& zeile, const std::function<void(std::string&)>& f) {
    std::string b = *base64_lesen(zeile);
    f(b);
    return base64_schreiben(b);
}

TEST(Minisign, BothFormsOfMinisignPass) {
    Umfeld u;
    for (bool alt : {false, true}) {
        std::string sig = u.paar.signieren(u.datei, alt);
        EXPECT_EQ(minisignatur_lesen(sig)->vorgehasht, !alt);
        EXPECT_TRUE(u.gut(sig)) << "legacy " << alt;
        EXPECT_TRUE(u.paar.minisign_sagt_gut(u.datei, sig));
    }
}

// Each forgery is refused, and minisign itself refuses the same files.
TEST(Minisign, RefusesWhatMinisignRefuses) {
    Umfeld u;
    MinisignPaar anderes;
    using S = std::string;
    struct Fall {
        const char* name;
        std::function<std::string(const S& ed, const S& ed_alt)> signatur;
    };
    std::string inhalt = testhilfe::lesen(u.datei);
    std::vector<Fall> faelle = {
        {"another key's signature", [&](const S&, const S&) { return anderes.signieren(u.datei); }},
        {"another key's legacy signature", [&](const S&, const S&) { return anderes.signieren(u.datei, true); }},
        {"changed trusted comment",
         [](const S& s, const S&) { return zeile_aendern(s, 2, [](std::string z) { return z + "x"; }); }},
        {"changed trusted comment, legacy",
         [](const S&, const S& s) { return zeile_aendern(s, 2, [](std::string z) { return z.substr(0, z.size() - 1); }); }},
        {"wrong key id",
         [](const S& s, const S&) {
             return zeile_aendern(s, 1, [](std::string z) { return bytes_aendern(z, [](std::string& b) { b[5] ^= 1; }); });
         }},
        {"changed signature byte",
         [](const S& s, const S&) {
             return zeile_aendern(s, 1, [](std::string z) { return bytes_aendern(z, [](std::string& b) { b[40] ^= 4; }); });
         }},
        {"changed global signature",
         [](const S& s, const S&) {
             return zeile_aendern(s, 3, [](std::string z) { return bytes_aendern(z, [](std::string& b) { b[0] ^= 1; }); });
         }},
        {"prehashed marked as legacy",
         [](const S& s, const S&) {
             return zeile_aendern(s, 1, [](std::string z) { return bytes_aendern(z, [](std::string& b) { b[1] = 'd'; }); });
         }},
        {"another algorithm",
         [](const S& s, const S&) {
             return zeile_aendern(s, 1, [](std::string z) { return bytes_aendern(z, [](std::string& b) { b[1] = 'X'; }); });
         }},
        {"truncated signature line",
         [](const S& s, const S&) { return zeile_aendern(s, 1, [](std::string z) { return z.substr(0, z.size() - 4); }); }},
        {"truncated global line",
         [](const S& s, const S&) { return zeile_aendern(s, 3, [](std::string z) { return z.substr(0, z.size() - 4); }); }},
        {"no global line", [](const S& s, const S&) { return s.substr(0, s.rfind('\n', s.size() - 2) + 1); }},
        {"empty", [](const S&, const S&) { return std::string(); }},
    };
    std::string ed = u.paar.signieren(u.datei);
    std::string ed_alt = u.paar.signieren(u.datei, true);
    for (auto& fall : faelle) {
        std::string sig = fall.signatur(ed, ed_alt);
        EXPECT_FALSE(u.gut(sig)) << fall.name;
        EXPECT_FALSE(u.paar.minisign_sagt_gut(u.datei, sig)) << fall.name;
    }
    // A changed byte of the file, in both forms.
    std::string geaendert = inhalt;
    geaendert[50000] ^= 1;
    testhilfe::schreiben(u.datei, geaendert);
    for (const auto* sig : {&ed, &ed_alt}) {
        EXPECT_FALSE(u.gut(*sig));
        EXPECT_FALSE(u.paar.minisign_sagt_gut(u.datei, *sig));
    }
    // One byte cut off the end.
    testhilfe::schreiben(u.datei, inhalt.substr(0, inhalt.size() - 1));
    EXPECT_FALSE(u.gut(ed));
    EXPECT_FALSE(u.paar.minisign_sagt_gut(u.datei, ed));
}

TEST(Minisign, ReadsThePublicKeyFileAndItsBase64) {
    MinisignPaar paar;
    std::string pub = paar.pub_text();
    auto s = minisign_schluessel_lesen(pub);
    ASSERT_TRUE(s);
    // The form in which the program carries its key: about 152 characters (the comment
    // names the key id in hex without leading zeros).
    std::string b64 = base64_schreiben(pub);
    EXPECT_GE(b64.size(), 148u);
    EXPECT_LE(b64.size(), 152u);
    auto t = minisign_schluessel_aus_base64(b64);
    ASSERT_TRUE(t);
    EXPECT_EQ(s->id, t->id);
    EXPECT_EQ(s->schluessel, t->schluessel);

    auto zeile2 = pub.substr(pub.find('\n') + 1);
    EXPECT_FALSE(minisign_schluessel_lesen(zeile2));                          // no comment line
    EXPECT_FALSE(minisign_schluessel_lesen(pub.substr(0, pub.size() - 6)));  // cut key line
    EXPECT_FALSE(minisign_schluessel_aus_base64(b64.substr(0, 144)));
    EXPECT_FALSE(minisign_schluessel_aus_base64(" " + b64));
}

}  // namespace
