#include "selbst_update/aufraeumen.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "grundlage/pfad.hpp"
#include "installation/dateisystem.hpp"
#include "kern/einstellungen.hpp"
#include "kern/zwischenordner.hpp"
#include "konto/tresor.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/schluesselbund.hpp"
#include "plattform/system.hpp"
#include "server/api.hpp"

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

void abmelden_mit_frist(const Api& api, const std::string& token) {
    try {
        api_abmelden(api, token, {.frist = api.client->uhr().jetzt() + ABMELDE_FRIST});
    } catch (...) {
        // an error reply, the network, the deadline: the local data go all the same
    }
}

std::optional<fs::path> webview_ordner() {
    if (plattform::umgebung_gesetzt("LAUNCHER_DATEN")) {
        auto ordner = plattform::umgebung_text("WEBVIEW2_USER_DATA_FOLDER");
        if (!ordner || ordner->empty()) return std::nullopt;
        return fs::path(*ordner);
    }
    auto basis = plattform::lokale_daten();
    if (!basis) return std::nullopt;
    return *basis / "com.tarnwick.launcher";
}

namespace {

// The folder as the system resolves it: links of its existing part followed, "." and ".."
// gone; none when that cannot be found out.
std::optional<fs::path> aufgeloest(const fs::path& p) {
    std::error_code ec;
    fs::path absolut = fs::absolute(p, ec);
    if (ec) return std::nullopt;
    fs::path aus = fs::weakly_canonical(absolut, ec);
    if (ec) return std::nullopt;
    return aus.lexically_normal();
}

bool ist_link(const fs::path& pfad) {
    auto art = plattform::attribute(pfad);
    return art && art->art == plattform::Dateiart::link;
}

// What the data folder holds of the launcher's own (with the short-lived ".neu" files of its
// JSON files).
constexpr const char* EIGENE_NAMEN[] = {
    "einstellungen.json", "konto.json", "katalog.json", "bibliothek.json", "einstellungen.neu",
    "konto.neu",          "katalog.neu", "bibliothek.neu", "auftraege",    "installiert",
    "beigaben",           "sicherung",  "downloads",      "zwischen",
};

}  // namespace

bool ordner_zu_weit(const fs::path& ordner) {
    if (ordner.empty()) return true;
    auto ziel = aufgeloest(ordner);
    if (!ziel) return true;
    if (*ziel == ziel->root_path() || !ziel->has_relative_path()) return true;
    std::error_code ec;
    if (auto hier = aufgeloest(fs::current_path(ec)); ec || !hier || pfad_innerhalb(*hier, *ziel)) return true;
    if (auto heim = plattform::heim_ordner())
        if (auto h = aufgeloest(*heim); !h || pfad_innerhalb(*h, *ziel)) return true;
    return false;
}

void datenordner_leeren(const fs::path& daten, Dateisystem& ds) {
    // A link goes itself, whatever it points at.
    if (ist_link(daten) || !ordner_zu_weit(daten)) {
        baum_loeschen(daten, ds);
        return;
    }
    const fs::path ort = daten.empty() ? fs::path(".") : daten;
    for (const char* name : EIGENE_NAMEN) baum_loeschen(ort / name, ds);
}

void daten_entfernen(const Entfernungsdienste& dienste) {
    Uhr& uhr = dienste.uhr ? *dienste.uhr : systemuhr();
    Dateisystem& ds = dienste.ds ? *dienste.ds : echtes_dateisystem();
    const Tresor tresor = tresor_eintrag(dienste.bund ? dienste.bund : plattform::system_schluesselbund());

    if (auto token = token_laden(tresor)) {
        try {
            auto api = api_bauen(server_adresse(), uhr);
            abmelden_mit_frist(*api, *token);
        } catch (...) {
            // no client, no sign-out
        }
    }
    try {
        token_loeschen(tresor);  // also an entry whose secret was no token
    } catch (...) {
    }

    try {
        const fs::path daten = datenordner_finden();
        datenordner_leeren(daten, ds);
        if (!plattform::umgebung_gesetzt("LAUNCHER_DATEN") && daten.has_parent_path())
            ds.ordner_loeschen(daten.parent_path());  // the maker folder, only when empty now
    } catch (const Fehler&) {
        // no data folder of this user's to be found: nothing of it to remove
    }

    if (auto web = webview_ordner(); web && (ist_link(*web) || !ordner_zu_weit(*web))) baum_loeschen(*web, ds);
    zwischenordner_aufraeumen(zwischen_basis(), uhr.wandzeit() + std::chrono::seconds(5), ds);
}

}  // namespace tarnwick
