#include "openomsi/einspielen.hpp"

#include <limits>

#include "grundlage/pfad.hpp"
#include "installation/pfade.hpp"
#include "installation/zip_archiv.hpp"
#include "openomsi/auftrag.hpp"
#include "openomsi/installationen.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

const ZipFehlercodes ZIP_CODES{"openomsi_entpacken", "openomsi_entpacken"};

Fehler entpackfehler(const std::error_code& fehler) { return fehler_aus("openomsi_entpacken", fehler); }

std::uint64_t summe(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

bool trenner(char c) { return c == '/' || c == '\\'; }

// The real path, links resolved (realpath).
fs::path kanonisch(const fs::path& pfad) {
    std::error_code ec;
    fs::path echt = fs::canonical(pfad, ec);
    if (ec) throw entpackfehler(ec);
    return echt;
}

// Whether the path below `staging`, or one of its leading parts, is a link.
bool durch_link(const fs::path& staging, const fs::path& relativ) {
    fs::path p = staging;
    for (const auto& teil : relativ) {
        p /= teil;
        auto art = plattform::attribute(p);
        if (!art) return false;  // not there yet, nor anything below it
        if (art->art == plattform::Dateiart::link) return true;
    }
    return false;
}

void eintrag_schreiben(ZipArchiv& archiv, std::uint64_t index, const fs::path& ziel, Dateisystem& ds) {
    std::error_code fehler;
    auto aus = ds.oeffnen(ziel, Schreibart::neu, fehler);
    if (!aus) throw entpackfehler(fehler);
    try {
        archiv.lesen(index, [&](std::string_view block) {
            if (auto f = aus->schreiben(block)) throw entpackfehler(f);
            return true;
        });
    } catch (...) {
        aus->schliessen();
        throw;
    }
    if (auto f = aus->schliessen()) throw entpackfehler(f);
}

}  // namespace

bool schreibtest(const fs::path& ordner, Dateisystem& ds) {
    const fs::path datei = ordner / OPENOMSI_SCHREIBTEST;
    std::error_code fehler;
    auto aus = ds.oeffnen(datei, Schreibart::neu, fehler);
    if (aus) aus->schliessen();
    ds.loeschen(datei);
    return aus != nullptr;
}

std::uint64_t zip_groesse(const fs::path& archiv) {
    const ZipArchiv zip(archiv, ZIP_CODES);
    std::uint64_t gesamt = 0;
    for (std::uint64_t i = 0; i < zip.anzahl(); ++i) gesamt = summe(gesamt, zip.eintrag(i).groesse);
    return gesamt;
}

std::optional<std::vector<std::string>> eintrag_teile(std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return std::nullopt;
    if (!name.empty() && trenner(name.front())) return std::nullopt;
    const auto buchstabe = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (name.size() >= 2 && buchstabe(name[0]) && name[1] == ':') return std::nullopt;
    std::vector<std::string> teile;
    std::size_t anfang = 0;
    while (anfang <= name.size()) {
        std::size_t ende = anfang;
        while (ende < name.size() && !trenner(name[ende])) ++ende;
        const std::string_view teil = name.substr(anfang, ende - anfang);
        if (teil == "..") {
            if (teile.empty()) return std::nullopt;
            teile.pop_back();
        } else if (!teil.empty() && teil != ".") {
            teile.emplace_back(teil);
        }
        anfang = ende + 1;
    }
    return teile;
}

void update_entpacken(const fs::path& archiv, const fs::path& staging, Dateisystem& ds) {
    // What an interrupted run left goes first; a leftover that stays would be swapped in as
    // program files.
    if (auto fehler = baum_loeschen(staging, ds)) throw entpackfehler(fehler);
    if (auto fehler = ds.ordner_anlegen(staging)) throw entpackfehler(fehler);
    const fs::path basis = kanonisch(staging);

    ZipArchiv zip(archiv, ZIP_CODES);
    Namensindex index;
    for (std::uint64_t i = 0; i < zip.anzahl(); ++i) {
        const ZipAngaben eintrag = zip.eintrag(i);
        auto teile = eintrag_teile(eintrag.name);
        if (!teile) continue;
        if (!teile->empty() && (teile->front() == "__MACOSX" || teile->back().starts_with("._"))) continue;

        std::string relativ;
        for (const auto& t : *teile) relativ += (relativ.empty() ? "" : "/") + t;
        const fs::path ziel = pfad_verbinden(staging, relativ, index);
        if (durch_link(staging, ziel.lexically_relative(staging))) continue;

        if (!eintrag.name.empty() && trenner(eintrag.name.back())) {
            if (auto fehler = ds.ordner_anlegen(ziel)) throw entpackfehler(fehler);
            index.angelegt(ziel);
            continue;
        }
        if (teile->empty()) continue;  // no file name
        const fs::path eltern = ziel.parent_path();
        if (auto fehler = ds.ordner_anlegen(eltern)) throw entpackfehler(fehler);
        index.angelegt(eltern);
        if (!pfad_innerhalb(kanonisch(eltern), basis)) continue;
        eintrag_schreiben(zip, i, ziel, ds);
        index.angelegt(ziel);
    }
}

void update_vorpruefen(const fs::path& ordner, const UpdateDienste& dienste) {
    openomsi_offen_pruefen(ordner, dienste);
    if (!schreibtest(ordner, dienste.ds)) throw fehler_code("openomsi_schreibschutz");
}

OpenomsiTausch openomsi_update_einspielen(const fs::path& archiv, const fs::path& ordner, std::string_view ziel_version,
                                          std::string_view alt_version, const UpdateDienste& dienste) {
    const std::string ordner_text = pfad_text(ordner);
    if (!openomsi_exe_finden(ordner_text)) throw fehler_code("openomsi_fehlt");
    if (openomsi_ist_arm64(ordner_text)) throw fehler_code("openomsi_arm");
    update_vorpruefen(ordner, dienste);
    const std::uint64_t groesse = zip_groesse(archiv);
    openomsi_platz_pruefen(ordner, summe(groesse, STAGING_RESERVE), dienste.volumen);

    const fs::path staging = ordner / OPENOMSI_STAGING;
    std::optional<OpenomsiTausch> tausch;
    try {
        update_entpacken(archiv, staging, dienste.ds);
        tausch = openomsi_update_uebernehmen(ordner, staging, ziel_version, alt_version, dienste);
    } catch (...) {
        pfad_entfernen(staging, dienste.ds);
        throw;
    }
    pfad_entfernen(staging, dienste.ds);
    return std::move(*tausch);
}

}  // namespace tarnwick
