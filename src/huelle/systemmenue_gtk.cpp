// The window's system menu: a GTK popup with the six entries of a window menu.
#include "huelle/fensterregeln.hpp"
#include "huelle/huelle_intern.hpp"
#include "plattform/system.hpp"

namespace tarnwick {
namespace {

std::string systemsprache() { return (plattform::benutzersprache() & 0x3ff) == 7 ? "de" : "en"; }

std::pair<int, int> zeigerort(GtkWidget* widget) {
    GdkDevice* zeiger = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
    int x = 0, y = 0;
    if (zeiger) gdk_device_get_position(zeiger, nullptr, &x, &y);
    return {x, y};
}

void befehl_ausfuehren(GtkWidget* fenster, Menuebefehl befehl) {
    auto* w = GTK_WINDOW(fenster);
    switch (befehl) {
        case Menuebefehl::Wiederherstellen:
            gtk_window_deiconify(w);
            gtk_window_unmaximize(w);
            break;
        case Menuebefehl::Verschieben: {
            auto [x, y] = zeigerort(fenster);
            gtk_window_begin_move_drag(w, 0, x, y, GDK_CURRENT_TIME);  // button 0: by keyboard
            break;
        }
        case Menuebefehl::Groesse: {
            auto [x, y] = zeigerort(fenster);
            gtk_window_begin_resize_drag(w, GDK_WINDOW_EDGE_SOUTH_EAST, 0, x, y, GDK_CURRENT_TIME);
            break;
        }
        case Menuebefehl::Minimieren: gtk_window_iconify(w); break;
        case Menuebefehl::Maximieren: gtk_window_maximize(w); break;
        case Menuebefehl::Schliessen: gtk_window_close(w); break;
    }
}

void gewaehlt(GtkMenuItem* eintrag, gpointer daten) {
    auto* h = static_cast<Huelle*>(daten);
    auto befehl = static_cast<Menuebefehl>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(eintrag), "befehl")));
    // Carried out after the menu has gone, as a posted window command is.
    im_hauptthread([h, befehl] {
        if (h->fenster) befehl_ausfuehren(h->fenster, befehl);
    });
}

}  // namespace

void Huelle::menue_oeffnen(bool an_maus) {
    GdkWindow* gw = fenster ? gtk_widget_get_window(fenster) : nullptr;
    if (!gw) return;
    if (menue) {
        gtk_widget_destroy(menue);
        menue = nullptr;
    }
    const bool maximiert = gtk_window_is_maximized(GTK_WINDOW(fenster));
    const std::string sprache = systemsprache();
    menue = gtk_menu_new();
    for (const auto& e : menue_eintraege(maximiert)) {
        GtkWidget* eintrag = gtk_menu_item_new_with_label(menue_text(e.befehl, sprache).c_str());
        gtk_widget_set_sensitive(eintrag, e.aktiv);
        g_object_set_data(G_OBJECT(eintrag), "befehl", GINT_TO_POINTER(static_cast<int>(e.befehl)));
        g_signal_connect(eintrag, "activate", G_CALLBACK(gewaehlt), this);
        gtk_menu_shell_append(GTK_MENU_SHELL(menue), eintrag);
    }
    gtk_widget_show_all(menue);
    gtk_menu_attach_to_widget(GTK_MENU(menue), fenster, nullptr);

    int ox = 0, oy = 0;
    gdk_window_get_origin(gw, &ox, &oy);
    GdkRectangle aussen{};
    gdk_window_get_frame_extents(gw, &aussen);
    auto [x, y] = menue_punkt(an_maus, zeigerort(fenster), {aussen.x, aussen.y});
    GdkRectangle punkt{x - ox, y - oy, 1, 1};
    gtk_window_present(GTK_WINDOW(fenster));
    // The menu is asked for by the page, not by an event GTK saw: it gets one of its own for
    // its grab.
    GdkEvent* ausloeser = gdk_event_new(GDK_BUTTON_PRESS);
    ausloeser->button.window = GDK_WINDOW(g_object_ref(gw));
    ausloeser->button.send_event = TRUE;
    ausloeser->button.time = GDK_CURRENT_TIME;
    ausloeser->button.button = 3;
    gdk_event_set_device(ausloeser,
                         gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(fenster))));
    gtk_menu_popup_at_rect(GTK_MENU(menue), gw, &punkt, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, ausloeser);
    gdk_event_free(ausloeser);
}

Menuestand Huelle::menue_abfragen_und_schliessen() {
    Menuestand stand;
    if (!menue || !gtk_widget_get_visible(menue)) return stand;
    stand.offen = true;
    GList* kinder = gtk_container_get_children(GTK_CONTAINER(menue));
    for (GList* k = kinder; k; k = k->next) {
        auto* eintrag = GTK_MENU_ITEM(k->data);
        stand.eintraege.emplace_back(gtk_menu_item_get_label(eintrag), gtk_widget_get_sensitive(GTK_WIDGET(eintrag)));
    }
    g_list_free(kinder);
    if (GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(menue))) gdk_window_get_origin(gw, &stand.x, &stand.y);
    gtk_menu_popdown(GTK_MENU(menue));
    return stand;
}

}  // namespace tarnwick
