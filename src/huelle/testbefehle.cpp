// Commands that exist only under automation in test mode, so that the end-to-end tests can
// drive the channel (JSON, bytes, events, rejections) and read back the system menu.
#include <algorithm>
#include <chrono>
#include <filesystem>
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
    return im_hauptthread_warten([h] {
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
        return aus;
    });
}

// GTK's own window of the oldest open file or folder dialog, once it shows.
GtkWidget* aeltester_dialog(Huelle* h) {
    if (h->dateidialoge.empty()) return nullptr;
    GtkWidget* w = h->dateidialoge.front().fenster;
    return w && gtk_widget_get_visible(w) ? w : nullptr;
}

std::optional<std::string> aktueller_ordner(GtkWidget* dialog) {
    char* ordner = dialog ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog)) : nullptr;
    if (!ordner) return std::nullopt;
    std::string aus = ordner;
    g_free(ordner);
    return aus;
}

// Waits for what a user would see within moments; not a time limit of the program.
template <class F>
void warten_bis(F bedingung, const char* was) {
    for (int i = 0; i < 500; ++i) {
        if (im_hauptthread_warten(bedingung)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw fehler_mit_text("test", std::string("the dialog did not ") + was);
}

// The oldest open dialog once it shows, and {modal, elternfenster, titel, ordner, mehrere,
// filter: [{name, muster}]} as it shows itself.
std::pair<GtkWidget*, json> dialog_ansehen(Huelle* h) {
    warten_bis([h] { return aeltester_dialog(h) != nullptr; }, "show");
    GtkWidget* d = im_hauptthread_warten([h] { return aeltester_dialog(h); });
    json gesehen = im_hauptthread_warten([h, d] {
        auto* eltern = gtk_window_get_transient_for(GTK_WINDOW(d));
        const char* titel = gtk_window_get_title(GTK_WINDOW(d));
        auto ordner = aktueller_ordner(d);
        json filter = json::array();
        GSList* liste = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(d));
        for (GSList* f = liste; f; f = f->next) {
            const char* name = gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
            // The patterns are GTK's own; their text shows in the filter's variant.
            GVariant* v = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(f->data));
            gchar* text = g_variant_print(v, FALSE);
            filter.push_back({{"name", name ? json(name) : json(nullptr)}, {"muster", text}});
            g_free(text);
            g_variant_unref(v);
        }
        g_slist_free(liste);
        return json{{"modal", gtk_window_get_modal(GTK_WINDOW(d)) == TRUE},
                    {"elternfenster", eltern != nullptr && GTK_WIDGET(eltern) == h->fenster},
                    {"titel", titel ? json(titel) : json(nullptr)},
                    {"ordner", ordner ? json(*ordner) : json(nullptr)},
                    {"mehrere", gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(d)) == TRUE},
                    {"filter", filter}};
    });
    return {d, gesehen};
}

void antworten(Huelle* h, GtkWidget* d, bool annehmen) {
    bool genommen = im_hauptthread_warten([h, d, antwort = annehmen ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL] {
        gtk_dialog_response(GTK_DIALOG(d), antwort);
        return h->dateidialoge.empty() || h->dateidialoge.front().fenster != d;
    });
    if (!genommen) throw fehler_mit_text("test", "the dialog did not take the answer");
}

// Answers the oldest open folder dialog as a user would: with `wahl` it first moves to
// that folder and accepts it, without it the dialog is cancelled. Returns what
// `dialog_ansehen` saw before.
struct DialogArgumente {
    std::optional<std::string> wahl;
    static constexpr auto felder() { return std::tuple{feld("wahl", &DialogArgumente::wahl)}; }
};

Erfolg test_ordnerdialog(App& app, const DialogArgumente& a) {
    auto* h = static_cast<Huelle*>(&app);
    auto [d, gesehen] = dialog_ansehen(h);
    if (a.wahl) {
        im_hauptthread_warten([d = d, w = *a.wahl] {
            return gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), w.c_str()) == TRUE;
        });
        warten_bis([d = d, w = *a.wahl] { return aktueller_ordner(d) == w; }, "move to the folder");
    }
    antworten(h, d, a.wahl.has_value());
    return gesehen;
}

// Answers the oldest open file dialog: with `wahl` (files of one folder) it selects them and
// accepts, without it the dialog is cancelled. Returns what `dialog_ansehen` saw before.
struct DateiwahlArgumente {
    std::optional<std::vector<std::string>> wahl;
    static constexpr auto felder() { return std::tuple{feld("wahl", &DateiwahlArgumente::wahl)}; }
};

Erfolg test_dateidialog(App& app, const DateiwahlArgumente& a) {
    auto* h = static_cast<Huelle*>(&app);
    auto [d, gesehen] = dialog_ansehen(h);
    if (a.wahl && !a.wahl->empty()) {
        const std::string ordner = std::filesystem::path(a.wahl->front()).parent_path().string();
        im_hauptthread_warten([d = d, ordner] {
            return gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(d), ordner.c_str()) == TRUE;
        });
        warten_bis([d = d, ordner] { return aktueller_ordner(d) == ordner; }, "move to the folder");
        // Selecting one file moves the cursor there and drops the others, so with several
        // allowed all shown files are selected and the unwanted ones among them unselected
        // (only those: a file the filter hides is no row of the view), again until the folder
        // has loaded.
        auto gewaehlt = [d = d] {
            std::vector<std::string> aus;
            GSList* dateien = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
            for (GSList* x = dateien; x; x = x->next) aus.emplace_back(static_cast<char*>(x->data));
            g_slist_free_full(dateien, g_free);
            return aus;
        };
        warten_bis(
            [d = d, wahl = *a.wahl, gewaehlt] {
                if (!gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(d)))
                    gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(d), wahl.front().c_str());
                else
                    gtk_file_chooser_select_all(GTK_FILE_CHOOSER(d));
                for (const auto& datei : gewaehlt())
                    if (std::find(wahl.begin(), wahl.end(), datei) == wahl.end())
                        gtk_file_chooser_unselect_filename(GTK_FILE_CHOOSER(d), datei.c_str());
                auto jetzt = gewaehlt();
                std::sort(jetzt.begin(), jetzt.end());
                auto soll = wahl;
                std::sort(soll.begin(), soll.end());
                return jetzt == soll;
            },
            "select the files");
    }
    antworten(h, d, a.wahl && !a.wahl->empty());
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
    kern.laufzeit->starten([datei, laufzeit = kern.laufzeit.get(), ds = kern.plattform.dateisystem] {
        const std::string fuellung(4u << 20, 'x');
        for (std::uint64_t runde = 0; !laufzeit->beendet(); ++runde) {
            try {
                json_schreiben(datei, json{{"runde", runde}, {"fuellung", fuellung}, {"ende", runde}}, *ds);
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
        {.name = "test_dateidialog", .koerper = koerper(test_dateidialog)},
        {.name = "test_fenstersymbol", .koerper = koerper(test_fenstersymbol)},
        {.name = "test_schreiben", .koerper = koerper(test_schreiben)},
        test_webfenster_befehl(),
        test_fensterbild_befehl(),
        test_webfenster_groesse_befehl(),
    };
}

}  // namespace tarnwick
