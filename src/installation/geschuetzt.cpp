#include "installation/geschuetzt.hpp"

#include "grundlage/base64.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

template <class T>
std::string text_von(const T& datensatz) {
    std::string text;
    try {
        datensatz_text(text, datensatz);
    } catch (const JsonFehler& e) {
        throw fehler_aus_json(e);
    }
    return text;
}

std::optional<std::string> oeffnen(const Schutz& schutz, std::string_view bytes) {
    if (!schutz.datenschutz) return std::nullopt;
    return schutz.datenschutz->oeffnen(bytes, DATENSATZ_ENTROPIE);
}

}  // namespace

std::string schutz_anwenden(const Schutz& schutz, std::string_view bytes, Richtung richtung) {
    std::optional<std::string> aus;
    if (schutz.datenschutz)
        aus = richtung == Richtung::schuetzen ? schutz.datenschutz->schuetzen(bytes, DATENSATZ_ENTROPIE)
                                              : schutz.datenschutz->oeffnen(bytes, DATENSATZ_ENTROPIE);
    if (!aus) throw fehler_code("schutz");
    return std::move(*aus);
}

void geschuetzt_schreiben(const Schutz& schutz, const fs::path& pfad, std::string_view bytes) {
    Dateisystem& ds = *schutz.ds;
    const fs::path ordner = pfad.parent_path();
    if (!ordner.empty())
        if (auto fehler = ds.ordner_anlegen(ordner)) throw fehler_aus("datei", fehler);
    const fs::path neu = neu_pfad(pfad);
    Schreibsperre sperre(neu);  // two writers never share the temporary file
    std::error_code fehler;
    auto datei = ds.oeffnen(neu, Schreibart::frisch, fehler);
    if (!datei) throw fehler_aus("datei", fehler);
    std::string versiegelt;
    try {
        versiegelt = schutz_anwenden(schutz, bytes, Richtung::schuetzen);
    } catch (const Fehler&) {
        datei->schliessen();  // stays, empty
        throw;
    }
    if ((fehler = datei->schreiben(versiegelt)) || (fehler = datei->flushen())) {
        datei->schliessen();
        throw fehler_aus("datei", fehler);
    }
    if ((fehler = datei->schliessen()) || (fehler = ds.umbenennen(neu, pfad))) throw fehler_aus("datei", fehler);
    plattform::ordner_flushen(ordner);
}

std::optional<std::string> geschuetzt_lesen(const Schutz& schutz, const fs::path& pfad) {
    auto bytes = datei_lesen(pfad, plattform::DATENSCHUTZ_GRENZE);
    if (!bytes) return std::nullopt;
    return oeffnen(schutz, *bytes);
}

template <class T>
void geschuetzt_json_schreiben(const Schutz& schutz, const fs::path& pfad, const T& datensatz) {
    geschuetzt_schreiben(schutz, pfad, text_von(datensatz));
}

template <class T>
std::optional<T> geschuetzt_json_lesen(const Schutz& schutz, const fs::path& pfad) {
    auto text = geschuetzt_lesen(schutz, pfad);
    if (!text) return std::nullopt;
    return datensatz_lesen<T>(*text);
}

template <class T>
std::string geschuetzte_zeile(const Schutz& schutz, const T& datensatz) {
    return base64_schreiben(schutz_anwenden(schutz, text_von(datensatz), Richtung::schuetzen), Fuellung::ohne);
}

template <class T>
std::optional<T> geschuetzte_zeile_lesen(const Schutz& schutz, std::string_view zeile) {
    auto bytes = base64_lesen(trimmen(zeile), Fuellung::ohne);
    if (!bytes) return std::nullopt;
    auto text = oeffnen(schutz, *bytes);
    if (!text) return std::nullopt;
    return datensatz_lesen<T>(*text);
}

template <class T>
std::vector<T> geschuetzte_zeilen_lesen(const Schutz& schutz, const fs::path& pfad) {
    std::vector<T> aus;
    auto inhalt = datei_lesen(pfad);
    if (!inhalt || !gueltiges_utf8(*inhalt)) return aus;
    std::string_view rest = *inhalt;
    while (!rest.empty()) {
        auto ende = rest.find('\n');
        std::string_view zeile = rest.substr(0, ende);
        rest = ende == std::string_view::npos ? std::string_view() : rest.substr(ende + 1);
        if (auto datensatz = geschuetzte_zeile_lesen<T>(schutz, zeile)) aus.push_back(std::move(*datensatz));
    }
    return aus;
}

template void geschuetzt_json_schreiben<Auftrag>(const Schutz&, const fs::path&, const Auftrag&);
template void geschuetzt_json_schreiben<Manifest>(const Schutz&, const fs::path&, const Manifest&);
template std::optional<Auftrag> geschuetzt_json_lesen<Auftrag>(const Schutz&, const fs::path&);
template std::optional<Manifest> geschuetzt_json_lesen<Manifest>(const Schutz&, const fs::path&);
template std::string geschuetzte_zeile<Datei>(const Schutz&, const Datei&);
template std::string geschuetzte_zeile<Entpackt>(const Schutz&, const Entpackt&);
template std::optional<Datei> geschuetzte_zeile_lesen<Datei>(const Schutz&, std::string_view);
template std::optional<Entpackt> geschuetzte_zeile_lesen<Entpackt>(const Schutz&, std::string_view);
template std::vector<Datei> geschuetzte_zeilen_lesen<Datei>(const Schutz&, const fs::path&);
template std::vector<Entpackt> geschuetzte_zeilen_lesen<Entpackt>(const Schutz&, const fs::path&);

}  // namespace tarnwick
