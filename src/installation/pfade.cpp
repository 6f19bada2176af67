#include "installation/pfade.hpp"

#include "installation/pruefsumme.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

fs::path auftrag_ordner(std::string_view zwischen, std::uint64_t karte) {
    return pfad_aus_text(pfad_anfuegen(zwischen, std::to_string(karte)));
}

namespace {

// The form under which names match without regard to case. A game folder may hold thousands
// of names: ASCII is folded without ICU. A name beyond ASCII can still fold onto ASCII (the
// Kelvin sign gives k).
std::string faltung(std::string_view name) { return nur_ascii(name) ? ascii_klein(name) : kleinschreiben(name); }

// The index's key of a folder: its path without closing separators, so /spiel/ and /spiel
// are one folder.
fs::path::string_type ordner_schluessel(const fs::path& ordner) {
    fs::path::string_type s = ordner.native();
    while (s.size() > 1 && (s.back() == '/' || s.back() == fs::path::preferred_separator)) s.pop_back();
    return s;
}

bool da(const fs::path& ordner, std::string_view name) { return plattform::eintrag_da(ordner, name); }

}  // namespace

std::optional<std::string> vorhandener_name(const fs::path& ordner, std::string_view name) {
    if (!plattform::gross_klein_getrennt()) return std::nullopt;
    if (da(ordner, name)) return std::string(name);
    auto namen = plattform::ordner_namen(ordner);
    if (!namen) return std::nullopt;
    const std::string gesucht = faltung(name);
    std::optional<std::string> treffer;
    for (auto& n : *namen)
        if ((!treffer || n < *treffer) && faltung(n) == gesucht) treffer = std::move(n);
    return treffer;
}

std::optional<std::string> Namensindex::vorhandener_name(const fs::path& ordner, std::string_view name) {
    if (!plattform::gross_klein_getrennt()) return std::nullopt;
    if (da(ordner, name)) return std::string(name);
    auto it = ordner_.find(ordner_schluessel(ordner));
    if (it == ordner_.end()) {
        // A folder that cannot be listed is asked again next time: the run may make it.
        auto liste = plattform::ordner_namen(ordner);
        if (!liste) return std::nullopt;
        std::map<std::string, std::set<std::string>> namen;
        for (auto& n : *liste) namen[faltung(n)].insert(std::move(n));
        it = ordner_.emplace(ordner_schluessel(ordner), std::move(namen)).first;
    }
    auto gruppe = it->second.find(faltung(name));
    if (gruppe == it->second.end()) return std::nullopt;
    auto& kandidaten = gruppe->second;
    for (auto k = kandidaten.begin(); k != kandidaten.end();) {
        if (da(ordner, *k)) return *k;
        k = kandidaten.erase(k);  // deleted since the listing
    }
    it->second.erase(gruppe);
    return std::nullopt;
}

void Namensindex::angelegt(const fs::path& pfad) {
    for (fs::path p = pfad; p.has_parent_path() && p.has_filename(); p = p.parent_path()) {
        auto it = ordner_.find(ordner_schluessel(p.parent_path()));
        if (it == ordner_.end()) continue;
        const std::string name = p.filename().string();
        it->second[faltung(name)].insert(name);
    }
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
    return verbinden(basis, relativ, [](const fs::path& o, std::string_view n) { return vorhandener_name(o, n); });
}

fs::path pfad_verbinden(const fs::path& basis, std::string_view relativ, Namensindex& index) {
    return verbinden(basis, relativ, [&](const fs::path& o, std::string_view n) { return index.vorhandener_name(o, n); });
}

fs::path pfad_darunter(const fs::path& basis, std::string_view relativ) {
    return verbinden(basis, relativ, [](const fs::path&, std::string_view) { return std::optional<std::string>(); });
}

bool ist_datei(const fs::path& pfad) {
    auto a = plattform::attribute(pfad);
    return a && a->art == plattform::Dateiart::datei;
}

std::string sicherungsdatei_name(std::string_view omsi, std::string_view pfad) {
    while (!omsi.empty() && (omsi.back() == '/' || omsi.back() == '\\')) omsi.remove_suffix(1);
    // A NUL stands in no path, so no folder and path run into another pair.
    return pruefsumme_text(ascii_klein(omsi) + '\0' + kleinschreiben(pfad)).substr(0, 40);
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
