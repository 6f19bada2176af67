// What the core needs of the app shell. The shell implements it on GTK and WebKit; tests
// replace it with a recording fake. The core never includes GTK or WebKit.
#pragma once

#include <string>

#include "fehler.hpp"

namespace tarnwick {

class App {
public:
    virtual ~App() = default;

    // Sends a named event with its JSON payload to every web view; only the main page
    // listens. May be called from any thread; a failure is ignored.
    virtual void ereignis(const std::string& name, const std::string& json_text) = 0;

    // Restores the window with this label when it is minimised and gives it the input focus.
    // Returns false when there is no such window; other failures are ignored.
    virtual bool fenster_vorholen(const std::string& label) = 0;
};

inline void ereignis_senden(App& app, const std::string& name, const json& nutzlast) {
    app.ereignis(name, nutzlast.dump());
}
inline void ereignis_senden(App& app, const std::string& name, const geordnet& nutzlast) {
    app.ereignis(name, nutzlast.dump());
}

}  // namespace tarnwick
