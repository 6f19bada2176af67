#include "spielstart/spielstand.hpp"

#include "installation/auftraege.hpp"
#include "kern/kern.hpp"
#include "spielstart/laufen.hpp"
#include "spielstart/omsi_ordner.hpp"

namespace tarnwick {
namespace {

Knopf bereit() { return {"bereit", std::nullopt}; }
Knopf grau(const char* grund) { return {"grau", grund}; }
Knopf laeuft() { return {"laeuft", std::nullopt}; }
Knopf startet() { return {"startet", std::nullopt}; }

bool startet_gerade(const Spielstandeingaben& e, const std::string& name, Uhr& uhr) {
    auto merker = e.gestartet.find(name);
    return merker != e.gestartet.end() && merker->second && startmerker_startet(*merker->second, uhr);
}

void gesehen(const Spielstandeingaben& e, const std::string& name) {
    auto merker = e.gestartet.find(name);
    if (merker != e.gestartet.end() && merker->second) gesehen_setzen(*merker->second);
}

}  // namespace

geordnet knopf_schreiben(const Knopf& knopf) {
    geordnet w = geordnet::object();
    w["zustand"] = knopf.zustand;
    w["grund"] = knopf.grund ? geordnet(*knopf.grund) : geordnet(nullptr);
    return w;
}

std::pair<Knopf, Knopf> knoepfe_bestimmen(const Knopflage& l) {
    Knopf omsi = !l.ordner_gueltig  ? grau("omsi_fehlt")
                 : !l.weg           ? grau("omsi_exe")
                 : l.omsi_laeuft    ? laeuft()
                 : l.openomsi_laeuft ? grau("oo_laeuft")
                 : l.auftrag        ? grau("installation")
                 : l.omsi_startet   ? startet()
                                    : bereit();
    Knopf openomsi = l.openomsi_auftrag
                         ? grau(*l.openomsi_auftrag == "aktualisieren" ? "oo_aktualisieren" : "oo_installieren")
                     : !l.openomsi_aktiv   ? grau("oo_fehlt")
                     : l.openomsi_laeuft   ? laeuft()
                     : l.gesperrt          ? grau("oo_gesperrt")
                     : !l.start_erlaubt    ? grau("oo_aus")
                     : !l.ordner_gueltig   ? grau("omsi_fehlt")
                     : l.omsi_laeuft       ? grau("omsi_laeuft")
                     : l.auftrag           ? grau("installation")
                     : l.openomsi_startet  ? startet()
                                           : bereit();
    return {std::move(omsi), std::move(openomsi)};
}

geordnet spielstand_schreiben(const Spielstand& stand) {
    geordnet omsi = geordnet::object();
    omsi["knopf"] = knopf_schreiben(stand.omsi);
    omsi["weg"] = stand.weg ? startweg_schreiben(*stand.weg) : geordnet(nullptr);
    geordnet openomsi = geordnet::object();
    openomsi["knopf"] = knopf_schreiben(stand.openomsi);
    openomsi["version"] = stand.version ? geordnet(*stand.version) : geordnet(nullptr);
    geordnet w = geordnet::object();
    w["omsi"] = std::move(omsi);
    w["openomsi"] = std::move(openomsi);
    return w;
}

Spielstandeingaben spielstand_eingaben(Kern& kern, std::optional<OpenomsiFund> aktiv) {
    const OpenomsiAnbindung& oo = kern.spielstart->openomsi;
    Spielstandeingaben e;
    e.aktiv = std::move(aktiv);
    e.omsi_pfad = kern.einstellungen->mit([](const Einstellungen& s) { return s.omsi_pfad; });
    if (auto schalter = kern.server->openomsi_schalter.kopie()) e.schalter = *schalter;
    if (oo.health_fassungen) e.health = oo.health_fassungen(kern);
    if (oo.auftrag_art) e.openomsi_auftrag = oo.auftrag_art(kern);
    e.auftrag = kern.auftraege->jemand_registriert();
    e.gestartet = kern.spielstart->gestartet.kopie();
    e.omsi_startet = startet_gerade(e, "omsi", *kern.uhr);
    e.openomsi_startet = startet_gerade(e, "openomsi", *kern.uhr);
    return e;
}

Spielstand spielstand_bauen(Kern& kern, const Spielstandeingaben& e) {
    Knopflage l;
    l.ordner_gueltig = e.omsi_pfad && omsi_ordner_gueltig(*e.omsi_pfad);
    Spielstand stand;
    if (l.ordner_gueltig) stand.weg = start_weg(*e.omsi_pfad, steam_protokoll_da(kern));
    l.weg = stand.weg.has_value();
    if (e.aktiv) {
        stand.version = e.aktiv->version;
        const auto prozesse = prozesse_im_ordner(*kern.plattform.prozesse, e.aktiv->ordner);
        l.openomsi_laeuft = prozesse && !prozesse->empty();
    }
    l.omsi_laeuft = omsi_prozess_da(*kern.plattform.prozesse);
    const auto& gesperrt = kern.spielstart->openomsi.fassung_gesperrt;
    l.gesperrt = stand.version && gesperrt && gesperrt(*stand.version, e.schalter.gesperrt, e.health);

    if (l.omsi_laeuft) gesehen(e, "omsi");
    if (l.openomsi_laeuft) gesehen(e, "openomsi");

    l.auftrag = e.auftrag;
    l.omsi_startet = e.omsi_startet;
    l.openomsi_startet = e.openomsi_startet;
    l.openomsi_auftrag = e.openomsi_auftrag;
    l.openomsi_aktiv = e.aktiv.has_value();
    l.start_erlaubt = e.schalter.start;
    std::tie(stand.omsi, stand.openomsi) = knoepfe_bestimmen(l);
    return stand;
}

geordnet spiel_stand(Kern& kern) {
    auto aktiv = openomsi_stand_gepuffert(kern);
    return spielstand_schreiben(spielstand_bauen(kern, spielstand_eingaben(kern, std::move(aktiv))));
}

}  // namespace tarnwick
