#include "huelle/konfiguration.hpp"

#include <algorithm>

#include "server/api.hpp"

namespace tarnwick {
namespace {

// Scheme and host of an address, without path.
std::string ursprung(const std::string& adresse) {
    auto schema = adresse.find("://");
    if (schema == std::string::npos) return adresse;
    auto pfad = adresse.find('/', schema + 3);
    return pfad == std::string::npos ? adresse : adresse.substr(0, pfad);
}

}  // namespace

Konfiguration kontext_bauen() {
    Konfiguration k;
    k.version = TARNWICK_VERSION;
    k.beschreibung = k.produkt;
    k.fenster.titel = k.produkt;
    k.richtlinie = {
        {"default-src", {"'self'"}},
        {"img-src", {"'self'", "data:", "blob:", ursprung(eingebauter_server()), "http://127.0.0.1:*"}},
        {"style-src", {"'self'", "'unsafe-inline'"}},
        {"font-src", {"'self'"}},
        {"connect-src", {"ipc:", "http://ipc.localhost"}},
        {"script-src", {"'self'"}},
        {"object-src", {"'none'"}},
        {"base-uri", {"'none'"}},
        {"form-action", {"'none'"}},
    };
    k.erlaubt = {
        "fenster.minimieren",         "fenster.wiederherstellen", "fenster.maximieren_umschalten",
        "fenster.schliessen",         "fenster.ziehen",           "fenster.ist_maximiert",
        "fenster.doppelklick_maximieren",
    };
    k.update_endpunkt = eingebauter_server() + "/launcher/aktuell.json";
    k.assets = &eingebettete_assets();
    return k;
}

std::string richtlinie_text(const Konfiguration& konfiguration, std::span<const std::string_view> digests) {
    std::string text;
    for (const auto& regel : konfiguration.richtlinie) {
        if (!text.empty()) text += "; ";
        text += regel.name;
        for (const auto& q : regel.quellen) text += " " + q;
        if (regel.name == "script-src")
            for (auto d : digests) text += " " + std::string(d);
    }
    return text;
}

bool seitenoperation_erlaubt(const Konfiguration& konfiguration, std::string_view fenster, bool eigene_seite,
                             std::string_view operation) {
    if (fenster != konfiguration.fenster.label || !eigene_seite) return false;
    return std::find(konfiguration.erlaubt.begin(), konfiguration.erlaubt.end(), operation) != konfiguration.erlaubt.end();
}

}  // namespace tarnwick
