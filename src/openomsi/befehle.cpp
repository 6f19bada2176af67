// The add-on's commands: the installations with the active one, the choice of a folder, the
// closed banner, the newest release, the installation and its cancel, the update, the start.
#include <utility>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "openomsi/blockierend.hpp"
#include "openomsi/openomsi.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {
namespace {

geordnet openomsi_stand(Kern& kern) {
    auto [omsi_pfad, openomsi_pfad] =
        kern.einstellungen->mit([](const Einstellungen& e) { return std::pair{e.omsi_pfad, e.openomsi_pfad}; });
    const OpenomsiSuchorte orte = openomsi_suchorte(omsi_pfad, openomsi_pfad);
    auto liste = blockierend([&] { return openomsi_suchen(orte, *kern.plattform.registry); });
    auto aktiv = openomsi_aktiv_waehlen(liste, openomsi_pfad);

    // The key of the settings as they are now, after the search.
    const Zeitpunkt jetzt = kern.uhr->jetzt();
    kern.spielstart->openomsi_stand_puffer.ersetzen({openomsi_stand_schluessel(kern), jetzt, aktiv});

    geordnet aus = geordnet::object();
    aus["liste"] = geordnet::array();
    for (const auto& fund : liste) aus["liste"].push_back(openomsi_fund_schreiben(fund));
    aus["aktiv"] = aktiv ? openomsi_fund_schreiben(*aktiv) : geordnet(nullptr);
    aus["ziel"] = pfad_text(orte.ziel);
    aus["laedt"] = kern.openomsi->openomsi_auftrag.mit([](const Abbruch& a) { return a != nullptr; });
    aus["banner_weg"] = kern.openomsi->banner_weg.load();
    return aus;
}

geordnet openomsi_waehlen(Kern& kern, const std::optional<std::string>& pfad) {
    std::optional<std::string> ordner;
    if (pfad)
        if (auto sauber = pfad_ohne_endtrenner(trimmen(*pfad)); !sauber.empty()) ordner = std::move(sauber);
    if (ordner && !blockierend([&] { return openomsi_exe_finden(*ordner); })) throw fehler_code("openomsi_ordner");

    Einstellungen neu = kern.einstellungen->aendern([&](const Einstellungen& bisher) {
        Einstellungen e = bisher;
        e.openomsi_pfad = ordner;
        return e;
    });
    openomsi_stand_vergessen(kern);
    geordnet aus = geordnet::object();
    aus["einstellungen"] = einstellungen_wert(neu);
    return aus;
}

}  // namespace

namespace {

struct WaehlenArgumente {
    std::optional<std::string> pfad;
    static constexpr auto felder() { return std::tuple{feld("pfad", &WaehlenArgumente::pfad)}; }
};

}  // namespace

std::vector<Befehl> openomsi_befehle() {
    return {
        // The discovery and the folder check block on files; a command's task may block.
        {.name = "openomsi_stand", .koerper = koerper([](Kern& k) { return openomsi_stand(k); })},
        {.name = "openomsi_waehlen",
         .koerper = koerper([](Kern& k, const WaehlenArgumente& a) { return openomsi_waehlen(k, a.pfad); })},
        {.name = "openomsi_ausblenden", .koerper = koerper([](Kern& k) { k.openomsi->banner_weg.store(true); })},
        {.name = "openomsi_neueste", .koerper = koerper([](Kern& k) { return openomsi_neueste(k); })},
        // The download, the set-up and the final check run in the command's task.
        {.name = "openomsi_installieren",
         .koerper = koerper([](App& app, Kern& k) { return openomsi_installieren(app, k); })},
        {.name = "openomsi_abbrechen", .koerper = koerper([](Kern& k) { openomsi_abbrechen(k); })},
        // The download, the staging and the swap run in the command's task.
        {.name = "openomsi_aktualisieren",
         .koerper = koerper([](App& app, Kern& k) { return openomsi_aktualisieren(app, k); })},
        {.name = "openomsi_starten", .koerper = koerper([](App& app, Kern& k) { return openomsi_starten(app, k); })},
    };
}

}  // namespace tarnwick
