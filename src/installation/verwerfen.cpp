#include "installation/verwerfen.hpp"

#include "grundlage/text.hpp"
#include "installation/auftrag.hpp"
#include "installation/entfernen.hpp"
#include "installation/pfade.hpp"
#include "installation/zeilenliste.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"

namespace tarnwick {

void auftrag_verwerfen(const Ablage& ablage, const Auftrag& auftrag) {
    Dateisystem& ds = *ablage.schutz.ds;
    const std::uint64_t karte = auftrag.karte;
    const auto installiert = manifest_lesen(ablage, karte);
    std::vector<Manifest> andere = manifeste_lesen(ablage);
    std::erase_if(andere, [&](const Manifest& m) { return m.karte == karte; });
    const fs::path sicherung = sicherung_ordner(ablage.daten, karte);

    Entfernlauf lauf(ablage, auftrag.omsi, std::move(andere), sicherung);
    for (const Datei& d : zeilen_lesen(ablage.schutz, kopierjournal_pfad(ablage.daten, karte)))
        if (!installiert || !manifest_enthaelt(*installiert, auftrag.omsi, kleinschreiben(d.pfad))) lauf.datei_entfernen(d);
    bool uebergeben = true;
    try {
        lauf.uebergaben_schreiben();
    } catch (const Fehler&) {
        uebergeben = false;
    }
    lauf.leere_ordner_entfernen();
    if (!installiert) {
        if (uebergeben) baum_loeschen(sicherung, ds);
        baum_loeschen(beigaben_ordner(ablage.daten, karte), ds);
    }
    const fs::path ordner = auftrag_ordner(auftrag.zwischen, karte);
    ds.loeschen(ordner / "paket.zip");
    auftrag_aufraeumen(auftrag, ablage, false);
    baum_loeschen(ordner, ds);
}

void verwerfen(App& app, Kern& kern, std::uint64_t karte) {
    Kartensperre sperre(*kern.auftraege, karte);
    const Ablage a = ablage(kern);
    if (auto auftrag = auftrag_lesen(a, karte)) auftrag_verwerfen(a, *auftrag);
    kern.auftraege->staende.mit([&](KartenMap<AuftragStand>& m) { m.erase(karte); });
    geordnet e = geordnet::object();
    e["karte"] = karte;
    e["verworfen"] = true;
    try {
        ereignis_senden(app, "auftrag_fertig", e);
    } catch (...) {
        // the library shows the content as it is at its next load
    }
}

}  // namespace tarnwick
