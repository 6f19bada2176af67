// Web views of outside pages: the payment window (a top-level window with a web view of its
// own) and child views laid over the main window's page (the staff page), each with neither
// the page channel nor events. The core's handlers judge the page's main-frame navigations;
// frames inside the page load as the page wants.
//
// WebKitGTK tells a main-frame navigation from a frame's only once its reply arrives (or
// once it fails), so the main frame is judged there: a refused reply is never shown, and
// the window keeps the page it showed.
#include <gdk/gdkx.h>

#include <cmath>

#include "huelle/huelle_intern.hpp"

namespace tarnwick {

struct Huelle::Webansicht {
    Huelle* huelle;
    Webfenster plan;       // a child view keeps its label, address and handlers here
    std::uint64_t nummer;  // tells this window from a later one with the same label
    GtkWidget* fenster = nullptr;  // none for a child view
    WebKitWebView* ansicht = nullptr;
    Bereich bereich;  // a child view's place in the main window
    bool weg = false;
};

namespace {

std::uint64_t naechste_nummer = 0;  // main thread

Huelle::Webansicht* finden(Huelle& h, const std::string& label) {
    auto it = h.webfenster.find(label);
    return it == h.webfenster.end() ? nullptr : it->second;
}

Huelle::Webansicht* kind_finden(Huelle& h, const std::string& label) {
    auto it = h.kindansichten.find(label);
    return it == h.kindansichten.end() ? nullptr : it->second;
}

Navigation urteil(Huelle::Webansicht* w, const char* adresse) {
    if (!w->plan.navigation) return Navigation::erlauben;
    try {
        return w->plan.navigation(adresse ? adresse : "");
    } catch (...) {
        return Navigation::verweigern;
    }
}

// The window is closed after the handler has answered, and only this window: a newer one
// with the same label stays.
void danach(Huelle::Webansicht* w, Navigation n) {
    if (n != Navigation::schliessen || !w->fenster) return;
    im_hauptthread([h = w->huelle, label = w->plan.label, nummer = w->nummer] {
        if (auto* jetzt = finden(*h, label); jetzt && jetzt->nummer == nummer) gtk_window_close(GTK_WINDOW(jetzt->fenster));
    });
}

gboolean politik(WebKitWebView*, WebKitPolicyDecision* entscheidung, WebKitPolicyDecisionType typ, gpointer zeiger) {
    // Navigations of any frame go on to their reply; a new window goes on to "create",
    // which opens none.
    if (typ != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* w = static_cast<Huelle::Webansicht*>(zeiger);
    auto* antwort = WEBKIT_RESPONSE_POLICY_DECISION(entscheidung);
    // Nothing is downloaded from the window.
    if (!webkit_response_policy_decision_is_mime_type_supported(antwort)) {
        webkit_policy_decision_ignore(entscheidung);
        return TRUE;
    }
    if (!webkit_response_policy_decision_is_main_frame_main_resource(antwort)) return FALSE;
    const Navigation n =
        urteil(w, webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(antwort)));
    if (n == Navigation::erlauben) {
        webkit_policy_decision_use(entscheidung);
    } else {
        webkit_policy_decision_ignore(entscheidung);
        danach(w, n);
    }
    return TRUE;
}

// A main-frame navigation that ends before any reply (another scheme, no connection).
gboolean gescheitert(WebKitWebView*, WebKitLoadEvent, gchar* adresse, GError* fehler, gpointer zeiger) {
    // Refused at its reply, or given up for another load: judged there or not at all.
    if (g_error_matches(fehler, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
        g_error_matches(fehler, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return FALSE;
    auto* w = static_cast<Huelle::Webansicht*>(zeiger);
    const Navigation n = urteil(w, adresse);
    if (n == Navigation::erlauben) return FALSE;  // the engine's error page for an allowed page
    danach(w, n);
    return TRUE;
}

GtkWidget* neues_fenster(WebKitWebView*, WebKitNavigationAction* aktion, gpointer zeiger) {
    auto* w = static_cast<Huelle::Webansicht*>(zeiger);
    const char* adresse = webkit_uri_request_get_uri(webkit_navigation_action_get_request(aktion));
    try {
        if (w->plan.neues_fenster) w->plan.neues_fenster(adresse ? adresse : "");
    } catch (...) {
        // no window either way
    }
    return nullptr;
}

// The window's or the child view's destruction: its label is free again.
void zerstoert(GtkWidget*, gpointer zeiger) {
    auto* w = static_cast<Huelle::Webansicht*>(zeiger);
    if (w->weg) return;
    w->weg = true;
    Huelle& h = *w->huelle;
    auto& register_ = w->fenster ? h.webfenster : h.kindansichten;
    auto& labels = w->fenster ? h.webfenster_labels : h.kindansicht_labels;
    if (auto it = register_.find(w->plan.label); it != register_.end() && it->second == w) {
        register_.erase(it);
        labels.mit([&](std::set<std::string>& l) { l.erase(w->plan.label); });
    }
    g_signal_handlers_disconnect_by_data(w->ansicht, w);
    if (w->fenster) g_signal_handlers_disconnect_by_data(w->fenster, w);
    try {
        if (w->plan.zerstoert) w->plan.zerstoert();
    } catch (...) {
        // the window is gone either way
    }
    delete w;
}

// A web view of outside pages with the core's handlers. A content manager of its own
// without the page interface: the page cannot call.
WebKitWebView* ansicht_bauen(Huelle& h, Huelle::Webansicht* w, bool eigene_daten) {
    WebKitUserContentManager* inhalte = webkit_user_content_manager_new();
    WebKitSettings* einstellungen = webkit_settings_new();
    webkit_settings_set_enable_javascript(einstellungen, TRUE);
    webkit_settings_set_enable_developer_extras(einstellungen, FALSE);
    // Every request of the page for a window reaches the handler, none is dropped unseen.
    webkit_settings_set_javascript_can_open_windows_automatically(einstellungen, TRUE);
    // An ephemeral view gets website data of its own in memory, shared with no other view.
    auto* ansicht = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", h.kontext, "user-content-manager",
                                                 inhalte, "settings", einstellungen, "is-ephemeral",
                                                 eigene_daten ? TRUE : FALSE, "is-controlled-by-automation",
                                                 h.automation ? TRUE : FALSE, nullptr));
    g_object_unref(einstellungen);
    g_object_unref(inhalte);
    w->ansicht = ansicht;
    g_signal_connect(ansicht, "decide-policy", G_CALLBACK(politik), w);
    g_signal_connect(ansicht, "load-failed", G_CALLBACK(gescheitert), w);
    g_signal_connect(ansicht, "create", G_CALLBACK(neues_fenster), w);
    return ansicht;
}

void bauen(Huelle& h, Webfenster plan) {
    if (!h.kontext) throw std::runtime_error("the shell has no web context");
    // The old window goes at once; its destruction is reported like any other.
    if (auto* alt = finden(h, plan.label)) gtk_widget_destroy(alt->fenster);

    auto* w = new Huelle::Webansicht{&h, std::move(plan), ++naechste_nummer};
    const Webfenster& p = w->plan;
    GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* gw = GTK_WINDOW(fenster);
    gtk_window_set_title(gw, p.titel.c_str());
    gtk_window_set_default_size(gw, p.breite, p.hoehe);

    auto* ansicht = ansicht_bauen(h, w, false);
    gtk_widget_set_size_request(GTK_WIDGET(ansicht), p.min_breite, p.min_hoehe);
    gtk_container_add(GTK_CONTAINER(fenster), GTK_WIDGET(ansicht));
    w->fenster = fenster;

    // The page's own window.close().
    g_signal_connect(ansicht, "close", G_CALLBACK(+[](WebKitWebView*, gpointer z) {
                         gtk_widget_destroy(static_cast<Huelle::Webansicht*>(z)->fenster);
                     }),
                     w);
    g_signal_connect(fenster, "destroy", G_CALLBACK(zerstoert), w);

    GtkWidget* besitzer = !p.besitzer.empty() && p.besitzer == h.konfiguration.fenster.label ? h.fenster : nullptr;
    if (besitzer) gtk_window_set_transient_for(gw, GTK_WINDOW(besitzer));
    if (!p.versatz) {
        gtk_window_set_position(gw, GTK_WIN_POS_CENTER);
    } else if (besitzer) {
        int x = 0, y = 0;
        gtk_window_get_position(GTK_WINDOW(besitzer), &x, &y);
        gtk_window_move(gw, x + p.versatz->first, y + p.versatz->second);
    }

    h.webfenster[p.label] = w;
    h.webfenster_labels.mit([&](std::set<std::string>& labels) { labels.insert(p.label); });
    gtk_widget_show_all(fenster);
    webkit_web_view_load_uri(ansicht, p.adresse.c_str());
}

void kind_bauen(Huelle& h, Kindansicht plan) {
    if (!h.kontext || !h.ueberlage || plan.fenster != h.konfiguration.fenster.label)
        throw std::runtime_error("there is no window \"" + plan.fenster + "\"");
    if (kind_finden(h, plan.label))
        throw std::runtime_error("a web view labelled \"" + plan.label + "\" exists already");
    Webfenster regeln;
    regeln.label = plan.label;
    regeln.adresse = plan.adresse;
    regeln.navigation = std::move(plan.navigation);
    regeln.neues_fenster = std::move(plan.neues_fenster);
    auto* w = new Huelle::Webansicht{&h, std::move(regeln), ++naechste_nummer};
    w->bereich = plan.bereich;
    auto* ansicht = ansicht_bauen(h, w, true);
    g_signal_connect(ansicht, "destroy", G_CALLBACK(zerstoert), w);
    h.kindansichten[w->plan.label] = w;
    h.kindansicht_labels.mit([&](std::set<std::string>& labels) { labels.insert(w->plan.label); });
    gtk_overlay_add_overlay(GTK_OVERLAY(h.ueberlage), GTK_WIDGET(ansicht));
    gtk_widget_show(GTK_WIDGET(ansicht));
    webkit_web_view_load_uri(ansicht, w->plan.adresse.c_str());
}

// Logical pixels of the page to the overlay's whole pixels.
GdkRectangle lage(const Bereich& b) {
    return {static_cast<int>(std::lround(b.x)), static_cast<int>(std::lround(b.y)),
            static_cast<int>(std::lround(b.b)), static_cast<int>(std::lround(b.h))};
}

// Child views lie where their rectangle says, also partly outside the window.
gboolean kindlage(GtkOverlay*, GtkWidget* kind, GdkRectangle* ort, gpointer zeiger) {
    for (const auto& [label, w] : static_cast<Huelle*>(zeiger)->kindansichten)
        if (GTK_WIDGET(w->ansicht) == kind) {
            *ort = lage(w->bereich);
            return TRUE;
        }
    return FALSE;
}

}  // namespace

GtkWidget* ueberlage_bauen(Huelle& h) {
    GtkWidget* ueberlage = gtk_overlay_new();
    g_signal_connect(ueberlage, "get-child-position", G_CALLBACK(kindlage), &h);
    return ueberlage;
}

void Huelle::kindansicht_anlegen(Kindansicht ansicht) {
    if (beendet) throw std::runtime_error("the main loop has ended");
    im_hauptthread_warten([this, ansicht = std::move(ansicht)]() mutable { kind_bauen(*this, std::move(ansicht)); });
}

bool Huelle::kindansicht_da(const std::string& label) {
    return !beendet && kindansicht_labels.mit([&](std::set<std::string>& l) { return l.count(label) > 0; });
}

void Huelle::kindansicht_zeigen(const std::string& label, const Bereich& bereich) {
    if (beendet) throw std::runtime_error("the main loop has ended");
    im_hauptthread_warten([this, label, bereich] {
        auto* w = kind_finden(*this, label);
        if (!w) throw std::runtime_error("there is no web view \"" + label + "\"");
        w->bereich = bereich;
        gtk_widget_show(GTK_WIDGET(w->ansicht));
        gtk_widget_queue_resize(ueberlage);
    });
}

void Huelle::kindansicht_verbergen(const std::string& label) {
    if (beendet) return;
    im_hauptthread([this, label] {
        if (auto* w = kind_finden(*this, label)) gtk_widget_hide(GTK_WIDGET(w->ansicht));
    });
}

void Huelle::kindansicht_laden(const std::string& label, const std::string& adresse) {
    if (beendet) return;
    im_hauptthread([this, label, adresse] {
        if (auto* w = kind_finden(*this, label)) webkit_web_view_load_uri(w->ansicht, adresse.c_str());
    });
}

void Huelle::kindansicht_schliessen(const std::string& label) {
    if (beendet || !kindansicht_da(label)) return;
    im_hauptthread_warten([this, label] {
        if (auto* w = kind_finden(*this, label)) gtk_widget_destroy(GTK_WIDGET(w->ansicht));
    });
}

void Huelle::webfenster_oeffnen(Webfenster fenster) {
    if (beendet) throw std::runtime_error("the main loop has ended");
    im_hauptthread_warten([this, fenster = std::move(fenster)]() mutable { bauen(*this, std::move(fenster)); });
}

void Huelle::webfenster_schliessen(const std::string& label) {
    if (beendet) return;
    im_hauptthread([this, label] {
        if (auto* w = finden(*this, label)) gtk_window_close(GTK_WINDOW(w->fenster));
    });
}

bool Huelle::webfenster_vorholen(const std::string& label) {
    if (beendet || !webfenster_labels.mit([&](std::set<std::string>& l) { return l.count(label) > 0; })) return false;
    im_hauptthread([this, label] {
        auto* w = finden(*this, label);
        if (!w) return;
        auto* gw = GTK_WINDOW(w->fenster);
        gtk_window_deiconify(gw);
        gtk_widget_show(w->fenster);
        // The server's own time lets the window manager give the focus to a window it did not click.
        GdkWindow* gdk = gtk_widget_get_window(w->fenster);
        if (gdk && GDK_IS_X11_WINDOW(gdk)) gtk_window_present_with_time(gw, gdk_x11_get_server_time(gdk));
        else gtk_window_present(gw);
    });
    return true;
}

json webfenster_zustand(Huelle& h, const std::string& label) {
    if (auto* k = kind_finden(h, label)) {
        // Where the view lies in the main window's content, as drawn.
        GtkAllocation a;
        gtk_widget_get_allocation(GTK_WIDGET(k->ansicht), &a);
        int x = 0, y = 0;
        if (h.ansicht) gtk_widget_translate_coordinates(GTK_WIDGET(k->ansicht), GTK_WIDGET(h.ansicht), 0, 0, &x, &y);
        const char* adresse = webkit_web_view_get_uri(k->ansicht);
        GtkWidget* oben = gtk_widget_get_toplevel(GTK_WIDGET(k->ansicht));
        return {{"kind", true},
                {"ort", {x, y}},
                {"breite", a.width},
                {"hoehe", a.height},
                {"sichtbar", gtk_widget_get_visible(GTK_WIDGET(k->ansicht)) == TRUE},
                {"fenster", oben == h.fenster ? json(h.konfiguration.fenster.label) : json(nullptr)},
                {"adresse", adresse ? adresse : ""}};
    }
    auto* w = finden(h, label);
    if (!w) return nullptr;
    auto* gw = GTK_WINDOW(w->fenster);
    int x = 0, y = 0, min_b = 0, min_h = 0;
    gtk_window_get_position(gw, &x, &y);
    gtk_widget_get_size_request(GTK_WIDGET(w->ansicht), &min_b, &min_h);
    GtkWindow* besitzer = gtk_window_get_transient_for(gw);
    const char* adresse = webkit_web_view_get_uri(w->ansicht);
    const char* titel = gtk_window_get_title(gw);
    json aus = {{"titel", titel ? titel : ""},
                {"breite", gtk_widget_get_allocated_width(GTK_WIDGET(w->ansicht))},
                {"hoehe", gtk_widget_get_allocated_height(GTK_WIDGET(w->ansicht))},
                {"min_breite", min_b},
                {"min_hoehe", min_h},
                {"besitzer", besitzer && GTK_WIDGET(besitzer) == h.fenster ? json(h.konfiguration.fenster.label)
                                                                             : json(nullptr)},
                {"ort", {x, y}},
                {"sichtbar", gtk_widget_get_visible(w->fenster) == TRUE},
                {"aktiv", gtk_window_is_active(gw) == TRUE},
                {"adresse", adresse ? adresse : ""}};
    if (h.fenster) {
        gtk_window_get_position(GTK_WINDOW(h.fenster), &x, &y);
        aus["haupt_ort"] = {x, y};
    }
    return aus;
}

void webfenster_groesse(Huelle& h, const std::string& label, int breite, int hoehe) {
    if (auto* w = finden(h, label)) gtk_window_resize(GTK_WINDOW(w->fenster), breite, hoehe);
}

}  // namespace tarnwick
