#include "direktstart/linien.hpp"

#include <algorithm>

#include "direktstart/angebot.hpp"
#include "direktstart/kalender.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

bool ziffer(char c) { return c >= '0' && c <= '9'; }

std::vector<std::string_view> tage_der_linie(const Angebotskontext& k, const Linie& linie) {
    std::vector<std::string_view> aus;
    for (auto art : TAGESARTEN)
        if (tagesart_moeglich(k, linie, art)) aus.push_back(art);
    return aus;
}

// The trip whose stops stand for the line: among every run's trip (once per run), those named
// after the line ("<line>_..." in any ASCII case) when there are any; the most stops, the
// last of equals. Null when the line's runs name no trip that the timetable holds.
const Fahrt* vertretende_fahrt(const Fahrplan& plan, const Linie& linie) {
    std::vector<const Fahrt*> alle;
    for (const auto& tour : linie.touren)
        for (const auto& lauf : tour.fahrten)
            if (const Fahrt* f = plan.fahrt_suchen(lauf.name)) alle.push_back(f);
    const std::string vorsilbe = ascii_klein(linie.name) + "_";
    std::vector<const Fahrt*> benannte;
    for (const Fahrt* f : alle)
        if (ascii_klein(f->name).starts_with(vorsilbe)) benannte.push_back(f);
    const auto& liste = benannte.empty() ? alle : benannte;
    const Fahrt* beste = nullptr;
    for (const Fahrt* f : liste)
        if (!beste || f->halte.size() >= beste->halte.size()) beste = f;
    return beste;
}

json linien_zeile(const Fahrplan& plan, const Spec& spec, const fs::path& omsi, const LinienEintrag& e) {
    json enden = json::array();
    if (const Fahrt* f = vertretende_fahrt(plan, *e.linie)) {
        enden.push_back(plan.halt_name(f->halte.empty() ? 0 : f->halte.front()));
        enden.push_back(plan.halt_name(f->halte.empty() ? 0 : f->halte.back()));
    }
    auto gewaehlt = busse_waehlen(spec, omsi, e.betreiber);
    json busse = json::array();
    json standard = nullptr;
    if (!gewaehlt.empty()) standard = gewaehlt.front()->id;
    for (const BusSpec* b : gewaehlt) {
        busse.push_back(b->id);
        if (e.bus && b->id == *e.bus) standard = b->id;
    }
    json tage = json::array();
    for (auto art : e.tage) tage.push_back(art);
    return {{"name", e.linie->name}, {"titel", e.titel},   {"xx", ist_probelinie(e.linie->name)},
            {"enden", enden},        {"tage", tage},       {"busse", busse},
            {"standard_bus", standard}};
}

}  // namespace

bool ist_probelinie(std::string_view name) {
    name = trimmen(name);
    if (name.size() < 3 || ascii_klein(name[0]) != 'x' || ascii_klein(name[1]) != 'x') return false;
    return std::all_of(name.begin() + 2, name.end(), ziffer);
}

std::vector<LinienEintrag> linien_zuordnen(const Fahrplan& plan, const Spec& spec, std::int32_t startdatum) {
    std::vector<LinienEintrag> aus;
    for (const auto& s : spec.linien) {
        if (ist_probelinie(s.name)) continue;
        std::string_view name = trimmen(s.name);
        auto l = std::find_if(plan.linien.begin(), plan.linien.end(),
                              [&](const Linie& l) { return l.erlaubt && ascii_gleich(l.name, name); });
        if (l == plan.linien.end()) continue;
        bool mit_titel = s.titel && !trimmen(*s.titel).empty();
        aus.push_back({mit_titel ? *s.titel : l->name, s.betreiber, s.bus, &*l});
    }
    if (spec.xx) {
        std::string betreiber = spec.xx_betreiber          ? *spec.xx_betreiber
                                : !spec.linien.empty()     ? spec.linien.front().betreiber
                                                           : std::string();
        for (const auto& l : plan.linien)
            if (l.erlaubt && ist_probelinie(l.name)) aus.push_back({l.name, betreiber, std::nullopt, &l});
    }
    const Angebotskontext k{plan, spec, startdatum};
    for (auto& e : aus) e.tage = tage_der_linie(k, *e.linie);
    std::erase_if(aus, [](const LinienEintrag& e) { return e.tage.empty(); });
    return aus;
}

std::vector<const BusSpec*> busse_waehlen(const Spec& spec, const fs::path& omsi, std::string_view betreiber) {
    std::vector<const BusSpec*> aus;
    for (const auto& b : spec.busse)
        if (b.lack.contains(std::string(betreiber)) && datei_vorhanden(omsi, b.datei)) aus.push_back(&b);
    return aus;
}

json auswahl_listen(const Fahrplan& plan, const Spec& spec, const fs::path& omsi) {
    json linien = json::array();
    for (const auto& e : linien_zuordnen(plan, spec, startdatum(spec))) linien.push_back(linien_zeile(plan, spec, omsi, e));
    json busse = json::array();
    for (const auto& b : spec.busse) busse.push_back({{"id", b.id}, {"titel", b.titel}});
    json wetter = json::array();
    for (const auto& w : spec.wetter)
        if (datei_vorhanden(omsi, w.datei))
            wetter.push_back({{"datei", w.datei}, {"titel", {{"de", w.titel.de}, {"en", w.titel.en}}}});
    return {{"linien", linien},
            {"busse", busse},
            {"wetter", wetter},
            {"jahreszeiten", {"spring", "summer", "autumn", "winter"}}};
}

}  // namespace tarnwick
