// `studio-server`: the stand-in studio server with demo answers, for `make run`.
// Prints its address on the first line of its output and serves until it is ended.
//
//   studio-server [--launcher VERSION SETUP [SIGNATURE]]
//
// offers the launcher VERSION with the installer file SETUP and, given the text file of its
// minisign signature, the signed route's feed.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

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
    if (argc >= 4 && std::strcmp(argv[1], "--launcher") == 0) {
        launcher.version = argv[2];
        launcher.setup = lesen(argv[3]);
        if (argc >= 5) launcher.signatur = lesen(argv[4]);
    } else if (argc > 1) {
        std::cerr << "usage: studio-server [--launcher VERSION SETUP [SIGNATURE]]\n";
        return 2;
    }
    // Block the signals before any thread starts, so that only sigwait receives them.
    sigset_t signale;
    sigemptyset(&signale);
    sigaddset(&signale, SIGINT);
    sigaddset(&signale, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signale, nullptr);
    studio::Server server;
    studio::demo_einrichten(server, launcher);
    // For the end-to-end tests: what the server was asked so far (this request left out).
    server.setze("GET", "/studio/anfragen", [&server](const studio::Anfrage&) {
        nlohmann::json liste = nlohmann::json::array();
        for (const auto& a : server.anfragen())
            if (a.pfad != "/studio/anfragen")
                liste.push_back({{"methode", a.methode}, {"pfad", a.pfad}, {"token", a.kopfwert("x-launcher-token")}});
        return studio::Antwort::json(liste);
    });
    std::cout << server.adresse() << std::endl;
    int signal = 0;
    sigwait(&signale, &signal);
    server.stoppen();
    return 0;
}
