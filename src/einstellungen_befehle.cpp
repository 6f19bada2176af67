// The settings page's commands: storing a whole settings record and choosing a folder.
#include <system_error>

#include "befehle.hpp"
#include "einstellungen.hpp"
#include "pfad.hpp"

namespace tarnwick {
namespace {

// The chosen folder as text, or null when the user cancels. The dialog opens in `beginn`
// only when that is an existing folder (links followed).
Erfolg ordner_waehlen(Aufrufkontext& k) {
    std::optional<std::filesystem::path> beginn;
    if (auto text = k.argumente.opt_text("beginn"); text && !text->empty()) {
        std::error_code ec;
        auto pfad = pfad_aus_text(*text);
        if (std::filesystem::is_directory(pfad, ec)) beginn = std::move(pfad);
    }
    std::optional<std::filesystem::path> gewaehlt;
    try {
        gewaehlt = k.app->ordner_dialog(beginn);
    } catch (const std::exception& e) {
        throw fehler_aus("intern", e);
    }
    if (!gewaehlt) return nullptr;
    return json(pfad_text(*gewaehlt));
}

}  // namespace

void befehle_einstellungen(Befehlstabelle& tabelle) {
    tabelle.hinzufuegen({"ordner_waehlen", true, false, {{"beginn", Art::OptText}}, ordner_waehlen});
}

}  // namespace tarnwick
