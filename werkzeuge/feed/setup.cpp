// Stands in for openOMSI's Windows set-up program: takes "/S" and "/D=<target>" as the silent
// form does and installs a stand-in add-on into the target. The test that serves it chooses
// its behaviour through the environment, which the launcher passes on:
//   FEED_SETUP_PROTOKOLL  a file that gets every argument and then the working folder, one a line
//   FEED_SETUP_INHALT     "marke" (default): a stand-in openomsi.exe with the marker file;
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
    } else if (inhalt.rfind("pe:", 0) == 0) {
        fs::create_directories(ziel, ec);
        fs::copy_file(inhalt.substr(3), ziel / "openomsi.exe", fs::copy_options::overwrite_existing, ec);
        if (ec) return 65;
    }

    if (umgebung("FEED_SETUP_HAENGEN") == "1")
        for (;;) ::pause();
    return std::atoi(umgebung("FEED_SETUP_CODE").c_str());
}
