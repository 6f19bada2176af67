#include "spielstart/openomsi_puffer.hpp"

#include <exception>
#include <utility>

#include "grundlage/fehler.hpp"
#include "kern/kern.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {

std::optional<std::optional<OpenomsiFund>> OpenomsiStandPuffer::frisch(std::string_view schluessel,
                                                                       Zeitpunkt jetzt) const {
    return eintrag_.mit([&](const std::optional<Eintrag>& e) -> std::optional<std::optional<OpenomsiFund>> {
        if (!e || e->schluessel != schluessel) return std::nullopt;
        // Whole seconds, as the freshness rule counts them; a clock that went back gives no age.
        if (jetzt >= e->zeit &&
            std::chrono::duration_cast<std::chrono::seconds>(jetzt - e->zeit) >= OPENOMSI_STAND_FRISCH)
            return std::nullopt;
        return e->aktiv;
    });
}

void OpenomsiStandPuffer::ersetzen(Eintrag eintrag) { eintrag_.setzen(std::move(eintrag)); }

void OpenomsiStandPuffer::leeren() { eintrag_.setzen(std::nullopt); }

std::string openomsi_stand_schluessel(Kern& kern) {
    return kern.einstellungen->mit([](const Einstellungen& e) {
        return e.omsi_pfad.value_or("") + "|" + e.openomsi_pfad.value_or("");
    });
}

std::optional<OpenomsiFund> openomsi_stand_gepuffert(Kern& kern) {
    SpielstartStand& stand = *kern.spielstart;
    const std::string schluessel = openomsi_stand_schluessel(kern);
    if (auto gemerkt = stand.openomsi_stand_puffer.frisch(schluessel, kern.uhr->jetzt())) return *gemerkt;

    auto [omsi_pfad, openomsi_pfad] = kern.einstellungen->mit([](const Einstellungen& e) {
        return std::pair{e.omsi_pfad, e.openomsi_pfad};
    });
    std::optional<OpenomsiFund> aktiv;
    if (stand.openomsi.aktiv_suchen) {
        try {
            aktiv = stand.openomsi.aktiv_suchen(kern, omsi_pfad, openomsi_pfad);
        } catch (const Fehler& f) {
            throw fehler_mit_text("intern", f.text);
        } catch (const std::exception& e) {
            throw fehler_aus("intern", e);
        }
    }
    stand.openomsi_stand_puffer.ersetzen({schluessel, kern.uhr->jetzt(), aktiv});
    return aktiv;
}

void openomsi_stand_vergessen(Kern& kern) { kern.spielstart->openomsi_stand_puffer.leeren(); }

}  // namespace tarnwick
