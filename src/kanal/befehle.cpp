#include "kanal/befehle.hpp"

#include "grundlage/json.hpp"
#include "grundlage/laufzeit.hpp"

namespace tarnwick {
namespace {

Rueckgabe text_rueckgabe(const std::string& text) {
    return {Rueckgabe::Art::Text, json(text).dump(), {}};
}

std::string art_beschreibung(const json& wert) {
    switch (wert.type()) {
        case json::value_t::number_float: return "floating point `" + wert.dump() + "`";
        case json::value_t::number_integer: return "integer `" + wert.dump() + "`";
        case json::value_t::number_unsigned: return "integer `" + wert.dump() + "`";
        case json::value_t::string: return "string " + wert.dump();
        case json::value_t::boolean: return "boolean `" + wert.dump() + "`";
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "null";
    }
}

struct Ablehnung {
    std::string text;
};

[[noreturn]] void falsch(const Befehl& b, const Parameter& p, const std::string& beschreibung) {
    throw Ablehnung{"invalid args `" + p.name + "` for command `" + b.name + "`: " + beschreibung};
}

[[noreturn]] void erwartet(const Befehl& b, const Parameter& p, const json& wert, const char* was) {
    falsch(b, p, "invalid type: " + art_beschreibung(wert) + ", expected " + was);
}

bool ist_optional(Art art) {
    switch (art) {
        case Art::OptText:
        case Art::OptZahl:
        case Art::OptZahl32:
        case Art::OptObjekt:
        case Art::OptTexte:
        case Art::OptDatensatz: return true;
        default: return false;
    }
}

std::any dekodieren(const Befehl& b, const Parameter& p, const json& wert) {
    switch (p.art) {
        case Art::Text:
        case Art::OptText:
            if (!wert.is_string()) erwartet(b, p, wert, "a string");
            return wert.get<std::string>();
        case Art::Zahl:
        case Art::OptZahl:
            if (wert.is_number_integer() && !wert.is_number_unsigned() && wert.get<std::int64_t>() < 0)
                falsch(b, p, "invalid value: integer `" + wert.dump() + "`, expected u64");
            if (!wert.is_number_integer()) erwartet(b, p, wert, "u64");
            return wert.get<std::uint64_t>();
        case Art::OptZahl32: {
            if (wert.is_number_integer() && !wert.is_number_unsigned() && wert.get<std::int64_t>() < 0)
                falsch(b, p, "invalid value: integer `" + wert.dump() + "`, expected u32");
            if (!wert.is_number_integer()) erwartet(b, p, wert, "u32");
            auto z = wert.get<std::uint64_t>();
            if (z > 0xFFFFFFFFull) falsch(b, p, "invalid value: integer `" + wert.dump() + "`, expected u32");
            return static_cast<std::uint32_t>(z);
        }
        case Art::Wahrheit:
            if (!wert.is_boolean()) erwartet(b, p, wert, "a boolean");
            return wert.get<bool>();
        case Art::OptObjekt:
            if (!wert.is_object()) erwartet(b, p, wert, "a map");
            return wert;
        case Art::OptTexte: {
            if (!wert.is_array()) erwartet(b, p, wert, "a sequence");
            std::vector<std::string> texte;
            for (const auto& e : wert) {
                if (!e.is_string()) erwartet(b, p, e, "a string");
                texte.push_back(e.get<std::string>());
            }
            return texte;
        }
        case Art::Datensatz:
        case Art::OptDatensatz:
            try {
                return p.leser(wert);
            } catch (const JsonFehler& f) {
                falsch(b, p, f.meldung);
            }
    }
    return {};
}

Argumente argumente_lesen(const Befehl& b, const std::variant<json, Bytes>& eingang) {
    Argumente args;
    for (const auto& p : b.parameter) {
        if (std::holds_alternative<Bytes>(eingang))
            throw Ablehnung{"invalid args `" + p.name + "` for command `" + b.name +
                            "`: command " + b.name + " expected a value for key " + p.name +
                            " but the IPC call used a bytes payload"};
        const json& objekt = std::get<json>(eingang);
        const json* wert = nullptr;
        if (objekt.is_object())
            if (auto it = objekt.find(p.name); it != objekt.end() && !it->is_null()) wert = &*it;
        if (!wert) {
            if (ist_optional(p.art)) {
                args.setzen(p.name, std::any{});
                continue;
            }
            throw Ablehnung{"invalid args `" + p.name + "` for command `" + b.name + "`: command " + b.name +
                            " missing required key " + p.name};
        }
        args.setzen(p.name, dekodieren(b, p, *wert));
    }
    return args;
}

Rueckgabe erfolg_rueckgabe(Erfolg erfolg) {
    struct Besucher {
        Rueckgabe operator()(std::nullptr_t) { return {Rueckgabe::Art::Erfolg, "null", {}}; }
        Rueckgabe operator()(json& w) { return {Rueckgabe::Art::Erfolg, json_kompakt(w), {}}; }
        Rueckgabe operator()(geordnet& w) { return {Rueckgabe::Art::Erfolg, json_kompakt(w), {}}; }
        Rueckgabe operator()(Bytes& b) { return {Rueckgabe::Art::Bytes, {}, std::move(b)}; }
    };
    return std::visit(Besucher{}, erfolg);
}

void ausfuehren(const Befehl& b, const std::shared_ptr<Kern>& kern, App& app, Aufruf& aufruf) {
    Rueckgabe r;
    try {
        Aufrufkontext k;
        if (b.app) k.app = &app;
        if (b.kern) k.kern = kern;
        if (b.roh) {
            if (auto* bytes = std::get_if<Bytes>(&aufruf.argumente)) k.roh = std::move(*bytes);
            else k.roh_json = std::get<json>(aufruf.argumente);
        } else {
            k.argumente = argumente_lesen(b, aufruf.argumente);
        }
        r = erfolg_rueckgabe(b.koerper(k));
    } catch (const Ablehnung& a) {
        r = text_rueckgabe(a.text);
    } catch (const Fehler& f) {
        r = {Rueckgabe::Art::Fehler, json_kompakt(fehler_json(f)), {}};
    } catch (const JsonFehler& f) {
        r = {Rueckgabe::Art::Fehler, json_kompakt(fehler_json(fehler_aus_json(f))), {}};
    } catch (const std::exception& e) {
        r = {Rueckgabe::Art::Fehler, json_kompakt(fehler_json(fehler_aus("intern", e))), {}};
    } catch (...) {
        r = {Rueckgabe::Art::Fehler, json_kompakt(fehler_json(fehler_code("intern"))), {}};
    }
    aufruf.antworten(std::move(r));
}

}  // namespace

void Befehlstabelle::hinzufuegen(Befehl befehl) {
    std::string name = befehl.name;
    befehle_.insert_or_assign(std::move(name), std::move(befehl));
}

const Befehl* Befehlstabelle::finden(std::string_view name) const {
    auto it = befehle_.find(name);
    return it == befehle_.end() ? nullptr : &it->second;
}

Rueckgabe nicht_gefunden(const std::string& name) { return text_rueckgabe("command " + name + " not found"); }

bool befehl_verteilen(const Befehlstabelle& tabelle, const std::shared_ptr<Kern>& kern, App& app, Aufruf aufruf) {
    if (aufruf.fenster != "main") {
        aufruf.antworten(text_rueckgabe("nicht erlaubt"));
        return true;
    }
    const Befehl* b = tabelle.finden(aufruf.name);
    if (!b) return false;
    // The table lives for the whole run; the task takes its own share of the core state.
    aufgabe_starten([b, kern, &app, aufruf = std::move(aufruf)]() mutable { ausfuehren(*b, kern, app, aufruf); });
    return true;
}

}  // namespace tarnwick
