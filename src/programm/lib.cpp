#include "programm/lib.hpp"

#include "server/api.hpp"
#include "installation/entfernen.hpp"
#include "installation/installation.hpp"
#include "kanal/befehle.hpp"
#include "konto/browseranmeldung.hpp"
#include "grundlage/dateien.hpp"
#include "kern/einstellungen.hpp"
#include "konto/konto.hpp"
#include "rahmen/einstellungen_befehle.hpp"
#include "rahmen/oeffnen.hpp"
#include "grundlage/text.hpp"
#include "rahmen/fenster.hpp"
#include "shop/kasse.hpp"
#include "shop/zahlung.hpp"
#include "kern/kern.hpp"
#include "direktstart/direktstart.hpp"
#include "openomsi/openomsi.hpp"
#include "spielstart/laufen.hpp"
#include "spielstart/spielstart.hpp"
#include "adminweb/admin.hpp"
#include "adminweb/admin_anhang.hpp"
#include "adminweb/adminweb.hpp"
#include "selbst_update/aufraeumen.hpp"
#include "selbst_update/selbst_update.hpp"
#include "shop/belege.hpp"
#include "support/anhang.hpp"
#include "support/beta.hpp"
#include "support/support.hpp"

namespace tarnwick {

Einstieg einstieg_waehlen(const std::vector<std::string>& argumente) {
    for (const auto& a : argumente)
        if (a == "--inhalte-entfernen") return Einstieg::InhalteEntfernen;
    for (const auto& a : argumente)
        if (a == "--daten-entfernen") return Einstieg::DatenEntfernen;
    return Einstieg::Fenster;
}

int hauptprogramm(int argc, char** argv, const std::function<int()>& anwendung_starten,
                  plattform::Prozesse& prozesse) {
    std::vector<std::string> argumente(argv, argv + argc);
    switch (einstieg_waehlen(argumente)) {
        case Einstieg::InhalteEntfernen:
            try {
                inhalte_entfernen(
                    Ablage{datenordner_finden(), {plattform::benutzer_datenschutz(), &plattform::system_dateisystem()}},
                    [&] { return spiel_laeuft(prozesse); });
            } catch (...) {
                // the uninstaller goes on whatever happened here
            }
            return 0;
        case Einstieg::DatenEntfernen:
            daten_entfernen({});
            return 0;
        case Einstieg::Fenster: break;
    }
    return anwendung_starten();
}

geordnet start(Kern& kern) {
    if (auto token = token_lesen(kern)) {
        try {
            json antwort = api_konto(*kern.api, *token);
            // Only a reply that names the account replaces the cache.
            if (antwort.contains("konto")) {
                try {
                    json_schreiben(kern.daten / "konto.json", antwort["konto"], *kern.plattform.dateisystem);
                } catch (const Fehler&) {
                }
            }
        } catch (const Fehler& f) {
            if (f.code == "anmeldung") {
                try {
                    konto_vergessen(kern, token);
                } catch (const Fehler&) {
                    // signed out in memory; the credential is asked again at the next start
                }
            }
        }
    }
    Einstellungen e = kern.einstellungen->kopie();
    geordnet aus = geordnet::object();
    aus["angemeldet"] = token_lesen(kern).has_value();
    aus["einstellungen"] = einstellungen_wert(e);
    aus["omsi"] = geordnet_aus(omsi_ordner_schreiben(omsi_ordner_stand(kern)));
    aus["server"] = kern.api->adresse;
    // Told once: the first reply of a run takes what was moved aside so far.
    aus["unlesbar"] = kern.unlesbar.mit([](std::vector<std::string>& namen) { return std::exchange(namen, {}); });
    aus["update_bereit"] = schluessel_da(kern.update_schluessel);
    aus["version"] = TARNWICK_VERSION;
    aus["zwischen_ordner"] = zwischen_ordner_bestimmen(kern.daten, e).string();
    return aus;
}

const Befehlstabelle& befehlstabelle() {
    static const Befehlstabelle tabelle = [] {
        Befehlstabelle t;
        t.hinzufuegen(fenster_befehle());
        t.hinzufuegen(spielstart_befehle());
        t.hinzufuegen(server_befehle());
        t.hinzufuegen(konto_befehle());
        t.hinzufuegen(browseranmeldung_befehle());
        t.hinzufuegen(einstellungen_befehle());
        t.hinzufuegen(oeffnen_befehle());
        t.hinzufuegen(openomsi_befehle());
        t.hinzufuegen(direktstart_befehle());
        t.hinzufuegen(belege_befehle());
        t.hinzufuegen(anhang_befehle());
        t.hinzufuegen(support_befehle());
        t.hinzufuegen(beta_befehle());
        t.hinzufuegen(admin_anhang_befehle());
        t.hinzufuegen(admin_befehle());
        t.hinzufuegen(adminweb_befehle());
        t.hinzufuegen(selbst_update_befehle());
        t.hinzufuegen(installation_befehle());
        t.hinzufuegen(kasse_befehle());
        t.hinzufuegen(zahlung_befehle());
        t.hinzufuegen({.name = "start", .koerper = koerper([](Kern& k) { return start(k); })});
        return t;
    }();
    return tabelle;
}

}  // namespace tarnwick
