#include "direktstart/starten.hpp"

#include <memory>
#include <optional>

#include "direktstart/direktdaten.hpp"
#include "direktstart/kalender.hpp"
#include "direktstart/vorgaben.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "kern/kern.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/starten.hpp"
#include "server/stand.hpp"

namespace tarnwick {

bool direkt_waechter(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr, const std::atomic<bool>* ende,
                     plattform::Prozesse& prozesse) {
    return prozess_bewachen(pid, app, gesehen, fenster, uhr, "openomsi_ende", json{{"direkt", true}}, ende, prozesse);
}

Startergebnis direkt_prozess_starten(const Prozessbefehl& befehl, const Startmerker& merker, App& app, Kern& kern) {
    return prozess_starten_und_bewachen(befehl, app, merker.gesehen, merker.dauer, *kern.laufzeit, *kern.uhr,
                                        *kern.plattform.prozesse, direkt_waechter);
}

geordnet direktstart_ausfuehren(App& app, Kern& kern, std::uint64_t karte, const Wahl& wahl, Zufall& zufall) {
    std::optional<Direktdaten> daten;
    const OpenomsiVorstart vor = openomsi_vorstart(kern, [&](const OpenomsiSchalter& schalter) {
        if (!schalter.direkt) throw fehler_code("direkt_aus");
        daten = direktdaten_laden(kern, karte);
    });
    if (vor.laeuft) return openomsi_kurzantwort("laeuft", vor.version);

    const OpenomsiVorgaben vorgaben = openomsi_vorgaben_lesen(openomsi_heim(), pfad_aus_text(vor.omsi));
    const Startbefehl befehl = auswahl_aufloesen(*daten, startdatum(daten->spec), wahl, vor.omsi, vorgaben, zufall);

    auto merker = std::make_shared<const Startmerker>(startmerker_neu(fenster_direktstart, *kern.uhr));
    if (!openomsi_start_eintragen(kern, merker)) return openomsi_kurzantwort("schon", vor.version);
    const Pid pid = openomsi_mit_merker_starten(*merker, [&] {
        return direkt_prozess_starten(openomsi_befehl_mit_argumenten(vor.exe, vor.omsi, befehl.argumente), *merker,
                                      app, kern);
    });

    geordnet aus = geordnet::object();
    aus["pid"] = pid;
    aus["version"] = vor.version ? geordnet(*vor.version) : geordnet(nullptr);
    aus["datum"] = befehl.startpunkt.datum;
    aus["zeit"] = befehl.startpunkt.uhrzeit;
    return aus;
}

}  // namespace tarnwick
