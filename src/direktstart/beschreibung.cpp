#include "direktstart/beschreibung.hpp"

#include <array>
#include <string_view>

#include "direktstart/fahrplan.hpp"
#include "direktstart/satz.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

// The records' fields in their order.
namespace satz {

template <> struct Felder<Titel> {
    static constexpr std::string_view name = "Titel";
    static constexpr std::array liste{feld<&Titel::de>("de"), feld<&Titel::en>("en")};
};

template <> struct Felder<Weg> {
    static constexpr std::string_view name = "Weg";
    static constexpr std::array liste{feld<&Weg::halt>("halt"), feld<&Weg::m>("m")};
};

template <> struct Felder<WetterSpec> {
    static constexpr std::string_view name = "WetterSpec";
    static constexpr std::array liste{feld<&WetterSpec::datei>("datei", PFLICHT), feld<&WetterSpec::titel>("titel")};
};

template <> struct Felder<BusSpec> {
    static constexpr std::string_view name = "BusSpec";
    static constexpr std::array liste{
        feld<&BusSpec::id>("id", PFLICHT),       feld<&BusSpec::titel>("titel", PFLICHT),
        feld<&BusSpec::datei>("datei", PFLICHT), feld<&BusSpec::hof>("hof"),
        feld<&BusSpec::lack>("lack"),            feld<&BusSpec::nummern>("nummern"),
    };
};

template <> struct Felder<LinieSpec> {
    static constexpr std::string_view name = "LinieSpec";
    static constexpr std::array liste{
        feld<&LinieSpec::name>("name", PFLICHT),
        feld<&LinieSpec::titel>("titel"),
        feld<&LinieSpec::betreiber>("betreiber"),
        feld<&LinieSpec::bus>("bus"),
    };
};

template <> struct Felder<Spec> {
    static constexpr std::string_view name = "Spec";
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

}  // namespace satz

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
        spec = satz::satz_lesen<Spec>(wert);
    } catch (const JsonFehler&) {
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
