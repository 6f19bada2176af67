#include "selbst_update/aufraeumen.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "installation/dateisystem.hpp"
#include "kern/zwischenordner.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

std::size_t alte_dateien_loeschen(const fs::path& ordner, Wandzeit stichzeit, Dateisystem& ds) {
    auto eintraege = plattform::ordner_auflisten(ordner);
    if (!eintraege) return 0;
    std::size_t geloescht = 0;
    for (const auto& e : *eintraege) {
        if (!e.lesbar || e.art == plattform::Dateiart::link) continue;
        const fs::path pfad = ordner / e.name;
        if (e.art == plattform::Dateiart::ordner) {
            geloescht += alte_dateien_loeschen(pfad, stichzeit, ds);
            ds.ordner_loeschen(pfad);  // only when empty now
            continue;
        }
        if (e.geaendert >= stichzeit) continue;
        // Read-only files go too; where the system keeps them (Windows), the mark goes first.
        if (e.nur_lesen) ds.schreibschutz_aufheben(pfad);
        if (!ds.loeschen(pfad)) ++geloescht;
    }
    return geloescht;
}

std::size_t zwischenordner_aufraeumen(const fs::path& basis, Wandzeit stichzeit, Dateisystem& ds) {
    // A base that is a link, or another user's, is not the launcher's to clean.
    if (zwischen_basis_privat() && !plattform::privater_ordner(basis)) return 0;
    std::size_t geloescht = 0;
    for (std::string_view name : ZWISCHENORDNER) {
        const fs::path ordner = basis / fs::path(std::string(name));
        geloescht += alte_dateien_loeschen(ordner, stichzeit, ds);
        ds.ordner_loeschen(ordner);
    }
    return geloescht;
}

void aufraeumen_faden(const fs::path& basis, Wandzeit stichzeit, Uhr& uhr, Dateisystem& ds,
                      const std::atomic<bool>& stopp) {
    if (!uhr.schlafen(ERSTER_DURCHGANG, &stopp)) return;
    zwischenordner_aufraeumen(basis, stichzeit, ds);
    if (!uhr.schlafen(ZWEITER_DURCHGANG, &stopp)) return;
    zwischenordner_aufraeumen(basis, stichzeit, ds);
}

Aufraeumer::Aufraeumer(Uhr& uhr, Dateisystem& ds) : stichzeit_(uhr.wandzeit()) {
    faden_ = std::thread([this, basis = zwischen_basis(), &uhr, &ds] {
        try {
            aufraeumen_faden(basis, stichzeit_, uhr, ds, stopp_);
        } catch (...) {
            // nothing of the clean-up is reported
        }
    });
}

Aufraeumer::~Aufraeumer() {
    stopp_ = true;
    if (faden_.joinable()) faden_.join();
}

std::unique_ptr<Aufraeumer> aufraeumen_starten(Uhr& uhr, Dateisystem& ds) {
    try {
        return std::make_unique<Aufraeumer>(uhr, ds);
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "Der Aufraeumfaden konnte nicht starten: %s\n", e.what());
        std::abort();
    }
}

}  // namespace tarnwick
