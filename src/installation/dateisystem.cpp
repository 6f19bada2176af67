#include "installation/dateisystem.hpp"

namespace tarnwick {

std::error_code baum_loeschen(const fs::path& pfad, Dateisystem& ds) {
    auto art = plattform::attribute(pfad);
    if (!art) return {};
    auto datei_loeschen = [&](const fs::path& p, bool nur_lesen) {
        if (nur_lesen) ds.schreibschutz_aufheben(p);
        return ds.loeschen(p);  // a mount point refuses, and stays
    };
    if (art->art != plattform::Dateiart::ordner) return datei_loeschen(pfad, art->nur_lesen);
    std::error_code erster;
    auto merken = [&](std::error_code f) {
        if (f && !erster) erster = f;
    };
    if (auto eintraege = plattform::ordner_auflisten(pfad)) {
        for (const auto& e : *eintraege) {
            const fs::path kind = pfad / e.name;
            merken(e.art == plattform::Dateiart::ordner ? baum_loeschen(kind, ds) : datei_loeschen(kind, e.nur_lesen));
        }
    }
    merken(ds.ordner_loeschen(pfad));
    return erster;
}

std::errc fehlerart(const std::error_code& fehler) {
    auto bedingung = fehler.default_error_condition();
    if (bedingung.category() == std::generic_category()) return static_cast<std::errc>(bedingung.value());
    return std::errc::io_error;
}

}  // namespace tarnwick
