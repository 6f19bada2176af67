// What the core needs of the app shell. The shell implements it on GTK and WebKit; tests
// replace it with a recording fake. The core never includes GTK or WebKit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grundlage/fehler.hpp"

namespace tarnwick {

// An update that the shell's updater found: its version and its release notes.
struct Aktualisierung {
    std::string version;
    std::optional<std::string> hinweise;
};

// Each piece of the update's download: its length, and the whole length the download's
// reply announces (none when it announces none).
using Updatestueck = std::function<void(std::uint64_t laenge, std::optional<std::uint64_t> gesamt)>;

// The shell's signed updater for one list of feed addresses, checking against the public key
// built into the program.
class Updater {
public:
    virtual ~Updater() = default;
    // Asks the feeds; none when none offers a newer launcher. Throws std::runtime_error with
    // the updater's text.
    virtual std::optional<Aktualisierung> pruefen() = 0;
    // Downloads what the last `pruefen` found, checks its signature against the built-in key
    // and, only when it holds, installs it; nothing is run otherwise. Throws
    // std::runtime_error with the updater's text.
    virtual void installieren(const Updatestueck& stueck) = 0;
};

// The one filter of a file dialog: its name and the file-name extensions it shows (without
// the dot, any letter case matching).
struct Dateifilter {
    std::string name;
    std::vector<std::string> endungen;
};

// What a window of outside pages does with a navigation of its page's main frame.
enum class Navigation {
    erlauben,
    verweigern,
    schliessen,  // refused, and the window closes (a normal close) once the handler has returned
};

// A window of the shell that shows outside pages in a web view of its own, with neither the
// page channel nor events.
struct Webfenster {
    std::string label;
    std::string adresse;
    std::string titel;
    int breite = 0, hoehe = 0;          // inner size in logical pixels
    int min_breite = 0, min_hoehe = 0;  // smallest inner size
    std::string besitzer;               // the window it belongs to and stays above; empty: none
    // None: centred on the screen. Set: at the owner's outer position moved by these logical
    // pixels; without the owner neither placed nor centred.
    std::optional<std::pair<int, int>> versatz;
    // Each navigation of the page's main frame; frames inside the page load as it wants.
    // Called on the thread that owns the windows; must decide at once.
    std::function<Navigation(const std::string& adresse)> navigation;
    // Each request of the page for a new window; none is ever opened. Same thread.
    std::function<void(const std::string& adresse)> neues_fenster;
    // Once, when the window has been destroyed, for whatever reason. Same thread.
    std::function<void()> zerstoert;
};

// A rectangle in logical pixels, measured from the top left corner of a window's content.
struct Bereich {
    double x = 0, y = 0, b = 0, h = 0;

    bool operator==(const Bereich&) const = default;
};

// A web view of outside pages laid over the page of a window of the shell, as its child:
// with neither the page channel nor events, and with website data of its own (cookies,
// storage, cache) that no other view shares and that is never kept on disk.
struct Kindansicht {
    std::string label;
    std::string adresse;
    std::string fenster;  // the window it lies in
    Bereich bereich;
    // Each navigation of the view's main frame (`schliessen` counts as `verweigern`); frames
    // inside the page load as it wants. Called on the thread that owns the windows.
    std::function<Navigation(const std::string& adresse)> navigation;
    // Each request of the page for a new window; none is ever opened. Same thread.
    std::function<void(const std::string& adresse)> neues_fenster;
};

class App {
public:
    virtual ~App() = default;

    // Sends a named event with its JSON payload to the page of window "main" (no other web
    // view gets events). May be called from any thread; a failure is ignored.
    virtual void ereignis(const std::string& name, const std::string& json_text) = 0;

    // Restores the window with this label when it is minimised, shows it and gives it the
    // input focus. Returns false when there is no such window; other failures are ignored.
    virtual bool fenster_vorholen(const std::string& label) = 0;

    // Destroys a window of outside pages with the same label at once (its `zerstoert` runs),
    // then creates and shows this one; waits for the thread that owns the windows. Throws
    // std::runtime_error with the shell's text when the window cannot be created.
    virtual void webfenster_oeffnen(Webfenster fenster) = 0;

    // Asks the window of outside pages with this label to close, as its close button does.
    // Nothing when there is none. Returns at once.
    virtual void webfenster_schliessen(const std::string& label) = 0;

    // Creates and shows the child view; waits for the thread that owns the windows. Throws
    // std::runtime_error with the shell's text when a view with its label exists already,
    // when its window is missing, or when it cannot be created.
    virtual void kindansicht_anlegen(Kindansicht ansicht) = 0;
    // Whether a child view with this label exists. Any thread.
    virtual bool kindansicht_da(const std::string& label) = 0;
    // Moves the child view to `bereich` and shows it; its page stays. Waits like
    // `kindansicht_anlegen`. Throws std::runtime_error with the shell's text when there is
    // no such view or the shell refuses.
    virtual void kindansicht_zeigen(const std::string& label, const Bereich& bereich) = 0;
    // Hides the child view; its page stays. Nothing when there is none. Returns at once.
    virtual void kindansicht_verbergen(const std::string& label) = 0;
    // Loads `adresse` into the child view (its navigation handler judges it as any other).
    // Nothing when there is none. Returns at once.
    virtual void kindansicht_laden(const std::string& label, const std::string& adresse) = 0;
    // Destroys the child view and forgets its label. Nothing when there is none. Waits like
    // `kindansicht_anlegen`, so that a later `kindansicht_anlegen` finds the label free.
    virtual void kindansicht_schliessen(const std::string& label) = 0;

    // The native handle of the window with this label; none when there is no such window
    // (also while it is being torn down). Throws std::runtime_error with the shell's text
    // when the window has no native handle. Any thread.
    virtual std::optional<std::uint64_t> fenster_handle(const std::string& label) = 0;

    // Hands the showing of the window's system menu (at the pointer, or at the window's
    // corner) to the thread that owns the windows and returns at once. Throws
    // std::runtime_error with the shell's text when that thread cannot take the work.
    virtual void systemmenue_zeigen(std::uint64_t handle, bool an_maus) = 0;

    // Shows the system's dialog for choosing one folder (no title or filter of the core's),
    // opened in `beginn` when given, else where the system chooses, and waits until the user
    // answers. Returns the chosen folder, or none when the user cancels or the choice is no
    // local path. Throws std::runtime_error with the shell's text when the dialog cannot be
    // shown. Blocks: call it from a task, never from the thread that owns the windows.
    virtual std::optional<std::filesystem::path> ordner_dialog(const std::optional<std::filesystem::path>& beginn) = 0;

    // Shows the system's dialog for opening files (no title or start folder of the core's) with
    // the one filter, several files at once when `mehrere`, and waits until the user answers.
    // Returns the chosen files in the dialog's order: empty when the user cancels; a choice
    // that is no local path is left out. Throws std::runtime_error with the shell's text when
    // the dialog cannot be shown. Blocks like `ordner_dialog`.
    virtual std::vector<std::filesystem::path> dateien_dialog(const Dateifilter& filter, bool mehrere) = 0;

    // The feed addresses of the updater's configuration (the built-in server's feed).
    virtual std::vector<std::string> update_feeds() = 0;
    // The updater for these feeds. Throws std::invalid_argument for an address it cannot
    // read, std::runtime_error with its text when it refuses the list or cannot be built.
    virtual std::unique_ptr<Updater> updater_bauen(const std::vector<std::string>& feeds) = 0;
    // Ends the program with `code`, as closing the window does. Throws std::runtime_error
    // when the shell cannot take the request.
    virtual void beenden(int code) = 0;
    // Starts the launcher anew with its own executable and arguments, and ends this one.
    virtual void neu_starten() = 0;
};

inline void ereignis_senden(App& app, const std::string& name, const json& nutzlast) {
    app.ereignis(name, nutzlast.dump());
}
inline void ereignis_senden(App& app, const std::string& name, const geordnet& nutzlast) {
    app.ereignis(name, nutzlast.dump());
}

}  // namespace tarnwick
