// Stands in for openOMSI's Windows set-up program: takes "/S" and "/D=<target>" as the silent
// form does and installs a stand-in add-on into the target. The test that serves it chooses
// its behaviour through the environment, which the launcher passes on:
//   FEED_SETUP_PROTOKOLL  a file that gets every argument and then the working folder, one a line
//   FEED_SETUP_INHALT     "marke" (default): a stand-in openomsi.exe with the marker file;
//                         "helfer": a runnable stand-in (below) with the marker file;
//                         "pe:<file>": that file as openomsi.exe; "nichts": nothing
//   FEED_SETUP_CODE       the exit code (default 0)
//   FEED_SETUP_HAENGEN    "1": never ends by itself
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// The runnable stand-in of openOMSI: loads for two seconds as a program outside its folder
// (the same process, so a watcher sees one start), then runs until a file "stopp" lies beside
// it, at most a minute, and ends with the code written in a file "code" there (none: 0).
const char* const HELFER =
    "#!/bin/sh\n"
    "cd \"$(dirname \"$0\")\" || exit 70\n"
    "if [ -z \"$OO_GELADEN\" ]; then\n"
    "  exec env OO_GELADEN=1 OO_PFAD=\"$PWD/$(basename \"$0\")\" /bin/sh -c 'sleep 2; exec \"$OO_PFAD\"'\n"
    "fi\n"
    "i=0\n"
    "while [ ! -e stopp ] && [ \"$i\" -lt 600 ]; do sleep 0.1; i=$((i + 1)); done\n"
    "rm -f stopp\n"
    "if [ -e code ]; then c=$(cat code); rm -f code; exit \"$c\"; fi\n"
    "exit 0\n";

std::string umgebung(const char* name) {
    const char* wert = std::getenv(name);
    return wert ? wert : "";
}

}  // namespace

int main(int argc, char** argv) {
    if (auto protokoll = umgebung("FEED_SETUP_PROTOKOLL"); !protokoll.empty()) {
        std::ofstream aus(protokoll, std::ios::binary);
        for (int i = 1; i < argc; ++i) aus << argv[i] << '\n';
        aus << fs::current_path().string() << '\n';
    }
    const std::string ziel_praefix = "/D=";
    if (argc != 3 || std::string(argv[1]) != "/S" || std::string(argv[2]).rfind(ziel_praefix, 0) != 0) return 64;
    const fs::path ziel = std::string(argv[2]).substr(ziel_praefix.size());

    const std::string inhalt = umgebung("FEED_SETUP_INHALT");
    std::error_code ec;
    if (inhalt.empty() || inhalt == "marke") {
        fs::create_directories(ziel, ec);
        std::ofstream(ziel / "openomsi.exe", std::ios::binary) << "stand-in of openomsi.exe\n";
        std::ofstream(ziel / ".openomsi-files", std::ios::binary) << "openomsi.exe\n";
    } else if (inhalt == "helfer") {
        fs::create_directories(ziel, ec);
        std::ofstream(ziel / "openomsi.exe", std::ios::binary) << HELFER;
        fs::permissions(ziel / "openomsi.exe", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
        std::ofstream(ziel / ".openomsi-files", std::ios::binary) << "openomsi.exe\n";
    } else if (inhalt.rfind("pe:", 0) == 0) {
        fs::create_directories(ziel, ec);
        fs::copy_file(inhalt.substr(3), ziel / "openomsi.exe", fs::copy_options::overwrite_existing, ec);
        if (ec) return 65;
    }

    if (umgebung("FEED_SETUP_HAENGEN") == "1")
        for (;;) ::pause();
    return std::atoi(umgebung("FEED_SETUP_CODE").c_str());
}
