#include "kern.hpp"

namespace tarnwick {

std::shared_ptr<Kern> kern_bauen(const std::filesystem::path& daten, const std::string& server,
                                 const KernDienste& dienste) {
    auto kern = std::make_shared<Kern>();
    kern->daten = daten;
    kern->datensatz_ordner = daten;
    if (dienste.uhr) kern->uhr = dienste.uhr;

    std::error_code ec;
    std::filesystem::create_directories(daten, ec);  // a failure shows later, in each command

    Einstellungen einstellungen = einstellungen_laden(daten);
    // Only a missing path starts the search; an empty text is the user's choice.
    if (!einstellungen.omsi_pfad && dienste.omsi_finden) {
        auto kandidaten = dienste.omsi_finden();
        if (!kandidaten.empty()) {
            einstellungen.omsi_pfad = kandidaten.front();
            try {
                einstellungen_speichern(daten, einstellungen);
            } catch (const Fehler&) {
                // the path stays in memory
            }
        }
    }
    kern->einstellungen.setzen(std::move(einstellungen));

    if (dienste.auftraege_lesen) {
        for (auto& auftrag : dienste.auftraege_lesen(daten)) {
            if (auftrag.zustand != "wartet" && auftrag.zustand != "laeuft") continue;
            auftrag.zustand = "angehalten";
            if (!dienste.auftrag_speichern) continue;
            try {
                dienste.auftrag_speichern(daten, auftrag);
            } catch (...) {
                // the job shows paused at the next start anyway
            }
        }
    }

    kern->api = api_bauen(server);
    if (dienste.token_laden) kern->token.setzen(dienste.token_laden());
    return kern;
}

std::optional<std::string> token_lesen(Kern& kern) { return kern.token.kopie(); }

std::string sprache_lesen(Kern& kern) {
    return kern.einstellungen.mit([](const Einstellungen& e) { return e.sprache; });
}

}  // namespace tarnwick
