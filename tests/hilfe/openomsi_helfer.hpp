// A helper that stands in for openomsi.exe: a shell script that the add-on's discovery finds
// through the marker file beside it (it has no version). When started it writes its arguments,
// OMSI_ROOT and its working folder into "aufruf" in that folder, runs while a file "laufen"
// lies there, and ends with the code written in a file "code" (none: 0).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hilfe/hilfe.hpp"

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

}  // namespace testhilfe
