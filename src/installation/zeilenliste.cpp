#include "installation/zeilenliste.hpp"

#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

// Whether the file's last line lacks its line feed: cut short by a full disk or a killed
// writer. The next line then begins on a line of its own, so that it is not lost with the
// broken one.
bool ohne_zeilenende(const fs::path& pfad) {
    std::error_code fehler;
    auto datei = plattform::Lesedatei::oeffnen(pfad, fehler);
    if (!datei) return false;
    const auto groesse = datei->groesse();
    char letztes = '\n';
    if (!groesse || *groesse == 0 || datei->lesen_ab(*groesse - 1, &letztes, 1, fehler) != 1) return false;
    return letztes != '\n';
}

}  // namespace

Zeilenliste::Zeilenliste(Schutz schutz, fs::path pfad) : schutz_(std::move(schutz)), pfad_(std::move(pfad)) {}

Zeilenliste::~Zeilenliste() {
    if (datei_) datei_->schliessen();
}

template <class T>
void Zeilenliste::anhaengen(const T& datensatz) {
    zeile_schreiben(geschuetzte_zeile(schutz_, datensatz) + '\n');
}

void Zeilenliste::zeile_schreiben(std::string zeile) {
    std::lock_guard l(m_);
    if (!datei_) {
        if (pfad_.has_parent_path())
            if (auto fehler = schutz_.ds->ordner_anlegen(pfad_.parent_path())) throw fehler_aus("datei", fehler);
        const bool schliessen = ohne_zeilenende(pfad_);
        std::error_code fehler;
        datei_ = schutz_.ds->oeffnen(pfad_, Schreibart::anhaengen, fehler);
        if (!datei_) throw fehler_aus("datei", fehler);
        if (schliessen) zeile.insert(zeile.begin(), '\n');
    }
    if (auto fehler = datei_->schreiben(zeile)) throw fehler_aus("datei", fehler);
}

void Zeilenliste::schliessen() {
    std::lock_guard l(m_);
    if (!datei_) return;
    auto fehler = datei_->schliessen();
    datei_.reset();
    if (fehler) throw fehler_aus("datei", fehler);
}

template void Zeilenliste::anhaengen<Datei>(const Datei&);
template void Zeilenliste::anhaengen<Entpackt>(const Entpackt&);

void entpackt_anhaengen(const Schutz& schutz, const fs::path& liste, const Entpackt& eintrag) {
    Zeilenliste l(schutz, liste);
    l.anhaengen(eintrag);
    l.schliessen();
}

void datei_anhaengen(const Schutz& schutz, const fs::path& journal, const Datei& datei) {
    Zeilenliste l(schutz, journal);
    l.anhaengen(datei);
    l.schliessen();
}

std::vector<Datei> zeilen_lesen(const Schutz& schutz, const fs::path& journal) {
    return geschuetzte_zeilen_lesen<Datei>(schutz, journal);
}

}  // namespace tarnwick
