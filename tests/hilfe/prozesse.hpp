// Real helper processes named like the game, and a private view of the process list.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "hilfe/hilfe.hpp"
#include "plattform/prozesse.hpp"

namespace testhilfe {

// A copy of a system program under another name: the process list then shows that name.
inline fs::path programm_kopie(const fs::path& ziel, const char* quelle = "/bin/sleep") {
    fs::create_directories(ziel.parent_path());
    fs::copy_file(quelle, ziel, fs::copy_options::overwrite_existing);
    return ziel;
}

// A started helper, ended and reaped when the object goes (unless `abgeben` handed it on).
class Helfer {
public:
    Helfer(const fs::path& programm, std::vector<std::string> argumente) {
        std::error_code fehler;
        auto pid = tarnwick::plattform::prozess_starten({programm, std::move(argumente), {}, {}}, fehler);
        if (!pid) throw std::runtime_error("cannot start " + programm.string() + ": " + fehler.message());
        pid_ = *pid;
        // posix_spawn returns while the kernel still sets up the new program; its name and
        // command line are in place once the command line reads non-empty.
        auto ende = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < ende) {
            std::ifstream zeile("/proc/" + std::to_string(pid_) + "/cmdline");
            if (zeile.peek() != std::ifstream::traits_type::eof()) break;
            std::this_thread::yield();
        }
    }
    ~Helfer() {
        if (!pid_) return;
        ::kill(static_cast<pid_t>(pid_), SIGKILL);
        tarnwick::plattform::prozess_ernten(pid_);
    }
    Helfer(const Helfer&) = delete;
    Helfer& operator=(const Helfer&) = delete;
    tarnwick::plattform::Pid pid() const { return pid_; }

private:
    tarnwick::plattform::Pid pid_ = 0;
};

// Waits until the child has ended, without reaping it.
inline void warten_bis_beendet(tarnwick::plattform::Pid pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

// The process queries see only the processes shown here (and fake entries), so that the
// helpers of other test programs running at the same time cannot change an answer.
class ProcSicht {
public:
    ProcSicht() { alt_ = tarnwick::plattform::proc_ordner_ersetzen(ordner_.pfad()); }
    ~ProcSicht() { tarnwick::plattform::proc_ordner_ersetzen(alt_); }
    ProcSicht(const ProcSicht&) = delete;
    ProcSicht& operator=(const ProcSicht&) = delete;

    void zeigen(tarnwick::plattform::Pid pid) {
        fs::create_directory_symlink("/proc/" + std::to_string(pid), ordner_ / std::to_string(pid));
    }
    // An entry of a process that may not be inspected: a name, no executable path, and a
    // command line only when one is given.
    fs::path fremd(tarnwick::plattform::Pid pid, const std::string& name) {
        fs::path e = ordner_ / std::to_string(pid);
        schreiben(e / "comm", name + "\n");
        return e;
    }

private:
    TempOrdner ordner_;
    fs::path alt_;
};

}  // namespace testhilfe
