// Adopting a find of the search for hand-installed content.
#include "spielstart/vorhanden.hpp"

#include <memory>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/ablage.hpp"
#include "installation/auftraege.hpp"
#include "installation/auftrag.hpp"
#include "installation/installieren.hpp"
#include "installation/pfade.hpp"
#include "installation/pruefsumme.hpp"
#include "kern/kern.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {

namespace {

// Whether the game folder now is the one the files were read in: the same object where the
// platform tells one, else the same path.
bool gleicher_ordner(const Produktfund& fund, const std::string& omsi) {
    // The identities decide only when both lookups yield one. If either is missing, the normalised
    // paths are compared, so a "no" here can also mean the same folder under another path; the
    // caller then just reads the bytes again.
    const auto jetzt = plattform::objekt_kennung(pfad_aus_text(omsi));
    const auto damals = plattform::objekt_kennung(pfad_aus_text(fund.omsi));
    if (jetzt && damals) return *jetzt == *damals;
    return pfad_normal(fund.omsi) == pfad_normal(omsi);
}

// The file's bytes as they are now, read through the file system; none when unreadable.
std::optional<Pruefsumme> jetzt_gelesen(plattform::Dateisystem& ds, const fs::path& pfad) {
    std::error_code fehler;
    auto ein = ds.lesen_oeffnen(pfad, fehler);
    if (!ein) return std::nullopt;
    auto puffer = std::make_unique_for_overwrite<char[]>(BAUM_STUECK);
    Blake3 blake;
    Pruefsumme p;
    for (;;) {
        const std::size_t n = ein->lesen(puffer.get(), BAUM_STUECK, fehler);
        // An error in any block discards the hash built so far, so the checksum of half a file is
        // never returned as a result.
        if (fehler) return std::nullopt;
        if (n == 0) break;
        blake.aufnehmen(std::string_view(puffer.get(), n));
        p.groesse += n;
    }
    p.text = blake.text();
    return p;
}

// Takes the table's own lock for the erase. An unknown `karte` erases nothing.
void fund_vergessen(SuchStand& stand, std::uint64_t karte) {
    stand.suchfunde.mit([&](KartenMap<Produktfund>& m) { m.erase(karte); });
}

}  // namespace

Uebernahme vorhandene_uebernahme(Kern& kern, std::uint64_t karte) {
    SuchStand& stand = kern.spielstart->suche;
    // Held to the end of the function. A second adoption of the same product waits here and then
    // meets either the record written by the first or a find that is already gone.
    std::lock_guard eine(stand.uebernahme);
    // The find is copied out, so the table's lock is not held while files are checked and hashed
    // below.
    const auto fund = stand.suchfunde.mit([&](const KartenMap<Produktfund>& m) -> std::optional<Produktfund> {
        if (const auto it = m.find(karte); it != m.end()) return it->second;
        return std::nullopt;
    });
    if (!fund) throw fehler_code("unbekannt");
    // The check is a callable that may be unset; unset counts as the game not running.
    if (kern.auftraege->spiel.spiel_laeuft && kern.auftraege->spiel.spiel_laeuft()) throw fehler_code("omsi_laeuft");

    const json bibliothek = bibliothek_cache(kern.daten);
    const Ablage a = ablage(kern);
    for (const auto& e : bibliothek) {
        // Compares the product key, not `karte`: a record or saved job of any version of this
        // product blocks the adoption of another.
        const json* s = text_feld(e, "schluessel");
        if (!s || *s != fund->schluessel) continue;
        if (const auto k = karte_von(e); k && (manifest_lesen(a, *k) || auftrag_lesen(a, *k)))
            throw fehler_code("schon_installiert");
    }

    const std::optional<std::string> omsi = kern.einstellungen->kopie().omsi_pfad;
    // A blank path would put the checks below the program's working folder.
    if (!omsi || trimmen(*omsi).empty()) throw fehler_code("omsi_pfad");

    // Nothing may have changed since the search. In the folder the files were read in, their
    // sizes tell; in another folder only their bytes do, since the checksums came from there.
    const bool dort = gleicher_ordner(*fund, *omsi);
    const fs::path spiel = pfad_aus_text(*omsi);
    for (const auto& d : fund->dateien) {
        const fs::path p = pfad_verbinden(spiel, d.pfad);
        const auto attr = plattform::attribute_gefolgt(p);
        // The cheap test comes first. A file that is missing, no longer a plain file or of another
        // size is refused without being opened, and the full read is done only when the folder
        // differs.
        bool gut = attr && attr->art == plattform::Dateiart::datei && attr->groesse == d.groesse;
        if (gut && !dort) {
            const auto jetzt = jetzt_gelesen(*kern.plattform.dateisystem, p);
            gut = jetzt && jetzt->groesse == d.groesse && jetzt->text == d.pruefsumme;
        }
        if (!gut) {
            // With the find gone, a repeated call answers "unbekannt" until a new search keeps one
            // again.
            fund_vergessen(stand, karte);
            throw fehler_code("geaendert");
        }
    }

    Uebernahme aus;
    // A complete find needs no download, so the record is written here directly; a partial one
    // becomes a job further down.
    if (fund->ergebnis == "vollstaendig") {
        const json* eintrag = bibliothek_eintrag(bibliothek, karte);
        if (!eintrag) throw fehler_code("unbekannt");
        Manifest m;
        m.karte = karte;
        m.kauf = fund->kauf;
        if (const auto p = eintrag->find("produkt"); p != eintrag->end() && p->is_string())
            m.produkt = p->get<std::string>();
        m.titel = {eintrag_titel(*eintrag, "de"), eintrag_titel(*eintrag, "en")};
        if (const auto v = eintrag->find("version"); v != eintrag->end() && v->is_string())
            m.version = v->get<std::string>();
        m.installiert_am = jetzt_sekunden(*kern.uhr);
        m.omsi = *omsi;
        for (const auto& d : fund->dateien) m.groesse += d.groesse;
        m.dateien = fund->dateien;
        // The record goes to disk before the find is dropped. If the write throws, the find is
        // still there and the adoption can be repeated without a new search.
        geschuetzt_json_schreiben(a.schutz, manifest_pfad(kern.daten, karte), m);
        fund_vergessen(stand, karte);
        aus.manifest = std::move(m);
        return aus;
    }
    Auftrag auftrag = auftrag_aus_bibliothek(kern, karte);
    // The job carries the matching files with their sizes and checksums. It is built before the
    // find is dropped, so a failure in building it keeps the find too.
    auftrag.vorhanden = fund->dateien;
    fund_vergessen(stand, karte);
    aus.auftrag = std::move(auftrag);
    return aus;
}

geordnet vorhandene_uebernehmen(App& app, Kern& kern, std::uint64_t karte) {
    const bool laeuft = kern.auftraege->laufende.mit([&](const KartenMap<Abbruch>& m) { return m.contains(karte); });
    if (laeuft) throw fehler_code("laeuft_noch");
    Uebernahme u = vorhandene_uebernahme(kern, karte);
    geordnet aus = geordnet::object();
    if (u.manifest) {
        aus["art"] = "fertig";
        aus["dateien"] = u.manifest->dateien.size();
        return aus;
    }
    // `auftrag` may be dereferenced unchecked: an adoption that returns without a record has set
    // the job.
    auftrag_starten(app, kern, std::move(*u.auftrag));
    aus["art"] = "auftrag";
    return aus;
}

}  // namespace tarnwick
