// The yardstick of the start-up benchmark: a bare WebKitGTK window of the launcher's size that
// loads one static page, with the same probe as the launcher's main view. Prints
// "erstes_bild <milliseconds since 1970>" on the error output when its first frame is painted.
#include <cstdio>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "huelle/erstes_bild.hpp"

namespace {

constexpr const char* SEITE =
    "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Tarnwick Launcher</title></head>"
    "<body><main id=\"haupt\"><div class=\"ansicht\"><h1>Tarnwick Launcher</h1>"
    "<p>Eine statische Seite.</p></div></main></body></html>";

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitUserContentManager* inhalte = webkit_user_content_manager_new();
    WebKitUserScript* skript = webkit_user_script_new(tarnwick::ERSTES_BILD_SKRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(inhalte, skript);
    webkit_user_script_unref(skript);
    webkit_user_content_manager_register_script_message_handler(inhalte, "erstesBild");
    g_signal_connect(inhalte, "script-message-received::erstesBild",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* ergebnis, gpointer) {
                         std::fprintf(stderr, "erstes_bild %.0f\n",
                                      jsc_value_to_double(webkit_javascript_result_get_js_value(ergebnis)));
                         std::fflush(stderr);
                     }),
                     nullptr);

    GtkWidget* fenster = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(fenster), 1280, 800);
    g_signal_connect(fenster, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    auto* ansicht = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", inhalte, nullptr));
    g_object_unref(inhalte);
    gtk_container_add(GTK_CONTAINER(fenster), GTK_WIDGET(ansicht));
    webkit_web_view_load_html(ansicht, SEITE, "http://localhost/");
    gtk_widget_show_all(fenster);
    gtk_main();
    return 0;
}
