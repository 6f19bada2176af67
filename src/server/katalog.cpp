#include "server/katalog.hpp"

#include "server/api.hpp"
#include "grundlage/dateien.hpp"
#include "kern/kern.hpp"

namespace tarnwick {

json katalog(Kern& kern) {
    fs::path datei = kern.daten / "katalog.json";
    try {
        // Always German and without the token: the catalogue carries both languages and
        // nothing of the account.
        json antwort = api_anfrage(*kern.api, "de", "katalog", std::nullopt, std::nullopt);
        try {
            json_schreiben(datei, antwort, *kern.plattform.dateisystem);
        } catch (const Fehler&) {
            // the reply is answered all the same
        }
        return antwort;
    } catch (const Fehler&) {
        if (auto gespeichert = json_lesen(datei)) return *gespeichert;
        return {{"katalog", {{"produkte", json::array()}}}};
    }
}

}  // namespace tarnwick
