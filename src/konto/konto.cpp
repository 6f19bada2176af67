#include "konto/konto.hpp"

#include "grundlage/dateien.hpp"
#include "grundlage/text.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "server/api.hpp"

namespace tarnwick {
namespace {

void datei_weg(const fs::path& pfad) {
    std::error_code ec;
    fs::remove(pfad, ec);  // a missing or locked file is no failure here
}

void konto_schreiben(Kern& kern, const json& konto) {
    try {
        json_schreiben(kern.daten / "konto.json", konto, *kern.plattform.dateisystem);
    } catch (const Fehler&) {
        // the answer still carries the account
    }
}

}  // namespace

void KontoStand::anmelden(const std::string& token, const std::function<void()>& danach) {
    std::lock_guard l(aenderung_);
    token_speichern(tresor_, token);
    token_.setzen(token);
    danach();
}

bool KontoStand::vergessen(const std::optional<std::string>& nur, const std::function<void()>& danach) {
    std::lock_guard l(aenderung_);
    if (nur && token_.kopie() != nur) return false;
    token_.setzen(std::nullopt);
    std::optional<Fehler> tresor_fehler;
    try {
        token_loeschen(tresor_);
    } catch (const Fehler& f) {
        tresor_fehler = f;
    }
    danach();
    for (const auto& z : zuhoerer_) {
        try {
            z();
        } catch (...) {
            // a listener's failure leaves the sign-out in force
        }
    }
    if (tresor_fehler) throw *tresor_fehler;
    return true;
}

void KontoStand::bei_abmeldung(std::function<void()> zuhoerer) {
    std::lock_guard l(aenderung_);
    zuhoerer_.push_back(std::move(zuhoerer));
}

void KontoStand::vor_abmelden(std::function<void(App&)> schritt) {
    std::lock_guard l(vorher_m_);
    vorher_.push_back(std::move(schritt));
}

void KontoStand::abmelden_vorbereiten(App& app) {
    std::vector<std::function<void(App&)>> schritte;
    {
        std::lock_guard l(vorher_m_);
        schritte = vorher_;
    }
    for (const auto& s : schritte) {
        try {
            s(app);
        } catch (...) {
            // the sign-out goes on
        }
    }
}

std::optional<std::string> token_lesen(const Kern& kern) { return kern.konto->token(); }

json anmeldung_abschliessen(Kern& kern, const json& antwort) {
    const json* token = nullptr;
    if (antwort.is_object())
        if (auto it = antwort.find("token"); it != antwort.end() && it->is_string()) token = &*it;
    // Only a token that the next start can load is accepted, so that a sign-in never seems
    // to work and then silently ends, and nothing else reaches a request header.
    if (!token || !token_form_gueltig(token->get_ref<const std::string&>())) throw fehler_code("server");
    json konto = antwort.value("konto", json(nullptr));
    kern.konto->anmelden(token->get_ref<const std::string&>(), [&] {
        konto_schreiben(kern, konto);
        datei_weg(kern.daten / "bibliothek.json");
    });
    return konto;
}

bool konto_vergessen(Kern& kern, const std::optional<std::string>& nur) {
    return kern.konto->vergessen(nur, [&] {
        datei_weg(kern.daten / "konto.json");
        datei_weg(kern.daten / "bibliothek.json");
    });
}

void anmeldung_abgelaufen(Kern& kern, const std::string& token) {
    try {
        konto_vergessen(kern, token);
    } catch (const Fehler&) {
        // the token is gone from memory; the credential is asked again at the next start
    }
}

json angemeldet_anfragen(Kern& kern,
                         const std::function<json(const std::string& sprache, const std::string& token)>& anfrage) {
    auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    const std::string sprache = sprache_lesen(kern);
    return mit_anmeldung(kern, *token, [&] { return anfrage(sprache, *token); });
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
            bool vergessen = true;
            try {
                vergessen = konto_vergessen(kern, token);
            } catch (const Fehler&) {
                // the token is gone from memory; the next start asks the server again
            }
            if (vergessen) return {{"angemeldet", false}, {"abgelaufen", true}};
            // A sign-in finished while the request ran: that one is the account to report.
            return konto_abfragen(kern);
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

void abmelden(Kern& kern, App& app) {
    kern.konto->abmelden_vorbereiten(app);
    if (auto token = token_lesen(kern)) {
        try {
            api_abmelden(*kern.api, *token);
        } catch (const Fehler&) {
            // the local sign-out happens anyway
        }
    }
    konto_vergessen(kern);
}

namespace {

struct AnmeldenArgumente {
    std::string mail;
    std::string passwort;
    static constexpr auto felder() {
        return std::tuple{feld("mail", &AnmeldenArgumente::mail), feld("passwort", &AnmeldenArgumente::passwort)};
    }
};

}  // namespace

std::vector<Befehl> konto_befehle() {
    return {
        {.name = "konto", .koerper = koerper([](Kern& k) { return konto_abfragen(k); })},
        {.name = "anmelden",
         .koerper = koerper([](Kern& k, const AnmeldenArgumente& a) { return anmelden(k, a.mail, a.passwort); })},
        {.name = "abmelden", .koerper = koerper([](Kern& k, App& app) { abmelden(k, app); })},
    };
}

}  // namespace tarnwick
