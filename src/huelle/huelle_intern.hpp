// The shell's state, shared by its GTK files. Everything here lives on the main thread
// unless a member says otherwise.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "grundlage/laufzeit.hpp"
#include "kanal/app.hpp"
#include "kanal/befehle.hpp"
#include "huelle/konfiguration.hpp"

namespace tarnwick {

class Aufraeumer;
class Einzelinstanz;

// How long the work of the run may take to stop once the window has closed.
inline constexpr std::chrono::milliseconds SCHLUSS_GRENZE{2000};

// The page's origin: a scheme of the shell's own.
inline constexpr const char* SCHEMA = "tarnwick";
inline constexpr const char* URSPRUNG = "tarnwick://localhost";

// What a test may ask about the last system menu.
struct Menuestand {
    bool offen = false;
    std::vector<std::pair<std::string, bool>> eintraege;  // text, enabled
    int x = 0, y = 0;  // the menu's top-left in screen pixels
};

class Huelle : public App {
public:
    Konfiguration konfiguration;
    std::string richtlinie;
    Befehlstabelle tabelle;
    std::shared_ptr<Kern> kern;
    std::unique_ptr<Aufraeumer> aufraeumer;  // the clean-up thread of the temporary folders
    std::unique_ptr<Einzelinstanz> instanz;  // the single-instance rule's hold, outside test mode
    std::vector<std::string> argumente;      // the program's own, for a restart
    std::string update_schluessel;           // the build's key of signed updates
    bool automation = false;
    int ecken = 3;  // recorded only: Linux has no corner preference

    GtkWidget* fenster = nullptr;  // window "main"
    GtkWidget* ueberlage = nullptr;  // holds the main view, and the child views over it
    WebKitWebView* ansicht = nullptr;
    WebKitWebContext* kontext = nullptr;
    GtkWidget* menue = nullptr;

    // Any thread.
    void ereignis(const std::string& name, const std::string& json_text) override;
    bool fenster_vorholen(const std::string& label) override;
    std::optional<std::uint64_t> fenster_handle(const std::string& label) override;
    void systemmenue_zeigen(std::uint64_t handle, bool an_maus) override;
    std::optional<std::filesystem::path> ordner_dialog(const std::optional<std::filesystem::path>& beginn) override;
    std::vector<std::filesystem::path> dateien_dialog(const Dateifilter& filter, bool mehrere) override;
    std::vector<std::string> update_feeds() override;
    std::unique_ptr<Updater> updater_bauen(const std::vector<std::string>& feeds) override;
    void beenden(int code) override;
    void neu_starten() override;
    void webfenster_oeffnen(Webfenster fenster) override;
    void webfenster_schliessen(const std::string& label) override;
    bool webfenster_vorholen(const std::string& label);  // false when there is none
    void kindansicht_anlegen(Kindansicht ansicht) override;
    bool kindansicht_da(const std::string& label) override;
    void kindansicht_zeigen(const std::string& label, const Bereich& bereich) override;
    void kindansicht_verbergen(const std::string& label) override;
    void kindansicht_laden(const std::string& label, const std::string& adresse) override;
    void kindansicht_schliessen(const std::string& label) override;

    // Main thread.
    void handle_merken();  // after the window is realised
    void nach_vorn();      // un-minimise, show, focus
    void fenster_weg();
    bool eigene_seite() const;  // the main view shows the embedded page
    void menue_oeffnen(bool an_maus);
    Menuestand menue_abfragen_und_schliessen();
    // File and folder dialogs shown and not yet answered, oldest first, each with the window
    // of GTK's own dialog that shows it (none when a desktop portal does).
    struct Dateidialog {
        GtkFileChooserNative* dialog;
        GtkWidget* fenster;
    };
    std::vector<Dateidialog> dateidialoge;
    // The open windows of outside pages by label (webfenster_gtk.cpp), and their labels for
    // any thread.
    struct Webansicht;
    std::map<std::string, Webansicht*> webfenster;
    Geschuetzt<std::set<std::string>> webfenster_labels;
    // The child views over the main view by label, and their labels for any thread.
    std::map<std::string, Webansicht*> kindansichten;
    Geschuetzt<std::set<std::string>> kindansicht_labels;

    // Set when the main loop has ended; work can no longer be handed to it.
    std::atomic<bool> beendet{false};

private:
    std::mutex m_;
    bool fenster_da_ = false;
    std::optional<std::uint64_t> handle_;
};

// Runs `arbeit` on the main loop (any thread). Once the main loop has ended the work is
// dropped unrun.
void im_hauptthread(std::function<void()> arbeit);

// Runs `f` on the main loop and waits for its value, or rethrows what it threw. Only the work
// holds the promise: work that is dropped unrun ends the wait with std::runtime_error instead
// of hanging. Never call it on the main loop's own thread.
template <class F>
auto im_hauptthread_warten(F f) -> decltype(f()) {
    using T = decltype(f());
    auto versprechen = std::make_shared<std::promise<T>>();
    auto ergebnis = versprechen->get_future();
    im_hauptthread([versprechen, f = std::move(f)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                f();
                versprechen->set_value();
            } else {
                versprechen->set_value(f());
            }
        } catch (...) {
            versprechen->set_exception(std::current_exception());
        }
    });
    // Only the main loop's copy may keep the promise: work dropped unrun breaks it.
    versprechen.reset();
    try {
        return ergebnis.get();
    } catch (const std::future_error&) {
        throw std::runtime_error("the main loop did not run the work");
    }
}

// The container of the main view in which child views lie over it (main thread).
GtkWidget* ueberlage_bauen(Huelle& h);

// What a test may read of a window of outside pages or a child view (main thread); null
// when there is none.
json webfenster_zustand(Huelle& h, const std::string& label);
// Asks for a new inner size of that window, as a user dragging its edge would.
void webfenster_groesse(Huelle& h, const std::string& label, int breite, int hoehe);

// Test-only commands of the windows of outside pages.
Befehl test_webfenster_befehl();
Befehl test_webfenster_groesse_befehl();
Befehl test_fensterbild_befehl();

// Test-only commands, added to the table with --automation in test mode.
std::vector<Befehl> test_befehle();

// For the start-up benchmark, in test mode with TARNWICK_ERSTES_BILD set: the main view
// reports on the error output when it first painted a frame with a view in its centre.
void erstes_bild_melden(WebKitUserContentManager* inhalte);

}  // namespace tarnwick
