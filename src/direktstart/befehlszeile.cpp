#include "direktstart/befehlszeile.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "direktstart/direktdaten.hpp"
#include "direktstart/kalender.hpp"
#include "direktstart/linien.hpp"
#include "direktstart/satz.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

namespace satz {
template <> struct Felder<Wahl> {
    static constexpr std::string_view name = "Wahl";
    static constexpr std::array liste{
        feld<&Wahl::linie>("linie", PFLICHT), feld<&Wahl::tag>("tag", PFLICHT),
        feld<&Wahl::tour>("tour", PFLICHT),   feld<&Wahl::abfahrt>("abfahrt", PFLICHT),
        feld<&Wahl::bus>("bus", PFLICHT),     feld<&Wahl::wetter>("wetter"),
        feld<&Wahl::jahreszeit>("jahreszeit"),
    };
};
}  // namespace satz

namespace {

constexpr std::array<std::string_view, 4> JAHRESZEITEN = {"spring", "summer", "autumn", "winter"};

[[noreturn]] void auswahl() { throw fehler_code("direkt_auswahl"); }

bool gesetzt(const std::optional<std::string>& wert) { return wert && !wert->empty(); }

}  // namespace

Wahl wahl_lesen(const json& wert) { return satz::satz_lesen<Wahl>(wert); }

Zufall& faden_zufall() {
    thread_local Zufall zufall = [] {
        std::random_device quelle;
        std::seed_seq saat{quelle(), quelle(), quelle(), quelle(), quelle(), quelle(), quelle(), quelle()};
        return Zufall(saat);
    }();
    return zufall;
}

std::optional<std::string> zufall_waehlen(const std::vector<std::string>& liste, Zufall& zufall) {
    if (liste.empty()) return std::nullopt;
    return liste[std::uniform_int_distribution<std::size_t>(0, liste.size() - 1)(zufall)];
}

std::vector<std::string> openomsi_befehlszeile(const std::string& omsi, const Spec& spec, const Startpunkt& start,
                                               const BusSpec& bus, const std::string& betreiber,
                                               const std::optional<std::string>& nummer,
                                               const std::optional<std::string>& wetter,
                                               const std::optional<std::string>& jahreszeit,
                                               const OpenomsiVorgaben& vorgaben) {
    std::vector<std::string> a{"--root", omsi, "--no-menu"};
    if (vorgaben.ohne_plugins) a.push_back("--no-plugins");
    a.insert(a.end(), {"--map", spec.karte, "--bus", bus.datei, "--time", start.uhrzeit});
    // The paint goes as stored, blanks included; the depot trimmed.
    if (auto lack = bus.lack.find(betreiber); lack != bus.lack.end() && !trimmen(lack->second).empty())
        a.insert(a.end(), {"--paint", lack->second});
    if (nummer) a.insert(a.end(), {"--number", *nummer});
    if (bus.hof)
        if (std::string_view hof = trimmen(*bus.hof); !hof.empty()) a.insert(a.end(), {"--hof", std::string(hof)});
    a.insert(a.end(), {"--auto-entry", "--date", start.datum, "--keep-time"});
    if (wetter) a.insert(a.end(), {"--weather", *wetter});
    a.insert(a.end(), {"--traffic", std::to_string(vorgaben.verkehr)});
    if (vorgaben.fahrgaeste) a.push_back("--passengers");
    a.insert(a.end(), {"--schedule", "--line", start.linie, "--tour", start.tour, "--trip", start.abfahrt,
                       "--whole-tour", "--autostart"});
    if (jahreszeit) a.insert(a.end(), {"--season", *jahreszeit});
    if (vorgaben.fahrer) a.insert(a.end(), {"--driver", "Drivers/" + *vorgaben.fahrer + ".odr"});
    return a;
}

Startbefehl auswahl_aufloesen(const Direktdaten& daten, std::int32_t startdatum, const Wahl& wahl,
                              const std::string& omsi, const OpenomsiVorgaben& vorgaben, Zufall& zufall) {
    const Spec& spec = daten.spec;
    const Angebotskontext kontext{*daten.fahrplan, spec, startdatum};
    const auto linien = linien_zuordnen(kontext.fahrplan, spec, startdatum);
    const LinienEintrag* linie = linie_finden(linien, wahl.linie);
    if (!linie) auswahl();
    if (std::find(TAGESARTEN.begin(), TAGESARTEN.end(), wahl.tag) == TAGESARTEN.end()) auswahl();
    auto datum = tour_datum(kontext, *linie->linie, wahl.tag, wahl.tour);
    if (!datum) auswahl();
    auto start = abfahrt_pruefen(kontext, *linie->linie, wahl.tour, *datum, wahl.abfahrt);
    if (!start) auswahl();

    const fs::path ordner = pfad_aus_text(omsi);
    auto busse = busse_waehlen(spec, ordner, linie->betreiber);
    auto bus = std::find_if(busse.begin(), busse.end(), [&](const BusSpec* b) { return b->id == wahl.bus; });
    if (bus == busse.end()) throw fehler_code("direkt_bus");

    std::optional<std::string> wetter;
    if (gesetzt(wahl.wetter)) {
        auto w = std::find_if(spec.wetter.begin(), spec.wetter.end(), [&](const WetterSpec& w) {
            return w.datei == *wahl.wetter && datei_vorhanden(ordner, w.datei);
        });
        if (w == spec.wetter.end()) auswahl();
        wetter = w->datei;
    }
    std::optional<std::string> jahreszeit;
    if (gesetzt(wahl.jahreszeit)) {
        if (std::find(JAHRESZEITEN.begin(), JAHRESZEITEN.end(), *wahl.jahreszeit) == JAHRESZEITEN.end()) auswahl();
        jahreszeit = wahl.jahreszeit;
    }
    std::optional<std::string> nummer;
    if (auto n = (*bus)->nummern.find(linie->betreiber); n != (*bus)->nummern.end()) nummer = zufall_waehlen(n->second, zufall);

    return {openomsi_befehlszeile(omsi, spec, *start, **bus, linie->betreiber, nummer, wetter, jahreszeit, vorgaben),
            std::move(*start)};
}

}  // namespace tarnwick
