/*
 * Puts the free file functions and the two file handle classes behind virtual interfaces, so that
 * a caller can be handed another implementation. The real file system forwards the plain
 * operations unchanged, while opening a file wraps the handle in a small adapter that owns it.
 * Listing, opening for reading and replacing a whole file have their bodies in the base class. The
 * replacement goes through the virtual operations, so an override of opening or renaming takes
 * effect inside it too.
 */
#include "plattform/dateisystem.hpp"

namespace tarnwick::plattform {
namespace {

class EchteAusgabe final : public Ausgabe {
public:
    explicit EchteAusgabe(std::unique_ptr<Schreibdatei> datei) : datei_(std::move(datei)) {}
    std::error_code schreiben(std::string_view bytes) override { return datei_->schreiben(bytes); }
    std::error_code flushen() override { return datei_->flushen(); }
    std::error_code schliessen() override { return datei_->schliessen(); }

private:
    std::unique_ptr<Schreibdatei> datei_;
};

class EchtesDateisystem final : public Dateisystem {
public:
    // The qualified name reaches the free function; the bare one would find this method again and
    // recurse without end.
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
    std::error_code lesen(const fs::path& pfad, std::size_t hoechstens, std::string& inhalt) override {
        return plattform::datei_lesen(pfad, hoechstens, inhalt);
    }
    std::unique_ptr<Ausgabe> oeffnen(const fs::path& pfad, Schreibart art, std::error_code& fehler) override {
        auto datei = Schreibdatei::oeffnen(pfad, art, fehler);
        // An adapter is built only around an open file; on failure `fehler` stays as
        // Schreibdatei::oeffnen set it.
        if (!datei) return nullptr;
        return std::make_unique<EchteAusgabe>(std::move(datei));
    }
};

class EchteEingabe final : public Eingabe {
public:
    explicit EchteEingabe(std::unique_ptr<Lesedatei> datei) : datei_(std::move(datei)) {}
    std::size_t lesen(void* ziel, std::size_t laenge, std::error_code& fehler) override {
        return datei_->lesen(ziel, laenge, fehler);
    }

private:
    std::unique_ptr<Lesedatei> datei_;
};

}  // namespace

std::optional<std::vector<Ordnereintrag>> Dateisystem::auflisten(const fs::path& ordner, Ordnerverweis verweis,
                                                                 std::error_code& fehler) {
    fehler.clear();
    auto eintraege = ordner_auflisten(ordner, verweis);
    if (!eintraege) {
        // The listing keeps no reason; asking once more tells it (unless the folder came back).
        std::error_code grund;
        fs::directory_iterator(ordner, grund);
        // The iterator follows links, so it succeeds on a link to a good folder that the listing
        // refused; the entry's own status then gives the reason.
        if (!grund && verweis == Ordnerverweis::nicht_folgen && fs::is_symlink(fs::symlink_status(ordner, grund)))
            grund = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        fehler = grund ? grund : std::make_error_code(std::errc::io_error);
    }
    return eintraege;
}

std::unique_ptr<Eingabe> Dateisystem::lesen_oeffnen(const fs::path& pfad, std::error_code& fehler) {
    auto datei = Lesedatei::datei_oeffnen(pfad, fehler);
    if (!datei) return nullptr;
    return std::make_unique<EchteEingabe>(std::move(datei));
}

std::error_code Dateisystem::ersetzen(const fs::path& ziel, const fs::path& neu, std::string_view inhalt) {
    std::error_code fehler;
    auto datei = oeffnen(neu, Schreibart::frisch, fehler);
    if (!datei) return fehler;
    // The first error stops the chain and is kept. Flushing before the rename keeps a crash from
    // leaving the name `ziel` on content that never reached the disk.
    if ((fehler = datei->schreiben(inhalt)) || (fehler = datei->flushen())) {
        // The result is dropped, so the caller gets the write or flush error that came first.
        datei->schliessen();
        return fehler;
    }
    if ((fehler = datei->schliessen()) || (fehler = umbenennen(neu, ziel))) return fehler;
    // For a bare file name the parent is empty, which ordner_flushen on Linux takes as the current
    // folder.
    ordner_flushen(ziel.parent_path());
    return {};
}

Dateisystem& system_dateisystem() {
    // Built on the first call, once even when threads race for it.
    static EchtesDateisystem ds;
    return ds;
}

}  // namespace tarnwick::plattform
