#include "direktstart/beschreibung.hpp"

#include <array>
#include <string_view>
#include <type_traits>

#include "direktstart/fahrplan.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

struct Unlesbar {};

template <class T> struct ist_optional : std::false_type {};
template <class T> struct ist_optional<std::optional<T>> : std::true_type {};
template <class T> struct ist_liste : std::false_type {};
template <class T> struct ist_liste<std::vector<T>> : std::true_type {};
template <class T> struct ist_tabelle : std::false_type {};
template <class T> struct ist_tabelle<std::map<std::string, T>> : std::true_type {};

// One field of a record: its name in the object form (its place in the array form is its
// place in the record's list) and how its value is read into the record.
template <class R>
struct Feld {
    std::string_view name;
    bool pflicht;
    void (*lesen)(const json& wert, R& satz);
};

// The fields of each record in their order; specialised below.
template <class R> struct Felder;

template <class T> void wert_lesen(const json& wert, T& ziel);

template <class M> struct Mitglied;
template <class R, class T> struct Mitglied<T R::*> { using Satz = R; };

template <auto M>
constexpr Feld<typename Mitglied<decltype(M)>::Satz> feld(std::string_view name, bool pflicht = false) {
    using R = typename Mitglied<decltype(M)>::Satz;
    return {name, pflicht, [](const json& wert, R& satz) { wert_lesen(wert, satz.*M); }};
}
constexpr bool PFLICHT = true;

template <class R>
R satz_lesen(const json& wert) {
    constexpr auto& felder = Felder<R>::liste;
    R satz{};
    if (wert.is_object()) {
        for (const auto& f : felder) {
            auto it = wert.find(f.name);
            if (it != wert.end()) f.lesen(*it, satz);
            else if (f.pflicht) throw Unlesbar{};
        }
    } else if (wert.is_array()) {
        if (wert.size() > felder.size()) throw Unlesbar{};
        for (std::size_t i = 0; i < felder.size(); ++i) {
            if (i < wert.size()) felder[i].lesen(wert[i], satz);
            else if (felder[i].pflicht) throw Unlesbar{};
        }
    } else {
        throw Unlesbar{};
    }
    return satz;
}

template <class T>
void wert_lesen(const json& wert, T& ziel) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (!wert.is_string()) throw Unlesbar{};
        ziel = wert.get_ref<const std::string&>();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!wert.is_boolean()) throw Unlesbar{};
        ziel = wert.get<bool>();
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        if (!wert.is_number_unsigned()) throw Unlesbar{};
        ziel = wert.get<std::uint64_t>();
    } else if constexpr (std::is_same_v<T, double>) {
        if (!wert.is_number()) throw Unlesbar{};
        ziel = wert.get<double>();
    } else if constexpr (ist_optional<T>::value) {
        if (wert.is_null()) {
            ziel.reset();
        } else {
            typename T::value_type inhalt{};
            wert_lesen(wert, inhalt);
            ziel = std::move(inhalt);
        }
    } else if constexpr (ist_liste<T>::value) {
        if (!wert.is_array()) throw Unlesbar{};
        for (const auto& element : wert) wert_lesen(element, ziel.emplace_back());
    } else if constexpr (ist_tabelle<T>::value) {
        if (!wert.is_object()) throw Unlesbar{};
        for (const auto& [schluessel, element] : wert.items()) wert_lesen(element, ziel[schluessel]);
    } else {
        ziel = satz_lesen<T>(wert);
    }
}

template <> struct Felder<Titel> {
    static constexpr std::array liste{feld<&Titel::de>("de"), feld<&Titel::en>("en")};
};

template <> struct Felder<Weg> {
    static constexpr std::array liste{feld<&Weg::halt>("halt"), feld<&Weg::m>("m")};
};

template <> struct Felder<WetterSpec> {
    static constexpr std::array liste{feld<&WetterSpec::datei>("datei", PFLICHT), feld<&WetterSpec::titel>("titel")};
};

template <> struct Felder<BusSpec> {
    static constexpr std::array liste{
        feld<&BusSpec::id>("id", PFLICHT),     feld<&BusSpec::titel>("titel", PFLICHT),
        feld<&BusSpec::datei>("datei", PFLICHT), feld<&BusSpec::hof>("hof"),
        feld<&BusSpec::lack>("lack"),          feld<&BusSpec::nummern>("nummern"),
    };
};

template <> struct Felder<LinieSpec> {
    static constexpr std::array liste{
        feld<&LinieSpec::name>("name", PFLICHT),
        feld<&LinieSpec::titel>("titel"),
        feld<&LinieSpec::betreiber>("betreiber"),
        feld<&LinieSpec::bus>("bus"),
    };
};

template <> struct Felder<Spec> {
    static constexpr std::array liste{
        feld<&Spec::karte>("karte", PFLICHT),
        feld<&Spec::datum_ab>("datum_ab"),
        feld<&Spec::linien>("linien"),
        feld<&Spec::xx>("xx"),
        feld<&Spec::xx_betreiber>("xx_betreiber"),
        feld<&Spec::busse>("busse"),
        feld<&Spec::wetter>("wetter"),
        feld<&Spec::wege>("wege"),
        feld<&Spec::geprueft>("geprueft"),
        feld<&Spec::nicht>("nicht"),
    };
};

}  // namespace

std::optional<json> direktstart_eintrag(const fs::path& daten_ordner, std::uint64_t karte) {
    auto bibliothek = json_lesen(daten_ordner / "bibliothek.json", ANTWORT_GRENZE, DoppelterSchluessel::letzter_gilt);
    if (!bibliothek || !bibliothek->is_array()) return std::nullopt;
    for (const auto& eintrag : *bibliothek) {
        if (!eintrag.is_object()) continue;
        auto nummer = eintrag.find("karte");
        if (nummer == eintrag.end() || !nummer->is_number_unsigned() || nummer->get<std::uint64_t>() != karte) continue;
        // The first entry of the map decides, with or without a description.
        auto direkt = eintrag.find("direktstart");
        if (direkt == eintrag.end() || !direkt->is_object()) return std::nullopt;
        return *direkt;
    }
    return std::nullopt;
}

std::optional<Spec> spec_lesen(const json& wert) {
    Spec spec;
    try {
        spec = satz_lesen<Spec>(wert);
    } catch (const Unlesbar&) {
        return std::nullopt;
    }
    if (!relpfad_gueltig(spec.karte)) return std::nullopt;
    // On the text as written: "maps\x\global.cfg" passes the path rule but not this one.
    constexpr std::string_view ENDE = "/global.cfg";
    std::string klein = ascii_klein(spec.karte);
    if (klein.size() < ENDE.size() || klein.compare(klein.size() - ENDE.size(), ENDE.size(), ENDE) != 0)
        return std::nullopt;
    return spec;
}

}  // namespace tarnwick
