#include "installation/installieren.hpp"

#include "grundlage/dateien.hpp"
#include "grundlage/text.hpp"
#include "installation/auftrag.hpp"
#include "kern/kern.hpp"

namespace tarnwick {

std::optional<std::uint64_t> zahl_feld(const json& eintrag, const char* name) {
    if (!eintrag.is_object()) return std::nullopt;
    auto it = eintrag.find(name);
    if (it == eintrag.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::uint64_t>();
}

std::optional<std::uint64_t> karte_von(const json& eintrag) { return zahl_feld(eintrag, "karte"); }

const json* text_feld(const json& eintrag, const char* name) {
    if (!eintrag.is_object()) return nullptr;
    auto it = eintrag.find(name);
    return it != eintrag.end() && it->is_string() ? &*it : nullptr;
}

const json* bibliothek_eintrag(const json& bibliothek, std::uint64_t karte) {
    for (const auto& e : bibliothek)
        if (karte_von(e) == karte) return &e;
    return nullptr;
}

json bibliothek_cache(const fs::path& daten) {
    // The server's list as it came: a key given twice counts once, as it did for the server.
    auto wert = json_lesen(daten / "bibliothek.json", ANTWORT_GRENZE, DoppelterSchluessel::letzter_gilt);
    if (!wert || !wert->is_array()) return json::array();
    return std::move(*wert);
}

std::string eintrag_titel(const json& eintrag, std::string_view sprache) {
    if (!eintrag.is_object()) return {};
    auto titel = eintrag.find("titel");
    if (titel == eintrag.end() || !titel->is_object()) return {};
    auto text = titel->find(sprache);
    if (text == titel->end() || !text->is_string()) return {};
    return text->get<std::string>();
}

std::vector<std::uint64_t> ersetzte_finden(const json& bibliothek, std::string_view schluessel, std::uint64_t karte,
                                           const Ablage& ablage) {
    std::vector<std::uint64_t> aus;
    if (!bibliothek.is_array()) return aus;
    for (const auto& eintrag : bibliothek) {
        auto andere = karte_von(eintrag);
        const json* s = andere ? text_feld(eintrag, "schluessel") : nullptr;
        if (!s || s->get_ref<const std::string&>() != schluessel || *andere == karte) continue;
        if (manifest_lesen(ablage, *andere)) aus.push_back(*andere);
    }
    return aus;
}

Auftrag auftrag_aus_bibliothek(Kern& kern, std::uint64_t karte, const std::optional<std::vector<std::string>>& reparatur) {
    const Ablage a = ablage(kern);
    // A paused or failed job resumes as it was saved, whatever the library and settings say now.
    if (auto gespeichert = auftrag_lesen(a, karte)) return std::move(*gespeichert);

    const json bibliothek = bibliothek_cache(kern.daten);
    const json* eintrag = bibliothek_eintrag(bibliothek, karte);
    if (!eintrag) throw fehler_code("unbekannt");

    const Einstellungen einstellungen = kern.einstellungen->kopie();
    auto manifest = manifest_lesen(a, karte);

    Auftrag auftrag;
    auftrag.karte = karte;
    if (reparatur && manifest) {
        auftrag.omsi = manifest->omsi;
    } else {
        if (!einstellungen.omsi_pfad || trimmen(*einstellungen.omsi_pfad).empty()) throw fehler_code("omsi_pfad");
        auftrag.omsi = *einstellungen.omsi_pfad;
    }
    if (!reparatur)
        if (const json* s = text_feld(*eintrag, "schluessel"); s && !s->get_ref<const std::string&>().empty())
            auftrag.ersetzt = ersetzte_finden(bibliothek, s->get_ref<const std::string&>(), karte, a);

    auto kauf = eintrag->find("kauf");
    if (kauf == eintrag->end() || !kauf->is_number_unsigned()) throw fehler_code("unbekannt");
    auftrag.kauf = kauf->get<std::uint64_t>();
    if (const json* p = text_feld(*eintrag, "produkt")) auftrag.produkt = p->get<std::string>();
    auftrag.titel = {eintrag_titel(*eintrag, "de"), eintrag_titel(*eintrag, "en")};
    if (const json* v = text_feld(*eintrag, "version")) auftrag.version = v->get<std::string>();
    auftrag.zwischen = zwischen_ordner_bestimmen(kern.daten, einstellungen).string();
    auftrag.reparatur = reparatur;
    return auftrag;
}

void installieren(App& app, Kern& kern, std::uint64_t karte) {
    const Spielpruefung& spiel = kern.auftraege->spiel;
    if (spiel.spiel_laeuft()) throw fehler_code("omsi_laeuft");
    Auftrag auftrag = auftrag_aus_bibliothek(kern, karte);
    if (!spiel.ordner_gueltig(auftrag.omsi)) throw fehler_code("omsi_pfad");
    auftrag_starten(app, kern, std::move(auftrag));
}

}  // namespace tarnwick
