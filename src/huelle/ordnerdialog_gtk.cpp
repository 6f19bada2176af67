// The folder dialog: GTK's native file chooser, shown on the main thread while the calling
// task waits for the answer.
#include <algorithm>
#include <future>
#include <stdexcept>

#include "huelle/huelle_intern.hpp"

namespace tarnwick {
namespace {

using Ergebnis = std::optional<std::filesystem::path>;

struct OffenerDialog {
    Huelle* huelle;
    std::shared_ptr<std::promise<Ergebnis>> versprechen;
};

void geantwortet(GtkNativeDialog* dialog, gint antwort, gpointer zeiger) {
    auto* offen = static_cast<OffenerDialog*>(zeiger);
    Ergebnis gewaehlt;
    if (antwort == GTK_RESPONSE_ACCEPT) {
        if (GFile* datei = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            // No local path (a network location of GVfs): nothing the core could use.
            if (char* pfad = g_file_get_path(datei)) {
                gewaehlt = std::filesystem::path(pfad);
                g_free(pfad);
            }
            g_object_unref(datei);
        }
    }
    auto& offene = offen->huelle->ordnerdialoge;
    offene.erase(std::remove_if(offene.begin(), offene.end(),
                                [dialog](const auto& o) { return GTK_NATIVE_DIALOG(o.dialog) == dialog; }),
                 offene.end());
    offen->versprechen->set_value(std::move(gewaehlt));
    delete offen;
    g_object_unref(dialog);
}

std::vector<GtkWidget*> dateiwahlfenster() {
    std::vector<GtkWidget*> aus;
    GList* fenster = gtk_window_list_toplevels();
    for (GList* f = fenster; f; f = f->next)
        if (GTK_IS_FILE_CHOOSER_DIALOG(f->data)) aus.push_back(GTK_WIDGET(f->data));
    g_list_free(fenster);
    return aus;
}

}  // namespace

std::optional<std::filesystem::path> Huelle::ordner_dialog(const std::optional<std::filesystem::path>& beginn) {
    if (beendet) throw std::runtime_error("the main loop has ended");
    auto versprechen = std::make_shared<std::promise<Ergebnis>>();
    auto antwort = versprechen->get_future();
    im_hauptthread([this, beginn, versprechen] {
        const auto vorher = dateiwahlfenster();
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            nullptr, fenster ? GTK_WINDOW(fenster) : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        if (beginn) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), beginn->c_str());
        auto* offen = new OffenerDialog{this, versprechen};
        g_signal_connect(dialog, "response", G_CALLBACK(geantwortet), offen);
        GtkWidget* eigenes = nullptr;
        for (GtkWidget* w : dateiwahlfenster())
            if (std::find(vorher.begin(), vorher.end(), w) == vorher.end()) eigenes = w;
        ordnerdialoge.push_back({dialog, eigenes});
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    // Only the main loop's copy may keep the promise: if that work is dropped unrun, the
    // wait below ends with a broken promise instead of hanging.
    versprechen.reset();
    try {
        return antwort.get();
    } catch (const std::future_error&) {
        throw std::runtime_error("the folder dialog could not be shown");
    }
}

}  // namespace tarnwick
