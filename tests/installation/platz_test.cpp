#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "hilfe/hilfe.hpp"
#include "installation/platz.hpp"
#include "grundlage/json.hpp"
#include "grundlage/pfad.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t GB = 1'000'000'000;
constexpr std::uint64_t reserve = 209715200;

// Free space per drive letter; a drive that is not listed is unknown. Records what was asked.
struct Laufwerke {
    std::map<std::string, std::uint64_t> frei;
    std::vector<std::string> gefragt;
    PlatzFrage frage() {
        return [this](std::string_view pfad) -> std::optional<std::uint64_t> {
            gefragt.emplace_back(pfad);
            auto it = frei.find(pfad_anfang(pfad).value_or(""));
            if (it == frei.end()) return std::nullopt;
            return it->second;
        };
    }
};

// The error's JSON form, or "ok" when the check passed.
std::string pruefen(const PlatzAngaben& auftrag, std::uint64_t bereits, Laufwerke& l) {
    try {
        platz_pruefen(auftrag, bereits, l.frage());
        return "ok";
    } catch (const Fehler& f) {
        return json_kompakt(fehler_json(f));
    }
}

std::string platz(std::uint64_t noetig, std::uint64_t frei, const std::string& ordner) {
    geordnet f = geordnet::object();
    f["code"] = "platz";
    f["text"] = ordner;
    f["wert"] = geordnet_aus(json{{"noetig", noetig}, {"frei", frei}, {"ordner", ordner}});
    return json_kompakt(f);
}

const std::string zw = "C:\\Tarnwick\\downloads";
const std::string zw_d = "D:\\Downloads";
const std::string omsi = "C:\\OMSI 2";

}  // namespace

TEST(PlatzPruefen, Cases) {
    struct Fall {
        const char* name;
        PlatzAngaben auftrag;
        std::uint64_t bereits;
        std::map<std::string, std::uint64_t> frei;
        std::string erwartet;
    } faelle[] = {
        {"one drive, room enough", {zw, omsi, 1 * GB, 3 * GB}, 0, {{"c:", 5 * GB}}, "ok"},
        {"one drive, too small", {zw, omsi, 1 * GB, 3 * GB}, 0, {{"c:", 4 * GB}}, platz(4 * GB + reserve, 4 * GB, zw)},
        {"game drive too small", {zw_d, omsi, 1 * GB, 3 * GB}, 0, {{"d:", 6 * GB}, {"c:", 3 * GB}},
         platz(3 * GB + reserve, 3 * GB, omsi)},
        {"intermediate drive checked first", {zw_d, omsi, 1 * GB, 3 * GB}, 0, {{"d:", 1 * GB}, {"c:", 1 * GB}},
         platz(4 * GB + reserve, 1 * GB, zw_d)},
        {"half downloaded, exactly enough", {zw, omsi, 1 * GB, 3 * GB}, GB / 2, {{"c:", 3 * GB + GB / 2 + reserve}}, "ok"},
        {"half downloaded, one byte short", {zw, omsi, 1 * GB, 3 * GB}, GB / 2, {{"c:", 3 * GB + GB / 2 + reserve - 1}},
         platz(3 * GB + GB / 2 + reserve, 3 * GB + GB / 2 + reserve - 1, zw)},
        {"part file larger than the package", {zw, omsi, 1 * GB, 3 * GB}, 2 * GB, {{"c:", 3 * GB + reserve}}, "ok"},
        {"no sizes: the reserve on the intermediate drive", {zw_d, omsi, std::nullopt, std::nullopt}, 0,
         {{"d:", reserve - 1}, {"c:", 10 * GB}}, platz(reserve, reserve - 1, zw_d)},
        {"no sizes: the reserve on the game drive", {zw_d, omsi, std::nullopt, std::nullopt}, 0,
         {{"d:", reserve}, {"c:", reserve - 1}}, platz(reserve, reserve - 1, omsi)},
        {"only the package size: five times it unpacked", {zw_d, omsi, 1 * GB, std::nullopt}, 0,
         {{"d:", 10 * GB}, {"c:", 5 * GB + reserve - 1}}, platz(5 * GB + reserve, 5 * GB + reserve - 1, omsi)},
        {"unknown free space passes", {zw_d, omsi, 900 * GB, 900 * GB}, 0, {}, "ok"},
        // A size no package has must not wrap around into a small need.
        {"absurd package size", {zw, omsi, std::uint64_t{1} << 62, std::nullopt}, 0, {{"c:", 1000 * GB}},
         platz(std::numeric_limits<std::uint64_t>::max(), 1000 * GB, zw)},
    };
    for (const auto& f : faelle) {
        Laufwerke l{f.frei, {}};
        EXPECT_EQ(pruefen(f.auftrag, f.bereits, l), f.erwartet) << f.name;
    }
}

TEST(PlatzPruefen, TheGameDriveIsAskedOnlyWhenItIsAnother) {
    Laufwerke l{{{"c:", 10 * GB}, {"d:", 10 * GB}}, {}};
    EXPECT_EQ(pruefen({"c:\\dl", omsi, 1 * GB, 3 * GB}, 0, l), "ok");
    EXPECT_EQ(l.gefragt, std::vector<std::string>{"c:\\dl"});
    l.gefragt.clear();
    EXPECT_EQ(pruefen({zw_d, omsi, 1 * GB, 3 * GB}, 0, l), "ok");
    EXPECT_EQ(l.gefragt, (std::vector<std::string>{zw_d, omsi}));
}

TEST(PlatzPruefen, LinuxFoldersOnTwoFileSystems) {
    TempOrdner t;
    // /proc is a file system of its own: the game folder below it counts as another drive.
    std::string zwischen = pfad_text(t / "downloads");
    std::vector<std::string> gefragt;
    auto frage = [&](std::string_view pfad) -> std::optional<std::uint64_t> {
        gefragt.emplace_back(pfad);
        return pfad.starts_with("/proc") ? GB : 100 * GB;
    };
    try {
        platz_pruefen({zwischen, "/proc/omsi", 1 * GB, 3 * GB}, 0, frage);
        FAIL();
    } catch (const Fehler& f) {
        EXPECT_EQ(json_kompakt(fehler_json(f)), platz(3 * GB + reserve, GB, "/proc/omsi"));
    }
    EXPECT_EQ(gefragt, (std::vector<std::string>{zwischen, "/proc/omsi"}));
    gefragt.clear();
    platz_pruefen({zwischen, pfad_text(t / "omsi"), 1 * GB, 3 * GB}, 0, frage);
    EXPECT_EQ(gefragt, std::vector<std::string>{zwischen});
}

TEST(FreierPlatz, NearestExistingFolderIsAsked) {
    TempOrdner t;
    testhilfe::schreiben(t / "datei", "x");
    std::vector<fs::path> gefragt;
    auto volumen = [&](const fs::path& p) -> std::optional<std::uint64_t> {
        gefragt.push_back(p);
        return 77;
    };
    EXPECT_EQ(freier_platz(t / "noch/nicht/da", volumen), 77u);
    EXPECT_EQ(freier_platz(t.pfad(), volumen), 77u);
    EXPECT_EQ(freier_platz(t / "datei", volumen), 77u);
    EXPECT_EQ(gefragt, (std::vector<fs::path>{t.pfad(), t.pfad(), t / "datei"}));
    gefragt.clear();
    // A relative path that does not exist has no existing folder left.
    EXPECT_EQ(freier_platz("gibt-es-nicht-4711/x", volumen), std::nullopt);
    EXPECT_TRUE(gefragt.empty());
    auto keine = [](const fs::path&) { return std::optional<std::uint64_t>{}; };
    EXPECT_EQ(freier_platz(t.pfad(), keine), std::nullopt);
}

TEST(FreierPlatz, RealVolume) {
    TempOrdner t;
    auto frei = freier_platz(t / "neu/er/ordner");
    ASSERT_TRUE(frei.has_value());
    EXPECT_GT(*frei, 0u);
    EXPECT_TRUE(freier_platz("/").has_value());
}
