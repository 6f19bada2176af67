#include "installation/inhalt_oeffnen.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/ablage.hpp"
#include "installation/entpacken.hpp"
#include "installation/pfade.hpp"
#include "kern/kern.hpp"

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 9> ENDUNGEN = {"md", "pdf", "txt", "htm", "html", "png", "jpg", "jpeg", "rtf"};

Manifest datensatz(Kern& kern, std::uint64_t karte) {
    auto m = manifest_lesen(ablage(kern), karte);
    if (!m) throw fehler_code("nicht_installiert");
    return std::move(*m);
}

void oeffnen(Kern& kern, const fs::path& ziel) {
    try {
        system_oeffnen(kern, ziel.string());
    } catch (const std::exception& e) {
        throw fehler_aus("oeffnen", e);
    }
}

}  // namespace

void ordner_oeffnen(Kern& kern, std::uint64_t karte) {
    const Manifest m = datensatz(kern, karte);
    const fs::path spiel = pfad_aus_text(m.omsi);
    fs::path ordner = spiel;
    for (const auto& d : m.dateien) {
        if (!kleinschreiben(d.pfad).starts_with("maps/")) continue;
        const std::string_view pfad = d.pfad;
        const std::size_t erster = pfad.find('/');
        const std::size_t zweiter = pfad.find('/', erster + 1);
        // maps/<map>/... opens the map's folder; a file right in maps opens maps.
        const std::string_view teil = zweiter == std::string_view::npos ? pfad.substr(0, erster) : pfad.substr(0, zweiter);
        std::error_code ec;
        if (fs::path kandidat = pfad_verbinden(spiel, teil); fs::is_directory(kandidat, ec)) ordner = kandidat;
        break;
    }
    oeffnen(kern, ordner);
}

void beigabe_oeffnen(Kern& kern, std::uint64_t karte, const std::string& pfad) {
    const Manifest m = datensatz(kern, karte);
    if (std::find(m.beigaben.begin(), m.beigaben.end(), pfad) == m.beigaben.end()) throw fehler_code("unbekannt");
    // Only the form the unpack writes: no "..", no empty or "." parts, no backslash.
    if (pfad_pruefen(pfad) != pfad) throw fehler_code("unbekannt");
    const std::size_t punkt = pfad.rfind('.');
    const std::string endung = kleinschreiben(punkt == std::string::npos ? pfad : pfad.substr(punkt + 1));
    if (std::find(ENDUNGEN.begin(), ENDUNGEN.end(), endung) == ENDUNGEN.end()) throw fehler_code("unbekannt");
    oeffnen(kern, pfad_darunter(beigaben_ordner(kern.daten, karte), pfad));
}

}  // namespace tarnwick
