#include "openomsi/auftrag.hpp"

#include <algorithm>
#include <limits>

#include "grundlage/pfad.hpp"
#include "installation/platz.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"
#include "kern/zwischenordner.hpp"
#include "openomsi/blockierend.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/quellen.hpp"
#include "openomsi/release.hpp"
#include "openomsi/schalter.hpp"
#include "openomsi/setup.hpp"
#include "openomsi/stand.hpp"
#include "server/laden.hpp"
#include "spielstart/openomsi_puffer.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t HOECHSTENS = std::numeric_limits<std::uint64_t>::max();

}  // namespace

OpenomsiAuftrag::OpenomsiAuftrag(Kern& kern, std::string art) : kern_(kern), abbruch_(neuer_abbruch()) {
    const bool frei = kern.openomsi->openomsi_auftrag.mit([&](Abbruch& slot) {
        if (slot) return false;
        slot = abbruch_;
        return true;
    });
    if (!frei) throw fehler_code("laeuft_noch");
    kern.openomsi->openomsi_art.setzen(std::move(art));
}

OpenomsiAuftrag::~OpenomsiAuftrag() {
    kern_.openomsi->openomsi_art.setzen(std::nullopt);
    kern_.openomsi->openomsi_auftrag.setzen(nullptr);
    openomsi_stand_vergessen(kern_);
}

void openomsi_abbrechen(Kern& kern) {
    kern.openomsi->openomsi_auftrag.mit([](const Abbruch& slot) {
        if (slot) slot->store(true);
    });
}

void openomsi_phase_melden(App& app, std::string_view phase, std::uint64_t geladen, std::uint64_t gesamt) {
    geordnet nutzlast = geordnet::object();
    nutzlast["phase"] = phase;
    nutzlast["geladen"] = geladen;
    nutzlast["gesamt"] = gesamt;
    ereignis_senden(app, "openomsi", nutzlast);
}

Fortschrittsbremse::Fortschrittsbremse(Uhr& uhr) : uhr_(uhr), letzte_(uhr.jetzt()) {}

void openomsi_fortschritt_melden(Fortschrittsbremse& bremse, App& app, std::uint64_t geladen, std::uint64_t gesamt) {
    const std::uint64_t prozent = openomsi_mal(geladen, 100) / std::max<std::uint64_t>(gesamt, 1);
    {
        std::lock_guard l(bremse.m_);
        const Zeitpunkt jetzt = bremse.uhr_.jetzt();
        // A last time after now (a clock set back) counts as not passed.
        const bool zeit = jetzt > bremse.letzte_ && jetzt - bremse.letzte_ >= FORTSCHRITT_ABSTAND;
        if (bremse.prozent_ == prozent && !zeit) return;
        bremse.letzte_ = jetzt;
        bremse.prozent_ = prozent;
    }
    openomsi_phase_melden(app, "laden", geladen, gesamt);
}

Ladeausgang laden_mit_abbruch(const Abbruch& abbruch, const std::function<void(const Abbruch&)>& laden) {
    if (abbruch->load()) return Ladeausgang::abgebrochen;
    try {
        laden(abbruch);
    } catch (const Fehler& f) {
        if (f.code == "abgebrochen" && abbruch->load()) return Ladeausgang::abgebrochen;
        throw;
    }
    return Ladeausgang::fertig;
}

void openomsi_platz_pruefen(const fs::path& ordner, std::uint64_t noetig, plattform::Volumen& volumen) {
    const auto vorhanden = naechster_vorhandener(ordner);
    if (!vorhanden) return;
    const auto frei = volumen.freier_platz(*vorhanden);
    if (!frei || *frei >= noetig) return;
    const auto wurzel = volumen.wurzel(*vorhanden);
    throw fehler_wert_setzen(fehler_code("platz"),
                             json{{"noetig", noetig}, {"frei", *frei}, {"ordner", pfad_text(wurzel ? *wurzel : *vorhanden)}});
}

std::uint64_t openomsi_summe(std::uint64_t a, std::uint64_t b) { return a > HOECHSTENS - b ? HOECHSTENS : a + b; }

std::uint64_t openomsi_mal(std::uint64_t a, std::uint64_t b) { return b != 0 && a > HOECHSTENS / b ? HOECHSTENS : a * b; }

// Its name is the asset's, which the feed's reader accepted only as the name built from a
// plain version.
fs::path openomsi_ladepfad(const OpenomsiDatei& datei) { return zwischenordner(OPENOMSI_ORDNER) / fs::path(datei.name); }

fs::path openomsi_datei_laden(App& app, Kern& kern, const OpenomsiAuftrag& auftrag, const OpenomsiDatei& quelle) {
    const fs::path datei = openomsi_ladepfad(quelle);
    openomsi_phase_melden(app, "laden", 0, quelle.groesse);
    const OpenomsiQuellen quellen = openomsi_quellen();
    const auto client = openomsi_client_bauen(quellen.testziel, *kern.uhr);
    Fortschrittsbremse bremse(*kern.uhr);

    Ladeausgang ausgang = Ladeausgang::fertig;
    try {
        ausgang = laden_mit_abbruch(auftrag.abbruch(), [&](const Abbruch& abbruch) {
            zwischenordner_anlegen(OPENOMSI_ORDNER);
            Ladegrenzen grenzen;
            grenzen.abbruch = abbruch;
            datei_laden(*client, quelle.adresse, datei, quelle.sha256, quelle.groesse,
                        [&](std::uint64_t geladen, std::uint64_t gesamt) {
                            openomsi_fortschritt_melden(bremse, app, geladen, gesamt);
                        },
                        grenzen);
        });
    } catch (const Fehler& f) {
        plattform::loeschen(datei);
        if (f.code == "abgebrochen") throw;
        if (f.code == "update_pruefsumme") throw fehler_code("openomsi_pruefsumme");
        throw fehler_mit_text("openomsi_github", f.text);
    }
    if (ausgang == Ladeausgang::abgebrochen) {
        plattform::loeschen(datei);
        throw fehler_code("abgebrochen");
    }
    return datei;
}

geordnet openomsi_installieren(App& app, Kern& kern) {
    OpenomsiAuftrag auftrag(kern, "installieren");
    openomsi_phase_melden(app, "suche", 0, 0);

    const OpenomsiSchalter schalter = stand_auffrischen(kern);
    if (!schalter.angebot) throw fehler_code("openomsi_aus");
    // Always a fresh answer: an install never works from a cached release.
    const ReleaseErgebnis ergebnis = openomsi_release_holen(kern, true);
    const OpenomsiRelease& release = ergebnis.release;
    if (ergebnis.kaputt || openomsi_gesperrt(schalter, release.version))
        throw fehler_wert_setzen(fehler_code("openomsi_kaputt"), json{{"version", release.version}});
    if (!release.setup) throw fehler_code("openomsi_release");
    if (auftrag.abgebrochen()) throw fehler_code("abgebrochen");

    const fs::path ziel = openomsi_ziel();
    openomsi_platz_pruefen(ziel, openomsi_mal(release.setup->groesse, 5), *kern.plattform.volumen);

    const fs::path datei = openomsi_datei_laden(app, kern, auftrag, *release.setup);
    openomsi_phase_melden(app, "installieren", release.setup->groesse, release.setup->groesse);
    try {
        blockierend([&] { openomsi_setup_ausfuehren(datei, ziel, *kern.plattform.prozesse, *kern.uhr); });
    } catch (...) {
        plattform::loeschen(datei);
        throw;
    }
    plattform::loeschen(datei);

    const std::string ordner = pfad_text(ziel);
    auto exe = blockierend([&] { return openomsi_exe_finden(ordner); });
    if (!exe) throw fehler_mit_text("openomsi_setup", "nicht gefunden");
    geordnet aus = geordnet::object();
    aus["installation"] = openomsi_fund_schreiben({ordner, std::move(exe->version), "setup"});
    return aus;
}

}  // namespace tarnwick
