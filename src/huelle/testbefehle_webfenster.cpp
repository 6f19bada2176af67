// Commands that exist only under automation in test mode: what a test reads of a window of
// outside pages or a child view, a resize as by its edge, and a picture of the main window
// as the display shows it (with its child views, which a screenshot of the page lacks).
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

struct BildArgumente {
    std::string datei;
    static constexpr auto felder() { return std::tuple{feld("datei", &BildArgumente::datei)}; }
};

}  // namespace

Befehl test_fensterbild_befehl() {
    return {.name = "test_fensterbild", .koerper = koerper([](App& app, const BildArgumente& a) {
                auto* h = static_cast<Huelle*>(&app);
                im_hauptthread_warten([h, datei = a.datei] {
                    GdkWindow* w = h->fenster ? gtk_widget_get_window(h->fenster) : nullptr;
                    if (!w) throw std::runtime_error("no main window");
                    GdkPixbuf* bild =
                        gdk_pixbuf_get_from_window(w, 0, 0, gdk_window_get_width(w), gdk_window_get_height(w));
                    if (!bild) throw std::runtime_error("the window shows nothing yet");
                    GError* fehler = nullptr;
                    const bool ok = gdk_pixbuf_save(bild, datei.c_str(), "png", &fehler, nullptr);
                    g_object_unref(bild);
                    if (!ok) {
                        std::string text = fehler ? fehler->message : "cannot save";
                        if (fehler) g_error_free(fehler);
                        throw std::runtime_error(text);
                    }
                });
            })};
}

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
