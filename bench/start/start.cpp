// Start-up benchmark: the time from exec to the first painted frame with the first view drawn,
// for the launcher (in test mode, against an unreachable server, with a valid game folder so no
// search runs) and for a bare WebKitGTK window that loads a static page, run alternately in one
// run. Prints both medians and their ratio. Runs itself under a virtual display and a private
// D-Bus session with its own keyring when it is started outside one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int PAARE = 10;
constexpr int FRIST_MS = 30000;

double jetzt_ms() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
}

// Starts `programm` with the extra environment, waits for its "erstes_bild" line and ends it.
// Gives the milliseconds from just before the exec to that frame.
double lauf(const fs::path& programm, const std::vector<std::string>& zusatz) {
    std::vector<std::string> umgebung(zusatz);
    for (char** e = environ; *e; ++e) umgebung.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : umgebung) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string pfad = programm.string();
    char* argv[] = {pfad.data(), nullptr};

    int rohr[2];
    if (pipe(rohr) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&aktionen, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    pid_t kind = 0;
    const double beginn = jetzt_ms();
    const int fehler = posix_spawn(&kind, pfad.c_str(), &aktionen, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&aktionen);
    close(rohr[1]);
    if (fehler != 0) throw std::runtime_error("cannot start " + pfad);

    std::optional<double> bild;
    std::string puffer;
    const double ende = beginn + FRIST_MS;
    while (!bild && jetzt_ms() < ende) {
        pollfd p{rohr[0], POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(ende - jetzt_ms())) <= 0) break;
        char teil[4096];
        const ssize_t n = read(rohr[0], teil, sizeof teil);
        if (n <= 0) break;
        puffer.append(teil, static_cast<std::size_t>(n));
        for (std::size_t zeile; !bild && (zeile = puffer.find('\n')) != std::string::npos;) {
            const std::string text = puffer.substr(0, zeile);
            puffer.erase(0, zeile + 1);
            if (text.rfind("erstes_bild ", 0) == 0) bild = std::stod(text.substr(12));
        }
    }
    close(rohr[0]);
    kill(kind, SIGTERM);
    for (int i = 0; i < 40 && waitpid(kind, nullptr, WNOHANG) == 0; ++i) usleep(50000);
    if (waitpid(kind, nullptr, WNOHANG) == 0) {
        kill(kind, SIGKILL);
        waitpid(kind, nullptr, 0);
    }
    if (!bild) throw std::runtime_error(pfad + " painted no first frame within the time limit");
    return *bild - beginn;
}

double median(std::vector<double> werte) {
    std::sort(werte.begin(), werte.end());
    const std::size_t n = werte.size();
    return n % 2 ? werte[n / 2] : (werte[n / 2 - 1] + werte[n / 2]) / 2;
}

}  // namespace

int main(int, char** argv) {
    if (!std::getenv("TARNWICK_BENCH_INNEN")) {
        // A display and a session bus of its own, with an unlocked keyring, like the tests.
        const std::string innen =
            "export HOME=$(mktemp -d); echo -n bench | gnome-keyring-daemon --unlock --components=secrets "
            ">/dev/null; TARNWICK_BENCH_INNEN=1 \"$0\"; status=$?; rm -rf \"$HOME\"; exit $status";
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1600x1000x24", "dbus-run-session", "--", "sh", "-c",
               innen.c_str(), argv[0], static_cast<char*>(nullptr));
        std::perror("bench_start: xvfb-run");
        return 1;
    }
    try {
        const fs::path hier = fs::canonical("/proc/self/exe").parent_path();
        const fs::path launcher = hier / "tarnwick-launcher";
        const fs::path nackt = hier / "start_nacktes_fenster";
        std::string muster = (fs::temp_directory_path() / "tarnwick-bench-start-XXXXXX").string();
        if (!mkdtemp(muster.data())) throw std::runtime_error("no temporary folder");
        const fs::path ordner = muster;
        fs::create_directories(ordner / "omsi" / "maps");
        fs::create_directories(ordner / "omsi" / "Vehicles");
        fs::create_directories(ordner / "daten");
        // TARNWICK_BENCH_SUCHE set: no game folder is stored, so every start runs the search first.
        if (std::getenv("TARNWICK_BENCH_SUCHE"))
            std::ofstream(ordner / "daten" / "einstellungen.json") << "{}\n";
        else
            std::ofstream(ordner / "daten" / "einstellungen.json")
                << "{\n  \"omsi_pfad\": \"" << (ordner / "omsi").string() << "\"\n}\n";
        const std::vector<std::string> launcher_umgebung = {
            "LAUNCHER_DATEN=" + (ordner / "daten").string(),
            "WEBVIEW2_USER_DATA_FOLDER=" + (ordner / "ansicht").string(),
            "LAUNCHER_SERVER=http://127.0.0.1:1",
            "LAUNCHER_TRESOR=Tarnwick bench " + std::to_string(getpid()),
            "TARNWICK_ERSTES_BILD=1",
        };

        // One of each first, so both start from warm caches.
        lauf(launcher, launcher_umgebung);
        lauf(nackt, {});
        std::vector<double> l, n;
        for (int i = 0; i < PAARE; ++i) {
            if (i % 2 == 0) {
                l.push_back(lauf(launcher, launcher_umgebung));
                n.push_back(lauf(nackt, {}));
            } else {
                n.push_back(lauf(nackt, {}));
                l.push_back(lauf(launcher, launcher_umgebung));
            }
        }
        fs::remove_all(ordner);
        const double ml = median(l), mn = median(n);
        std::printf("start: exec to the first painted frame with the first view, median of %d runs each\n", PAARE);
        std::printf("  launcher       %7.1f ms\n  bare window    %7.1f ms\n  ratio          %7.2f (goal: at most 1.20)\n",
                    ml, mn, ml / mn);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_start: %s\n", e.what());
        return 1;
    }
}
