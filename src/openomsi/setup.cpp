#include "openomsi/setup.hpp"

#include "grundlage/fehler.hpp"
#include "grundlage/text.hpp"
#include "openomsi/exe_fassung.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

Fehler setup_fehler(std::string text) { return fehler_mit_text("openomsi_setup", std::move(text)); }

// One argument as the Windows argument rules read it back: in quotes, with the backslashes
// before a quote or the closing quote doubled.
std::string gequotet(std::string_view argument) {
    std::string aus = "\"";
    std::size_t striche = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++striche;
            continue;
        }
        if (c == '"') {
            aus.append(striche * 2 + 1, '\\');
        } else {
            aus.append(striche, '\\');
        }
        striche = 0;
        aus += c;
    }
    aus.append(striche * 2, '\\');
    return aus + "\"";
}

}  // namespace

std::string setup_ziel_pruefen(std::string_view ziel, Pfadstil stil) {
    std::string text = utf8_ersetzen(ziel);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // U+0080 to U+009F are C2 80 to C2 9F in valid UTF-8.
        const bool c1 = b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
        if (b == '"' || b < 0x20 || b == 0x7F || c1) throw setup_fehler("Zielordner");
    }
    if (!pfad_absolut(text, stil)) throw setup_fehler("Zielordner");
    return text;
}

std::string setup_befehlszeile(std::string_view setup, std::string_view ziel) {
    return gequotet(setup) + " /S /D=" + std::string(ziel);
}

std::string wine_pfad(std::string_view pfad) {
    std::string aus = "Z:";
    for (char c : pfad) aus += c == '/' ? '\\' : c;
    return aus;
}

plattform::Prozessbefehl setup_befehl(const fs::path& setup, const std::string& ziel) {
    plattform::Prozessbefehl befehl;
    befehl.arbeitsordner = setup.parent_path();
    if (pe_maschine_lesen(setup)) {
        auto wine = plattform::programm_finden("wine");
        if (!wine) throw setup_fehler("Wine ist nicht installiert");
        befehl.programm = *wine;
        befehl.argumente = {pfad_text(setup), "/S", "/D=" + wine_pfad(ziel)};
        return befehl;
    }
    if (auto ec = plattform::ausfuehrbar_machen(setup)) throw setup_fehler(ec.message());
    befehl.programm = setup;
    befehl.argumente = {"/S", "/D=" + ziel};
    befehl.letztes_wortgetreu = true;  // "/D=" takes the rest of the line, blanks and all
    return befehl;
}

void openomsi_setup_ausfuehren(const fs::path& setup, const fs::path& ziel, plattform::Prozesse& prozesse, Uhr& uhr) {
    const std::string ziel_text = setup_ziel_pruefen(pfad_text(ziel));
    const plattform::Prozessbefehl befehl = setup_befehl(setup, ziel_text);

    std::error_code fehler;
    const auto pid = prozesse.starten(befehl, fehler);
    if (!pid) {
        if (plattform::erhoehung_verlangt(fehler)) throw fehler_code("openomsi_admin");
        throw setup_fehler(fehler.message());
    }
    const Zeitpunkt frist = uhr.jetzt() + SETUP_FRIST;
    for (;;) {
        const plattform::Nachschau blick = prozesse.ansehen(*pid);
        switch (blick.lage) {
            case plattform::Nachschau::Lage::beendet:
                if (blick.code != 0) throw setup_fehler("Code " + std::to_string(blick.code));
                return;
            case plattform::Nachschau::Lage::fehler: throw setup_fehler(blick.grund.message());
            case plattform::Nachschau::Lage::laeuft: break;
        }
        if (uhr.jetzt() >= frist) {
            prozesse.beenden(*pid);  // a failure leaves only the wait
            prozesse.ernten(*pid);
            throw setup_fehler("Zeit");
        }
        uhr.schlafen(SETUP_BLICK);
    }
}

}  // namespace tarnwick
