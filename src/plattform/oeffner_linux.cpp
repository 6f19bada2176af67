#include "plattform/oeffner.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace tarnwick::plattform {
namespace {

std::mutex m;
Oeffner ersatz;

void xdg_open(const std::string& ziel) {
    std::string programm = "xdg-open";
    std::vector<char*> argv{programm.data(), const_cast<char*>(ziel.c_str()), nullptr};
    pid_t pid = 0;
    int fehler = posix_spawnp(&pid, programm.c_str(), nullptr, nullptr, argv.data(), environ);
    if (fehler != 0) throw std::system_error(fehler, std::generic_category(), "xdg-open");
    // Reap it in the background so that it never lingers as a zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

}  // namespace

void oeffnen(const std::string& ziel) {
    Oeffner o;
    {
        std::lock_guard l(m);
        o = ersatz;
    }
    if (o) o(ziel);
    else xdg_open(ziel);
}

Oeffner oeffner_ersetzen(Oeffner oeffner) {
    std::lock_guard l(m);
    return std::exchange(ersatz, std::move(oeffner));
}

}  // namespace tarnwick::plattform
