#include "konto/tresor.hpp"

#include "grundlage/fehler.hpp"
#include "plattform/system.hpp"

namespace tarnwick {

Tresor tresor_eintrag(std::shared_ptr<plattform::Schluesselbund> bund) {
    Tresor t;
    t.dienst = plattform::umgebung_text("LAUNCHER_TRESOR").value_or("Tarnwick Launcher");
    t.bund = std::move(bund);
    return t;
}

bool token_form_gueltig(std::string_view token) {
    return token.size() == 64 && token.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

std::optional<std::string> token_laden(const Tresor& tresor) {
    try {
        auto geheimnis = tresor.bund->lesen(tresor.dienst, tresor.benutzer);
        if (geheimnis && token_form_gueltig(*geheimnis)) return geheimnis;
    } catch (const plattform::SchluesselbundFehler&) {
        // an unreachable store reads as signed out
    }
    return std::nullopt;
}

void token_speichern(const Tresor& tresor, const std::string& token) {
    try {
        tresor.bund->schreiben(tresor.dienst, tresor.benutzer, token);
    } catch (const plattform::SchluesselbundFehler& e) {
        throw fehler_mit_text("tresor", e.what());
    }
}

void token_loeschen(const Tresor& tresor) {
    try {
        tresor.bund->loeschen(tresor.dienst, tresor.benutzer);
    } catch (const plattform::SchluesselbundFehler& e) {
        throw fehler_mit_text("tresor", e.what());
    }
}

}  // namespace tarnwick
