#include "rahmen/fenster.hpp"

#include <stdexcept>

namespace tarnwick {
namespace {

// Null once the menu is handed to the window's thread; the reply says nothing about the
// user's choice. Every failure is "fenster".
struct MenueArgumente {
    bool an_maus = false;
    static constexpr auto felder() { return std::tuple{feld("anMaus", &MenueArgumente::an_maus)}; }
};

Erfolg fenster_menue(App& app, const MenueArgumente& a) {
    const bool an_maus = a.an_maus;
    std::optional<std::uint64_t> handle;
    try {
        handle = app.fenster_handle("main");
    } catch (const std::exception& e) {
        throw fehler_mit_text("fenster", e.what());
    }
    if (!handle) throw fehler_code("fenster");
    try {
        app.systemmenue_zeigen(*handle, an_maus);
    } catch (const std::exception& e) {
        throw fehler_mit_text("fenster", e.what());
    }
    return nullptr;
}

}  // namespace

std::vector<Befehl> fenster_befehle() { return {{.name = "fenster_menue", .koerper = koerper(fenster_menue)}}; }

}  // namespace tarnwick
