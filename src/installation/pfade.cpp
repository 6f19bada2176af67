#include "installation/pfade.hpp"

#include "installation/pruefsumme.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

fs::path auftrag_ordner(std::string_view zwischen, std::uint64_t karte) {
    return pfad_aus_text(pfad_anfuegen(zwischen, std::to_string(karte)));
}

namespace {

template <class Suche>
fs::path verbinden(const fs::path& basis, std::string_view relativ, Suche&& vorhandener_name) {
    fs::path aus = basis;
    bool suchen = true;  // below a part that does not exist nothing can
    while (!relativ.empty()) {
        std::size_t ende = relativ.find('/');
        std::string_view teil = relativ.substr(0, ende);
        relativ = ende == std::string_view::npos ? std::string_view{} : relativ.substr(ende + 1);
        if (teil.empty() || teil == ".") continue;
        std::string name(teil);
        if (suchen) {
            if (auto vorhanden = vorhandener_name(aus, teil)) name = std::move(*vorhanden);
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

}  // namespace

fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ) {
    return verbinden(basis, relativ, [](const fs::path& o, std::string_view n) { return plattform::vorhandener_name(o, n); });
}

fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ, plattform::Namensindex& index) {
    return verbinden(basis, relativ, [&](const fs::path& o, std::string_view n) { return index.vorhandener_name(o, n); });
}

std::string sicherungsdatei_name(std::string_view pfad) {
    return pruefsumme_text(kleinschreiben(pfad)).substr(0, 40);
}

fs::path verschieben_teil(const fs::path& nach) {
    fs::path teil = nach;
    teil += ".tarnwick-neu";
    return teil;
}

std::error_code datei_verschieben(const fs::path& von, const fs::path& nach, Dateisystem& ds) {
    if (nach.has_parent_path())
        if (auto fehler = ds.ordner_anlegen(nach.parent_path())) return fehler;
    if (auto ziel = plattform::attribute(nach)) {
        std::error_code egal;
        // Renaming a file onto itself would leave both names, and copying would empty it.
        if (ziel->art != plattform::Dateiart::link && fs::equivalent(von, nach, egal)) return {};
        // Windows renames over no read-only file; the replacing rename tells if this mattered.
        if (ziel->nur_lesen) ds.schreibschutz_aufheben(nach);
    }
    // The old target stays whole until the new content is complete: a rename replaces it in
    // one step, and where it cannot (across drives) a flushed copy beside it is renamed over it.
    if (!ds.umbenennen(von, nach)) return {};
    const fs::path teil = verschieben_teil(nach);
    // Copied into a new file, never through whatever a former run left at that name.
    if (plattform::attribute(teil)) ds.loeschen(teil);
    if (auto fehler = ds.kopieren(von, teil)) return fehler;
    if (auto fehler = ds.umbenennen(teil, nach)) {
        ds.loeschen(teil);
        return fehler;
    }
    return ds.loeschen(von);
}

}  // namespace tarnwick
