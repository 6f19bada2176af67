// Our file checksum against Debian's b3sum hashing the same file: b3sum --no-mmap reads it
// front to back on one thread as we do; plain b3sum maps it and uses every core.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "installation/pruefsumme.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t groesse = std::size_t{256} << 20;

struct Testdatei {
    fs::path ordner;
    fs::path datei;
    Testdatei() {
        std::string muster = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (!::mkdtemp(muster.data())) std::abort();
        ordner = muster;
        datei = ordner / "paket.bin";
        std::mt19937_64 zufall(42);
        std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
        std::ofstream aus(datei, std::ios::binary);
        for (std::size_t geschrieben = 0; geschrieben < groesse; geschrieben += 1 << 20) {
            for (auto& w : block) w = zufall();
            aus.write(reinterpret_cast<const char*>(block.data()), 1 << 20);
        }
        if (!aus) std::abort();
    }
    ~Testdatei() {
        std::error_code ec;
        fs::remove_all(ordner, ec);
    }
};

const Testdatei& testdatei() {
    static Testdatei t;
    return t;
}

// Runs b3sum with the given flags on the file; its digest, or empty on failure.
std::string b3sum(const std::vector<std::string>& flags) {
    int rohr[2];
    if (::pipe(rohr) != 0) return {};
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    std::vector<std::string> teile{"b3sum", "--no-names"};
    teile.insert(teile.end(), flags.begin(), flags.end());
    teile.push_back(testdatei().datei.string());
    std::vector<char*> argv;
    for (auto& t : teile) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid;
    int status = posix_spawnp(&pid, "b3sum", &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    ::close(rohr[1]);
    std::string aus;
    char puffer[128];
    for (ssize_t n; status == 0 && (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;)
        aus.append(puffer, static_cast<std::size_t>(n));
    ::close(rohr[0]);
    if (status != 0) return {};
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return aus.substr(0, 64);
}

std::string unsere() {
    std::error_code fehler;
    return tarnwick::datei_pruefsumme(testdatei().datei, fehler).text;
}

void DateiPruefsumme(benchmark::State& state) {
    testdatei();  // built here, before the timed loop
    for (auto _ : state) {
        std::string text = unsere();
        if (text.empty()) state.SkipWithError("datei_pruefsumme failed");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * groesse));
}

void B3sum(benchmark::State& state, std::vector<std::string> flags) {
    // Both must agree, or the comparison means nothing.
    if (b3sum(flags) != unsere()) {
        state.SkipWithError("b3sum and datei_pruefsumme disagree");
        return;
    }
    for (auto _ : state) {
        std::string text = b3sum(flags);
        if (text.empty()) state.SkipWithError("b3sum failed");
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * groesse));
}

// A map folder is mostly small files: the cost per file, not per byte, decides there.
void DateiPruefsummeKleineDateien(benchmark::State& state) {
    const auto& t = testdatei();
    constexpr int anzahl = 2000;
    static const bool angelegt = [&] {
        std::string inhalt(4096, 'k');
        for (int i = 0; i < anzahl; ++i) std::ofstream(t.ordner / ("klein" + std::to_string(i))) << inhalt;
        return true;
    }();
    benchmark::DoNotOptimize(angelegt);
    for (auto _ : state) {
        for (int i = 0; i < anzahl; ++i) {
            std::error_code fehler;
            auto summe = tarnwick::datei_pruefsumme(t.ordner / ("klein" + std::to_string(i)), fehler);
            if (fehler) state.SkipWithError("datei_pruefsumme failed");
            benchmark::DoNotOptimize(summe);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * anzahl));
}

}  // namespace

BENCHMARK(DateiPruefsummeKleineDateien)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(DateiPruefsumme)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(B3sum, ein_faden_lesend, std::vector<std::string>{"--no-mmap"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(B3sum, alle_kerne_gemappt, std::vector<std::string>{})->Unit(benchmark::kMillisecond)->UseRealTime();
