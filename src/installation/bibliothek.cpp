#include "installation/bibliothek.hpp"

#include <map>
#include <set>

#include "grundlage/dateien.hpp"
#include "installation/ablage.hpp"
#include "installation/installieren.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"

namespace tarnwick {
namespace {

json lokal_aus(Kern& kern, std::uint64_t karte, const std::optional<std::string>& angeboten,
               const std::optional<Manifest>& manifest) {
    // The live report of a registered job, else the state of its saved record.
    std::optional<AuftragStand> stand = kern.auftraege->stand(karte);
    if (!stand)
        if (auto gespeichert = auftrag_lesen(ablage(kern), karte)) stand = auftrag_stand_gespeichert(*gespeichert);
    json lokal = json::object();
    lokal["installiert"] = manifest.has_value();
    lokal["version"] = manifest ? json(manifest->version) : json(nullptr);
    lokal["update"] = manifest && angeboten && *angeboten != manifest->version;
    lokal["groesse"] = manifest ? json(manifest->groesse) : json(nullptr);
    lokal["dateien"] = manifest ? json(manifest->dateien.size()) : json(nullptr);
    lokal["installiert_am"] = manifest ? json(manifest->installiert_am) : json(nullptr);
    lokal["omsi"] = manifest ? json(manifest->omsi) : json(nullptr);
    lokal["beigaben"] = manifest ? json(manifest->beigaben) : json::array();
    lokal["auftrag"] = stand ? json(stand_json(*stand)) : json(nullptr);
    return lokal;
}

std::uint64_t karte_oder_null(const json& eintrag) {
    if (!eintrag.is_object()) return 0;
    auto it = eintrag.find("karte");
    return it != eintrag.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

}  // namespace

json inhalt_lokal(Kern& kern, std::uint64_t karte, const std::optional<std::string>& angeboten) {
    return lokal_aus(kern, karte, angeboten, manifest_lesen(ablage(kern), karte));
}

json bibliothek_laden(Kern& kern) {
    auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    json inhalte;
    bool offline = false;
    try {
        json antwort = api_anfrage(*kern.api, "de", "bibliothek", token, std::nullopt);
        inhalte = antwort.is_object() && antwort.contains("inhalte") ? antwort["inhalte"] : json::array();
        try {
            json_schreiben(kern.daten / "bibliothek.json", inhalte, *kern.plattform.dateisystem);
            // A sign-out or another sign-in while the request ran deleted the cache: what was
            // just written belongs to a sign-in that is gone.
            if (token_lesen(kern) != token) std::filesystem::remove(kern.daten / "bibliothek.json");
        } catch (...) {
            // the fresh list is shown anyway
        }
    } catch (const Fehler& f) {
        if (f.code == "anmeldung") {
            try {
                konto_vergessen(kern, token);
            } catch (const Fehler&) {
                // the token is gone from memory; the credential may stay
            }
            throw;
        }
        inhalte = bibliothek_cache(kern.daten);
        offline = true;
    }

    if (inhalte.is_array()) {
        // Every installed record once: for the entries, and for the contents the list lacks.
        std::map<std::uint64_t, Manifest> installiert;
        for (auto& m : manifeste_lesen(ablage(kern))) installiert.emplace(m.karte, std::move(m));
        std::set<std::uint64_t> gelistet;
        for (auto& eintrag : inhalte) {
            if (!eintrag.is_object()) continue;  // the server sends objects; anything else passes as it is
            const std::uint64_t karte = karte_oder_null(eintrag);
            std::optional<std::string> version;
            if (auto v = eintrag.find("version"); v != eintrag.end() && v->is_string()) version = v->get<std::string>();
            gelistet.insert(karte);
            auto m = installiert.find(karte);
            eintrag["lokal"] = lokal_aus(kern, karte, version,
                                         m == installiert.end() ? std::nullopt : std::optional<Manifest>(m->second));
        }
        for (const auto& [karte, m] : installiert) {
            if (gelistet.count(karte)) continue;
            json eintrag = {{"karte", karte},
                            {"kauf", m.kauf},
                            {"produkt", m.produkt ? json(*m.produkt) : json(nullptr)},
                            {"titel", {{"de", m.titel.de}, {"en", m.titel.en}}},
                            {"version", m.version},
                            {"nur_lokal", true},
                            {"bild", {{"de", nullptr}, {"en", nullptr}}}};
            eintrag["lokal"] = lokal_aus(kern, karte, std::nullopt, m);
            inhalte.push_back(std::move(eintrag));
        }
    }
    return {{"inhalte", std::move(inhalte)}, {"offline", offline}};
}

}  // namespace tarnwick
