// The file and folder dialogs: GTK's native file chooser, shown on the main thread while the
// calling task waits for the answer.
#include <algorithm>
#include <future>
#include <stdexcept>

#include "huelle/huelle_intern.hpp"

namespace tarnwick {
namespace {

using Ergebnis = std::vector<std::filesystem::path>;

struct OffenerDialog {
    Huelle* huelle;
    std::shared_ptr<std::promise<Ergebnis>> versprechen;
};

void geantwortet(GtkNativeDialog* dialog, gint antwort, gpointer zeiger) {
    auto* offen = static_cast<OffenerDialog*>(zeiger);
    Ergebnis gewaehlt;
    if (antwort == GTK_RESPONSE_ACCEPT) {
        GSList* dateien = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
        for (GSList* d = dateien; d; d = d->next) {
            // No local path (a network location of GVfs): nothing the core could use.
            if (char* pfad = g_file_get_path(G_FILE(d->data))) {
                gewaehlt.emplace_back(pfad);
                g_free(pfad);
            }
        }
        g_slist_free_full(dateien, g_object_unref);
    }
    auto& offene = offen->huelle->dateidialoge;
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

// "*.pdf" as "*.[pP][dD][fF]": GTK's patterns tell case apart, the extensions of a filter do not.
std::string muster(std::string_view endung) {
    std::string aus = "*.";
    for (char c : endung) {
        const char klein = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        const char gross = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (klein == gross) {
            if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') aus += '\\';
            aus += c;
        } else {
            aus += '[';
            aus += klein;
            aus += gross;
            aus += ']';
        }
    }
    return aus;
}

struct Dialogwunsch {
    GtkFileChooserAction aktion;
    std::optional<std::filesystem::path> beginn;
    std::optional<Dateifilter> filter;
    bool mehrere = false;
};

Ergebnis dialog_zeigen(Huelle& huelle, Dialogwunsch wunsch) {
    if (huelle.beendet) throw std::runtime_error("the main loop has ended");
    auto versprechen = std::make_shared<std::promise<Ergebnis>>();
    auto antwort = versprechen->get_future();
    im_hauptthread([h = &huelle, wunsch = std::move(wunsch), versprechen] {
        const auto vorher = dateiwahlfenster();
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            nullptr, h->fenster ? GTK_WINDOW(h->fenster) : nullptr, wunsch.aktion, nullptr, nullptr);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        if (wunsch.beginn) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), wunsch.beginn->c_str());
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), wunsch.mehrere ? TRUE : FALSE);
        if (wunsch.filter) {
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, wunsch.filter->name.c_str());
            for (const auto& endung : wunsch.filter->endungen) gtk_file_filter_add_pattern(filter, muster(endung).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the filter
        }
        auto* offen = new OffenerDialog{h, versprechen};
        g_signal_connect(dialog, "response", G_CALLBACK(geantwortet), offen);
        GtkWidget* eigenes = nullptr;
        for (GtkWidget* w : dateiwahlfenster())
            if (std::find(vorher.begin(), vorher.end(), w) == vorher.end()) eigenes = w;
        h->dateidialoge.push_back({dialog, eigenes});
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    });
    // Only the main loop's copy may keep the promise: if that work is dropped unrun, the
    // wait below ends with a broken promise instead of hanging.
    versprechen.reset();
    try {
        return antwort.get();
    } catch (const std::future_error&) {
        throw std::runtime_error("the file dialog could not be shown");
    }
}

}  // namespace

std::optional<std::filesystem::path> Huelle::ordner_dialog(const std::optional<std::filesystem::path>& beginn) {
    auto gewaehlt = dialog_zeigen(*this, {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, beginn, std::nullopt, false});
    if (gewaehlt.empty()) return std::nullopt;
    return std::move(gewaehlt.front());
}

std::vector<std::filesystem::path> Huelle::dateien_dialog(const Dateifilter& filter, bool mehrere) {
    auto gewaehlt = dialog_zeigen(*this, {GTK_FILE_CHOOSER_ACTION_OPEN, std::nullopt, filter, mehrere});
    if (!mehrere && gewaehlt.size() > 1) gewaehlt.resize(1);
    return gewaehlt;
}

}  // namespace tarnwick
