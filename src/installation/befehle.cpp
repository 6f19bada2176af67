#include "installation/auftraege.hpp"
#include "installation/bibliothek.hpp"
#include "installation/installation.hpp"
#include "installation/installieren.hpp"
#include "kanal/befehle.hpp"

namespace tarnwick {
namespace {

struct KartenArgumente {
    std::uint64_t karte = 0;
    static constexpr auto felder() { return std::tuple{feld("karte", &KartenArgumente::karte)}; }
};

}  // namespace

std::vector<Befehl> installation_befehle() {
    return {
        {.name = "bibliothek", .koerper = koerper([](Kern& k) { return bibliothek_laden(k); })},
        {.name = "installieren",
         .koerper = koerper([](App& app, Kern& k, const KartenArgumente& a) { installieren(app, k, a.karte); })},
        {.name = "abbrechen",
         .koerper = koerper([](Kern& k, const KartenArgumente& a) { auftrag_abbrechen(k, a.karte); })},
    };
}

}  // namespace tarnwick
