#include "openomsi/starten.hpp"

#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "installation/auftraege.hpp"
#include "kern/einstellungen.hpp"
#include "kern/kern.hpp"
#include "openomsi/blockierend.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/release.hpp"
#include "openomsi/schalter.hpp"
#include "openomsi/stand.hpp"
#include "spielstart/laufen.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

namespace {

bool ist_datei(const fs::path& pfad) {
    std::error_code ec;
    return fs::is_regular_file(pfad, ec);
}

}  // namespace

fs::path openomsi_exe_pfad(const fs::path& ordner) { return ordner / OPENOMSI_EXE; }

plattform::Prozessbefehl openomsi_befehl_mit_argumenten(const fs::path& exe, std::string_view omsi_ordner,
                                                        const std::vector<std::string>& argumente) {
    plattform::Prozessbefehl befehl;
    befehl.programm = exe;
    befehl.argumente = argumente;
    if (exe.has_parent_path()) befehl.arbeitsordner = exe.parent_path();
    befehl.umgebung.emplace_back("OMSI_ROOT", std::string(omsi_ordner));
    auto hier = plattform::windows_start(std::move(befehl));
    if (!hier) throw fehler_mit_text("openomsi_start", "Wine ist nicht installiert");
    return std::move(*hier);
}

plattform::Prozessbefehl openomsi_befehl(const fs::path& exe, std::string_view omsi_ordner) {
    return openomsi_befehl_mit_argumenten(exe, omsi_ordner, {});
}

bool openomsi_start_eintragen(Kern& kern, std::shared_ptr<const Startmerker> merker) {
    Uhr& uhr = *kern.uhr;
    return kern.openomsi->openomsi_letzter_start.mit([&](std::optional<Zeitpunkt>& letzter) {
        const bool startet = kern.spielstart->gestartet.mit([&](const auto& gestartet) {
            auto alt = gestartet.find("openomsi");
            return alt != gestartet.end() && alt->second && startmerker_startet(*alt->second, uhr);
        });
        if (startet) return false;
        const Zeitpunkt jetzt = uhr.jetzt();
        // Whole seconds: 3.9 s after a start still counts, 4.0 s no longer.
        if (letzter && std::chrono::duration_cast<std::chrono::seconds>(jetzt - *letzter) < OPENOMSI_SPERRZEIT)
            return false;
        letzter = jetzt;
        kern.spielstart->gestartet.mit([&](auto& gestartet) { gestartet["openomsi"] = std::move(merker); });
        return true;
    });
}

OpenomsiVorstart openomsi_vorstart(Kern& kern, const std::function<void(const OpenomsiSchalter&)>& nach_schalter) {
    if (kern.auftraege->jemand_registriert()) throw fehler_code("openomsi_laeuft");
    if (kern.openomsi->openomsi_auftrag.kopie()) throw fehler_code("openomsi_laeuft");
    auto [omsi_pfad, openomsi_pfad] =
        kern.einstellungen->mit([](const Einstellungen& e) { return std::pair{e.omsi_pfad, e.openomsi_pfad}; });
    if (!omsi_pfad || !blockierend([&] { return omsi_ordner_gueltig(*omsi_pfad); })) throw fehler_code("omsi_pfad");

    const OpenomsiSchalter schalter = stand_auffrischen(kern);
    if (!schalter.start) throw fehler_code("openomsi_aus");
    if (nach_schalter) nach_schalter(schalter);
    const auto aktiv = blockierend([&] { return openomsi_aktiv_finden(kern, omsi_pfad, openomsi_pfad); });
    if (!aktiv) throw fehler_code("openomsi_fehlt");
    OpenomsiVorstart vor{*omsi_pfad, aktiv->ordner, aktiv->version, openomsi_exe_pfad(pfad_aus_text(aktiv->ordner))};
    const auto [openomsi_laeuft, omsi_laeuft] = blockierend([&] { return openomsi_und_omsi_laufen(*kern.plattform.prozesse, vor.ordner); });
    if (openomsi_laeuft) {
        vor.laeuft = true;
        return vor;
    }

    if (vor.version) {
        const auto health = kern.openomsi->health_fassungen.kopie();
        if (blockierend([&] { return fassung_gesperrt(*vor.version, schalter.gesperrt, health); }))
            throw fehler_wert_setzen(fehler_code("openomsi_gesperrt"), json{{"version", *vor.version}});
    }
    if (omsi_laeuft) throw fehler_code("omsi_laeuft");
    if (!blockierend([&] { return ist_datei(vor.exe); })) throw fehler_code("openomsi_fehlt");
    if (!start_ordner_erlaubt(pfad_text(vor.exe))) throw fehler_mit_text("openomsi_start", "Prüfbetrieb");
    return vor;
}

geordnet openomsi_kurzantwort(const char* schluessel, const std::optional<std::string>& version) {
    geordnet aus = geordnet::object();
    aus[schluessel] = true;
    aus["version"] = version ? geordnet(*version) : geordnet(nullptr);
    return aus;
}

Pid openomsi_mit_merker_starten(const Startmerker& merker, const std::function<Startergebnis()>& starten) {
    try {
        const Startergebnis ergebnis = starten();
        if (const auto* fehler = std::get_if<std::error_code>(&ergebnis)) throw fehler_aus("openomsi_start", *fehler);
        return std::get<Pid>(ergebnis);
    } catch (...) {
        // A failed start is over for the buttons; the 4 s after it still hold.
        gesehen_setzen(merker);
        throw;
    }
}

geordnet openomsi_starten(App& app, Kern& kern) {
    const OpenomsiVorstart vor = openomsi_vorstart(kern);
    if (vor.laeuft) return openomsi_kurzantwort("laeuft", vor.version);

    Uhr& uhr = *kern.uhr;
    auto merker = std::make_shared<const Startmerker>(startmerker_neu(fenster_openomsi, uhr));
    if (!openomsi_start_eintragen(kern, merker)) return openomsi_kurzantwort("schon", vor.version);

    const Pid pid = openomsi_mit_merker_starten(*merker, [&] {
        return openomsi_prozess_starten(openomsi_befehl(vor.exe, vor.omsi), app, merker->gesehen, merker->dauer,
                                        *kern.laufzeit, uhr, *kern.plattform.prozesse);
    });
    geordnet aus = geordnet::object();
    aus["pid"] = pid;
    aus["version"] = vor.version ? geordnet(*vor.version) : geordnet(nullptr);
    aus["ordner"] = vor.ordner;
    return aus;
}

}  // namespace tarnwick
