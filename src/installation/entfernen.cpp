#include "installation/entfernen.hpp"

#include <algorithm>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/pruefsumme.hpp"
#include "kern/kern.hpp"

namespace tarnwick {
namespace {

std::size_t tiefe(const fs::path& p) { return static_cast<std::size_t>(std::distance(p.begin(), p.end())); }

// The folder in a form whose parts can be counted: no "." or ".." and no closing separator.
fs::path ordnerform(const fs::path& p) {
    fs::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

// Whether the file at the target is the original that an earlier, interrupted run of this
// removal already put back: the content replaced a file, its backup is gone, and what stands
// there is not the installed file. Deleting it would lose the original for good.
bool zurueckgelegt(const Datei& datei, bool gesichert, const fs::path& ziel, std::uint64_t groesse) {
    if (!datei.ersetzt || gesichert) return false;
    if (groesse != datei.groesse) return true;
    std::error_code ec;
    const Pruefsumme p = datei_pruefsumme(ziel, ec);
    return !ec && p.text != datei.pruefsumme;
}

}  // namespace

bool gleicher_spielordner(std::string_view a, std::string_view b) { return ascii_gleich(a, b); }

bool manifest_enthaelt(const Manifest& datensatz, std::string_view omsi, std::string_view klein) {
    if (!gleicher_spielordner(datensatz.omsi, omsi)) return false;
    return std::any_of(datensatz.dateien.begin(), datensatz.dateien.end(),
                       [&](const Datei& d) { return kleinschreiben(d.pfad) == klein; });
}

Besitz::Besitz(const std::vector<Manifest>& datensaetze, std::string_view omsi) {
    for (std::size_t i = 0; i < datensaetze.size(); ++i)
        if (gleicher_spielordner(datensaetze[i].omsi, omsi))
            for (std::size_t k = 0; k < datensaetze[i].dateien.size(); ++k)
                pfade_.try_emplace(kleinschreiben(datensaetze[i].dateien[k].pfad), i, k);
}

std::optional<std::pair<std::size_t, std::size_t>> Besitz::erster(std::string_view klein) const {
    auto it = pfade_.find(std::string(klein));
    if (it == pfade_.end()) return std::nullopt;
    return it->second;
}

Entfernlauf::Entfernlauf(const Ablage& ablage, std::string omsi, std::vector<Manifest> andere, fs::path sicherung)
    : ablage_(ablage),
      omsi_(std::move(omsi)),
      spiel_(pfad_aus_text(omsi_)),
      andere_(std::move(andere)),
      besitz_(andere_, omsi_),
      sicherung_(std::move(sicherung)),
      ds_(*ablage.schutz.ds) {}

void Entfernlauf::datei_entfernen(const Datei& datei) {
    if (datei.fremd) {
        ++ergebnis_.behalten;
        return;
    }
    if (auto besitzer = besitz_.erster(kleinschreiben(datei.pfad))) {
        ++ergebnis_.behalten;
        if (datei.ersetzt) uebergeben(datei, *besitzer);
        return;
    }
    const fs::path ziel = pfad_verbinden(spiel_, datei.pfad, index_);
    const fs::path sicherung = sicherung_ / sicherungsdatei_name(omsi_, datei.pfad);
    const bool gesichert = datei.ersetzt && ist_datei(sicherung);
    if (auto a = plattform::attribute(ziel); a && a->art == plattform::Dateiart::datei &&
                                             !zurueckgelegt(datei, gesichert, ziel, a->groesse)) {
        if (a->nur_lesen) ds_.schreibschutz_aufheben(ziel);
        if (!ds_.loeschen(ziel)) ++ergebnis_.geloescht;
    }
    if (gesichert) {
        if (!datei_verschieben(sicherung, ziel, ds_)) {
            ++ergebnis_.zurueckgelegt;
            index_.angelegt(ziel);
        }
    }
    // Every folder strictly between the game folder and the file.
    const std::size_t oben = tiefe(ordnerform(spiel_));
    for (fs::path p = ordnerform(ziel.parent_path()); tiefe(p) > oben; p = p.parent_path())
        notiert_.insert(p);
}

void Entfernlauf::uebergeben(const Datei& datei, std::pair<std::size_t, std::size_t> besitzer) {
    const Manifest& r = andere_[besitzer.first];
    const Datei& rd = r.dateien[besitzer.second];
    const fs::path eigene = sicherung_ / sicherungsdatei_name(omsi_, datei.pfad);
    const fs::path dessen = sicherung_ordner(ablage_.daten, r.karte) / sicherungsdatei_name(r.omsi, rd.pfad);
    // A backup that content made itself holds this content's file, which is younger than the
    // original: the original replaces it.
    if (ist_datei(eigene))
        if (auto fehler = datei_verschieben(eigene, dessen, ds_); fehler && !uebergabe_fehler_) uebergabe_fehler_ = fehler;
    // Also when an interrupted run moved the backup but did not get to the record.
    if (ist_datei(dessen) && (!rd.ersetzt || rd.fremd)) uebergeben_[besitzer.first].insert(kleinschreiben(rd.pfad));
}

void Entfernlauf::uebergaben_schreiben() {
    std::optional<Fehler> erster;
    for (const auto& [i, pfade] : uebergeben_) {
        // The record as it stands now; only the flags of the files handed over change.
        auto m = manifest_lesen(ablage_, andere_[i].karte);
        if (!m) continue;
        for (auto& d : m->dateien)
            if (pfade.contains(kleinschreiben(d.pfad))) {
                d.ersetzt = true;
                d.fremd = false;
            }
        try {
            geschuetzt_json_schreiben(ablage_.schutz, manifest_pfad(ablage_.daten, m->karte), *m);
        } catch (const Fehler& f) {
            if (!erster) erster = f;
        }
    }
    uebergeben_.clear();
    if (uebergabe_fehler_) throw fehler_aus("datei", std::exchange(uebergabe_fehler_, {}));
    if (erster) throw *erster;
}

void Entfernlauf::leere_ordner_entfernen() {
    const std::size_t oben = tiefe(ordnerform(spiel_));
    std::vector<fs::path> ordner;
    for (const auto& p : notiert_)
        if (tiefe(p) > oben + 1) ordner.push_back(p);  // the top folders stay
    std::stable_sort(ordner.begin(), ordner.end(), [](const auto& a, const auto& b) { return tiefe(a) > tiefe(b); });
    for (const auto& p : ordner) ds_.ordner_loeschen(p);
}

Entfernergebnis inhalt_deinstallieren(const Ablage& ablage, std::uint64_t karte) {
    const auto datensatz = manifest_lesen(ablage, karte);
    if (!datensatz) throw fehler_code("nicht_installiert");
    std::vector<Manifest> andere = manifeste_lesen(ablage);
    std::erase_if(andere, [&](const Manifest& m) { return m.karte == karte; });
    Dateisystem& ds = *ablage.schutz.ds;
    Entfernlauf lauf(ablage, datensatz->omsi, std::move(andere), sicherung_ordner(ablage.daten, karte));
    for (const auto& d : datensatz->dateien) lauf.datei_entfernen(d);
    // Before the backups go: an original another content still needs must have reached it.
    lauf.uebergaben_schreiben();
    lauf.leere_ordner_entfernen();
    baum_loeschen(sicherung_ordner(ablage.daten, karte), ds);
    baum_loeschen(beigaben_ordner(ablage.daten, karte), ds);
    if (auto fehler = ds.loeschen(manifest_pfad(ablage.daten, karte))) throw fehler_aus("datei", fehler);
    return lauf.ergebnis();
}

Entfernergebnis inhalt_entfernen(const Ablage& ablage, std::uint64_t karte, const std::function<bool()>& spiel_laeuft) {
    if (!manifest_lesen(ablage, karte)) throw fehler_code("nicht_installiert");
    if (spiel_laeuft()) throw fehler_code("omsi_laeuft");
    return inhalt_deinstallieren(ablage, karte);
}

void ersetzte_entfernen(const Ablage& ablage, const std::vector<std::uint64_t>& ersetzt) {
    for (std::uint64_t karte : ersetzt)
        if (manifest_lesen(ablage, karte)) inhalt_deinstallieren(ablage, karte);
}

Entfernergebnis deinstallieren(Kern& kern, std::uint64_t karte) {
    Kartensperre sperre(*kern.auftraege, karte);
    return inhalt_entfernen(ablage(kern), karte, kern.auftraege->spiel.spiel_laeuft);
}

geordnet entfernergebnis_json(const Entfernergebnis& e) {
    geordnet aus = geordnet::object();
    aus["geloescht"] = e.geloescht;
    aus["behalten"] = e.behalten;
    aus["zurueckgelegt"] = e.zurueckgelegt;
    return aus;
}

void inhalte_entfernen(const Ablage& ablage, const std::function<bool()>& spiel_laeuft) {
    for (const Manifest& m : manifeste_lesen(ablage)) {
        try {
            inhalt_entfernen(ablage, m.karte, spiel_laeuft);
        } catch (...) {
            // silent: the uninstaller has nobody to tell; the next content follows
        }
    }
}

}  // namespace tarnwick
