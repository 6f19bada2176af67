#include "plattform/oeffner.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
using testhilfe::Umgebung;

// The desktop's handler is read from the XDG folders, here private ones set before the
// first lookup of this program.
TEST(HandlerDa, TheDesktopsHandlerOfTheScheme) {
    TempOrdner t;
    Umgebung daten("XDG_DATA_HOME", (t / "daten").c_str());
    Umgebung alle_daten("XDG_DATA_DIRS", (t / "leer").c_str());
    Umgebung konfig("XDG_CONFIG_HOME", (t / "konfig").c_str());
    Umgebung alle_konfig("XDG_CONFIG_DIRS", (t / "leer").c_str());
    testhilfe::schreiben(t / "daten" / "applications" / "steam.desktop",
                         "[Desktop Entry]\nType=Application\nName=Steam\nExec=/bin/true %u\n"
                         "MimeType=x-scheme-handler/steam;\n");
    testhilfe::schreiben(t / "konfig" / "mimeapps.list",
                         "[Default Applications]\nx-scheme-handler/steam=steam.desktop\n");
    auto oeffner = plattform::system_oeffner();
    EXPECT_TRUE(oeffner->handler_da("steam"));
    EXPECT_FALSE(oeffner->handler_da("tarnwick-kein-schema"));
    EXPECT_FALSE(oeffner->handler_da(""));
}

// A file that is not there is refused at once, as the Windows shell refuses it, and nothing
// is started for it.
TEST(Oeffner, AMissingFileIsRefusedAtOnce) {
    TempOrdner t;
    try {
        plattform::system_oeffner()->oeffnen((t / "fehlt.pdf").string());
        ADD_FAILURE() << "accepted";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find("fehlt.pdf"), std::string::npos);
    }
}
