#include "grundlage/fehler.hpp"

namespace tarnwick {

Fehler fehler_code(std::string code) { return {std::move(code), {}, std::nullopt}; }

Fehler fehler_mit_text(std::string code, std::string text) {
    return {std::move(code), std::move(text), std::nullopt};
}

Fehler fehler_mit_zahl(std::string code, std::uint16_t zahl) {
    return {std::move(code), std::to_string(zahl), std::nullopt};
}

Fehler fehler_aus(std::string code, const std::exception& fehler) {
    return {std::move(code), fehler.what(), std::nullopt};
}

Fehler fehler_aus(std::string code, const std::error_code& fehler) {
    return {std::move(code), fehler.message(), std::nullopt};
}

Fehler fehler_aus_art(std::string code, std::errc art) {
    return {std::move(code), std::make_error_code(art).message(), std::nullopt};
}

Fehler fehler_aus_json(const JsonFehler& fehler) {
    std::string text = fehler.meldung;
    if (fehler.zeile != 0)
        text += " at line " + std::to_string(fehler.zeile) + " column " + std::to_string(fehler.spalte);
    return {"daten", std::move(text), std::nullopt};
}

Fehler fehler_wert_setzen(Fehler fehler, json wert) {
    fehler.wert = std::move(wert);
    return fehler;
}

geordnet geordnet_aus(const json& wert) {
    if (wert.is_object()) {
        geordnet aus = geordnet::object();
        for (const auto& [schluessel, inhalt] : wert.items()) aus[schluessel] = geordnet_aus(inhalt);
        return aus;
    }
    if (wert.is_array()) {
        geordnet aus = geordnet::array();
        for (const auto& inhalt : wert) aus.push_back(geordnet_aus(inhalt));
        return aus;
    }
    switch (wert.type()) {
        case json::value_t::string: return wert.get_ref<const std::string&>();
        case json::value_t::boolean: return wert.get<bool>();
        case json::value_t::number_integer: return wert.get<std::int64_t>();
        case json::value_t::number_unsigned: return wert.get<std::uint64_t>();
        case json::value_t::number_float: return wert.get<double>();
        default: return nullptr;
    }
}

geordnet fehler_json(const Fehler& fehler) {
    geordnet aus = geordnet::object();
    aus["code"] = fehler.code;
    aus["text"] = fehler.text;
    aus["wert"] = fehler.wert ? geordnet_aus(*fehler.wert) : geordnet(nullptr);
    return aus;
}

Fehler fehler_lesen(const json& wert) {
    // Duplicate keys are refused by the strict reader before a value reaches here.
    if (!wert.is_object())
        throw JsonFehler{"invalid type: " + std::string(wert.type_name()) + ", expected struct Fehler"};
    Fehler aus;
    auto code = wert.find("code");
    if (code == wert.end()) throw JsonFehler{"missing field `code` in struct Fehler"};
    if (!code->is_string())
        throw JsonFehler{"invalid type: " + std::string(code->type_name()) + " for `code`, expected a string"};
    aus.code = code->get<std::string>();
    if (auto text = wert.find("text"); text != wert.end()) {
        if (!text->is_string())
            throw JsonFehler{"invalid type: " + std::string(text->type_name()) + " for `text`, expected a string"};
        aus.text = text->get<std::string>();
    }
    if (auto w = wert.find("wert"); w != wert.end() && !w->is_null()) aus.wert = *w;
    return aus;
}

}  // namespace tarnwick
