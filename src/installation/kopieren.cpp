#include "installation/kopieren.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/entfernen.hpp"
#include "installation/entpacken.hpp"
#include "installation/pfade.hpp"
#include "installation/pruefsumme.hpp"
#include "installation/zeilenliste.hpp"

namespace tarnwick {
namespace {

// Keeps the files of a run inside the game folder: a folder on a file's way that is a link
// or junction would carry it elsewhere. Each folder is looked at once.
class Linkwache {
public:
    explicit Linkwache(const fs::path& spiel) : laenge_(spiel.native().size()) {}

    // `ordner` and the folders above it up to the game folder.
    void pruefen(const fs::path& ordner) {
        for (fs::path p = ordner; p.native().size() > laenge_; p = p.parent_path()) {
            if (gut_.contains(p.native())) return;
            auto a = plattform::attribute(p);
            if (!a) continue;  // made by the move
            if (a->art == plattform::Dateiart::link)
                throw fehler_aus_art("kopieren", std::errc::too_many_symbolic_link_levels);
            gut_.insert(p.native());
        }
    }

private:
    std::size_t laenge_;
    std::unordered_set<fs::path::string_type> gut_;
};

// Where the files of a run land in the game folder, and their moves there. The folder part
// of each path is matched without regard to case and checked for links once for all files
// in it; a folder the run made or found is not made again.
class Spielziele {
public:
    explicit Spielziele(fs::path spiel) : spiel_(std::move(spiel)), wache_(spiel_) {}

    fs::path ziel(std::string_view pfad) {
        const std::size_t strich = pfad.rfind('/');
        const std::string_view ordner = strich == std::string_view::npos ? std::string_view{} : pfad.substr(0, strich);
        auto it = ordner_.find(std::string(ordner));
        if (it == ordner_.end()) {
            fs::path o = pfad_verbinden(spiel_, ordner, index_);
            wache_.pruefen(o);
            it = ordner_.emplace(std::string(ordner), std::move(o)).first;
        }
        return pfad_verbinden(it->second, pfad.substr(strich + 1), index_);
    }

    // Moves `quelle` to `ziel`; where nothing stands there yet, one rename does.
    std::error_code hinein(const fs::path& quelle, const fs::path& ziel, bool ziel_da, Dateisystem& ds) {
        if (!ziel_da) {
            const fs::path ordner = ziel.parent_path();
            if (!angelegt_.contains(ordner.native())) {
                if (auto fehler = ds.ordner_anlegen(ordner)) return fehler;
                angelegt_.insert(ordner.native());
            }
            if (!ds.umbenennen(quelle, ziel)) {
                index_.angelegt(ziel);
                return {};
            }
        }
        auto fehler = datei_verschieben(quelle, ziel, ds);
        if (!fehler) index_.angelegt(ziel);
        return fehler;
    }

private:
    fs::path spiel_;
    Namensindex index_;
    Linkwache wache_;
    std::unordered_map<std::string, fs::path> ordner_;  // by the folder part as spelled
    std::unordered_set<fs::path::string_type> angelegt_;
};

bool gleiche_datei(const std::optional<plattform::Dateiattribute>& a, const fs::path& ziel, const Entpackt& e) {
    if (!a || a->art != plattform::Dateiart::datei || a->groesse != e.groesse) return false;
    std::error_code fehler;
    auto summe = datei_pruefsumme(ziel, fehler);
    return !fehler && summe.text == e.pruefsumme;
}

// Copies the file at `ziel` to `sicherung` unless a backup stands there already: that one
// holds the file from before the content's first installation into this game folder. The
// copy is complete or absent: it gets its name only when written whole.
void sichern(const fs::path& ziel, const fs::path& sicherung, Dateisystem& ds) {
    if (plattform::attribute(sicherung)) return;
    if (auto fehler = ds.ordner_anlegen(sicherung.parent_path())) throw fehler_aus("datei", fehler);
    fs::path teil = sicherung;
    teil += ".teil";
    if (auto fehler = ds.kopieren(ziel, teil)) throw fehler_aus("datei", fehler);
    if (auto fehler = ds.umbenennen(teil, sicherung)) {
        ds.loeschen(teil);
        throw fehler_aus("datei", fehler);
    }
}

}  // namespace

Manifest paket_kopieren(const Auftrag& auftrag, const Ablage& ablage, const std::vector<Entpackt>& entpackt,
                        const std::atomic<bool>& abbruch, const Fortschritt& fortschritt, Uhr& uhr) {
    Dateisystem& ds = *ablage.schutz.ds;
    const fs::path spiel = pfad_aus_text(auftrag.omsi);
    const fs::path sicherung = sicherung_ordner(ablage.daten, auftrag.karte);

    // The earlier record counts only for the same game folder; for another one this is a
    // first installation.
    std::optional<Manifest> frueher = manifest_lesen(ablage, auftrag.karte);
    if (frueher && !gleicher_spielordner(frueher->omsi, auftrag.omsi)) frueher.reset();
    std::vector<Manifest> andere = manifeste_lesen(ablage);
    std::erase_if(andere, [&](const Manifest& m) { return m.karte == auftrag.karte; });
    const Besitz besitz(andere, auftrag.omsi);

    std::unordered_map<std::string, const Datei*> frueher_dateien;
    if (frueher)
        for (const auto& d : frueher->dateien) frueher_dateien[kleinschreiben(d.pfad)] = &d;
    const fs::path journal_pfad = kopierjournal_pfad(ablage.daten, auftrag.karte);
    std::unordered_map<std::string, Datei> journal;
    for (auto& d : zeilen_lesen(ablage.schutz, journal_pfad)) {
        std::string k = kleinschreiben(d.pfad);
        journal.insert_or_assign(std::move(k), std::move(d));
    }

    std::vector<const Entpackt*> dateien;
    for (const auto& e : entpackt)
        if (e.spiel) dateien.push_back(&e);
    const std::uint64_t n = std::max<std::uint64_t>(dateien.size(), 1);

    Zeilenliste journal_liste(ablage.schutz, journal_pfad);
    Spielziele ziele(spiel);
    Meldetakt takt(uhr);
    std::vector<Datei> neu;
    std::unordered_set<std::string> neue_pfade;
    neu.reserve(dateien.size());
    for (std::size_t i = 0; i < dateien.size(); ++i) {
        if (abbruch) throw fehler_code("abgebrochen");
        if (takt.faellig())
            fortschritt(auftrag_stand(auftrag, std::min(1.0, static_cast<double>(i) / static_cast<double>(n)), i, n, 0));
        const Entpackt& e = *dateien[i];
        const std::string klein = kleinschreiben(e.pfad);
        neue_pfade.insert(klein);
        const fs::path quelle = entpackt_pfad(auftrag, true, e.pfad);

        // A journal line is written before its file is acted on: when the source is gone, the
        // line is what became of it; when the source is still there, the act may not have
        // happened, but the decision stands.
        auto j = journal.find(klein);
        if (j != journal.end() && !plattform::attribute(quelle)) {
            neu.push_back(j->second);
            continue;
        }
        const fs::path ziel = ziele.ziel(e.pfad);
        const Datei* vor = j != journal.end() ? &j->second : nullptr;
        if (!vor)
            if (auto f = frueher_dateien.find(klein); f != frueher_dateien.end()) vor = f->second;
        const bool fremd_besessen = besitz.listet(klein);

        const auto a = plattform::attribute(ziel);
        Datei d{e.pfad, e.groesse, e.pruefsumme, false, vor && vor->ersetzt};
        bool verschieben = true;
        if (gleiche_datei(a, ziel, e)) {
            d.fremd = vor ? vor->fremd : !fremd_besessen;
            verschieben = false;
        } else if (!vor && !fremd_besessen && a && a->art == plattform::Dateiart::datei) {
            sichern(ziel, sicherung / sicherungsdatei_name(auftrag.omsi, e.pfad), ds);
            d.ersetzt = true;
        }
        journal_liste.anhaengen(d);
        if (verschieben) {
            if (auto fehler = ziele.hinein(quelle, ziel, a.has_value(), ds))
                throw fehler_aus_art("kopieren", fehlerart(fehler));
        } else {
            ds.loeschen(quelle);
        }
        neu.push_back(std::move(d));
    }
    journal_liste.schliessen();

    const bool reparatur = auftrag.reparatur.has_value();
    if (reparatur && frueher) {
        std::unordered_map<std::string, const Datei*> erneuert;
        for (const auto& d : neu) erneuert[kleinschreiben(d.pfad)] = &d;
        Manifest m = std::move(*frueher);
        for (auto& d : m.dateien)
            if (auto it = erneuert.find(kleinschreiben(d.pfad)); it != erneuert.end()) {
                d.groesse = it->second->groesse;
                d.pruefsumme = it->second->pruefsumme;
            }
        return m;
    }

    std::vector<std::string> beigaben;
    if (!reparatur) {
        const fs::path beigaben_ziel = beigaben_ordner(ablage.daten, auftrag.karte);
        for (const auto& e : entpackt) {
            if (e.spiel) continue;
            const fs::path quelle = entpackt_pfad(auftrag, false, e.pfad);
            const fs::path ziel = pfad_darunter(beigaben_ziel, e.pfad);
            if (plattform::attribute(quelle))
                if (auto fehler = datei_verschieben(quelle, ziel, ds)) throw fehler_aus("datei", fehler);
            if (plattform::attribute(ziel)) beigaben.push_back(e.pfad);
        }
        for (const auto& d : auftrag.vorhanden)
            if (neue_pfade.insert(kleinschreiben(d.pfad)).second) neu.push_back(d);
        // An update takes away what the new version no longer has, putting back what it
        // had replaced.
        if (frueher) {
            Entfernlauf lauf(ablage, frueher->omsi, andere, sicherung);
            for (const auto& d : frueher->dateien)
                if (!neue_pfade.contains(kleinschreiben(d.pfad))) lauf.datei_entfernen(d);
            try {
                lauf.uebergaben_schreiben();
            } catch (const Fehler&) {
                // the clean-up's failures do not stop the step
            }
            lauf.leere_ordner_entfernen();
        }
    }

    std::vector<std::pair<std::string, Datei>> sortiert;
    sortiert.reserve(neu.size());
    for (auto& d : neu) {
        std::string k = kleinschreiben(d.pfad);
        sortiert.emplace_back(std::move(k), std::move(d));
    }
    std::stable_sort(sortiert.begin(), sortiert.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    fortschritt(auftrag_stand(auftrag, 1.0, n, n, 0));
    Manifest m;
    m.karte = auftrag.karte;
    m.kauf = auftrag.kauf;
    m.produkt = auftrag.produkt;
    m.titel = auftrag.titel;
    m.version = auftrag.version;
    m.installiert_am = jetzt_sekunden(uhr);
    m.omsi = auftrag.omsi;
    m.dateien.reserve(sortiert.size());
    for (auto& [k, d] : sortiert) {
        m.groesse += d.groesse;
        m.dateien.push_back(std::move(d));
    }
    m.beigaben = std::move(beigaben);
    return m;
}

}  // namespace tarnwick
