#include "installation/entfernen.hpp"

#include <algorithm>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

std::size_t tiefe(const fs::path& p) { return static_cast<std::size_t>(std::distance(p.begin(), p.end())); }

// The folder in a form whose parts can be counted: no "." or ".." and no closing separator.
fs::path ordnerform(const fs::path& p) {
    fs::path n = p.lexically_normal();
    if (!n.has_filename() && n.has_relative_path()) n = n.parent_path();
    return n;
}

}  // namespace

bool gleicher_spielordner(std::string_view a, std::string_view b) { return ascii_gleich(a, b); }

bool manifest_enthaelt(const Manifest& datensatz, std::string_view omsi, std::string_view klein) {
    if (!gleicher_spielordner(datensatz.omsi, omsi)) return false;
    return std::any_of(datensatz.dateien.begin(), datensatz.dateien.end(),
                       [&](const Datei& d) { return kleinschreiben(d.pfad) == klein; });
}

Besitz::Besitz(const std::vector<Manifest>& datensaetze, std::string_view omsi) {
    for (const auto& m : datensaetze)
        if (gleicher_spielordner(m.omsi, omsi))
            for (const auto& d : m.dateien) pfade_.insert(kleinschreiben(d.pfad));
}

Entfernlauf::Entfernlauf(std::string omsi, const std::vector<Manifest>& andere, fs::path sicherung, Dateisystem& ds)
    : omsi_(std::move(omsi)),
      spiel_(pfad_aus_text(omsi_)),
      besitz_(andere, omsi_),
      sicherung_(std::move(sicherung)),
      ds_(ds) {}

void Entfernlauf::datei_entfernen(const Datei& datei) {
    if (datei.fremd || besitz_.listet(kleinschreiben(datei.pfad))) {
        ++ergebnis_.behalten;
        return;
    }
    const fs::path ziel = pfad_verbinden(spiel_, datei.pfad, index_);
    if (auto a = plattform::attribute(ziel); a && a->art == plattform::Dateiart::datei) {
        if (a->nur_lesen) ds_.schreibschutz_aufheben(ziel);
        if (!ds_.loeschen(ziel)) ++ergebnis_.geloescht;
    }
    if (datei.ersetzt) {
        const fs::path sicherung = sicherung_ / sicherungsdatei_name(omsi_, datei.pfad);
        if (ist_datei(sicherung) && !datei_verschieben(sicherung, ziel, ds_)) {
            ++ergebnis_.zurueckgelegt;
            index_.angelegt(ziel);
        }
    }
    // Every folder strictly between the game folder and the file.
    const std::size_t oben = tiefe(ordnerform(spiel_));
    for (fs::path p = ordnerform(ziel.parent_path()); tiefe(p) > oben; p = p.parent_path())
        notiert_.insert(p);
}

void Entfernlauf::leere_ordner_entfernen() {
    const std::size_t oben = tiefe(ordnerform(spiel_));
    std::vector<fs::path> ordner;
    for (const auto& p : notiert_)
        if (tiefe(p) > oben + 1) ordner.push_back(p);  // the top folders stay
    std::stable_sort(ordner.begin(), ordner.end(), [](const auto& a, const auto& b) { return tiefe(a) > tiefe(b); });
    for (const auto& p : ordner) ds_.ordner_loeschen(p);
}

}  // namespace tarnwick
