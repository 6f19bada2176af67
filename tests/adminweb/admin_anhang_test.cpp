#include "adminweb/admin_anhang.hpp"

#include <gtest/gtest.h>

#include "grundlage/base64.hpp"
#include "hilfe/testkern.hpp"

using namespace tarnwick;
using testhilfe::fehler_wert;
using testhilfe::Testkern;
namespace fs = std::filesystem;

namespace {

const std::string KENNUNG = "fedcba9876543210FEDCBA9876543210";

struct Umfeld : Testkern {
    Umfeld() : Testkern(admin_anhang_befehle()) { anmelden(); }
    json laden(const std::string& kennung) { return antwort("admin_anhang", {{"kennung", kennung}}); }
};

TEST(AdminAnhang, AsksTheStaffPathAndOpens) {
    Umfeld u;
    u.sprache("en");
    u.server.setze("GET", "/en/konto/api/admin/tickets/anhang/" + KENNUNG,
                   studio::Antwort::ok({{"endung", "png"}, {"daten", base64_schreiben("\x89PNG")}}));
    EXPECT_EQ(u.laden(KENNUNG), nullptr);
    EXPECT_EQ(fs::path(u.oeffner.warten()).filename(), KENNUNG + ".png");
    u.oeffner.scheitern("kein Bildprogramm");
    EXPECT_EQ(u.laden(KENNUNG), fehler_wert("oeffnen", "kein Bildprogramm"));
    EXPECT_TRUE(fs::exists(u.zwischen("Tarnwick Launcher Anhang") / (KENNUNG + ".png")));
}

// Kinds the customers' attachments may have but the staff area does not open.
TEST(AdminAnhang, RefusesWhatOnlySupportTakes) {
    Umfeld u;
    for (const char* art : {"docx", "xlsx", "csv", "odt", "rtf", "ods", "doc", "xls", "DOCX"}) {
        u.server.setze("GET", "/konto/api/admin/tickets/anhang/" + KENNUNG,
                       studio::Antwort::ok({{"endung", art}, {"daten", base64_schreiben("x")}}));
        EXPECT_EQ(u.laden(KENNUNG), fehler_wert("unbekannt")) << art;
    }
    EXPECT_FALSE(fs::exists(u.zwischen("Tarnwick Launcher Anhang")));
    EXPECT_TRUE(u.oeffner.ziele().empty());
}

}  // namespace
