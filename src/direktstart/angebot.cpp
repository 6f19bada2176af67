#include "direktstart/angebot.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "direktstart/kalender.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

// Selects tours in order; stops after the first when `nur_eine` is set.
std::vector<TourTag> waehlen(const Angebotskontext& k, const Linie& linie, std::string_view art, bool nur_eine) {
    std::vector<TourTag> aus;
    for (std::size_t i = 0; i < linie.touren.size(); ++i) {
        const Tour& tour = linie.touren[i];
        bool nutzbar = std::any_of(tour.fahrten.begin(), tour.fahrten.end(), [&](const TourFahrt& f) {
            return fahrt_nutzbar(k.fahrplan, k.spec, f.name);
        });
        if (!nutzbar) continue;
        auto datum = erster_tag(k.fahrplan, tour.tage, art, k.startdatum);
        if (!datum) continue;
        aus.push_back({i, *datum});
        if (nur_eine) break;
    }
    return aus;
}

// The 64-bit pattern with the lower 63 bits flipped when the sign is set: as a signed
// integer it orders every double, NaNs and both zeros included.
std::int64_t gesamtordnung(double zeit) {
    auto bits = std::bit_cast<std::int64_t>(zeit);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

}  // namespace

std::optional<Weg> weg_suchen(const Spec& spec, std::string_view name) {
    for (const auto& [schluessel, weg] : spec.wege)
        if (ascii_gleich(schluessel, name)) return weg;
    return std::nullopt;
}

bool fahrt_nutzbar(const Fahrplan& plan, const Spec& spec, std::string_view name) {
    if (!plan.fahrt_suchen(name)) return false;
    if (spec.geprueft && !weg_suchen(spec, name)) return false;
    return std::none_of(spec.nicht.begin(), spec.nicht.end(), [&](const std::string& n) { return ascii_gleich(n, name); });
}

std::vector<TourTag> touren_waehlen(const Angebotskontext& kontext, const Linie& linie, std::string_view art) {
    return waehlen(kontext, linie, art, false);
}

bool tagesart_moeglich(const Angebotskontext& kontext, const Linie& linie, std::string_view art) {
    return !waehlen(kontext, linie, art, true).empty();
}

void nach_zeit_sortieren(const Linie& linie, std::vector<TourTag>& liste) {
    auto schluessel = [&](const TourTag& t) {
        const auto& fahrten = linie.touren.at(t.tour).fahrten;
        return std::pair{gesamtordnung(fahrten.empty() ? 0.0 : fahrten.front().zeit), t.tour};
    };
    std::sort(liste.begin(), liste.end(), [&](const TourTag& a, const TourTag& b) { return schluessel(a) < schluessel(b); });
}

}  // namespace tarnwick
