// The window rules of the shell that need no window: the corner style and the position from
// the environment, the entries and place of the window's system menu, and whether the web
// view paints through a graphics processor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

// 1 square, 2 rounded, 3 small rounded: "eckig" and "rund" exactly, anything else (none
// included) small rounded. Linux has no corner preference; the shell only records it.
int eckenstil(const std::optional<std::string>& wert);

// Two readable signed 32-bit numbers among the ","-separated pieces (each trimmed; "+" or
// "-", then digits) give the window's outer top-left corner; anything else gives none.
std::optional<std::pair<std::int32_t, std::int32_t>> fenster_ort_lesen(const std::optional<std::string>& wert);

enum class Menuebefehl { Wiederherstellen, Verschieben, Groesse, Minimieren, Maximieren, Schliessen };

struct Menueeintrag {
    Menuebefehl befehl;
    bool aktiv;
};

// The six entries in menu order with their states for the window's maximised state.
std::vector<Menueeintrag> menue_eintraege(bool maximiert);

// The menu's top-left point in screen pixels: the pointer, or 10 right of and 44 below the
// window's outer top-left corner (unscaled).
std::pair<int, int> menue_punkt(bool an_maus, std::pair<int, int> zeiger, std::pair<int, int> fenster_ecke);

// The entry's text in the interface language ("de" or anything else for English).
std::string menue_text(Menuebefehl befehl, const std::string& sprache);

// Whether the names of the DRM device folder (on Linux "/dev/dri") include a render node
// ("renderD128" ...), the only way GL reaches a graphics processor. Without one (a virtual
// display, a machine or container without graphics, a display-only device "card0") GL is a
// software rasteriser.
bool render_knoten_da(const std::vector<std::string>& geraete);

}  // namespace tarnwick
