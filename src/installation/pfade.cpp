#include "installation/pfade.hpp"

#include "installation/pruefsumme.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

fs::path auftrag_ordner(std::string_view zwischen, std::uint64_t karte) {
    return pfad_aus_text(pfad_anfuegen(zwischen, std::to_string(karte)));
}

fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ) {
    fs::path aus = basis;
    bool suchen = true;  // below a part that does not exist nothing can
    while (!relativ.empty()) {
        std::size_t ende = relativ.find('/');
        std::string_view teil = relativ.substr(0, ende);
        relativ = ende == std::string_view::npos ? std::string_view{} : relativ.substr(ende + 1);
        if (teil.empty() || teil == ".") continue;
        std::string name(teil);
        if (suchen) {
            if (auto vorhanden = plattform::vorhandener_name(aus, teil)) name = std::move(*vorhanden);
            else suchen = false;
        }
        // Appended, never `/=`: a part must not replace the folder, even one like "C:".
        const auto& n = aus.native();
        if (!n.empty() && n.back() != fs::path::preferred_separator && n.back() != '/')
            aus += fs::path::preferred_separator;
        aus += pfad_aus_text(name);
    }
    return aus;
}

std::string sicherungsdatei_name(std::string_view pfad) {
    return pruefsumme_text(kleinschreiben(pfad)).substr(0, 40);
}

std::error_code datei_verschieben(const fs::path& von, const fs::path& nach, Dateisystem& ds) {
    if (nach.has_parent_path())
        if (auto fehler = ds.ordner_anlegen(nach.parent_path())) return fehler;
    if (auto ziel = plattform::attribute(nach)) {
        std::error_code egal;
        // Deleting `nach` would destroy the only copy.
        if (ziel->art != plattform::Dateiart::link && fs::equivalent(von, nach, egal)) return {};
        if (ziel->nur_lesen) ds.schreibschutz_aufheben(nach);  // the delete below tells if it mattered
        if (auto fehler = ds.loeschen(nach)) return fehler;
    }
    if (!ds.umbenennen(von, nach)) return {};
    if (auto fehler = ds.kopieren(von, nach)) return fehler;
    return ds.loeschen(von);
}

}  // namespace tarnwick
