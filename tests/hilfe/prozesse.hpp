// Real helper processes named like the game, and a private view of the process list.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

#include "hilfe/hilfe.hpp"
#include "plattform/prozesse.hpp"
#include "plattform/prozesse_linux.hpp"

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

// The system's process calls with what a test puts in: a start failure (the system error 740
// of a set-up that demands elevation, say), a look that fails, looks that say "running" first,
// or looks that wait until the child has ended (for a test clock, on which any time limit
// passes at once). Records every start. Its queries are those of `sicht` when set (a test's
// private view of the process list, which must outlive their use), else the system's.
class ProzesseFake : public tarnwick::plattform::Prozesse {
public:
    std::optional<std::error_code> start_fehler;
    std::optional<std::error_code> blick_fehler;
    int erst_laufend = 0;
    bool erst_nach_ende = false;
    std::atomic<tarnwick::plattform::Prozesse*> sicht{nullptr};

    std::optional<tarnwick::plattform::Pid> starten(const tarnwick::plattform::Prozessbefehl& befehl,
                                                    std::error_code& fehler) override {
        std::lock_guard l(m_);
        befehle_.push_back(befehl);
        if (start_fehler) {
            fehler = *start_fehler;
            return std::nullopt;
        }
        auto pid = tarnwick::plattform::prozess_starten(befehl, fehler);
        if (pid) pids_.push_back(*pid);
        return pid;
    }
    tarnwick::plattform::Nachschau ansehen(tarnwick::plattform::Pid pid) override {
        if (blick_fehler) return {tarnwick::plattform::Nachschau::Lage::fehler, 0, *blick_fehler};
        {
            std::lock_guard l(m_);
            if (erst_laufend > 0) {
                --erst_laufend;
                return {tarnwick::plattform::Nachschau::Lage::laeuft, 0, {}};
            }
        }
        if (erst_nach_ende) warten_bis_beendet(pid);
        auto blick = tarnwick::plattform::prozess_ansehen(pid);
        ++blicke_;
        return blick;
    }
    std::error_code beenden(tarnwick::plattform::Pid pid) override {
        std::lock_guard l(m_);
        beendet_.push_back(pid);
        return tarnwick::plattform::prozess_beenden(pid);
    }
    void ernten(tarnwick::plattform::Pid pid) override { tarnwick::plattform::prozess_ernten(pid); }
    std::optional<std::vector<tarnwick::plattform::ProzessEintrag>> liste() override { return blick().liste(); }
    std::optional<std::string> befehlszeile(tarnwick::plattform::Pid pid) override { return blick().befehlszeile(pid); }
    std::optional<std::vector<std::string>> befehlsargumente(tarnwick::plattform::Pid pid) override {
        return blick().befehlsargumente(pid);
    }
    std::optional<std::string> arbeitsordner(tarnwick::plattform::Pid pid) override {
        return blick().arbeitsordner(pid);
    }
    std::optional<std::string> exe_pfad(tarnwick::plattform::Pid pid) override { return blick().exe_pfad(pid); }
    bool endet(tarnwick::plattform::Pid pid) override { return blick().endet(pid); }

    std::vector<tarnwick::plattform::Prozessbefehl> befehle() {
        std::lock_guard l(m_);
        return befehle_;
    }
    std::vector<tarnwick::plattform::Pid> pids() {
        std::lock_guard l(m_);
        return pids_;
    }
    std::vector<tarnwick::plattform::Pid> beendet() {
        std::lock_guard l(m_);
        return beendet_;
    }
    // Looks at the system's process table made so far (counted once each has its answer).
    int blicke() const { return blicke_.load(); }

private:
    tarnwick::plattform::Prozesse& blick() {
        auto* s = sicht.load();
        return s ? *s : tarnwick::plattform::system_prozesse();
    }

    std::mutex m_;
    std::vector<tarnwick::plattform::Prozessbefehl> befehle_;
    std::vector<tarnwick::plattform::Pid> pids_;
    std::vector<tarnwick::plattform::Pid> beendet_;
    std::atomic<int> blicke_{0};
};

// A process seam whose queries see only the processes shown here (and fake entries), so that
// the helpers of other test programs running at the same time cannot change an answer; its
// starts and waits are the system's.
class ProcSicht : public tarnwick::plattform::Prozesse {
public:
    ProcSicht() = default;
    ProcSicht(const ProcSicht&) = delete;
    ProcSicht& operator=(const ProcSicht&) = delete;

    std::optional<tarnwick::plattform::Pid> starten(const tarnwick::plattform::Prozessbefehl& befehl,
                                                    std::error_code& fehler) override {
        return proc_->starten(befehl, fehler);
    }
    tarnwick::plattform::Nachschau ansehen(tarnwick::plattform::Pid pid) override { return proc_->ansehen(pid); }
    std::error_code beenden(tarnwick::plattform::Pid pid) override { return proc_->beenden(pid); }
    void ernten(tarnwick::plattform::Pid pid) override { proc_->ernten(pid); }
    std::optional<std::vector<tarnwick::plattform::ProzessEintrag>> liste() override { return proc_->liste(); }
    std::optional<std::string> befehlszeile(tarnwick::plattform::Pid pid) override { return proc_->befehlszeile(pid); }
    std::optional<std::vector<std::string>> befehlsargumente(tarnwick::plattform::Pid pid) override {
        return proc_->befehlsargumente(pid);
    }
    std::optional<std::string> arbeitsordner(tarnwick::plattform::Pid pid) override {
        return proc_->arbeitsordner(pid);
    }
    std::optional<std::string> exe_pfad(tarnwick::plattform::Pid pid) override { return proc_->exe_pfad(pid); }
    bool endet(tarnwick::plattform::Pid pid) override { return proc_->endet(pid); }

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
    std::unique_ptr<tarnwick::plattform::Prozesse> proc_ = tarnwick::plattform::proc_prozesse(ordner_.pfad());
};

}  // namespace testhilfe
