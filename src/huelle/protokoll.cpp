#include "huelle/protokoll.hpp"

#include "grundlage/base64.hpp"
#include "grundlage/json.hpp"

namespace tarnwick {

Rueckgabe text_antwort(std::string_view text) {
    return {Rueckgabe::Art::Text, json_kompakt_ersetzt(json(std::string(text))), {}};
}

std::string antwort_text(const Rueckgabe& r) {
    switch (r.art) {
        case Rueckgabe::Art::Bytes:
            return "b" + base64_schreiben(std::string_view(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()));
        case Rueckgabe::Art::Erfolg: return "o" + r.json;
        case Rueckgabe::Art::Fehler: return "f" + r.json;
        case Rueckgabe::Art::Text: return "t" + r.json;
    }
    return "t" + text_antwort("nicht erlaubt").json;
}

Weisung nachricht_lesen(const Nachricht& n, bool eigene_seite,
                        const std::function<bool(const std::string&)>& operation_erlaubt) {
    Weisung a;
    a.antwort = text_antwort("nicht erlaubt");
    if (!n.objekt) return a;
    const std::string art = n.art.value_or("");
    const std::string name = n.name.value_or("");
    if (art == "operation") {
        if (!operation_erlaubt(name)) return a;
        a.art = Weisung::Art::operation;
        a.name = name;
        return a;
    }
    if (art != "befehl" || !eigene_seite) return a;
    // Typed arrays do not survive the message's serialisation: bytes travel as base64.
    if (n.bytes) {
        auto bytes = base64_lesen(*n.bytes);
        if (!bytes) {
            a.antwort = text_antwort("invalid arguments for command " + name + ": not base64");
            return a;
        }
        a.argumente = Bytes(bytes->begin(), bytes->end());
    } else {
        try {
            a.argumente = json_parsen(n.json.value_or(""));
        } catch (const JsonFehler& e) {
            std::string grund = e.meldung;
            if (e.zeile) grund += " at line " + std::to_string(e.zeile) + " column " + std::to_string(e.spalte);
            a.antwort = text_antwort("invalid arguments for command " + name + ": " + grund);
            return a;
        }
    }
    a.art = Weisung::Art::befehl;
    a.name = name;
    return a;
}

}  // namespace tarnwick
