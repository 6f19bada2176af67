// `studio-server`: the stand-in studio server with demo answers, for `make run`.
// Prints its address on the first line of its output and serves until it is ended.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "demo.hpp"
#include "studio.hpp"

int main() {
    // Block the signals before any thread starts, so that only sigwait receives them.
    sigset_t signale;
    sigemptyset(&signale);
    sigaddset(&signale, SIGINT);
    sigaddset(&signale, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signale, nullptr);
    studio::Server server;
    studio::demo_einrichten(server);
    std::cout << server.adresse() << std::endl;
    int signal = 0;
    sigwait(&signale, &signal);
    server.stoppen();
    return 0;
}
