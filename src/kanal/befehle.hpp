// The command channel's core side: the table of commands, the decoding of their arguments
// and the dispatcher that the shell calls for every call of the page.
//
// A command is an entry {.name, .koerper}; `koerper(f)` reads from the body's own parameters
// what it needs: the core state (`Kern&`), the app (`App&`), its arguments (one struct with a
// static `felder()` that names each key once, so a misspelt member is a compile error) or the
// call's raw input (`const Roh&`), in any order.
//
//     struct AnmeldenArgumente {
//         std::string mail;
//         std::string passwort;
//         static constexpr auto felder() {
//             return std::tuple{feld("mail", &AnmeldenArgumente::mail),
//                               feld("passwort", &AnmeldenArgumente::passwort)};
//         }
//     };
//     Befehl{.name = "anmelden", .koerper = koerper([](Kern& k, const AnmeldenArgumente& a) {
//         return anmelden(k, a.mail, a.passwort);
//     })}
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "grundlage/fehler.hpp"
#include "kanal/app.hpp"

namespace tarnwick {

struct Kern;  // kern/kern.hpp

using Bytes = std::vector<std::uint8_t>;

// A body's success: null, a value built key by key, a record, or raw bytes.
using Erfolg = std::variant<std::nullptr_t, json, geordnet, Bytes>;

// The call's input for a command that takes it raw: its bytes, or its JSON when it got JSON.
struct Roh {
    std::optional<Bytes> bytes;
    std::optional<json> wert;
};

// One named argument: its key in the call and the member it fills. The member's type gives
// the rule: std::string (a string), std::uint64_t (u64), std::uint32_t (u32), bool, json (a
// map), std::vector<std::string> (a sequence of strings), each also as std::optional (absent
// or null is none); with `leser`, a record read by it (it throws JsonFehler).
template <class S, class T, class W = T>
struct Feld {
    std::string_view name;
    T S::*glied;
    W (*leser)(const json&) = nullptr;
};
template <class S, class T>
constexpr Feld<S, T> feld(std::string_view name, T S::*glied) {
    return {name, glied};
}
template <class S, class T>
constexpr Feld<S, T> feld(std::string_view name, T S::*glied, T (*leser)(const json&)) {
    return {name, glied, leser};
}
template <class S, class T>
constexpr Feld<S, std::optional<T>, T> feld(std::string_view name, std::optional<T> S::*glied,
                                            T (*leser)(const json&)) {
    return {name, glied, leser};
}

// The arguments of a command that takes none.
struct KeineArgumente {
    static constexpr auto felder() { return std::tuple{}; }
};

// What the dispatcher hands a body.
struct Aufrufkontext {
    App& app;
    std::shared_ptr<Kern> kern;
    std::variant<json, Bytes>& eingang;
    std::string_view befehl;
};

// A body with what it needs: the dispatcher gives it the core state and the app only when
// it asks for them.
struct Koerper {
    std::function<Erfolg(Aufrufkontext&)> ausfuehren;
    bool kern = false;
    bool app = false;
    bool roh = false;                     // takes the call's raw input instead of named arguments
    std::vector<std::string> argumente;  // the keys it reads, in their order
};

struct Befehl {
    std::string name;
    Koerper koerper;
};

namespace kanal_intern {

// A rejection of the call's arguments: answered with this text, no body runs.
struct Ablehnung {
    std::string text;
};

[[noreturn]] void falsch(std::string_view befehl, std::string_view name, const std::string& beschreibung);
[[noreturn]] void fehlt(std::string_view befehl, std::string_view name);
[[noreturn]] void bytes_statt_wert(std::string_view befehl, std::string_view name);

void lesen(std::string_view befehl, std::string_view name, const json& wert, std::string& ziel);
void lesen(std::string_view befehl, std::string_view name, const json& wert, std::uint64_t& ziel);
void lesen(std::string_view befehl, std::string_view name, const json& wert, std::uint32_t& ziel);
void lesen(std::string_view befehl, std::string_view name, const json& wert, bool& ziel);
void lesen(std::string_view befehl, std::string_view name, const json& wert, json& ziel);
void lesen(std::string_view befehl, std::string_view name, const json& wert, std::vector<std::string>& ziel);

template <class T>
struct ist_optional : std::false_type {};
template <class T>
struct ist_optional<std::optional<T>> : std::true_type {};

template <class S, class T, class W>
void feld_lesen(std::string_view befehl, const std::variant<json, Bytes>& eingang, const Feld<S, T, W>& f, S& aus) {
    if (std::holds_alternative<Bytes>(eingang)) bytes_statt_wert(befehl, f.name);
    const json& objekt = std::get<json>(eingang);
    const json* wert = nullptr;
    if (objekt.is_object())
        if (auto it = objekt.find(f.name); it != objekt.end() && !it->is_null()) wert = &*it;
    T& ziel = aus.*(f.glied);
    if (!wert) {
        if constexpr (ist_optional<T>::value) {
            ziel.reset();
            return;
        } else {
            fehlt(befehl, f.name);
        }
    }
    if (f.leser) {
        try {
            ziel = f.leser(*wert);
        } catch (const JsonFehler& e) {
            falsch(befehl, f.name, e.meldung);
        }
        return;
    }
    if constexpr (ist_optional<T>::value) {
        using V = typename T::value_type;
        if constexpr (requires(V& w) { lesen(befehl, f.name, *wert, w); }) {
            V w{};
            lesen(befehl, f.name, *wert, w);
            ziel = std::move(w);
        }
    } else if constexpr (requires { lesen(befehl, f.name, *wert, ziel); }) {
        lesen(befehl, f.name, *wert, ziel);
    }
}

template <class A>
A argumente_lesen(std::string_view befehl, const std::variant<json, Bytes>& eingang) {
    A aus{};
    std::apply([&](const auto&... f) { (feld_lesen(befehl, eingang, f, aus), ...); }, A::felder());
    return aus;
}

template <class A>
std::vector<std::string> argument_namen() {
    std::vector<std::string> namen;
    std::apply([&](const auto&... f) { (namen.emplace_back(f.name), ...); }, A::felder());
    return namen;
}

template <class P>
using Art = std::remove_cvref_t<P>;

template <class T>
void namen_anhaengen(std::vector<std::string>& namen) {
    if constexpr (!std::is_same_v<T, Kern> && !std::is_same_v<T, App> && !std::is_same_v<T, Roh>) {
        auto n = argument_namen<T>();
        namen.insert(namen.end(), n.begin(), n.end());
    }
}

template <class P>
decltype(auto) teil(Aufrufkontext& k) {
    using T = Art<P>;
    if constexpr (std::is_same_v<T, Kern>) {
        return *k.kern;
    } else if constexpr (std::is_same_v<T, App>) {
        return static_cast<App&>(k.app);
    } else if constexpr (std::is_same_v<T, Roh>) {
        Roh r;
        if (auto* b = std::get_if<Bytes>(&k.eingang)) r.bytes = std::move(*b);
        else r.wert = std::get<json>(k.eingang);
        return r;
    } else {
        return argumente_lesen<T>(k.befehl, k.eingang);
    }
}

template <class T>
struct signatur;
template <class R, class... P>
struct signatur<R (*)(P...)> {
    using ergebnis = R;
    using parameter = std::tuple<P...>;
};
template <class C, class R, class... P>
struct signatur<R (C::*)(P...) const> : signatur<R (*)(P...)> {};
template <class C, class R, class... P>
struct signatur<R (C::*)(P...)> : signatur<R (*)(P...)> {};

template <class F>
struct signatur_von : signatur<decltype(&F::operator())> {};
template <class R, class... P>
struct signatur_von<R (*)(P...)> : signatur<R (*)(P...)> {};

template <class F, class... P>
Koerper koerper_aus(F f, std::tuple<P...>*) {
    Koerper k;
    k.kern = (std::is_same_v<Art<P>, Kern> || ...);
    k.app = (std::is_same_v<Art<P>, App> || ...);
    k.roh = (std::is_same_v<Art<P>, Roh> || ...);
    (namen_anhaengen<Art<P>>(k.argumente), ...);
    using R = typename signatur_von<F>::ergebnis;
    k.ausfuehren = [f = std::move(f)](Aufrufkontext& kontext) -> Erfolg {
        // The arguments are decoded before the body runs: a rejection runs nothing.
        std::tuple<decltype(teil<P>(kontext))...> teile{teil<P>(kontext)...};
        if constexpr (std::is_void_v<R>) {
            std::apply(f, std::move(teile));
            return nullptr;
        } else {
            return Erfolg(std::apply(f, std::move(teile)));
        }
    };
    return k;
}

}  // namespace kanal_intern

// The body entry of a command, from a function or lambda whose parameters say what it needs.
template <class F>
Koerper koerper(F f) {
    using P = typename kanal_intern::signatur_von<std::decay_t<F>>::parameter;
    return kanal_intern::koerper_aus(std::move(f), static_cast<P*>(nullptr));
}

class Befehlstabelle {
public:
    void hinzufuegen(Befehl befehl);
    void hinzufuegen(std::vector<Befehl> befehle);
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

// How long a call may wait for a thread of the run's pool before it is answered with
// Fehler "intern" instead; as long as a request of the server client may take.
inline constexpr std::chrono::seconds AUFRUF_WARTEFRIST{60};

// Takes charge of the call and returns true, or returns false for an unknown name (the
// shell then answers with `nicht_gefunden`). Never blocks: the body runs as a task of the
// core state's pool; the call is answered exactly once whatever happens.
bool befehl_verteilen(const Befehlstabelle& tabelle, const std::shared_ptr<Kern>& kern, App& app, Aufruf aufruf);

// The answer of one call, run here on the calling thread: the body's result or its
// rejection. Never throws.
Rueckgabe befehl_ausfuehren(const Befehl& befehl, const std::shared_ptr<Kern>& kern, App& app,
                            std::variant<json, Bytes> argumente);

// The shell's not-found answer for a name (a JSON string).
Rueckgabe nicht_gefunden(const std::string& name);

// The program's table, built once from every module's commands.
const Befehlstabelle& befehlstabelle();

}  // namespace tarnwick
