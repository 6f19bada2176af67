// The command channel's core side: the table of commands, the decoding of their arguments
// and the dispatcher that the shell calls for every call of the page.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "grundlage/fehler.hpp"
#include "kanal/app.hpp"

namespace tarnwick {

struct Kern;  // kern/kern.hpp

using Bytes = std::vector<std::uint8_t>;

enum class Art {
    Text,
    OptText,
    Zahl,       // unsigned 64-bit integer
    OptZahl,
    OptZahl32,  // optional unsigned 32-bit integer
    Wahrheit,
    OptObjekt,
    OptTexte,   // optional list of texts
    Datensatz,  // decoded by the parameter's reader
    OptDatensatz,
};

// A record reader: decodes the value or throws JsonFehler.
using Datensatzleser = std::function<std::any(const json&)>;

struct Parameter {
    std::string name;
    Art art;
    Datensatzleser leser = {};
};

// The decoded named arguments of one call.
class Argumente {
public:
    const std::string& text(const std::string& name) const { return std::any_cast<const std::string&>(wert(name)); }
    std::optional<std::string> opt_text(const std::string& name) const { return opt<std::string>(name); }
    std::uint64_t zahl(const std::string& name) const { return std::any_cast<std::uint64_t>(wert(name)); }
    std::optional<std::uint64_t> opt_zahl(const std::string& name) const { return opt<std::uint64_t>(name); }
    std::optional<std::uint32_t> opt_zahl32(const std::string& name) const { return opt<std::uint32_t>(name); }
    bool wahrheit(const std::string& name) const { return std::any_cast<bool>(wert(name)); }
    std::optional<json> opt_objekt(const std::string& name) const { return opt<json>(name); }
    std::optional<std::vector<std::string>> opt_texte(const std::string& name) const {
        return opt<std::vector<std::string>>(name);
    }
    template <class T>
    const T& datensatz(const std::string& name) const { return std::any_cast<const T&>(wert(name)); }
    template <class T>
    std::optional<T> opt_datensatz(const std::string& name) const { return opt<T>(name); }

    void setzen(const std::string& name, std::any wert) { werte_[name] = std::move(wert); }

private:
    const std::any& wert(const std::string& name) const { return werte_.at(name); }
    template <class T>
    std::optional<T> opt(const std::string& name) const {
        auto it = werte_.find(name);
        if (it == werte_.end() || !it->second.has_value()) return std::nullopt;
        return std::any_cast<const T&>(it->second);
    }
    std::map<std::string, std::any> werte_;
};

// What a body receives: the app (when its entry says so), the core state (likewise), the
// decoded arguments, and for the raw-byte command the call's bytes.
struct Aufrufkontext {
    App* app = nullptr;
    std::shared_ptr<Kern> kern;
    Argumente argumente;
    std::optional<Bytes> roh;
    std::optional<json> roh_json;  // the arguments when a raw-byte command got JSON
};

// A body's success: null, a value built key by key, a record, or raw bytes.
using Erfolg = std::variant<std::nullptr_t, json, geordnet, Bytes>;

struct Befehl {
    std::string name;
    bool app = false;
    bool kern = false;
    std::vector<Parameter> parameter;
    // Throws Fehler to reject the call.
    std::function<Erfolg(Aufrufkontext&)> koerper;
    bool roh = false;  // takes the call's raw body instead of named arguments
};

class Befehlstabelle {
public:
    void hinzufuegen(Befehl befehl);
    const Befehl* finden(std::string_view name) const;

private:
    std::map<std::string, Befehl, std::less<>> befehle_;
};

// One answer to the page.
struct Rueckgabe {
    enum class Art {
        Erfolg,  // `json`: the result as JSON text
        Bytes,   // `bytes`
        Fehler,  // `json`: the Fehler object as JSON text; the call is rejected with it
        Text,    // `json`: a JSON string; the call is rejected with it
    };
    Art art = Art::Erfolg;
    std::string json;
    Bytes bytes;
};

// A call as the shell hands it over. `antworten` is called exactly once.
struct Aufruf {
    std::string fenster;  // label of the calling web view
    std::string name;
    std::variant<json, Bytes> argumente;
    std::function<void(Rueckgabe)> antworten;
};

// Takes charge of the call and returns true, or returns false for an unknown name (the
// shell then answers with `nicht_gefunden`). Never blocks: the body runs as a task.
bool befehl_verteilen(const Befehlstabelle& tabelle, const std::shared_ptr<Kern>& kern, App& app, Aufruf aufruf);

// The shell's not-found answer for a name (a JSON string).
Rueckgabe nicht_gefunden(const std::string& name);

// The program's table, built once from every module's commands.
const Befehlstabelle& befehlstabelle();

}  // namespace tarnwick
