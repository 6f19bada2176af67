#include "installation/dateisystem.hpp"

namespace tarnwick {
namespace {

class EchteAusgabe final : public Ausgabe {
public:
    explicit EchteAusgabe(std::unique_ptr<plattform::Schreibdatei> datei) : datei_(std::move(datei)) {}
    std::error_code schreiben(std::string_view bytes) override { return datei_->schreiben(bytes); }
    std::error_code flushen() override { return datei_->flushen(); }
    std::error_code schliessen() override { return datei_->schliessen(); }

private:
    std::unique_ptr<plattform::Schreibdatei> datei_;
};

class EchtesDateisystem final : public Dateisystem {
public:
    std::error_code ordner_anlegen(const fs::path& pfad) override { return plattform::ordner_anlegen(pfad); }
    std::error_code umbenennen(const fs::path& von, const fs::path& nach) override {
        return plattform::umbenennen(von, nach);
    }
    std::error_code kopieren(const fs::path& von, const fs::path& nach) override {
        return plattform::kopieren(von, nach);
    }
    std::error_code loeschen(const fs::path& pfad) override { return plattform::loeschen(pfad); }
    std::error_code ordner_loeschen(const fs::path& pfad) override { return plattform::ordner_loeschen(pfad); }
    std::error_code schreibschutz_aufheben(const fs::path& pfad) override {
        return plattform::schreibschutz_aufheben(pfad);
    }
    std::unique_ptr<Ausgabe> oeffnen(const fs::path& pfad, Schreibart art, std::error_code& fehler) override {
        auto datei = plattform::Schreibdatei::oeffnen(pfad, art, fehler);
        if (!datei) return nullptr;
        return std::make_unique<EchteAusgabe>(std::move(datei));
    }
};

}  // namespace

Dateisystem& echtes_dateisystem() {
    static EchtesDateisystem ds;
    return ds;
}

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
