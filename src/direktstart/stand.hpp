// The direct start's part of the core state: the timetables read so far, one per map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "direktstart/fahrplan.hpp"
#include "grundlage/laufzeit.hpp"

namespace tarnwick {

class DirektstartStand {
public:
    // The map's timetable when it was stored under exactly this key; null otherwise.
    std::shared_ptr<const Fahrplan> fahrplan(std::uint64_t karte, const std::string& schluessel) const {
        return fahrplaene_.mit([&](const KartenMap<Eintrag>& t) -> std::shared_ptr<const Fahrplan> {
            auto it = t.find(karte);
            return it != t.end() && it->second.schluessel == schluessel ? it->second.plan : nullptr;
        });
    }

    // Stores the map's timetable, replacing its earlier one; callers keep theirs.
    void ablegen(std::uint64_t karte, std::string schluessel, std::shared_ptr<const Fahrplan> plan) {
        fahrplaene_.mit([&](KartenMap<Eintrag>& t) { t[karte] = {std::move(schluessel), std::move(plan)}; });
    }

private:
    struct Eintrag {
        std::string schluessel;  // version|installation time|description's map file
        std::shared_ptr<const Fahrplan> plan;
    };
    // Held only to look up or store an entry, never while files are read.
    Geschuetzt<KartenMap<Eintrag>> fahrplaene_;
};

}  // namespace tarnwick
