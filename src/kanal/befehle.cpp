#include "kanal/befehle.hpp"

#include "grundlage/json.hpp"
#include "grundlage/laufzeit.hpp"
#include "kern/kern.hpp"

namespace tarnwick {
namespace {

// The answering path never throws for the text's sake: ill-formed UTF-8 becomes U+FFFD.
Rueckgabe text_rueckgabe(const std::string& text) { return {Rueckgabe::Art::Text, json_kompakt_ersetzt(json(text)), {}}; }

Rueckgabe fehler_rueckgabe(const Fehler& f) { return {Rueckgabe::Art::Fehler, json_kompakt_ersetzt(fehler_json(f)), {}}; }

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

Rueckgabe erfolg_rueckgabe(Erfolg erfolg) {
    struct Besucher {
        Rueckgabe operator()(std::nullptr_t) { return {Rueckgabe::Art::Erfolg, "null", {}}; }
        Rueckgabe operator()(json& w) { return {Rueckgabe::Art::Erfolg, json_kompakt(w), {}}; }
        Rueckgabe operator()(geordnet& w) { return {Rueckgabe::Art::Erfolg, json_kompakt(w), {}}; }
        Rueckgabe operator()(Bytes& b) { return {Rueckgabe::Art::Bytes, {}, std::move(b)}; }
    };
    return std::visit(Besucher{}, erfolg);
}

}  // namespace

Rueckgabe befehl_ausfuehren(const Befehl& b, const std::shared_ptr<Kern>& kern, App& app,
                            std::variant<json, Bytes> argumente) {
    try {
        Aufrufkontext k{app, b.koerper.kern ? kern : nullptr, argumente, b.name};
        return erfolg_rueckgabe(b.koerper.ausfuehren(k));
    } catch (const kanal_intern::Ablehnung& a) {
        return text_rueckgabe(a.text);
    } catch (const Fehler& f) {
        return fehler_rueckgabe(f);
    } catch (const JsonFehler& f) {
        return fehler_rueckgabe(fehler_aus_json(f));
    } catch (const std::exception& e) {
        return fehler_rueckgabe(fehler_aus("intern", e));
    } catch (...) {
        return fehler_rueckgabe(fehler_code("intern"));
    }
}

namespace kanal_intern {

void falsch(std::string_view befehl, std::string_view name, const std::string& beschreibung) {
    throw Ablehnung{"invalid args `" + std::string(name) + "` for command `" + std::string(befehl) +
                    "`: " + beschreibung};
}

namespace {

[[noreturn]] void erwartet(std::string_view befehl, std::string_view name, const json& wert, const char* was) {
    falsch(befehl, name, "invalid type: " + art_beschreibung(wert) + ", expected " + was);
}

std::uint64_t zahl_lesen(std::string_view befehl, std::string_view name, const json& wert, const char* art) {
    if (wert.is_number_integer() && !wert.is_number_unsigned() && wert.get<std::int64_t>() < 0)
        falsch(befehl, name, "invalid value: integer `" + wert.dump() + "`, expected " + art);
    if (!wert.is_number_integer()) erwartet(befehl, name, wert, art);
    return wert.get<std::uint64_t>();
}

}  // namespace

void fehlt(std::string_view befehl, std::string_view name) {
    const std::string b(befehl), n(name);
    throw Ablehnung{"invalid args `" + n + "` for command `" + b + "`: command " + b + " missing required key " + n};
}

void bytes_statt_wert(std::string_view befehl, std::string_view name) {
    const std::string b(befehl), n(name);
    throw Ablehnung{"invalid args `" + n + "` for command `" + b + "`: command " + b + " expected a value for key " +
                    n + " but the IPC call used a bytes payload"};
}

void lesen(std::string_view befehl, std::string_view name, const json& wert, std::string& ziel) {
    if (!wert.is_string()) erwartet(befehl, name, wert, "a string");
    ziel = wert.get<std::string>();
}

void lesen(std::string_view befehl, std::string_view name, const json& wert, std::uint64_t& ziel) {
    ziel = zahl_lesen(befehl, name, wert, "u64");
}

void lesen(std::string_view befehl, std::string_view name, const json& wert, std::uint32_t& ziel) {
    auto z = zahl_lesen(befehl, name, wert, "u32");
    if (z > 0xFFFFFFFFull) falsch(befehl, name, "invalid value: integer `" + wert.dump() + "`, expected u32");
    ziel = static_cast<std::uint32_t>(z);
}

void lesen(std::string_view befehl, std::string_view name, const json& wert, bool& ziel) {
    if (!wert.is_boolean()) erwartet(befehl, name, wert, "a boolean");
    ziel = wert.get<bool>();
}

void lesen(std::string_view befehl, std::string_view name, const json& wert, json& ziel) {
    if (!wert.is_object()) erwartet(befehl, name, wert, "a map");
    ziel = wert;
}

void lesen(std::string_view befehl, std::string_view name, const json& wert, std::vector<std::string>& ziel) {
    if (!wert.is_array()) erwartet(befehl, name, wert, "a sequence");
    ziel.clear();
    for (const auto& e : wert) {
        if (!e.is_string()) erwartet(befehl, name, e, "a string");
        ziel.push_back(e.get<std::string>());
    }
}

}  // namespace kanal_intern

namespace {

}  // namespace

void Befehlstabelle::hinzufuegen(Befehl befehl) {
    std::string name = befehl.name;
    befehle_.insert_or_assign(std::move(name), std::move(befehl));
}

void Befehlstabelle::hinzufuegen(std::vector<Befehl> befehle) {
    for (auto& b : befehle) hinzufuegen(std::move(b));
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
    // Exactly one of the two runs: the body, or the refusal when no thread became free in
    // time (or the run ended first).
    auto offen = std::make_shared<Aufruf>(std::move(aufruf));
    Laufzeit& laufzeit = *kern->laufzeit;
    Uhr& uhr = *kern->uhr;
    laufzeit.starten(
        [b, kern, &app, offen] { offen->antworten(befehl_ausfuehren(*b, kern, app, std::move(offen->argumente))); },
        uhr, uhr.jetzt() + AUFRUF_WARTEFRIST,
        [offen] { offen->antworten(fehler_rueckgabe(fehler_mit_text("intern", "no thread became free for the call"))); });
    return true;
}

}  // namespace tarnwick
