#include "openomsi/installationen.hpp"

#include <algorithm>
#include <system_error>

#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "kern/kern.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/system.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

bool ist_datei(const fs::path& pfad) {
    auto a = plattform::attribute(pfad);
    return a && a->art == plattform::Dateiart::datei;
}

std::optional<std::string> ordner_setting(const std::optional<std::string>& wert) {
    if (!wert || trimmen(*wert).empty()) return std::nullopt;
    return wert;
}

// The uninstall entry's folder: trimmed, every double quote at both ends removed, trimmed again.
std::optional<std::string> installationsort(plattform::Registry& registry, const std::string& schluessel) {
    auto wert = registry.text(plattform::Hauptschluessel::HKCU, schluessel, "InstallLocation");
    if (!wert) return std::nullopt;
    std::string_view t = trimmen(*wert);
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    t = trimmen(t);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

// The parent folder of the game folder, none for a root or a bare name.
std::optional<std::string> elternordner(const std::string& ordner) {
    const fs::path selbst = pfad_aus_text(pfad_ohne_endtrenner(ordner));
    const fs::path eltern = selbst.parent_path();
    if (eltern.empty() || eltern == selbst) return std::nullopt;
    return pfad_text(eltern);
}

}  // namespace

OpenomsiSuchorte openomsi_suchorte(const std::optional<std::string>& omsi_pfad,
                                   const std::optional<std::string>& openomsi_pfad) {
    OpenomsiSuchorte orte;
    auto registry = umgebung_lesen("LAUNCHER_OPENOMSI_REGISTRY");
    if (!registry) orte.deinstallation = OPENOMSI_DEINSTALLATION;
    else if (*registry != "-") orte.deinstallation = std::move(registry);
    orte.ziel = openomsi_ziel();
    orte.omsi = ordner_setting(omsi_pfad);
    orte.gewaehlt = ordner_setting(openomsi_pfad);
    return orte;
}

void openomsi_fund_aufnehmen(std::set<std::string>& vergeben, std::string_view kandidat, const char* quelle,
                             std::vector<OpenomsiFund>& liste) {
    std::string schluessel = pfad_normal(kandidat);
    if (schluessel.empty() || vergeben.count(schluessel)) return;
    auto exe = openomsi_exe_finden(kandidat);
    if (!exe) return;
    vergeben.insert(std::move(schluessel));
    // Separators at the end go, a root keeps its own (C: alone would be the drive's current folder).
    liste.push_back({pfad_ohne_endtrenner(kandidat), std::move(exe->version), quelle});
}

std::vector<OpenomsiFund> openomsi_suchen(const OpenomsiSuchorte& orte, plattform::Registry& registry) {
    std::set<std::string> vergeben;
    std::vector<OpenomsiFund> liste;
    if (orte.gewaehlt) openomsi_fund_aufnehmen(vergeben, *orte.gewaehlt, "gewaehlt", liste);
    if (orte.deinstallation)
        if (auto ort = installationsort(registry, *orte.deinstallation))
            openomsi_fund_aufnehmen(vergeben, *ort, "setup", liste);
    openomsi_fund_aufnehmen(vergeben, pfad_text(orte.ziel), "setup", liste);

    if (orte.omsi) {
        std::error_code ec;
        if (fs::is_directory(pfad_aus_text(*orte.omsi), ec)) {
            for (const auto& unter : unterordner_lesen(*orte.omsi)) openomsi_fund_aufnehmen(vergeben, unter, "omsi", liste);
            if (auto eltern = elternordner(*orte.omsi)) {
                const std::string selbst = pfad_normal(*orte.omsi);
                for (const auto& nachbar : unterordner_lesen(*eltern))
                    if (pfad_normal(nachbar) != selbst) openomsi_fund_aufnehmen(vergeben, nachbar, "daneben", liste);
            }
        }
    }
    return liste;
}

std::optional<OpenomsiFund> openomsi_aktiv_waehlen(const std::vector<OpenomsiFund>& liste,
                                                   const std::optional<std::string>& gewaehlt) {
    if (gewaehlt) {
        const std::string form = pfad_normal(*gewaehlt);
        for (const auto& fund : liste)
            if (pfad_normal(fund.ordner) == form) return fund;
    }
    if (liste.empty()) return std::nullopt;
    return liste.front();
}

std::optional<OpenomsiExe> openomsi_exe_finden(std::string_view ordner_text, Fassungsleser leser) {
    // A NUL would end the path early in the system's calls and name another file.
    if (!pfadtext_gueltig(ordner_text)) return std::nullopt;
    const fs::path ordner = pfad_aus_text(ordner_text);
    const fs::path exe = ordner / OPENOMSI_EXE;
    if (!ist_datei(exe)) return std::nullopt;
    ExeFassung fassung = leser(exe);
    if ((fassung.produkt && ascii_gleich(*fassung.produkt, OPENOMSI_PRODUKT)) || ist_datei(ordner / OPENOMSI_MARKE))
        return OpenomsiExe{std::move(fassung.version)};
    return std::nullopt;
}

bool openomsi_ist_arm64(std::string_view ordner) {
    if (!pfadtext_gueltig(ordner)) return false;
    // Only a file: opening a pipe of that name would wait for a writer.
    const fs::path exe = pfad_aus_text(ordner) / OPENOMSI_EXE;
    return ist_datei(exe) && pe_maschine_lesen(exe) == PE_ARM64;
}

std::vector<std::string> unterordner_lesen(std::string_view ordner) {
    const fs::path basis = pfad_aus_text(ordner);
    auto namen = plattform::ordner_namen(basis);
    if (!namen) return {};
    if (namen->size() > UNTERORDNER_GRENZE) namen->resize(UNTERORDNER_GRENZE);
    std::vector<std::string> pfade;
    for (const auto& name : *namen) {
        const fs::path pfad = basis / fs::path(name);
        auto a = plattform::attribute(pfad);
        if (a && a->art == plattform::Dateiart::ordner) pfade.push_back(pfad_text(pfad));
    }
    // One parent, so comparing the texts compares the last components byte by byte.
    std::sort(pfade.begin(), pfade.end());
    return pfade;
}

fs::path openomsi_ziel() {
    if (auto ziel = umgebung_lesen("LAUNCHER_OPENOMSI_ZIEL")) return pfad_aus_text(*ziel);
    return plattform::lokale_daten().value_or(plattform::temp_ordner()) / "Programs" / "openOMSI";
}

std::optional<fs::path> openomsi_heim() {
    if (plattform::umgebung_gesetzt("LAUNCHER_DATEN")) {
        if (auto heim = umgebung_lesen("LAUNCHER_OPENOMSI_HOME")) return pfad_aus_text(*heim);
        return std::nullopt;
    }
    for (const char* name : {"HOME", "USERPROFILE"})
        if (auto wert = plattform::umgebung_text(name); wert && !wert->empty()) return pfad_aus_text(*wert);
    return std::nullopt;
}

geordnet openomsi_fund_schreiben(const OpenomsiFund& fund) {
    geordnet w = geordnet::object();
    w["ordner"] = fund.ordner;
    w["version"] = fund.version ? geordnet(*fund.version) : geordnet(nullptr);
    w["quelle"] = fund.quelle;
    return w;
}

std::optional<OpenomsiFund> openomsi_aktiv_finden(Kern& kern, const std::optional<std::string>& omsi_pfad,
                                                  const std::optional<std::string>& openomsi_pfad) {
    return openomsi_aktiv_waehlen(openomsi_suchen(openomsi_suchorte(omsi_pfad, openomsi_pfad), *kern.plattform.registry),
                                  openomsi_pfad);
}

std::optional<OpenomsiFund> openomsi_aktiv_frisch(Kern& kern) {
    auto [omsi_pfad, openomsi_pfad] =
        kern.einstellungen->mit([](const Einstellungen& e) { return std::pair{e.omsi_pfad, e.openomsi_pfad}; });
    return openomsi_aktiv_finden(kern, omsi_pfad, openomsi_pfad);
}

}  // namespace tarnwick
