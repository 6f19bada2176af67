#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "plattform/laufwerke.hpp"
#include "spielstart/spielstart.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

namespace {

struct PfadArgumente {
    std::string pfad;
    static constexpr auto felder() { return std::tuple{feld("pfad", &PfadArgumente::pfad)}; }
};

struct SucheArgumente {
    std::optional<std::string> schluessel;
    static constexpr auto felder() { return std::tuple{feld("schluessel", &SucheArgumente::schluessel)}; }
};

struct KarteArgumente {
    std::uint64_t karte = 0;
    static constexpr auto felder() { return std::tuple{feld("karte", &KarteArgumente::karte)}; }
};

}  // namespace

std::vector<Befehl> spielstart_befehle() {
    return {
        // The search blocks on files and the registry; a command's task may block.
        {.name = "omsi_suchen", .koerper = koerper([](Kern& kern) {
             geordnet liste = geordnet::array();
             for (const auto& fund : omsi_finden(*kern.plattform.registry, plattform::feste_laufwerke()))
                 liste.push_back(fund_schreiben(fund));
             return liste;
         })},
        {.name = "omsi_pruefen",
         .koerper = koerper([](const PfadArgumente& a) { return json(omsi_ordner_gueltig(trimmen(a.pfad))); })},
        {.name = "omsi_starten", .koerper = koerper([](App& app, Kern& kern) { return omsi_starten(app, kern); })},
        {.name = "spiel_stand", .koerper = koerper([](Kern& kern) { return spiel_stand(kern); })},
        // The search reads the game folder in the command's task, which may block.
        {.name = "vorhandene_suchen", .koerper = koerper([](App& app, Kern& kern, const SucheArgumente& a) {
             return vorhandene_suchen(app, kern, a.schluessel);
         })},
        {.name = "vorhandene_abbrechen", .koerper = koerper([](Kern& kern) { vorhandene_abbrechen(kern); })},
        {.name = "vorhandene_uebernehmen", .koerper = koerper([](App& app, Kern& kern, const KarteArgumente& a) {
             return vorhandene_uebernehmen(app, kern, a.karte);
         })},
    };
}

}  // namespace tarnwick
