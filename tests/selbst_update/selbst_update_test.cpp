#include "selbst_update/selbst_update.hpp"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

TEST(VersionNeuer, ComparesNumbersBeforeTheSuffix) {
    const std::tuple<const char*, const char*, bool> faelle[] = {
        {"0.2.17", "0.2.16", true},
        {"0.2.16", "0.2.16", false},
        {"0.2.16.1", "0.2.16", true},
        {"0.2.16.0", "0.2.16", false},
        {"1.0", "0.2.16", true},
        {"0.3.0-beta", "0.2.16", true},
        {"v1.0", "0.2.16", false},  // the first part counts 0
        {"v0.3", "0.2.16", true},   // 0 and 0, then 3 against 2
        {"0.10", "0.9", true},      // numbers, not text
        {"0.9", "0.10", false},
        {"0.2.15", "0.2.16", false},
        {"+1.0", "0.9", true},
        {"0.2.16-x", "0.2.16", false},
        {"0..17", "0.0.16", true},
        {"18446744073709551616", "1", false},  // too large for 64 bits: 0
        {"18446744073709551615", "1", true},
        {"", "0", false},
        {"0.2.17", "", true},
    };
    for (auto [a, b, neuer] : faelle) EXPECT_EQ(version_neuer(a, b), neuer) << a << " vs " << b;
}

const std::string BASIS = "https://www.tarnwick.de";
const std::string HASH = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// A good "stand" reply with one field of its record replaced, or removed for null.
json satz(const std::string& feld = "", const json& wert = nullptr) {
    json l = json::object();
    l["version"] = "0.3.0";
    l["adresse"] = BASIS + "/launcher/Tarnwick-Launcher-Setup-0.3.0.exe";
    l["sha256"] = HASH;
    l["groesse"] = 1000;
    if (!feld.empty()) {
        if (wert.is_null()) l.erase(feld);
        else l[feld] = wert;
    }
    json aus = json::object();
    aus["ok"] = true;
    aus["launcher"] = l;
    return aus;
}

TEST(NeufassungLesen, AcceptsAGoodRecordAndLowerCasesTheDigest) {
    json stand = satz("sha256", "0123456789ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef");
    stand["launcher"]["groesse"] = SETUP_GRENZE;
    auto n = neufassung_lesen(BASIS, stand);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, (Neufassung{"0.3.0", BASIS + "/launcher/Tarnwick-Launcher-Setup-0.3.0.exe", HASH, SETUP_GRENZE}));
    EXPECT_TRUE(neufassung_lesen("http://127.0.0.1:8080",
                                 satz("adresse", "http://127.0.0.1:8080/launcher/x.exe")));
}

TEST(NeufassungLesen, RefusesEveryBrokenRule) {
    const std::tuple<const char*, const char*, json> faelle[] = {
        {"no version", "version", nullptr},
        {"version a number", "version", 3},
        {"no address", "adresse", nullptr},
        {"no digest", "sha256", nullptr},
        {"no size", "groesse", nullptr},
        {"size a text", "groesse", "1000"},
        {"size negative", "groesse", -1},
        {"size with a fraction", "groesse", 1000.5},
        {"size written as a float", "groesse", 1000.0},
        {"size 0", "groesse", 0},
        {"size one byte over 300 MiB", "groesse", SETUP_GRENZE + 1},
        {"63 digits", "sha256", HASH.substr(1)},
        {"65 digits", "sha256", HASH + "0"},
        {"a letter g", "sha256", "g" + HASH.substr(1)},
        {"another host", "adresse", "https://www.tarnwick.de.boese.example/launcher/x.exe"},
        {"another folder", "adresse", BASIS + "/downloads/x.exe"},
        {"launcher without slash", "adresse", BASIS + "/launcherx/x.exe"},
        {"two dots", "adresse", BASIS + "/launcher/../konto/x.exe"},
        {"a blank", "adresse", BASIS + "/launcher/a b.exe"},
        {"a backslash", "adresse", BASIS + "/launcher/a\\b.exe"},
        {"a line feed", "adresse", BASIS + "/launcher/a\nb.exe"},
        {"DEL", "adresse", BASIS + "/launcher/a\x7f.exe"},
        {"a C1 control", "adresse", BASIS + "/launcher/a\xc2\x85.exe"},
    };
    for (const auto& [name, feld, wert] : faelle) EXPECT_FALSE(neufassung_lesen(BASIS, satz(feld, wert))) << name;
    EXPECT_FALSE(neufassung_lesen(BASIS, json::array()));
    EXPECT_FALSE(neufassung_lesen(BASIS, json{{"ok", true}}));
    EXPECT_FALSE(neufassung_lesen(BASIS, json{{"launcher", "0.3.0"}}));
    // A letter outside ASCII is kept, so "ü" is no pass.
    EXPECT_TRUE(neufassung_lesen(BASIS, satz("adresse", BASIS + "/launcher/\xc3\xbc.exe")));
}

// The size as the server's reply writes it.
TEST(NeufassungLesen, ReadsTheSizeAsWrittenInTheReply) {
    auto mit_groesse = [](const std::string& groesse) {
        std::string text = satz().dump();
        auto stelle = text.find("1000");
        return json::parse(text.replace(stelle, 4, groesse));
    };
    EXPECT_TRUE(neufassung_lesen(BASIS, mit_groesse("1000")));
    EXPECT_TRUE(neufassung_lesen(BASIS, mit_groesse("314572800")));
    for (const char* g : {"1000.0", "1e3", "-5", "0", "314572801", "18446744073709551616"})
        EXPECT_FALSE(neufassung_lesen(BASIS, mit_groesse(g))) << g;
}

TEST(NeufassungLesen, OnlyHttpsOrLoopbackWithAPortServeAsBase) {
    for (const std::string basis : {"http://www.tarnwick.de", "http://127.0.0.1", "http://localhost:8080",
                                    "ftp://127.0.0.1:21", "http://127.0.0.2:80"}) {
        EXPECT_FALSE(neufassung_lesen(basis, satz("adresse", basis + "/launcher/x.exe"))) << basis;
    }
}

TEST(SetupName, CleansTheVersionAndCutsItAt32) {
    EXPECT_EQ(setup_name("0.3.0 beta/1"), "Tarnwick-Launcher-Setup-0.3.0beta1.exe");
    EXPECT_EQ(setup_name(std::string(40, 'a')), "Tarnwick-Launcher-Setup-" + std::string(32, 'a') + ".exe");
    // The cut counts kept characters only.
    EXPECT_EQ(setup_name(" / " + std::string(32, '1') + "2"), "Tarnwick-Launcher-Setup-" + std::string(32, '1') + ".exe");
    EXPECT_EQ(setup_name("..\\..\\x"), "Tarnwick-Launcher-Setup-....x.exe");
    EXPECT_EQ(setup_name("\xc3\xbc" "1"), "Tarnwick-Launcher-Setup-1.exe");
}

}  // namespace
