#include "direktstart/direktdaten.hpp"

#include <algorithm>
#include <exception>

#include "direktstart/linien.hpp"
#include "direktstart/stand.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/ablage.hpp"
#include "installation/pfade.hpp"
#include "kern/kern.hpp"

namespace tarnwick {
namespace {

// A timetable is read again exactly when one of these changed.
std::string cache_schluessel(const Manifest& m, const Spec& spec) {
    return m.version + "|" + std::to_string(m.installiert_am) + "|" + spec.karte;
}

std::shared_ptr<const Fahrplan> fahrplan_lesen(const fs::path& karten_ordner, plattform::Dateisystem& ds) {
    try {
        return std::make_shared<const Fahrplan>(fahrplan_laden(karten_ordner, ds));
    } catch (const Fehler&) {
        throw;
    } catch (const std::exception& e) {
        throw fehler_aus("intern", e);
    } catch (...) {
        throw fehler_code("intern");
    }
}

}  // namespace

Direktdaten direktdaten_laden(Kern& kern, std::uint64_t karte) {
    auto eintrag = direktstart_eintrag(kern.daten, karte);
    if (!eintrag) throw fehler_code("direkt_keine");
    auto spec = spec_lesen(*eintrag);
    if (!spec) throw fehler_code("direkt_keine");
    auto manifest = manifest_lesen(ablage(kern), karte);
    if (!manifest) throw fehler_code("direkt_nicht_installiert");

    // The record's paths are compared as written, so `karte` must use "/" as they do.
    bool verzeichnet = std::any_of(manifest->dateien.begin(), manifest->dateien.end(),
                                   [&](const Datei& d) { return ascii_gleich(d.pfad, spec->karte); });
    if (!verzeichnet || !pfadtext_gueltig(manifest->omsi)) throw fehler_code("direkt_dateien");
    const fs::path omsi = pfad_aus_text(manifest->omsi);
    if (!datei_vorhanden(omsi, spec->karte)) throw fehler_code("direkt_dateien");

    DirektstartStand& stand = *kern.direktstart;
    const std::string schluessel = cache_schluessel(*manifest, *spec);
    auto plan = stand.fahrplan(karte, schluessel);
    if (!plan) {
        fs::path karten_ordner = pfad_verbinden(omsi, spec->karte).parent_path();
        if (karten_ordner.empty()) throw fehler_code("direkt_dateien");
        // Read outside the cache's lock; two loads that both miss both read, the later one stays.
        plan = fahrplan_lesen(karten_ordner, *kern.plattform.dateisystem);
        stand.ablegen(karte, schluessel, plan);
    }
    return {std::move(*spec), std::move(manifest->omsi), std::move(plan)};
}

json direktstart_daten(Kern& kern, std::uint64_t karte) {
    Direktdaten d = direktdaten_laden(kern, karte);
    return auswahl_listen(*d.fahrplan, d.spec, pfad_aus_text(d.omsi));
}

}  // namespace tarnwick
