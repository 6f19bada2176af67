#include "konto/konto.hpp"

#include "server/api.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

void datei_weg(const fs::path& pfad) {
    std::error_code ec;
    fs::remove(pfad, ec);  // a missing or locked file is no failure here
}

void konto_schreiben(Kern& kern, const json& konto) {
    try {
        json_schreiben(kern.daten / "konto.json", konto);
    } catch (const Fehler&) {
        // the answer still carries the account
    }
}

}  // namespace

json anmeldung_abschliessen(Kern& kern, const json& antwort) {
    const json* token = nullptr;
    if (antwort.is_object())
        if (auto it = antwort.find("token"); it != antwort.end() && it->is_string()) token = &*it;
    // Only a token that the next start can load is accepted, so that a sign-in never seems
    // to work and then silently ends, and nothing else reaches a request header.
    if (!token || !token_form_gueltig(token->get_ref<const std::string&>())) throw fehler_code("server");
    const std::string& text = token->get_ref<const std::string&>();
    token_speichern(kern.tresor, text);
    kern.token.setzen(text);
    json konto = antwort.value("konto", json(nullptr));
    konto_schreiben(kern, konto);
    datei_weg(kern.daten / "bibliothek.json");
    return konto;
}

void konto_vergessen(Kern& kern) {
    kern.token.setzen(std::nullopt);
    std::optional<Fehler> tresor_fehler;
    try {
        token_loeschen(kern.tresor);
    } catch (const Fehler& f) {
        tresor_fehler = f;
    }
    datei_weg(kern.daten / "konto.json");
    datei_weg(kern.daten / "bibliothek.json");
    kern.beta_bilder.mit([](auto& bilder) { bilder.clear(); });
    kern.beta_abgelegt.mit([](auto& liste) { liste.clear(); });
    if (tresor_fehler) throw *tresor_fehler;
}

json konto_abfragen(Kern& kern) {
    auto token = token_lesen(kern);
    if (!token) return {{"angemeldet", false}};
    try {
        json antwort = api_konto(*kern.api, *token);
        json konto = antwort.value("konto", json(nullptr));
        konto_schreiben(kern, konto);
        return {{"angemeldet", true},
                {"konto", konto},
                {"launcher", antwort.value("launcher", json(nullptr))},
                {"offline", false}};
    } catch (const Fehler& f) {
        if (f.code == "anmeldung") {
            try {
                konto_vergessen(kern);
            } catch (const Fehler&) {
                // the token is gone from memory; the next start asks the server again
            }
            return {{"angemeldet", false}, {"abgelaufen", true}};
        }
    }
    return {{"angemeldet", true},
            {"konto", json_lesen(kern.daten / "konto.json").value_or(json(nullptr))},
            {"offline", true}};
}

json anmelden(Kern& kern, const std::string& mail, const std::string& passwort) {
    std::string sprache = sprache_lesen(kern);
    Felder felder{{"mail", std::string(trimmen(mail))}, {"passwort", passwort}};
    json antwort = api_anfrage(*kern.api, sprache, "anmelden", std::nullopt, felder);
    return anmeldung_abschliessen(kern, antwort);
}

void abmelden(Kern& kern) {
    if (auto token = token_lesen(kern)) {
        try {
            api_abmelden(*kern.api, *token);
        } catch (const Fehler&) {
            // the local sign-out happens anyway
        }
    }
    konto_vergessen(kern);
}

void befehle_konto(Befehlstabelle& tabelle) {
    tabelle.hinzufuegen({"konto", false, true, {}, [](Aufrufkontext& k) -> Erfolg { return konto_abfragen(*k.kern); }});
    tabelle.hinzufuegen({"anmelden", false, true, {{"mail", Art::Text}, {"passwort", Art::Text}},
                         [](Aufrufkontext& k) -> Erfolg {
                             return anmelden(*k.kern, k.argumente.text("mail"), k.argumente.text("passwort"));
                         }});
    tabelle.hinzufuegen({"abmelden", true, true, {}, [](Aufrufkontext& k) -> Erfolg {
                             abmelden(*k.kern);
                             return nullptr;
                         }});
}

}  // namespace tarnwick
