// `studio-server`: the stand-in studio server with demo answers, for `make run`.
// Prints its address on the first line of its output and serves until it is ended.
//
//   studio-server [--launcher VERSION SETUP [SIGNATURE]] [--pakete-haengen] [--riesenpaket]
//
// offers the launcher VERSION with the installer file SETUP and, given the text file of its
// minisign signature, the signed route's feed. With --pakete-haengen the demo purchases'
// packages are prepared and served, but every download stalls at its first byte, so that an
// installation job keeps running (for end-to-end tests of what a running job changes). With
// --riesenpaket the night lines' package claims more room than any drive has.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

#include "demo.hpp"
#include "studio.hpp"

namespace {

std::string lesen(const char* pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) throw std::runtime_error(std::string("cannot read ") + pfad);
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

}  // namespace

int main(int argc, char** argv) {
    studio::Launcherstand launcher;
    studio::Demowahl wahl;
    std::vector<std::string> rest(argv + 1, argv + argc);
    for (;;) {
        if (!rest.empty() && rest.back() == "--pakete-haengen") {
            wahl.pakete_haengen = true;
        } else if (!rest.empty() && rest.back() == "--riesenpaket") {
            wahl.riesenpaket = true;
        } else {
            break;
        }
        rest.pop_back();
    }
    if (rest.size() >= 3 && rest[0] == "--launcher") {
        launcher.version = rest[1];
        launcher.setup = lesen(rest[2].c_str());
        if (rest.size() >= 4) launcher.signatur = lesen(rest[3].c_str());
    } else if (!rest.empty()) {
        std::cerr << "usage: studio-server [--launcher VERSION SETUP [SIGNATURE]] [--pakete-haengen] [--riesenpaket]\n";
        return 2;
    }
    // Block the signals before any thread starts, so that only sigwait receives them.
    sigset_t signale;
    sigemptyset(&signale);
    sigaddset(&signale, SIGINT);
    sigaddset(&signale, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signale, nullptr);
    studio::Server server;
    studio::demo_einrichten(server, launcher, wahl);
    // For the end-to-end tests: what the server was asked so far (this request left out), with
    // the name, file name and size of every multipart part where there are parts.
    server.setze("GET", "/studio/anfragen", [&server](const studio::Anfrage&) {
        nlohmann::json liste = nlohmann::json::array();
        for (const auto& a : server.anfragen()) {
            if (a.pfad == "/studio/anfragen") continue;
            nlohmann::json teile = nlohmann::json::array();
            for (const auto& t : a.teile)
                teile.push_back({{"name", t.name}, {"dateiname", t.dateiname}, {"groesse", t.inhalt.size()}});
            nlohmann::json eintrag = {{"methode", a.methode}, {"pfad", a.pfad}, {"token", a.kopfwert("x-launcher-token")}};
            if (!teile.empty()) eintrag["teile"] = teile;
            liste.push_back(eintrag);
        }
        return studio::Antwort::json(liste);
    });
    std::cout << server.adresse() << std::endl;
    int signal = 0;
    sigwait(&signale, &signal);
    server.stoppen();
    return 0;
}
