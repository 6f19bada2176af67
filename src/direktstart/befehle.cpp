#include <cstdint>
#include <string>
#include <tuple>

#include "direktstart/direktdaten.hpp"
#include "direktstart/direktstart.hpp"
#include "direktstart/starten.hpp"
#include "direktstart/touren.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"

namespace tarnwick {
namespace {

struct KarteArgumente {
    std::uint64_t karte = 0;
    static constexpr auto felder() { return std::tuple{feld("karte", &KarteArgumente::karte)}; }
};

struct TourenArgumente {
    std::uint64_t karte = 0;
    std::string linie;
    std::string tag;
    static constexpr auto felder() {
        return std::tuple{feld("karte", &TourenArgumente::karte), feld("linie", &TourenArgumente::linie),
                          feld("tag", &TourenArgumente::tag)};
    }
};

struct AbfahrtenArgumente {
    std::uint64_t karte = 0;
    std::string linie;
    std::string tag;
    std::uint64_t tour = 0;
    static constexpr auto felder() {
        return std::tuple{feld("karte", &AbfahrtenArgumente::karte), feld("linie", &AbfahrtenArgumente::linie),
                          feld("tag", &AbfahrtenArgumente::tag), feld("tour", &AbfahrtenArgumente::tour)};
    }
};

}  // namespace

std::vector<Befehl> direktstart_befehle() {
    return {
        // Reading a timetable blocks on files; a command's task may block.
        {.name = "direktstart_daten",
         .koerper = koerper([](Kern& k, const KarteArgumente& a) { return direktstart_daten(k, a.karte); })},
        {.name = "direktstart_touren",
         .koerper = koerper([](Kern& k, const TourenArgumente& a) {
             return direktstart_touren(k, a.karte, a.linie, a.tag);
         })},
        {.name = "direktstart_abfahrten",
         .koerper = koerper([](Kern& k, const AbfahrtenArgumente& a) {
             return direktstart_abfahrten(k, a.karte, a.linie, a.tag, a.tour);
         })},
        {.name = "direktstart_starten",
         .koerper = koerper([](App& app, Kern& k, const StartenArgumente& a) {
             return direktstart_ausfuehren(app, k, a.karte, a.wahl);
         })},
    };
}

}  // namespace tarnwick
