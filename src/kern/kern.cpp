#include "kern/kern.hpp"

namespace tarnwick {
namespace {

// Stands in when a core state is built without a credential store (tests of other parts).
class KeinSchluesselbund : public plattform::Schluesselbund {
public:
    std::optional<std::string> lesen(const std::string&, const std::string&) override { return std::nullopt; }
    void schreiben(const std::string&, const std::string&, const std::string&) override {
        throw fehler_mit_text("tresor", "no credential store");
    }
    void loeschen(const std::string&, const std::string&) override {}
};

std::shared_ptr<plattform::Schluesselbund> kein_schluesselbund() {
    static auto bund = std::make_shared<KeinSchluesselbund>();
    return bund;
}

}  // namespace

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

    kern->api = api_bauen(server, *kern->uhr);
    kern->tresor = tresor_eintrag(dienste.schluesselbund ? dienste.schluesselbund : kein_schluesselbund());
    kern->token.setzen(token_laden(kern->tresor));
    return kern;
}

std::optional<std::string> token_lesen(Kern& kern) { return kern.token.kopie(); }

std::string sprache_lesen(Kern& kern) {
    return kern.einstellungen.mit([](const Einstellungen& e) { return e.sprache; });
}

}  // namespace tarnwick
