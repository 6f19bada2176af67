#include "rahmen/fenster.hpp"

#include <stdexcept>

namespace tarnwick {
namespace {

// Null once the menu is handed to the window's thread; the reply says nothing about the
// user's choice. Every failure is "fenster".
Erfolg fenster_menue(Aufrufkontext& k) {
    const bool an_maus = k.argumente.wahrheit("anMaus");
    std::optional<std::uint64_t> handle;
    try {
        handle = k.app->fenster_handle("main");
    } catch (const std::exception& e) {
        throw fehler_mit_text("fenster", e.what());
    }
    if (!handle) throw fehler_code("fenster");
    try {
        k.app->systemmenue_zeigen(*handle, an_maus);
    } catch (const std::exception& e) {
        throw fehler_mit_text("fenster", e.what());
    }
    return nullptr;
}

}  // namespace

void befehle_fenster(Befehlstabelle& tabelle) {
    tabelle.hinzufuegen({"fenster_menue", true, false, {{"anMaus", Art::Wahrheit}}, fenster_menue});
}

}  // namespace tarnwick
