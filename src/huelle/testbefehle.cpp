// Commands that exist only under automation in test mode, so that the end-to-end tests can
// drive the channel (JSON, bytes, events, rejections) and read back the system menu.
#include <chrono>
#include <future>
#include <thread>

#include "grundlage/dateien.hpp"
#include "huelle/huelle_intern.hpp"
#include "kern/kern.hpp"
#include "plattform/prozesse.hpp"

namespace tarnwick {
namespace {

// Bytes come back unchanged. JSON comes back unchanged and as the event "test_echo";
// {"fehler": {...}} is thrown as that Fehler instead.
Erfolg test_echo(App& app, const Roh& roh) {
    if (roh.bytes) return *roh.bytes;
    const json wert = roh.wert.value_or(json::object());
    if (wert.is_object() && wert.contains("fehler")) throw fehler_lesen(wert.at("fehler"));
    ereignis_senden(app, "test_echo", wert);
    return wert;
}

// The open system menu (its entries, its place and the window's), closed afterwards.
Erfolg test_systemmenue(App& app) {
    auto* h = static_cast<Huelle*>(&app);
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

// Runs `f` on the main thread and returns its value.
template <class F>
auto im_hauptthread_warten(F f) -> decltype(f()) {
    auto versprechen = std::make_shared<std::promise<decltype(f())>>();
    auto ergebnis = versprechen->get_future();
    im_hauptthread([versprechen, f = std::move(f)] { versprechen->set_value(f()); });
    return ergebnis.get();
}

// GTK's own window of the oldest open folder dialog, once it shows.
GtkWidget* aeltester_ordnerdialog(Huelle* h) {
    if (h->ordnerdialoge.empty()) return nullptr;
    GtkWidget* w = h->ordnerdialoge.front().fenster;
    return w && gtk_widget_get_visible(w) ? w : nullptr;
}

std::optional<std::string> aktueller_ordner(GtkWidget* dialog) {
    char* ordner = dialog ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog)) : nullptr;
    if (!ordner) return std::nullopt;
    std::string aus = ordner;
    g_free(ordner);
    return aus;
}

// Answers the oldest open folder dialog as a user would: with `wahl` it first moves to
// that folder and accepts it, without it the dialog is cancelled. Returns {modal,
// elternfenster, titel, ordner} as the dialog showed them before.
struct DialogArgumente {
    std::optional<std::string> wahl;
    static constexpr auto felder() { return std::tuple{feld("wahl", &DialogArgumente::wahl)}; }
};

Erfolg test_ordnerdialog(App& app, const DialogArgumente& a) {
    auto* h = static_cast<Huelle*>(&app);
    const auto wahl = a.wahl;
    // Waits for what a user would see within moments; not a time limit of the program.
    auto warten_bis = [](auto bedingung) {
        for (int i = 0; i < 500; ++i) {
            if (im_hauptthread_warten(bedingung)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw fehler_mit_text("test", "the folder dialog did not show");
    };
    warten_bis([h] { return aeltester_ordnerdialog(h) != nullptr; });
    GtkWidget* d = im_hauptthread_warten([h] { return aeltester_ordnerdialog(h); });
    json gesehen = im_hauptthread_warten([h, d] {
        auto* eltern = gtk_window_get_transient_for(GTK_WINDOW(d));
        const char* titel = gtk_window_get_title(GTK_WINDOW(d));
        auto ordner = aktueller_ordner(d);
        return json{{"modal", gtk_window_get_modal(GTK_WINDOW(d)) == TRUE},
                    {"elternfenster", eltern != nullptr && GTK_WIDGET(eltern) == h->fenster},
                    {"titel", titel ? json(titel) : json(nullptr)},
                    {"ordner", ordner ? json(*ordner) : json(nullptr)}};
    });
    if (wahl) {
        im_hauptthread_warten([d, w = *wahl] {
            return gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), w.c_str()) == TRUE;
        });
        warten_bis([d, w = *wahl] { return aktueller_ordner(d) == w; });
    }
    bool genommen = im_hauptthread_warten([h, d, antwort = wahl ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL] {
        gtk_dialog_response(GTK_DIALOG(d), antwort);
        return h->ordnerdialoge.empty() || h->ordnerdialoge.front().fenster != d;
    });
    if (!genommen) throw fehler_mit_text("test", "the folder dialog did not take the answer");
    return gesehen;
}

// The icons of the main window as the X server holds them in _NET_WM_ICON: the size of each.
Erfolg test_fenstersymbol(App& app) {
    auto* h = static_cast<Huelle*>(&app);
    return im_hauptthread_warten([h] {
        json groessen = json::array();
        GdkWindow* gw = h->fenster ? gtk_widget_get_window(h->fenster) : nullptr;
        GdkAtom typ = nullptr;
        gint format = 0, laenge = 0;
        guchar* daten = nullptr;
        if (gw && gdk_property_get(gw, gdk_atom_intern_static_string("_NET_WM_ICON"), GDK_NONE, 0, 1 << 22, FALSE,
                                   &typ, &format, &laenge, &daten)) {
            // Format 32 arrives as longs: width, height, then that many pixels, icon after icon.
            const auto* werte = reinterpret_cast<const long*>(daten);
            const std::size_t anzahl = static_cast<std::size_t>(laenge) / sizeof(long);
            for (std::size_t i = 0; format == 32 && i + 2 <= anzahl;) {
                const auto breite = static_cast<std::size_t>(werte[i]), hoehe = static_cast<std::size_t>(werte[i + 1]);
                groessen.push_back({breite, hoehe});
                i += 2 + breite * hoehe;
            }
            g_free(daten);
        }
        return groessen;
    });
}

struct SchreibArgumente {
    std::string datei;
    static constexpr auto felder() { return std::tuple{feld("datei", &SchreibArgumente::datei)}; }
};

// Starts a task of the run that writes `datei` again and again, each time a whole new JSON
// record of about 4 MB, until the run ends; answers the process id at once.
Erfolg test_schreiben(Kern& kern, const SchreibArgumente& a) {
    const std::filesystem::path datei = a.datei;
    kern.laufzeit->starten([datei, laufzeit = kern.laufzeit.get()] {
        const std::string fuellung(4u << 20, 'x');
        for (std::uint64_t runde = 0; !laufzeit->beendet(); ++runde) {
            try {
                json_schreiben(datei, json{{"runde", runde}, {"fuellung", fuellung}, {"ende", runde}});
            } catch (const Fehler&) {
                return;
            }
        }
    });
    return json{{"pid", plattform::eigene_pid()}};
}

}  // namespace

std::vector<Befehl> test_befehle() {
    return {
        {.name = "test_echo", .koerper = koerper(test_echo)},
        {.name = "test_systemmenue", .koerper = koerper(test_systemmenue)},
        {.name = "test_ordnerdialog", .koerper = koerper(test_ordnerdialog)},
        {.name = "test_fenstersymbol", .koerper = koerper(test_fenstersymbol)},
        {.name = "test_schreiben", .koerper = koerper(test_schreiben)},
    };
}

}  // namespace tarnwick
