// The neutral wire protocol between the page's bridge and a shell: how a message of the page
// is read and how an answer goes back. It knows no toolkit; a shell hands it the message's
// properties as the bytes of their text and sends the answer text it gets back.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "kanal/befehle.hpp"

namespace tarnwick {

// One message of the page: each property as the exact bytes of its UTF-8 text (a NUL is a
// character like any other), none when absent or not a string.
struct Nachricht {
    bool objekt = false;  // whether the message is an object at all
    std::optional<std::string> art;    // "befehl" or "operation"
    std::optional<std::string> name;
    std::optional<std::string> json;   // named arguments as JSON text
    std::optional<std::string> bytes;  // raw arguments as base64
};

// What the shell does with a message.
struct Weisung {
    enum class Art {
        antworten,  // answer `antwort` at once
        operation,  // run the granted page operation `name`, answer with its result
        befehl,     // hand `name` with `argumente` to the dispatcher
    };
    Art art = Art::antworten;
    Rueckgabe antwort;
    std::string name;
    std::variant<json, Bytes> argumente = json::object();
};

// Reads a message of a view: a command only from the shell's own page, an operation only
// when `operation_erlaubt` grants it; everything else is answered "nicht erlaubt". Command
// arguments are read by the strict JSON reader (its depth limit included); unreadable ones
// are answered with "invalid arguments for command <name>: <reason>". Never throws.
Weisung nachricht_lesen(const Nachricht& nachricht, bool eigene_seite,
                        const std::function<bool(const std::string&)>& operation_erlaubt);

// The answer as the bridge reads it: "o" and the JSON text, "f" and the Fehler object, "t"
// and a JSON string (the call is rejected with them), "b" and the bytes in canonical base64
// (which is also the only form in which raw arguments are read).
std::string antwort_text(const Rueckgabe& antwort);

// A rejection with a text; ill-formed UTF-8 in it becomes U+FFFD.
Rueckgabe text_antwort(std::string_view text);

}  // namespace tarnwick
