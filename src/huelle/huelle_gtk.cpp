// The shell on GTK 3 and WebKitGTK 4.1.
#include "huelle/huelle.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <gdk/gdkx.h>

#include "kern/einstellungen.hpp"
#include "huelle/bruecke.hpp"
#include "huelle/einzelinstanz.hpp"
#include "huelle/updater.hpp"
#include "grundlage/text.hpp"
#include "huelle/fensterregeln.hpp"
#include "huelle/huelle_intern.hpp"
#include "huelle/protokoll.hpp"
#include "kern/kern.hpp"
#include "installation/dateisystem.hpp"
#include "programm/kern_bauen.hpp"
#include "selbst_update/aufraeumen.hpp"
#include "selbst_update/selbst_update.hpp"
#include "kern/zwischenordner.hpp"
#include "plattform/prozesse.hpp"
#include "server/api.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/system.hpp"

// The window icon's PNG bytes (cmake/huelle.cmake).
extern "C" const unsigned char tarnwick_fenstersymbol[];
extern "C" const unsigned char tarnwick_fenstersymbol_ende[];

namespace tarnwick {
namespace {

// The one shell of the process; it lives until the process ends.
Huelle* huelle = nullptr;

[[noreturn]] void toedlich(const std::string& meldung) {
    std::fputs((meldung + "\n").c_str(), stderr);
    std::fflush(stderr);
    std::abort();
}

gboolean arbeit_ausfuehren(gpointer zeiger) {
    auto* arbeit = static_cast<std::function<void()>*>(zeiger);
    try {
        (*arbeit)();
    } catch (...) {
        // window work reports nothing; a failure leaves the window as it is
    }
    delete arbeit;
    return G_SOURCE_REMOVE;
}

bool eigene_adresse(const char* uri) {
    if (!uri) return false;
    std::string_view u(uri);
    std::string_view ursprung(URSPRUNG);
    return u.starts_with(ursprung) && (u.size() == ursprung.size() || u[ursprung.size()] == '/');
}

// ---- the embedded page

void schema_anfrage(WebKitURISchemeRequest* anfrage, gpointer) {
    std::optional<Assetantwort> antwort;
    // Only the main view gets the page: a window of outside pages cannot load it in a frame.
    if (webkit_uri_scheme_request_get_web_view(anfrage) == huelle->ansicht &&
        eigene_adresse(webkit_uri_scheme_request_get_uri(anfrage))) {
        const char* pfad = webkit_uri_scheme_request_get_path(anfrage);
        try {
            antwort = asset_antwort(*huelle->konfiguration.assets, pfad ? pfad : "", huelle->richtlinie);
        } catch (const std::exception&) {
        }
    }
    if (!antwort) {
        GError* fehler = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(anfrage, fehler);
        g_error_free(fehler);
        return;
    }
    auto* daten = new std::vector<std::uint8_t>(std::move(antwort->daten));
    GBytes* bytes = g_bytes_new_with_free_func(
        daten->data(), daten->size(), [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, daten);
    GInputStream* strom = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* r = webkit_uri_scheme_response_new(strom, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(r, antwort->inhaltstyp.c_str());
    // These headers replace all others, the content type included.
    SoupMessageHeaders* kopf = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(kopf, "Content-Type", antwort->inhaltstyp.c_str());
    if (antwort->richtlinie) soup_message_headers_append(kopf, "Content-Security-Policy", antwort->richtlinie->c_str());
    webkit_uri_scheme_response_set_http_headers(r, kopf);
    webkit_uri_scheme_response_set_status(r, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(anfrage, r);
    g_object_unref(r);
    g_object_unref(strom);
    g_bytes_unref(bytes);
}

// The page never leaves its origin: other addresses and new windows are refused.
gboolean politik(WebKitWebView*, WebKitPolicyDecision* entscheidung, WebKitPolicyDecisionType typ, gpointer) {
    if (typ == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* navigation = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(entscheidung));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(navigation));
    if (typ == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && eigene_adresse(uri))
        webkit_policy_decision_use(entscheidung);
    else
        webkit_policy_decision_ignore(entscheidung);
    return TRUE;
}

// ---- the channel

struct Offen {
    WebKitScriptMessageReply* antwort;
    JSCContext* kontext;
};

// Main thread; answers once and frees the pending call.
void beantworten(Offen* offen, const Rueckgabe& r) {
    // JSON and base64 hold no NUL byte: the text passes whole as a C string.
    const std::string text = antwort_text(r);
    JSCValue* wert = jsc_value_new_string(offen->kontext, text.c_str());
    webkit_script_message_reply_return_value(offen->antwort, wert);
    g_object_unref(wert);
    webkit_script_message_reply_unref(offen->antwort);
    g_object_unref(offen->kontext);
    delete offen;
}

// A string property's exact bytes (a NUL inside stays); none when absent or no string.
std::optional<std::string> eigenschaft_bytes(JSCValue* objekt, const char* name) {
    JSCValue* w = jsc_value_object_get_property(objekt, name);
    std::optional<std::string> aus;
    if (w && jsc_value_is_string(w)) {
        GBytes* bytes = jsc_value_to_string_as_bytes(w);
        gsize laenge = 0;
        const auto* daten = static_cast<const char*>(g_bytes_get_data(bytes, &laenge));
        aus = std::string(daten ? daten : "", laenge);
        g_bytes_unref(bytes);
    }
    if (w) g_object_unref(w);
    return aus;
}

void fenster_ziehen(GtkWindow* fenster) {
    GdkDevice* zeiger = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(fenster))));
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(fenster));
    if (!zeiger || !gw) return;
    GdkModifierType zustand{};
    gdk_device_get_state(zeiger, gw, nullptr, &zustand);
    if (!(zustand & GDK_BUTTON1_MASK)) return;  // released before the message arrived
    int x = 0, y = 0;
    gdk_device_get_position(zeiger, nullptr, &x, &y);
    gtk_window_begin_move_drag(fenster, 1, x, y, GDK_CURRENT_TIME);
}

void maximieren_umschalten(GtkWindow* fenster) {
    if (gtk_window_is_maximized(fenster)) gtk_window_unmaximize(fenster);
    else gtk_window_maximize(fenster);
}

// A granted page operation of the shell; the answer's JSON text.
std::string operation_ausfuehren(const std::string& name) {
    if (!huelle->fenster) return "null";
    auto* f = GTK_WINDOW(huelle->fenster);
    if (name == "fenster.ist_maximiert") return gtk_window_is_maximized(f) ? "true" : "false";
    if (name == "fenster.minimieren") gtk_window_iconify(f);
    else if (name == "fenster.wiederherstellen") gtk_window_deiconify(f);
    else if (name == "fenster.maximieren_umschalten" || name == "fenster.doppelklick_maximieren") maximieren_umschalten(f);
    else if (name == "fenster.schliessen") gtk_window_close(f);
    else if (name == "fenster.ziehen") fenster_ziehen(f);
    return "null";
}

gboolean nachricht(WebKitUserContentManager*, JSCValue* wert, WebKitScriptMessageReply* antwort, gpointer label_zeiger) {
    const std::string label = static_cast<const char*>(label_zeiger);
    auto* offen = new Offen{webkit_script_message_reply_ref(antwort),
                            static_cast<JSCContext*>(g_object_ref(jsc_value_get_context(wert)))};
    Nachricht n;
    n.objekt = jsc_value_is_object(wert);
    if (n.objekt) {
        n.art = eigenschaft_bytes(wert, "art");
        n.name = eigenschaft_bytes(wert, "name");
        if (jsc_value_object_has_property(wert, "bytes")) n.bytes = eigenschaft_bytes(wert, "bytes").value_or("");
        else n.json = eigenschaft_bytes(wert, "json");
    }
    const bool eigene = huelle->eigene_seite();
    Weisung a = nachricht_lesen(n, eigene, [&](const std::string& operation) {
        return seitenoperation_erlaubt(huelle->konfiguration, label, eigene, operation);
    });
    switch (a.art) {
        case Weisung::Art::antworten: beantworten(offen, a.antwort); return TRUE;
        case Weisung::Art::operation:
            beantworten(offen, {Rueckgabe::Art::Erfolg, operation_ausfuehren(a.name), {}});
            return TRUE;
        case Weisung::Art::befehl: break;
    }
    Aufruf aufruf{label, a.name, std::move(a.argumente), [offen](Rueckgabe r) {
                      im_hauptthread([offen, r = std::move(r)] { beantworten(offen, r); });
                  }};
    if (!befehl_verteilen(huelle->tabelle, huelle->kern, *huelle, std::move(aufruf)))
        beantworten(offen, nicht_gefunden(a.name));
    return TRUE;
}

// ---- automation (test mode with --automation only)

WebKitWebView* ansicht_fuer_automation(WebKitAutomationSession*, gpointer) { return huelle->ansicht; }

void automation_gestartet(WebKitWebContext*, WebKitAutomationSession* sitzung, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tarnwick-launcher");
    webkit_application_info_set_version(info, 0, 2, 16);
    webkit_automation_session_set_application_info(sitzung, info);
    webkit_application_info_unref(info);
    g_signal_connect(sitzung, "create-web-view", G_CALLBACK(ansicht_fuer_automation), nullptr);
    g_signal_connect(sitzung, "will-close", G_CALLBACK(+[](WebKitAutomationSession*, gpointer) { gtk_main_quit(); }),
                     nullptr);
}

// ---- building

// The folder that the data removal deletes, so that it takes the page's storage with it; in
// test mode without WEBVIEW2_USER_DATA_FOLDER (which the removal leaves alone) one of its own.
std::filesystem::path ansicht_datenordner(const std::string& kennung) {
    if (auto ordner = webview_ordner()) return *ordner;
    auto basis = plattform::lokale_daten().value_or(plattform::temp_ordner());
    return basis / kennung;
}

WebKitWebContext* kontext_anlegen(const Konfiguration& k, bool automation) {
    const auto ordner = ansicht_datenordner(k.kennung);
    WebKitWebsiteDataManager* daten =
        k.fenster.privater_speicher
            ? webkit_website_data_manager_new_ephemeral()
            : webkit_website_data_manager_new("base-data-directory", ordner.c_str(), "base-cache-directory",
                                              (ordner / "cache").c_str(), nullptr);
    WebKitWebContext* kontext = webkit_web_context_new_with_website_data_manager(daten);
    g_object_unref(daten);
    if (!k.fenster.privater_speicher)
        webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(kontext),
                                                     (ordner / "cookies.sqlite").c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_web_context_register_uri_scheme(kontext, SCHEMA, schema_anfrage, nullptr, nullptr);
    WebKitSecurityManager* sicherheit = webkit_web_context_get_security_manager(kontext);
    webkit_security_manager_register_uri_scheme_as_secure(sicherheit, SCHEMA);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sicherheit, SCHEMA);
    if (automation) {
        webkit_web_context_set_automation_allowed(kontext, TRUE);
        g_signal_connect(kontext, "automation-started", G_CALLBACK(automation_gestartet), nullptr);
    }
    return kontext;
}

// The main view: the page interface in its own content manager, so no other view can call.
WebKitWebView* ansicht_anlegen(Huelle& h) {
    WebKitUserContentManager* inhalte = webkit_user_content_manager_new();
    const char* const erlaubt[] = {"tarnwick://localhost/*", nullptr};
    WebKitUserScript* skript = webkit_user_script_new(BRUECKE_SKRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, erlaubt, nullptr);
    webkit_user_content_manager_add_script(inhalte, skript);
    webkit_user_script_unref(skript);
    webkit_user_content_manager_register_script_message_handler_with_reply(inhalte, "huelle", nullptr);
    g_signal_connect(inhalte, "script-message-with-reply-received::huelle", G_CALLBACK(nachricht),
                     const_cast<char*>("main"));
    if (testmodus() && plattform::umgebung_gesetzt("TARNWICK_ERSTES_BILD")) erstes_bild_melden(inhalte);

    WebKitSettings* einstellungen = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(einstellungen, h.konfiguration.fenster.entwicklerwerkzeuge);
    webkit_settings_set_enable_javascript(einstellungen, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(einstellungen, FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(einstellungen, FALSE);

    auto* ansicht = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", h.kontext, "user-content-manager",
                                                 inhalte, "settings", einstellungen, "is-controlled-by-automation",
                                                 h.automation ? TRUE : FALSE, nullptr));
    g_object_unref(einstellungen);
    g_object_unref(inhalte);
    g_signal_connect(ansicht, "decide-policy", G_CALLBACK(politik), nullptr);
    g_signal_connect(ansicht, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    g_signal_connect(ansicht, "close", G_CALLBACK(+[](WebKitWebView*, gpointer) {
                         if (huelle->fenster) gtk_widget_destroy(huelle->fenster);
                     }),
                     nullptr);
    // Ctrl with the wheel would otherwise reach the engine's zoom; the page keeps its scale.
    if (!h.konfiguration.fenster.zoom)
        g_signal_connect(ansicht, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEventScroll* e, gpointer) -> gboolean {
                             return (e->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
                         }),
                         nullptr);
    return ansicht;
}

// The logo as the window's icon, in the sizes that desktops ask for; without it the window
// keeps none.
void fenstersymbol_setzen(GtkWindow* w) {
    GdkPixbufLoader* lader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!lader) return;
    const auto* anfang = tarnwick_fenstersymbol;
    const auto laenge = static_cast<gsize>(tarnwick_fenstersymbol_ende - tarnwick_fenstersymbol);
    const bool geschrieben = gdk_pixbuf_loader_write(lader, anfang, laenge, nullptr);
    const bool geschlossen = gdk_pixbuf_loader_close(lader, nullptr);  // once, whatever the write did
    GdkPixbuf* bild = geschrieben && geschlossen ? gdk_pixbuf_loader_get_pixbuf(lader) : nullptr;
    if (bild) {
        GList* liste = nullptr;
        for (int groesse : {16, 24, 32, 48, 64, 128})
            liste = g_list_append(liste, gdk_pixbuf_scale_simple(bild, groesse, groesse, GDK_INTERP_BILINEAR));
        liste = g_list_append(liste, g_object_ref(bild));
        gtk_window_set_icon_list(w, liste);
        g_list_free_full(liste, g_object_unref);
    }
    g_object_unref(lader);
}

void fenster_anlegen(Huelle& h) {
    const auto& k = h.konfiguration.fenster;
    GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* w = GTK_WINDOW(fenster);
    gtk_window_set_title(w, k.titel.c_str());
    fenstersymbol_setzen(w);
    gtk_window_set_default_size(w, k.breite, k.hoehe);
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(w, k.groesse_aenderbar);
    // Frameless: an empty title bar that is never shown keeps GTK's client-side frame, which
    // draws the shadow where the desktop composites and gives the resize edges. Without a
    // compositor that frame is a solid border: a dark one, next to the page's own edge.
    if (k.rahmen) {
        gtk_window_set_decorated(w, TRUE);
    } else if (k.schatten) {
        gtk_window_set_titlebar(w, gtk_event_box_new());
    } else {
        gtk_window_set_decorated(w, FALSE);
    }
    GtkCssProvider* stil = gtk_css_provider_new();
    gtk_css_provider_load_from_data(stil,
                                    "window.solid-csd decoration { background-color: #1d232a; border: 1px solid #0b0d10;"
                                    " box-shadow: none; }",
                                    -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(fenster), GTK_STYLE_PROVIDER(stil),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(stil);

    h.ansicht = ansicht_anlegen(h);
    gtk_widget_set_size_request(GTK_WIDGET(h.ansicht), k.min_breite, k.min_hoehe);
    h.ueberlage = ueberlage_bauen(h);
    gtk_container_add(GTK_CONTAINER(h.ueberlage), GTK_WIDGET(h.ansicht));
    gtk_container_add(GTK_CONTAINER(fenster), h.ueberlage);
    gtk_widget_show(GTK_WIDGET(h.ansicht));
    gtk_widget_show(h.ueberlage);

    g_signal_connect(fenster, "realize", G_CALLBACK(+[](GtkWidget*, gpointer) { huelle->handle_merken(); }), nullptr);
    g_signal_connect(fenster, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         huelle->fenster_weg();
                         gtk_main_quit();
                     }),
                     nullptr);
    h.fenster = fenster;
    gtk_widget_realize(fenster);
    webkit_web_view_load_uri(h.ansicht, (std::string(URSPRUNG) + "/" + k.seite).c_str());
}

// The set-up step: the core state, then the window's corners, place and showing.
void einrichten(Huelle& h) {
    std::filesystem::path daten;
    try {
        daten = datenordner_finden();
    } catch (const Fehler& f) {
        toedlich("Der Launcher konnte nicht starten: " + f.text);
    }
    const auto server = server_adresse();
    KernDienste dienste = kern_dienste();
    dienste.update_schluessel = h.update_schluessel;
    h.kern = kern_bauen(daten, server, dienste);
    h.aufraeumer = aufraeumen_starten(*h.kern->uhr, *h.kern->plattform.dateisystem);
    if (!h.fenster) return;
    try {
        if (h.fenster_handle("main")) h.ecken = eckenstil(plattform::umgebung_text("LAUNCHER_ECKEN"));
    } catch (const std::exception&) {
        // no native handle: the corner step is skipped
    }
    if (auto ort = fenster_ort_lesen(plattform::umgebung_text("LAUNCHER_FENSTER_ORT"))) {
        const int skala = std::max(1, gtk_widget_get_scale_factor(h.fenster));
        gtk_window_move(GTK_WINDOW(h.fenster), ort->first / skala, ort->second / skala);
    }
    gtk_window_present(GTK_WINDOW(h.fenster));
}

// Without a graphics processor WebKit's GL is Mesa's software rasteriser, and painting the
// page's tiles through it makes the first frame about 0.2 s slower under a virtual display
// than painting them on the CPU. Compositing stays as it is, so the look and snapshots do not
// change. The web processes read the switch from the environment they inherit, so it is set
// before any thread runs; a value set from outside is kept.
void malweg_waehlen() {
    if (!render_knoten_da(plattform::ordner_namen("/dev/dri").value_or(std::vector<std::string>{})))
        g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

Konfiguration konfiguration_auf_eigenem_faden() {
    struct Lauf {
        Konfiguration konfiguration;
        bool fehler = false;
    } lauf;
    pthread_attr_t attribute;
    pthread_attr_init(&attribute);
    pthread_attr_setstacksize(&attribute, 8u * 1024 * 1024);
    pthread_t faden;
    auto koerper = +[](void* p) -> void* {
        auto* l = static_cast<Lauf*>(p);
        try {
            l->konfiguration = kontext_bauen();
        } catch (...) {
            l->fehler = true;
        }
        return nullptr;
    };
    if (pthread_create(&faden, &attribute, koerper, &lauf) != 0)
        toedlich("Der Thread mit einem Stapel von 8 MiB für die Konfiguration konnte nicht erstellt werden");
    pthread_attr_destroy(&attribute);
    pthread_join(faden, nullptr);
    if (lauf.fehler) toedlich("Die eingebaute Konfiguration konnte nicht gebaut werden");
    return std::move(lauf.konfiguration);
}

}  // namespace

void im_hauptthread(std::function<void()> arbeit) {
    if (huelle && huelle->beendet) return;  // dropped: whoever waits for it hears so
    g_idle_add_full(G_PRIORITY_DEFAULT, arbeit_ausfuehren, new std::function<void()>(std::move(arbeit)), nullptr);
}

void Huelle::ereignis(const std::string& name, const std::string& json_text) {
    if (beendet) return;
    std::string skript;
    try {
        skript = "window.__huelleEreignis&&window.__huelleEreignis(" + json(name).dump() + "," + json(json_text).dump() + ")";
    } catch (const json::exception&) {
        return;  // not valid UTF-8: nothing can be sent
    }
    im_hauptthread([this, skript = std::move(skript)] {
        if (ansicht && eigene_seite())
            webkit_web_view_evaluate_javascript(ansicht, skript.data(), static_cast<gssize>(skript.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
    });
}

void Huelle::nach_vorn() {
    if (!fenster) return;
    auto* w = GTK_WINDOW(fenster);
    gtk_window_deiconify(w);
    gtk_widget_show(fenster);
    // The server's own time lets the window manager give the focus to a window it did not click.
    GdkWindow* gw = gtk_widget_get_window(fenster);
    if (gw && GDK_IS_X11_WINDOW(gw)) gtk_window_present_with_time(w, gdk_x11_get_server_time(gw));
    else gtk_window_present(w);
}

bool Huelle::fenster_vorholen(const std::string& label) {
    if (label != konfiguration.fenster.label) return webfenster_vorholen(label);
    {
        std::lock_guard l(m_);
        if (label != konfiguration.fenster.label || !fenster_da_) return false;
    }
    if (beendet) return false;
    im_hauptthread([this] { nach_vorn(); });
    return true;
}

std::optional<std::uint64_t> Huelle::fenster_handle(const std::string& label) {
    std::lock_guard l(m_);
    if (label != konfiguration.fenster.label || !fenster_da_) return std::nullopt;
    if (!handle_) throw std::runtime_error("the window has no native handle on this display");
    return handle_;
}

void Huelle::systemmenue_zeigen(std::uint64_t handle, bool an_maus) {
    if (beendet) throw std::runtime_error("the main loop has ended");
    im_hauptthread([this, handle, an_maus] {
        std::optional<std::uint64_t> jetzt;
        {
            std::lock_guard l(m_);
            jetzt = handle_;
        }
        if (fenster && jetzt == handle) menue_oeffnen(an_maus);
    });
}

void Huelle::handle_merken() {
    GdkWindow* gw = gtk_widget_get_window(fenster);
    std::lock_guard l(m_);
    fenster_da_ = true;
    if (gw && GDK_IS_X11_WINDOW(gw)) handle_ = gdk_x11_window_get_xid(gw);
}

void Huelle::fenster_weg() {
    {
        std::lock_guard l(m_);
        fenster_da_ = false;
        handle_.reset();
    }
    fenster = nullptr;
    ueberlage = nullptr;
    ansicht = nullptr;
}

bool Huelle::eigene_seite() const { return ansicht && eigene_adresse(webkit_web_view_get_uri(ansicht)); }

std::vector<std::string> Huelle::update_feeds() { return {konfiguration.update_endpunkt}; }

std::unique_ptr<Updater> Huelle::updater_bauen(const std::vector<std::string>& feeds) {
    Updaterumfeld u;
    if (schluessel_da(update_schluessel)) {
        u.schluessel = minisign_schluessel_aus_base64(trimmen(update_schluessel));
        if (!u.schluessel) throw std::runtime_error("the built-in update key cannot be read");
    }
    u.version = TARNWICK_VERSION;
    u.client = kern->api->client;
    u.ablage = [] { return zwischenordner_anlegen(UPDATE_ORDNER); };
    return signierter_updater(u, feeds);
}

void Huelle::beenden(int) {
    if (beendet) throw std::runtime_error("the window has closed already");
    im_hauptthread([] { gtk_main_quit(); });
}

void Huelle::neu_starten() {
    if (beendet) throw std::runtime_error("the window has closed already");
    im_hauptthread([this] {
        // The new launcher must find the single-instance rule free, or it would hand its start
        // to this one, which is about to end.
        instanz.reset();
        auto exe = plattform::exe_pfad(plattform::eigene_pid());
        std::error_code ec;
        if (exe) plattform::prozess_starten({*exe, {argumente.begin() + 1, argumente.end()}, std::nullopt, {}}, ec);
        gtk_main_quit();
    });
}

int anwendung_starten(int argc, char** argv, std::string_view update_schluessel) {
    const std::vector<std::string> argumente(argv, argv + argc);
    huelle = new Huelle;
    Huelle& h = *huelle;
    h.argumente = argumente;
    h.update_schluessel = std::string(update_schluessel);
    h.automation = testmodus() && std::find(argumente.begin(), argumente.end(), "--automation") != argumente.end();
    malweg_waehlen();

    h.konfiguration = konfiguration_auf_eigenem_faden();
    h.richtlinie = richtlinie_text(h.konfiguration, h.konfiguration.assets->skript_digests);
    h.tabelle = befehlstabelle();
    if (h.automation) h.tabelle.hinzufuegen(test_befehle());

    // Only outside test mode: set to anything, LAUNCHER_DATEN lets several instances run.
    if (!plattform::umgebung_gesetzt("LAUNCHER_DATEN")) {
        char* ordner = g_get_current_dir();
        h.instanz = Einzelinstanz::beanspruchen(g_get_user_runtime_dir(), h.konfiguration.kennung, argumente, ordner,
                                              [](std::vector<std::string>, std::string) {
                                                  // A second start: the window comes forward.
                                                  im_hauptthread([] { huelle->nach_vorn(); });
                                              });
        g_free(ordner);
        if (!h.instanz) return 0;
    }

    if (!gtk_init_check(&argc, &argv)) {
        const char* anzeige = gdk_get_display_arg_name();
        if (!anzeige) anzeige = std::getenv("DISPLAY");
        toedlich(std::string("Der Launcher konnte nicht starten: cannot open display ") + (anzeige ? anzeige : ""));
    }
    h.kontext = kontext_anlegen(h.konfiguration, h.automation);
    fenster_anlegen(h);
    einrichten(h);
    gtk_main();
    h.beendet = true;
    // The window is gone: the work stops and gets a short while to end at a step; a task
    // that is still inside a step then ends with the process. Files are only ever replaced
    // whole, so none is left half-written either way.
    if (h.kern) h.kern->laufzeit->beenden(SCHLUSS_GRENZE);
    h.aufraeumer.reset();
    h.instanz.reset();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

}  // namespace tarnwick
