// The case-free join over a copying run: every new file is joined into one folder, made, and
// reported to the run's index. A join must cost about the same in a folder of 20,000 files
// (a large map) as in an empty one; the join without an index is shown for comparison.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "installation/pfade.hpp"

namespace {

namespace fs = std::filesystem;

struct Ordner {
    fs::path pfad;
    explicit Ordner(int dateien) {
        std::string muster = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
        if (!::mkdtemp(muster.data())) std::abort();
        pfad = muster;
        fs::create_directories(pfad / "Maps");
        for (int i = 0; i < dateien; ++i) anlegen(pfad / "Maps" / ("Kachel_" + std::to_string(i) + ".map"));
    }
    ~Ordner() {
        std::error_code ec;
        fs::remove_all(pfad, ec);
    }
    static void anlegen(const fs::path& datei) {
        int fd = ::open(datei.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) std::abort();
        ::close(fd);
    }
};

// Each iteration joins, makes and reports one new file in lower case, as a package spells it.
void VerbindenImLauf(benchmark::State& state) {
    Ordner ordner(static_cast<int>(state.range(0)));
    tarnwick::Namensindex index;
    long neu = 0;
    for (auto _ : state) {
        fs::path ziel = tarnwick::pfad_verbinden(ordner.pfad, "maps/neu_" + std::to_string(neu++) + ".map", index);
        Ordner::anlegen(ziel);
        index.angelegt(ziel);
    }
    state.SetLabel(std::to_string(state.range(0)) + " files in the folder");
}

// The same without an index: each new name lists the whole folder.
void VerbindenOhneIndex(benchmark::State& state) {
    Ordner ordner(static_cast<int>(state.range(0)));
    long neu = 0;
    for (auto _ : state) {
        fs::path ziel = tarnwick::pfad_verbinden(ordner.pfad, "maps/neu_" + std::to_string(neu++) + ".map");
        Ordner::anlegen(ziel);
    }
    state.SetLabel(std::to_string(state.range(0)) + " files in the folder");
}

}  // namespace

BENCHMARK(VerbindenImLauf)->Arg(0)->Arg(20000)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(VerbindenOhneIndex)->Arg(0)->Arg(20000)->Iterations(300)->Unit(benchmark::kMicrosecond);
