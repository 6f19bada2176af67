// Commands that exist only under automation in test mode, so that the end-to-end tests can
// drive the channel (JSON, bytes, events, rejections) and read back the system menu.
#include <future>

#include "huelle/huelle_intern.hpp"

namespace tarnwick {
namespace {

// Bytes come back unchanged. JSON comes back unchanged and as the event "test_echo";
// {"fehler": {...}} is thrown as that Fehler instead.
Erfolg test_echo(Aufrufkontext& k) {
    if (k.roh) return *k.roh;
    const json wert = k.roh_json.value_or(json::object());
    if (wert.is_object() && wert.contains("fehler")) throw fehler_lesen(wert.at("fehler"));
    ereignis_senden(*k.app, "test_echo", wert);
    return wert;
}

// The open system menu (its entries, its place and the window's), closed afterwards.
Erfolg test_systemmenue(Aufrufkontext& k) {
    auto* h = static_cast<Huelle*>(k.app);
    auto versprechen = std::make_shared<std::promise<json>>();
    auto ergebnis = versprechen->get_future();
    im_hauptthread([h, versprechen] {
        json aus = json::object();
        if (h->fenster)
            if (GdkWindow* gw = gtk_widget_get_window(h->fenster)) {
                GdkRectangle r{};
                gdk_window_get_frame_extents(gw, &r);
                aus["fenster"] = {r.x, r.y};
            }
        Menuestand s = h->menue_abfragen_und_schliessen();
        aus["offen"] = s.offen;
        aus["ort"] = {s.x, s.y};
        aus["eintraege"] = json::array();
        for (auto& [text, aktiv] : s.eintraege) aus["eintraege"].push_back({{"text", text}, {"aktiv", aktiv}});
        versprechen->set_value(aus);
    });
    return ergebnis.get();
}

}  // namespace

void befehle_test(Befehlstabelle& tabelle) {
    Befehl echo{"test_echo", true, false, {}, test_echo};
    echo.roh = true;
    tabelle.hinzufuegen(echo);
    tabelle.hinzufuegen({"test_systemmenue", true, false, {}, test_systemmenue});
}

}  // namespace tarnwick
