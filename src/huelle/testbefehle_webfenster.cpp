// Commands that exist only under automation in test mode: what a test reads of a window of
// outside pages, and a resize as by its edge.
#include "huelle/huelle_intern.hpp"

namespace tarnwick {
namespace {

struct LabelArgumente {
    std::string label;
    static constexpr auto felder() { return std::tuple{feld("label", &LabelArgumente::label)}; }
};

struct GroesseArgumente {
    std::string label;
    std::uint32_t breite = 0;
    std::uint32_t hoehe = 0;
    static constexpr auto felder() {
        return std::tuple{feld("label", &GroesseArgumente::label), feld("breite", &GroesseArgumente::breite),
                          feld("hoehe", &GroesseArgumente::hoehe)};
    }
};

}  // namespace

Befehl test_webfenster_befehl() {
    return {.name = "test_webfenster", .koerper = koerper([](App& app, const LabelArgumente& a) {
                auto* h = static_cast<Huelle*>(&app);
                return im_hauptthread_warten([h, label = a.label] { return webfenster_zustand(*h, label); });
            })};
}

Befehl test_webfenster_groesse_befehl() {
    return {.name = "test_webfenster_groesse", .koerper = koerper([](App& app, const GroesseArgumente& a) {
                auto* h = static_cast<Huelle*>(&app);
                im_hauptthread_warten([h, a] {
                    webfenster_groesse(*h, a.label, static_cast<int>(a.breite), static_cast<int>(a.hoehe));
                });
            })};
}

}  // namespace tarnwick
