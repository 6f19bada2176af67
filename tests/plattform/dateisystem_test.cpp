#include "plattform/dateisystem.hpp"

#include <gtest/gtest.h>

#include <map>

#include "hilfe/hilfe.hpp"

using namespace tarnwick::plattform;
namespace fs = std::filesystem;

namespace {

std::map<std::string, Ordnereintrag> nach_name(const std::vector<Ordnereintrag>& liste) {
    std::map<std::string, Ordnereintrag> aus;
    for (const auto& e : liste) aus[e.name] = e;
    return aus;
}

TEST(OrdnerAuflisten, KindSizeAndTimeFromTheListing) {
    testhilfe::TempOrdner t;
    fs::create_directories(t / "o" / "unter");
    testhilfe::schreiben(t / "o" / "datei.bin", "12345");
    fs::resize_file(t / "o" / "datei.bin", 70u << 20);  // sparse: the size is the listing's
    testhilfe::schreiben(t / "o" / "alt.png", "x");
    fs::create_symlink(t / "o" / "datei.bin", t / "o" / "verweis");
    // Before 1970 and with a fraction of a second.
    const auto alt = fs::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(-90)) +
                                                         std::chrono::milliseconds(250));
    fs::last_write_time(t / "o" / "alt.png", alt);

    auto liste = ordner_auflisten(t / "o");
    ASSERT_TRUE(liste);
    auto e = nach_name(*liste);
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e["unter"].art, Dateiart::ordner);
    EXPECT_EQ(e["datei.bin"].art, Dateiart::datei);
    EXPECT_EQ(e["datei.bin"].groesse, 70u << 20);
    EXPECT_EQ(e["verweis"].art, Dateiart::link);
    EXPECT_LT(e["verweis"].groesse, 1000u);  // the link's own
    EXPECT_EQ(e["alt.png"].groesse, 1u);
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(e["alt.png"].geaendert.time_since_epoch()).count(), -90);
    for (auto& [name, eintrag] : e) EXPECT_TRUE(eintrag.lesbar) << name;
}

TEST(OrdnerAuflisten, AFolderThatIsALinkOnlyWhenFollowed) {
    testhilfe::TempOrdner t;
    fs::create_directories(t / "echt");
    testhilfe::schreiben(t / "echt" / "a", "a");
    fs::create_directory_symlink(t / "echt", t / "verweis");
    EXPECT_FALSE(ordner_auflisten(t / "verweis"));
    auto gefolgt = ordner_auflisten(t / "verweis", Ordnerverweis::folgen);
    ASSERT_TRUE(gefolgt);
    ASSERT_EQ(gefolgt->size(), 1u);
    EXPECT_EQ(gefolgt->front().name, "a");
    // A link below a folder is no link of the folder itself.
    EXPECT_TRUE(ordner_auflisten(t / "verweis" / ".." / "echt"));
    EXPECT_FALSE(ordner_auflisten(t / "fehlt", Ordnerverweis::folgen));
    EXPECT_FALSE(ordner_auflisten(t / "echt" / "a", Ordnerverweis::folgen));  // a file
}

}  // namespace
