#include "installation/platz.hpp"

#include <limits>

#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

constexpr std::uint64_t hoechstens = std::numeric_limits<std::uint64_t>::max();

// Sizes come from the server: an absurd one must not wrap around into a small need.
std::uint64_t summe(std::uint64_t a, std::uint64_t b) { return a > hoechstens - b ? hoechstens : a + b; }

void laufwerk_pruefen(const std::string& ordner, std::uint64_t noetig, const PlatzFrage& frage) {
    auto frei = frage ? frage(ordner) : freier_platz(pfad_aus_text(ordner));
    if (frei && *frei < noetig)
        throw fehler_wert_setzen(fehler_mit_text("platz", ordner),
                                 json{{"noetig", noetig}, {"frei", *frei}, {"ordner", ordner}});
}

}  // namespace

std::optional<std::filesystem::path> naechster_vorhandener(std::filesystem::path pfad) {
    for (;;) {
        if (plattform::attribute(pfad)) return pfad;
        auto eltern = pfad.parent_path();
        if (eltern.empty() || eltern == pfad) return std::nullopt;
        pfad = std::move(eltern);
    }
}

void platz_pruefen(const PlatzAngaben& auftrag, std::uint64_t bereits, const PlatzFrage& frei) {
    std::uint64_t rest = 0;
    if (auftrag.gesamt_zip && *auftrag.gesamt_zip > bereits) rest = *auftrag.gesamt_zip - bereits;
    std::uint64_t entpackt = 0;
    if (auftrag.entpackt_gesamt) entpackt = *auftrag.entpackt_gesamt;
    else if (auftrag.gesamt_zip) entpackt = *auftrag.gesamt_zip > hoechstens / 5 ? hoechstens : *auftrag.gesamt_zip * 5;

    laufwerk_pruefen(auftrag.zwischen, summe(summe(rest, entpackt), platz_reserve), frei);
    if (!gleiches_laufwerk(auftrag.zwischen, auftrag.omsi))
        laufwerk_pruefen(auftrag.omsi, summe(entpackt, platz_reserve), frei);
}

std::optional<std::uint64_t> freier_platz(const std::filesystem::path& pfad, const VolumenFrage& volumen) {
    auto vorhanden = naechster_vorhandener(pfad);
    if (!vorhanden) return std::nullopt;
    return volumen ? volumen(*vorhanden) : plattform::freier_platz(*vorhanden);
}

bool gleiches_laufwerk(std::string_view a, std::string_view b) {
    auto erster = pfad_anfang(a);
    if (!erster) return false;
    auto zweiter = pfad_anfang(b);
    if (!zweiter || *erster != *zweiter) return false;
    if (*erster == "\\") {
        // A bare root names no drive: on Linux every mount hangs below "/".
        auto x = naechster_vorhandener(pfad_aus_text(a));
        auto y = naechster_vorhandener(pfad_aus_text(b));
        if (x && y)
            if (auto gleich = plattform::gleiches_dateisystem(*x, *y)) return *gleich;
    }
    return true;
}

}  // namespace tarnwick
