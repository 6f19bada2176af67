// The start-up benchmark's probe in the main view (test mode only): one line on the error
// output, "erstes_bild <milliseconds since 1970>", when the first frame with a view is painted.
#include <cstdio>

#include "huelle/erstes_bild.hpp"
#include "huelle/huelle_intern.hpp"

namespace tarnwick {

void erstes_bild_melden(WebKitUserContentManager* inhalte) {
    const char* const erlaubt[] = {"tarnwick://localhost/*", nullptr};
    WebKitUserScript* skript = webkit_user_script_new(ERSTES_BILD_SKRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, erlaubt, nullptr);
    webkit_user_content_manager_add_script(inhalte, skript);
    webkit_user_script_unref(skript);
    webkit_user_content_manager_register_script_message_handler(inhalte, "erstesBild");
    g_signal_connect(inhalte, "script-message-received::erstesBild",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* ergebnis, gpointer) {
                         JSCValue* wert = webkit_javascript_result_get_js_value(ergebnis);
                         std::fprintf(stderr, "erstes_bild %.0f\n", jsc_value_to_double(wert));
                         std::fflush(stderr);
                     }),
                     nullptr);
}

}  // namespace tarnwick
