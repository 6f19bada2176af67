// `feed-server`: the stand-in of openOMSI's release feed for `make run` and the end-to-end tests.
// Prints its base address (what LAUNCHER_OPENOMSI_QUELLE names) on the first line of its output
// and serves until it is ended.
//
//   feed-server SETUP [--version V] [--sekunden N] [--archiv]
//
// publishes the stable release V (default 0.9.3) whose set-up program is the file SETUP (the
// set-up stand-in), sent so that its download takes about N seconds (default 4, 0: at once);
// with --archiv the release also has its ZIP archive, holding an openomsi.exe of version V and a
// library beside it, for the update in place.
//
//   feed-server --exe-legen ORDNER VERSION
//
// writes an openomsi.exe of that version with the marker file into ORDNER and ends: an
// installation of a known version to update.
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "feed.hpp"
#include "hilfe/pe_bild.hpp"
#include "hilfe/zip_bau.hpp"
#include "openomsi/release.hpp"

namespace {

std::string lesen(const std::string& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error("cannot read " + pfad);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

std::u16string breit(const std::string& text) { return std::u16string(text.begin(), text.end()); }

std::string exe(const std::string& version) {
    return testhilfe::pe_bild(testhilfe::versionsinfo(u"openOMSI", breit(version))).bytes;
}

int benutzung() {
    std::cerr << "usage: feed-server SETUP [--version V] [--sekunden N] [--archiv]\n"
                 "       feed-server --exe-legen ORDNER VERSION\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 3 && a[0] == "--exe-legen") {
        testhilfe::exe_legen(a[1], u"openOMSI", breit(a[2]));
        std::ofstream(std::filesystem::path(a[1]) / ".openomsi-files", std::ios::binary) << "openomsi.exe\n";
        return 0;
    }
    if (a.empty() || a[0].rfind("--", 0) == 0) return benutzung();
    const std::string setup = lesen(a[0]);
    std::string version = "0.9.3";
    double sekunden = 4;
    bool archiv = false;
    for (std::size_t i = 1; i < a.size(); ++i) {
        if (a[i] == "--version" && i + 1 < a.size()) {
            version = a[++i];
        } else if (a[i] == "--sekunden" && i + 1 < a.size()) {
            sekunden = std::atof(a[++i].c_str());
        } else if (a[i] == "--archiv") {
            archiv = true;
        } else {
            return benutzung();
        }
    }

    sigset_t signale;
    sigemptyset(&signale);
    sigaddset(&signale, SIGINT);
    sigaddset(&signale, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signale, nullptr);

    feed::Feed f;
    const std::string tag = "v" + version;
    const auto rate = [&](std::size_t groesse) {
        return sekunden > 0 ? static_cast<std::uint64_t>(static_cast<double>(groesse) / sekunden) + 1 : 0;
    };
    nlohmann::json assets = nlohmann::json::array();
    assets.push_back(f.datei(tag, tarnwick::setup_name(version), setup, rate(setup.size())));
    if (archiv) {
        const std::string zip = testhilfe::zip_bauen({{.name = "openomsi.exe", .daten = exe(version)},
                                                      {.name = "openomsi-core.dll", .daten = "core " + version}});
        assets.push_back(f.datei(tag, tarnwick::zip_name(version), zip, rate(zip.size())));
    }
    f.release(feed::Feed::release_record(tag, assets));
    std::cout << f.basis() << std::endl;
    int signal = 0;
    sigwait(&signale, &signal);
    return 0;
}
