#include "kern/einstellungen.hpp"

#include "grundlage/dateien.hpp"
#include "grundlage/json.hpp"
#include "grundlage/pfad.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/system.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

fs::path datenordner_finden() {
    if (auto daten = plattform::umgebung_text("LAUNCHER_DATEN")) return fs::path(*daten);
    if (auto lokal = plattform::lokale_daten()) return *lokal / "Tarnwick" / "Launcher";
    // The temporary folder may be shared with other users: only a folder of our own will do.
    const fs::path eigen = plattform::benutzer_temp_ordner();
    if (auto fehler = plattform::privaten_ordner_sichern(eigen)) {
        std::string warum = fehler == std::errc::operation_not_permitted ? "it belongs to another user" : fehler.message();
        throw fehler_mit_text("datei", "no data folder of this user's own at " + pfad_text(eigen) + ": " + warum);
    }
    return eigen / "Tarnwick" / "Launcher";
}

bool testmodus() { return plattform::umgebung_text("LAUNCHER_DATEN").has_value(); }

namespace {

[[noreturn]] void falscher_typ(const char* feld, const json& wert, const char* erwartet) {
    throw JsonFehler{std::string("invalid type: ") + wert.type_name() + " for `" + feld + "`, expected " + erwartet +
                     " in struct Einstellungen"};
}

std::optional<std::string> pfad_lesen(const json& objekt, const char* feld) {
    auto it = objekt.find(feld);
    if (it == objekt.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) falscher_typ(feld, *it, "a string");
    return it->get<std::string>();
}

bool flag_lesen(const json& objekt, const char* feld) {
    auto it = objekt.find(feld);
    if (it == objekt.end()) return false;
    if (!it->is_boolean()) falscher_typ(feld, *it, "a boolean");
    return it->get<bool>();
}

}  // namespace

Einstellungen einstellungen_lesen(const json& wert) {
    if (!wert.is_object())
        throw JsonFehler{std::string("invalid type: ") + wert.type_name() + ", expected struct Einstellungen"};
    Einstellungen e;
    e.omsi_pfad = pfad_lesen(wert, "omsi_pfad");
    e.zwischen_ordner = pfad_lesen(wert, "zwischen_ordner");
    if (auto it = wert.find("sprache"); it != wert.end()) {
        if (!it->is_string()) falscher_typ("sprache", *it, "a string");
        e.sprache = it->get<std::string>();
    }
    e.paket_behalten = flag_lesen(wert, "paket_behalten");
    e.leiste_eingeklappt = flag_lesen(wert, "leiste_eingeklappt");
    e.dunkel = flag_lesen(wert, "dunkel");
    e.openomsi_pfad = pfad_lesen(wert, "openomsi_pfad");
    return e;
}

std::string sprache_regel(const std::string& sprache, std::uint16_t benutzersprache) {
    if (sprache == "de" || sprache == "en") return sprache;
    return (benutzersprache & 0x3FF) == 0x07 ? "de" : "en";
}

Einstellungen einstellungen_laden(const fs::path& daten) {
    Ladebericht bericht;
    return einstellungen_laden(daten, bericht);
}

Einstellungen einstellungen_laden(const fs::path& daten, Ladebericht& bericht) {
    // Three paths of the longest length and the rest fit many times over.
    constexpr std::size_t hoechstens = 1u << 20;
    const fs::path datei = daten / "einstellungen.json";
    Einstellungen e;
    bool gelesen = false;
    if (auto inhalt = datei_lesen(datei, hoechstens)) {
        try {
            e = einstellungen_lesen(json_parsen(*inhalt));
            gelesen = true;
        } catch (const JsonFehler&) {
            e = Einstellungen{};
        }
    }
    // Something stands there that holds the user's choices but cannot be read: kept beside.
    if (!gelesen && plattform::attribute(datei)) {
        if (unlesbar_beiseite(datei)) bericht.beiseite.push_back("einstellungen.json");
        else bericht.unlesbar_geblieben = true;
    }
    e.sprache = sprache_regel(e.sprache, plattform::benutzersprache());
    return e;
}

geordnet einstellungen_wert(const Einstellungen& e) {
    auto text = [](const std::optional<std::string>& t) { return t ? geordnet(*t) : geordnet(nullptr); };
    geordnet w = geordnet::object();
    w["omsi_pfad"] = text(e.omsi_pfad);
    w["zwischen_ordner"] = text(e.zwischen_ordner);
    w["sprache"] = e.sprache;
    w["paket_behalten"] = e.paket_behalten;
    w["leiste_eingeklappt"] = e.leiste_eingeklappt;
    w["dunkel"] = e.dunkel;
    w["openomsi_pfad"] = text(e.openomsi_pfad);
    return w;
}

void einstellungen_speichern(const fs::path& daten, const Einstellungen& einstellungen, plattform::Dateisystem& ds) {
    std::string text;
    try {
        text = json_text(einstellungen_wert(einstellungen));
    } catch (const JsonFehler& f) {
        throw fehler_aus_json(f);
    }
    datei_ersetzen(daten / "einstellungen.json", text, ds);
}

Einstellungen EinstellungenStand::aendern(const std::function<Einstellungen(const Einstellungen&)>& neu) {
    std::lock_guard l(aenderung_);
    Einstellungen e = neu(wert_.kopie());
    einstellungen_speichern(daten_, e, ds_);
    wert_.setzen(e);
    for (const auto& b : beobachter_) {
        try {
            b(e);
        } catch (...) {
            // an observer's failure leaves the change in force
        }
    }
    return e;
}

void EinstellungenStand::beobachten(std::function<void(const Einstellungen&)> beobachter) {
    std::lock_guard l(aenderung_);
    beobachter_.push_back(std::move(beobachter));
}

fs::path zwischen_ordner_bestimmen(const fs::path& daten, const Einstellungen& einstellungen) {
    if (einstellungen.zwischen_ordner) {
        auto getrimmt = trimmen(*einstellungen.zwischen_ordner);
        if (!getrimmt.empty()) return fs::path(std::string(getrimmt));
    }
    return daten / "downloads";
}

}  // namespace tarnwick
