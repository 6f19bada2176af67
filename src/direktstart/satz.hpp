// How the direct start's records are read from JSON: from an object with the fields' names
// (unknown keys ignored) or from an array of the values in field order, in which trailing
// values that are not required may be left out. Null counts only for an optional field; a
// wrong type, a missing required value, an array longer than the record or an unreadable
// inner record refuses the whole record.
//
// A record names its fields once, in their order, by specialising Felder:
//
//     template <> struct satz::Felder<Weg> {
//         static constexpr std::string_view name = "Weg";
//         static constexpr std::array liste{satz::feld<&Weg::halt>("halt"), satz::feld<&Weg::m>("m")};
//     };
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "grundlage/fehler.hpp"

namespace tarnwick::satz {

template <class R>
struct Feld {
    std::string_view name;
    bool pflicht;
    void (*lesen)(const json& wert, R& satz);
};

template <class R>
struct Felder;

constexpr bool PFLICHT = true;

template <class T>
void wert_lesen(const json& wert, T& ziel);

namespace intern {

template <class T> struct ist_optional : std::false_type {};
template <class T> struct ist_optional<std::optional<T>> : std::true_type {};
template <class T> struct ist_liste : std::false_type {};
template <class T> struct ist_liste<std::vector<T>> : std::true_type {};
template <class T> struct ist_tabelle : std::false_type {};
template <class T> struct ist_tabelle<std::map<std::string, T>> : std::true_type {};

template <class M> struct Mitglied;
template <class R, class T> struct Mitglied<T R::*> { using Satz = R; };

inline std::string art(const json& wert) {
    if (wert.is_number_float()) return "floating point `" + wert.dump() + "`";
    if (wert.is_number_integer()) return "integer `" + wert.dump() + "`";
    return wert.type_name();
}

[[noreturn]] inline void erwartet(const json& wert, std::string_view was) {
    throw JsonFehler{"invalid type: " + art(wert) + ", expected " + std::string(was)};
}

template <class R>
[[noreturn]] void laenge(std::size_t ist, std::string_view wie, std::size_t soll) {
    throw JsonFehler{"invalid length " + std::to_string(ist) + ", expected struct " + std::string(Felder<R>::name) +
                     " with " + std::string(wie) + " " + std::to_string(soll) + " elements"};
}

template <class R>
void feld_lesen(const Feld<R>& feld, const json& wert, R& satz) {
    try {
        feld.lesen(wert, satz);
    } catch (const JsonFehler& f) {
        throw JsonFehler{f.meldung + " for `" + std::string(feld.name) + "` in struct " + std::string(Felder<R>::name)};
    }
}

}  // namespace intern

// The field of member M: its name in the object form; its place in the list is its place in
// the array form.
template <auto M>
constexpr Feld<typename intern::Mitglied<decltype(M)>::Satz> feld(std::string_view name, bool pflicht = false) {
    using R = typename intern::Mitglied<decltype(M)>::Satz;
    return {name, pflicht, [](const json& wert, R& satz) { wert_lesen(wert, satz.*M); }};
}

// The record, or JsonFehler with what refused it.
template <class R>
R satz_lesen(const json& wert) {
    constexpr auto& felder = Felder<R>::liste;
    R satz{};
    if (wert.is_object()) {
        for (const auto& f : felder) {
            auto it = wert.find(f.name);
            if (it != wert.end()) intern::feld_lesen(f, *it, satz);
            else if (f.pflicht)
                throw JsonFehler{"missing field `" + std::string(f.name) + "` in struct " + std::string(Felder<R>::name)};
        }
    } else if (wert.is_array()) {
        if (wert.size() > felder.size()) intern::laenge<R>(wert.size(), "at most", felder.size());
        for (std::size_t i = 0; i < felder.size(); ++i) {
            if (i < wert.size()) intern::feld_lesen(felder[i], wert[i], satz);
            else if (felder[i].pflicht) intern::laenge<R>(wert.size(), "at least", i + 1);
        }
    } else {
        intern::erwartet(wert, "struct " + std::string(Felder<R>::name));
    }
    return satz;
}

template <class T>
void wert_lesen(const json& wert, T& ziel) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!wert.is_string()) intern::erwartet(wert, "a string");
        ziel = wert.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!wert.is_boolean()) intern::erwartet(wert, "a boolean");
        ziel = wert.get<bool>();
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (wert.is_number_integer() && !wert.is_number_unsigned() && wert.get<std::int64_t>() < 0)
            throw JsonFehler{"invalid value: " + intern::art(wert) + ", expected an unsigned integer"};
        if (!wert.is_number_integer()) intern::erwartet(wert, "an unsigned integer");
        ziel = wert.get<std::uint64_t>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!wert.is_number()) intern::erwartet(wert, "a number");
        ziel = wert.get<double>();
    } else if constexpr (intern::ist_optional<T>::value) {
        if (wert.is_null()) {
            ziel.reset();
        } else {
            typename T::value_type inhalt{};
            wert_lesen(wert, inhalt);
            ziel = std::move(inhalt);
        }
    } else if constexpr (intern::ist_liste<T>::value) {
        if (!wert.is_array()) intern::erwartet(wert, "a sequence");
        for (const auto& element : wert) wert_lesen(element, ziel.emplace_back());
    } else if constexpr (intern::ist_tabelle<T>::value) {
        if (!wert.is_object()) intern::erwartet(wert, "a map");
        for (const auto& [schluessel, element] : wert.items()) wert_lesen(element, ziel[schluessel]);
    } else {
        ziel = satz_lesen<T>(wert);
    }
}

}  // namespace tarnwick::satz
