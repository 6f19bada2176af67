// A helper that stands in for openomsi.exe: a shell script that the add-on's discovery finds
// through the marker file beside it (it has no version). When started it writes its arguments,
// OMSI_ROOT and its working folder into "aufruf" in that folder, runs while a file "laufen"
// lies there, and ends with the code written in a file "code" (none: 0). And what the tests of
// the add-on's two starts share.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hilfe/hilfe.hpp"
#include "hilfe/prozesse.hpp"
#include "kern/kern.hpp"
#include "openomsi/stand.hpp"
#include "spielstart/startmerker.hpp"

namespace testhilfe {

inline const char* const OPENOMSI_HELFER =
    "#!/bin/sh\n"
    "{ for a in \"$@\"; do printf 'arg %s\\n' \"$a\"; done\n"
    "  printf 'OMSI_ROOT %s\\n' \"${OMSI_ROOT-(none)}\"\n"
    "  printf 'ordner %s\\n' \"$(pwd -P)\"; } > aufruf.neu\n"
    "mv aufruf.neu aufruf\n"
    "while [ -e laufen ]; do sleep 0.05; done\n"
    "[ -e code ] && exit \"$(cat code)\"\n"
    "exit 0\n";

// The helper as openomsi.exe in `ordner`, with the marker file; `laufen`: it runs until
// `anhalten`.
inline fs::path openomsi_helfer_legen(const fs::path& ordner, bool laufen = false) {
    fs::create_directories(ordner);
    schreiben(ordner / "openomsi.exe", OPENOMSI_HELFER);
    fs::permissions(ordner / "openomsi.exe", fs::perms::owner_all);
    schreiben(ordner / ".openomsi-files", "openomsi.exe\n");
    if (laufen) schreiben(ordner / "laufen", "");
    return ordner / "openomsi.exe";
}

inline void openomsi_helfer_anhalten(const fs::path& ordner, int code = 0) {
    schreiben(ordner / "code", std::to_string(code));
    fs::remove(ordner / "laufen");
}

// What the started helper wrote: "arg <value>" per argument, "OMSI_ROOT <value>" ("(none)"
// when unset), "ordner <working folder>". Waits until it is there.
inline std::vector<std::string> openomsi_helfer_aufruf(const fs::path& ordner) {
    warten_bis([&] { return fs::exists(ordner / "aufruf"); }, "the helper's record");
    std::vector<std::string> zeilen;
    std::ifstream ein(ordner / "aufruf");
    for (std::string zeile; std::getline(ein, zeile);) zeilen.push_back(zeile);
    return zeilen;
}

// Helpers still running end with their process groups; then the watchers are waited for.
inline void starts_beenden(ProzesseFake& prozesse, tarnwick::Kern& kern) {
    for (auto pid : prozesse.pids()) ::kill(-static_cast<pid_t>(pid), SIGKILL);
    kern.laufzeit->beenden(std::chrono::seconds(10));
}

inline bool openomsi_markiert(tarnwick::Kern& kern) {
    return kern.spielstart->gestartet.mit([](const auto& g) { return g.count("openomsi") != 0; });
}

// A start that went ahead in a table of a start's steps.
inline const tarnwick::json GESTARTET = "started";

// One case of such a table: GESTARTET wants one start with its mark; anything else is the
// answer wanted, with nothing started, marked or timed.
inline void startfall_pruefen(const tarnwick::json& antwort, const tarnwick::json& erwartet,
                              ProzesseFake& prozesse, tarnwick::Kern& kern) {
    if (erwartet == GESTARTET) {
        ASSERT_TRUE(antwort.contains("pid")) << antwort;
        EXPECT_EQ(prozesse.befehle().size(), 1u);
        EXPECT_TRUE(openomsi_markiert(kern));
    } else {
        EXPECT_EQ(antwort, erwartet);
        EXPECT_TRUE(prozesse.befehle().empty());
        EXPECT_FALSE(openomsi_markiert(kern)) << "no mark before the start";
        EXPECT_FALSE(kern.openomsi->openomsi_letzter_start.kopie());
    }
}

}  // namespace testhilfe
