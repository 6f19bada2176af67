/*
 * Answers process queries by reading the files and links of a folder laid out like /proc, and
 * starts, watches and ends children through posix_spawn, waitpid and kill. The queries take that
 * folder as a parameter: the free functions pass the real /proc, a ProcProzesse the folder it was
 * built with, while its starts and waits go to the system either way. No table of children is
 * kept, so the kernel holds an ended child until prozess_ansehen or prozess_warten reaps it.
 * windows_start only rewrites a command; its result still has to go to prozess_starten.
 */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "plattform/prozesse.hpp"
#include "plattform/prozesse_linux.hpp"
#include "plattform/zeichen.hpp"

extern char** environ;

namespace tarnwick::plattform {
namespace fs = std::filesystem;
namespace {

const fs::path system_proc = "/proc";

// At most `hoechstens` + 1 bytes, so that the caller can tell an overlong file.
std::optional<std::string> datei_text(const fs::path& pfad, std::size_t hoechstens) {
    int fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string inhalt;
    char puffer[8192];
    // Files in /proc report a size of 0, so the text is read until the end shows itself instead of
    // being sized beforehand.
    for (;;) {
        ssize_t n = ::read(fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        inhalt.append(puffer, static_cast<std::size_t>(n));
        // Tested after the append, so the chunk that passes the limit is still in the text; a
        // result longer than `hoechstens` is how cmdline_roh knows the file was too long.
        if (inhalt.size() > hoechstens) break;
    }
    ::close(fd);
    return inhalt;
}

struct Statuszeile {
    char zustand = '?';
    unsigned long flags = 0;
};

// /proc/<pid>/stat: "pid (name) state ppid pgrp session tty tpgid flags ..."; the name may
// hold blanks and parentheses, so the fields are counted from the last ")".
std::optional<Statuszeile> status_lesen(const fs::path& ordner) {
    auto text = datei_text(ordner / "stat", 4096);
    if (!text) return std::nullopt;
    auto zu = text->rfind(')');
    if (zu == std::string::npos) return std::nullopt;
    // With "7 (a) b) S 1 7 7 0 -1 4194560" the rest is " S 1 7 7 0 -1 4194560": the state is S,
    // five fields are passed over and the flags are 4194560. The skipped fields are read as text
    // because their values do not matter and tpgid may be negative.
    std::istringstream rest(text->substr(zu + 1));
    Statuszeile s;
    std::string ppid, pgrp, sitzung, tty, tpgid;
    if (!(rest >> s.zustand >> ppid >> pgrp >> sitzung >> tty >> tpgid >> s.flags)) return std::nullopt;
    return s;
}

// The kernel's PF_KTHREAD bit in the flags field of stat; liste_in leaves out the entries that
// carry it.
constexpr unsigned long pf_kthread = 0x00200000;

// Takes names made of digits alone, which passes over entries such as "self" or "meminfo". The
// limit is tested after each digit, so `wert` is at most 4294967295 before it is multiplied again
// and cannot overflow its 64 bits; "4294967296" gives none.
std::optional<Pid> als_pid(const char* name) {
    if (!*name) return std::nullopt;
    std::uint64_t wert = 0;
    for (const char* c = name; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        wert = wert * 10 + static_cast<std::uint64_t>(*c - '0');
        if (wert > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<Pid>(wert);
}

// Turns a waitpid status into one number: a child that returned 3 gives 3, one ended by SIGKILL
// (9) gives 137.
std::int32_t ende_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// The queries over a folder laid out like /proc.
std::optional<std::vector<ProzessEintrag>> liste_in(const fs::path& proc) {
    DIR* d = ::opendir(proc.c_str());
    if (!d) return std::nullopt;
    // The ids are collected first and sorted as numbers, because readdir promises no order and
    // sorting the names as text would put 10 before 9.
    std::vector<Pid> pids;
    while (const dirent* e = ::readdir(d))
        if (auto pid = als_pid(e->d_name)) pids.push_back(*pid);
    ::closedir(d);
    std::sort(pids.begin(), pids.end());

    std::vector<ProzessEintrag> liste;
    for (Pid pid : pids) {
        fs::path ordner = proc / std::to_string(pid);
        auto name = datei_text(ordner / "comm", 4096);
        if (!name) continue;  // gone meanwhile
        // The kernel ends the name in comm with a line feed, which is not part of it.
        if (!name->empty() && name->back() == '\n') name->pop_back();
        // Only a state or flag that was really read drops an entry; when stat cannot be read or
        // parsed, the process stays in the list under its name.
        if (auto s = status_lesen(ordner)) {
            if (s->zustand == 'Z' || s->zustand == 'X') continue;  // ended, only not yet reaped
            if (s->flags & pf_kthread) continue;
        }
        liste.push_back({pid, utf8_ersetzen(*name)});
    }
    return liste;
}

// The raw command line with its NULs, shared by the two readers below and by endet_in. An overlong
// one is refused whole and not cut, so no caller takes a part for the full line.
std::optional<std::string> cmdline_roh(const fs::path& proc, Pid pid) {
    auto roh = datei_text(proc / std::to_string(pid) / "cmdline", befehlszeile_hoechstens);
    if (!roh || roh->size() > befehlszeile_hoechstens) return std::nullopt;
    return roh;
}

std::optional<std::string> befehlszeile_in(const fs::path& proc, Pid pid) {
    auto roh = cmdline_roh(proc, pid);
    if (!roh) return std::nullopt;
    // The arguments end in NUL each; blanks take their place, as on a command line.
    while (!roh->empty() && roh->back() == '\0') roh->pop_back();
    // "sh", "-c", "ls -l" becomes "sh -c ls -l": the borders between arguments are lost here, and
    // argumente_in is the one that keeps them.
    std::replace(roh->begin(), roh->end(), '\0', ' ');
    return utf8_ersetzen(*roh);
}

std::optional<std::vector<std::string>> argumente_in(const fs::path& proc, Pid pid) {
    auto roh = cmdline_roh(proc, pid);
    if (!roh) return std::nullopt;
    // Wine pads the rewritten command line with NULs: no empty arguments at the end.
    while (!roh->empty() && roh->back() == '\0') roh->pop_back();
    std::vector<std::string> argumente;
    std::string_view rest(*roh);
    // Splits at each NUL and keeps empty arguments in the middle: "a", NUL, NUL, "b" gives "a", ""
    // and "b". The last argument has no NUL after it any more, so there the search finds nothing
    // and the loop ends.
    while (!rest.empty()) {
        auto ende = rest.find('\0');
        argumente.push_back(utf8_ersetzen(rest.substr(0, ende)));
        rest = ende == std::string_view::npos ? std::string_view{} : rest.substr(ende + 1);
    }
    return argumente;
}

// Where one of the process's links in the folder leads.
std::optional<std::string> verweis_in(const fs::path& proc, Pid pid, const char* name) {
    // With an error code the call does not throw: a process that has gone or may not be inspected
    // simply gives none.
    std::error_code ec;
    fs::path ziel = fs::read_symlink(proc / std::to_string(pid) / name, ec);
    if (ec || ziel.empty()) return std::nullopt;
    return utf8_ersetzen(ziel.native());
}

bool endet_in(const fs::path& proc, Pid pid) {
    const fs::path ordner = proc / std::to_string(pid);
    std::error_code ec;
    // The error code is not looked at: a folder that is missing or cannot be examined counts as a
    // process that is gone.
    if (!fs::is_directory(ordner, ec)) return true;
    if (auto s = status_lesen(ordner); s && (s->zustand == 'Z' || s->zustand == 'X')) return true;
    // A live user process always has a command line; an ending one reads as empty.
    auto zeile = cmdline_roh(proc, pid);
    // A command line that cannot be read proves nothing, so the process then counts as alive; only
    // one that was read and is empty means ending.
    return zeile && zeile->empty();
}

// The queries over its folder; starts and waits are the system's.
class ProcProzesse : public Prozesse {
public:
    explicit ProcProzesse(fs::path proc) : proc_(std::move(proc)) {}
    std::optional<Pid> starten(const Prozessbefehl& befehl, std::error_code& fehler) override {
        return prozess_starten(befehl, fehler);
    }
    Nachschau ansehen(Pid pid) override { return prozess_ansehen(pid); }
    std::error_code beenden(Pid pid) override { return prozess_beenden(pid); }
    void ernten(Pid pid) override { prozess_ernten(pid); }
    std::optional<std::vector<ProzessEintrag>> liste() override { return liste_in(proc_); }
    std::optional<std::string> befehlszeile(Pid pid) override { return befehlszeile_in(proc_, pid); }
    std::optional<std::vector<std::string>> befehlsargumente(Pid pid) override { return argumente_in(proc_, pid); }
    std::optional<std::string> arbeitsordner(Pid pid) override { return verweis_in(proc_, pid, "cwd"); }
    std::optional<std::string> exe_pfad(Pid pid) override { return verweis_in(proc_, pid, "exe"); }
    bool endet(Pid pid) override { return endet_in(proc_, pid); }

private:
    const fs::path proc_;
};

}  // namespace

// These queries stay on the real /proc, whatever folder a ProcProzesse was given.
std::optional<std::vector<ProzessEintrag>> prozessliste() { return liste_in(system_proc); }
std::optional<std::string> befehlszeile_lesen(Pid pid) { return befehlszeile_in(system_proc, pid); }
std::optional<std::vector<std::string>> befehlsargumente_lesen(Pid pid) { return argumente_in(system_proc, pid); }
std::optional<std::string> exe_pfad(Pid pid) { return verweis_in(system_proc, pid, "exe"); }
std::optional<std::string> arbeitsordner(Pid pid) { return verweis_in(system_proc, pid, "cwd"); }
bool prozess_endet(Pid pid) { return endet_in(system_proc, pid); }

std::unique_ptr<Prozesse> proc_prozesse(fs::path ordner) { return std::make_unique<ProcProzesse>(std::move(ordner)); }

Pid eigene_pid() { return static_cast<Pid>(::getpid()); }

std::optional<Pid> prozess_starten(const Prozessbefehl& befehl, std::error_code& fehler) {
    fehler.clear();
    // The working folder is entered before the program is loaded; a relative program path
    // keeps meaning what it meant to the launcher.
    std::error_code ec;
    fs::path programm = fs::absolute(befehl.programm, ec);
    if (ec) {
        fehler = ec;
        return std::nullopt;
    }

    std::vector<std::string> argumente{programm.native()};
    argumente.insert(argumente.end(), befehl.argumente.begin(), befehl.argumente.end());
    // `argumente` must be complete before its pointers are taken, since growing it later could
    // move the strings and leave argv pointing at freed memory. The same order holds for
    // `umgebung` and envp below.
    std::vector<char*> argv;
    for (auto& a : argumente) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> umgebung;
    for (char** e = environ; e && *e; ++e) {
        std::string_view eintrag(*e);
        auto name = eintrag.substr(0, eintrag.find('='));
        // An inherited variable that the command sets too is left out, so the child does not see
        // two values: HOME=/a inherited and HOME=/b in the command leave HOME=/b alone.
        bool ersetzt = std::any_of(befehl.umgebung.begin(), befehl.umgebung.end(),
                                   [&](const auto& z) { return z.first == name; });
        if (!ersetzt) umgebung.emplace_back(eintrag);
    }
    for (const auto& [name, wert] : befehl.umgebung) umgebung.push_back(name + "=" + wert);
    std::vector<char*> envp;
    for (auto& e : umgebung) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t aktionen;
    posix_spawnattr_t attribute;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawnattr_init(&attribute);
    // Each open puts the null device on exactly that descriptor number in the child, replacing
    // what the launcher has there.
    posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&aktionen, 2, "/dev/null", O_WRONLY, 0);
    // Changes the folder in the child only; the launcher's own working folder stays as it is.
    if (befehl.arbeitsordner) posix_spawn_file_actions_addchdir_np(&aktionen, befehl.arbeitsordner->c_str());

    // Its own session (and so its own process group); signals as a fresh program sees them,
    // whatever the launcher's threads block or catch.
    sigset_t leer, standard;
    sigemptyset(&leer);
    sigemptyset(&standard);
    // A signal that the launcher ignores would stay ignored in the new program, as exec resets
    // only the caught ones. These are therefore set back to their default by name.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&standard, s);
    posix_spawnattr_setsigmask(&attribute, &leer);
    posix_spawnattr_setsigdefault(&attribute, &standard);
    // The mask and the default set take effect only through their flags. SETSID also makes the
    // child's id the id of its process group, on which prozess_beenden relies.
    posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // The first argument is the absolute path built above, so PATH is not searched. The call
    // returns the error number itself and does not report through errno.
    int ergebnis = ::posix_spawn(&pid, argv[0], &aktionen, &attribute, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&aktionen);
    posix_spawnattr_destroy(&attribute);
    if (ergebnis != 0) {
        fehler = std::error_code(ergebnis, std::generic_category());
        return std::nullopt;
    }
    return static_cast<Pid>(pid);
}

Nachschau prozess_ansehen(Pid pid) {
    int status = 0;
    for (;;) {
        // WNOHANG gives 0 while the child runs and its id once it has ended. That second answer
        // reaps the child, so its exit code is given once; a further look at the same id fails
        // with ECHILD.
        pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return {Nachschau::Lage::fehler, 0, std::error_code(errno, std::generic_category())};
        if (r == 0) return {Nachschau::Lage::laeuft, 0};
        return {Nachschau::Lage::beendet, ende_code(status)};
    }
}

void prozess_ernten(Pid pid) { prozess_warten(pid); }

Nachschau prozess_warten(Pid pid) {
    int status = 0;
    for (;;) {
        // Blocks the calling thread until the child ends. A signal handler that runs meanwhile
        // breaks the call off with EINTR, and the wait starts again.
        pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, 0);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return {Nachschau::Lage::fehler, 0};
        return {Nachschau::Lage::beendet, ende_code(status)};
    }
}

std::error_code prozess_beenden(Pid pid) {
    // An unreaped child keeps its id and so its group's: neither can name another process.
    if (::kill(-static_cast<pid_t>(pid), SIGKILL) == 0) return {};
    // Tried when the group could not be signalled; it reaches the child alone, and the error
    // returned below is that of this second call.
    if (::kill(static_cast<pid_t>(pid), SIGKILL) == 0) return {};
    return std::error_code(errno, std::generic_category());
}

std::optional<fs::path> programm_finden(std::string_view name) {
    // A name with a slash is a path and not something to look up in PATH.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const char* pfad = std::getenv("PATH");
    if (!pfad) return std::nullopt;
    std::string_view rest(pfad);
    for (;;) {
        // Walks the entries between colons: "/a::/b" gives "/a", an empty one that is skipped, and
        // "/b". The first folder with a match wins.
        const auto ende = rest.find(':');
        const std::string_view ordner = rest.substr(0, ende);
        if (!ordner.empty()) {
            fs::path kandidat = fs::path(std::string(ordner)) / std::string(name);
            // stat follows links, so a link to a program counts. The test for a regular file rules
            // out folders, which usually carry the execute right as well.
            struct stat st {};
            if (::stat(kandidat.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(kandidat.c_str(), X_OK) == 0)
                return kandidat;
        }
        if (ende == std::string_view::npos) break;
        rest.remove_prefix(ende + 1);
    }
    return std::nullopt;
}

bool ist_windows_programm(const fs::path& datei) {
    // Without blocking on a pipe that stands in the file's place.
    int fd = ::open(datei.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    // Reads exactly `laenge` bytes from a given offset, going on after short reads; a file that
    // ends earlier gives false, so the buffers are looked at only when full.
    auto lesen = [fd](off_t ab, unsigned char* ziel, std::size_t laenge) {
        std::size_t gelesen = 0;
        while (gelesen < laenge) {
            ssize_t n = ::pread(fd, ziel + gelesen, laenge - gelesen, ab + static_cast<off_t>(gelesen));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            gelesen += static_cast<std::size_t>(n);
        }
        return true;
    };
    struct stat st {};
    unsigned char kopf[64];
    unsigned char signatur[4];
    bool pe = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && lesen(0, kopf, sizeof kopf) && kopf[0] == 'M' &&
        kopf[1] == 'Z') {
        // e_lfanew, little-endian, at 0x3C.
        const std::uint32_t ab = static_cast<std::uint32_t>(kopf[0x3C]) | static_cast<std::uint32_t>(kopf[0x3D]) << 8 |
                                 static_cast<std::uint32_t>(kopf[0x3E]) << 16 |
                                 static_cast<std::uint32_t>(kopf[0x3F]) << 24;
        // An offset beyond the end is refused before any read, and a signature cut off by the end
        // fails in `lesen`. With the bytes 80 00 00 00 at 0x3C the four signature bytes are
        // expected at offset 128.
        pe = ab <= static_cast<std::uint64_t>(st.st_size) && lesen(static_cast<off_t>(ab), signatur, 4) &&
             std::memcmp(signatur, "PE\0\0", 4) == 0;
    }
    ::close(fd);
    return pe;
}

std::optional<Prozessbefehl> windows_start(Prozessbefehl befehl) {
    if (!ist_windows_programm(befehl.programm)) return befehl;
    auto wine = programm_finden("wine");
    if (!wine) return std::nullopt;
    // The old path has to be saved as an argument before the program is replaced: "/g/Setup.exe"
    // with "/S" becomes wine with "/g/Setup.exe", "/S". Working folder, variables and the other
    // fields stay.
    befehl.argumente.insert(befehl.argumente.begin(), befehl.programm.string());
    befehl.programm = *wine;
    return befehl;
}

}  // namespace tarnwick::plattform
