#include <cstdint>
#include <tuple>

#include "direktstart/direktdaten.hpp"
#include "direktstart/direktstart.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"

namespace tarnwick {
namespace {

struct KarteArgumente {
    std::uint64_t karte = 0;
    static constexpr auto felder() { return std::tuple{feld("karte", &KarteArgumente::karte)}; }
};

}  // namespace

std::vector<Befehl> direktstart_befehle() {
    return {
        // Reading a timetable blocks on files; a command's task may block.
        {.name = "direktstart_daten",
         .koerper = koerper([](Kern& k, const KarteArgumente& a) { return direktstart_daten(k, a.karte); })},
    };
}

}  // namespace tarnwick
