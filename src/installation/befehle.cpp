#include "installation/auftraege.hpp"
#include "installation/bibliothek.hpp"
#include "installation/entfernen.hpp"
#include "installation/inhalt_oeffnen.hpp"
#include "installation/installation.hpp"
#include "installation/installieren.hpp"
#include "installation/pruefen.hpp"
#include "installation/verwerfen.hpp"
#include "kanal/befehle.hpp"

namespace tarnwick {
namespace {

struct KartenArgumente {
    std::uint64_t karte = 0;
    static constexpr auto felder() { return std::tuple{feld("karte", &KartenArgumente::karte)}; }
};

struct BeigabeArgumente {
    std::uint64_t karte = 0;
    std::string pfad;
    static constexpr auto felder() {
        return std::tuple{feld("karte", &BeigabeArgumente::karte), feld("pfad", &BeigabeArgumente::pfad)};
    }
};

}  // namespace

std::vector<Befehl> installation_befehle() {
    return {
        {.name = "bibliothek", .koerper = koerper([](Kern& k) { return bibliothek_laden(k); })},
        {.name = "installieren",
         .koerper = koerper([](App& app, Kern& k, const KartenArgumente& a) { installieren(app, k, a.karte); })},
        {.name = "abbrechen",
         .koerper = koerper([](Kern& k, const KartenArgumente& a) { auftrag_abbrechen(k, a.karte); })},
        {.name = "pruefen",
         .koerper = koerper([](App& app, Kern& k, const KartenArgumente& a) { return pruefen(app, k, a.karte); })},
        {.name = "pruefen_abbrechen",
         .koerper = koerper([](Kern& k, const KartenArgumente& a) { pruefen_abbrechen(k, a.karte); })},
        {.name = "reparieren",
         .koerper = koerper([](App& app, Kern& k, const KartenArgumente& a) { reparieren(app, k, a.karte); })},
        {.name = "deinstallieren",
         .koerper = koerper([](Kern& k, const KartenArgumente& a) {
             return entfernergebnis_json(deinstallieren(k, a.karte));
         })},
        {.name = "verwerfen",
         .koerper = koerper([](App& app, Kern& k, const KartenArgumente& a) { verwerfen(app, k, a.karte); })},
        {.name = "ordner_oeffnen",
         .koerper = koerper([](Kern& k, const KartenArgumente& a) { ordner_oeffnen(k, a.karte); })},
        {.name = "beigabe_oeffnen",
         .koerper = koerper([](Kern& k, const BeigabeArgumente& a) { beigabe_oeffnen(k, a.karte, a.pfad); })},
    };
}

}  // namespace tarnwick
