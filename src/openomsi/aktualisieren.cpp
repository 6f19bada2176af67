#include "openomsi/aktualisieren.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "grundlage/pfad.hpp"
#include "kern/kern.hpp"
#include "openomsi/auftrag.hpp"
#include "openomsi/blockierend.hpp"
#include "openomsi/einspielen.hpp"
#include "openomsi/fassung.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/release.hpp"
#include "openomsi/schalter.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

geordnet openomsi_aktualisieren(App& app, Kern& kern) {
    OpenomsiAuftrag auftrag(kern, "aktualisieren");
    openomsi_phase_melden(app, "suche", 0, 0);

    const OpenomsiSchalter schalter = stand_auffrischen(kern);
    if (!schalter.angebot) throw fehler_code("openomsi_aus");
    // Always a fresh discovery: the cached one may be up to 10 s old.
    const auto aktiv = blockierend([&] { return openomsi_aktiv_frisch(kern); });
    if (!aktiv) throw fehler_code("openomsi_fehlt");
    // A "-pr" build is the project's own test build, which no release replaces.
    if (!aktiv->version || aktiv->version->find("-pr") != std::string::npos) throw fehler_code("openomsi_unbekannt");
    const std::string alt = *aktiv->version;
    const fs::path ordner = aktiv->ordner;

    const UpdateDienste dienste{
        .ds = *kern.plattform.dateisystem, .volumen = *kern.plattform.volumen, .prozessdienst = *kern.plattform.prozesse};
    blockierend([&] { update_vorpruefen(ordner, dienste); });

    const ReleaseErgebnis ergebnis = openomsi_release_holen(kern, true);
    const OpenomsiRelease& release = ergebnis.release;
    if (ergebnis.kaputt || openomsi_gesperrt(schalter, release.version))
        throw fehler_wert_setzen(fehler_code("openomsi_kaputt"), json{{"version", release.version}});
    if (fassung_vergleichen(release.version, alt) != Vergleich::groesser) throw fehler_code("openomsi_aktuell");
    if (!release.zip) throw fehler_code("openomsi_release");
    const OpenomsiDatei& zip = *release.zip;
    if (auftrag.abgebrochen()) throw fehler_code("abgebrochen");

    // The archive on the download's drive; on the installation's, the unpacked copy beside the
    // present files, measured here by the archive's size.
    openomsi_platz_pruefen(openomsi_ladepfad(zip), openomsi_summe(zip.groesse, LADE_RESERVE), *kern.plattform.volumen);
    openomsi_platz_pruefen(ordner, openomsi_summe(openomsi_mal(zip.groesse, 2), UPDATE_RESERVE),
                           *kern.plattform.volumen);

    const fs::path archiv = openomsi_datei_laden(app, kern, auftrag, zip);
    // From here on a cancel is no longer seen: the swap is not to be left half way.
    openomsi_phase_melden(app, "tauschen", zip.groesse, zip.groesse);
    std::optional<OpenomsiTausch> tausch;
    try {
        tausch = blockierend([&] { return openomsi_update_einspielen(archiv, ordner, release.version, alt, dienste); });
    } catch (...) {
        plattform::loeschen(archiv);
        throw;
    }
    plattform::loeschen(archiv);

    auto exe = blockierend([&] { return openomsi_exe_finden(aktiv->ordner); });
    geordnet aus = geordnet::object();
    aus["installation"] =
        openomsi_fund_schreiben({aktiv->ordner, exe ? std::move(exe->version) : std::nullopt, aktiv->quelle});
    aus["alt"] = alt;
    aus["tausch"] = openomsi_tausch_schreiben(*tausch);
    return aus;
}

}  // namespace tarnwick
