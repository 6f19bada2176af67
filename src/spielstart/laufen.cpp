#include "spielstart/laufen.hpp"

#include <sys/stat.h>

#include "grundlage/pfad.hpp"
#include "plattform/system.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

bool ist_omsi(const std::string& name_klein) { return name_klein == "omsi.exe" || name_klein == "omsi2.exe"; }

bool datei_da(const std::string& pfad) {
    struct stat st {};
    return ::stat(pfad_aus_text(pfad).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool omsi_prozess_da() {
    if (plattform::umgebung_text("LAUNCHER_OMSI_LAEUFT")) return true;
    auto liste = plattform::prozessliste();
    if (!liste) return false;
    for (const auto& p : *liste)
        if (ist_omsi(kleinschreiben(p.name))) return true;
    return false;
}

bool spiel_laeuft() {
    if (plattform::umgebung_text("LAUNCHER_OMSI_LAEUFT")) return true;
    auto liste = plattform::prozessliste();
    if (!liste) return false;
    for (const auto& p : *liste) {
        std::string name = kleinschreiben(p.name);
        if (ist_omsi(name)) return true;
        if (name != "openomsi.exe") continue;
        auto zeile = prozess_befehlszeile(p.pid);
        if (!zeile || zeile->find("--launcher-service") == std::string::npos) return true;
    }
    return false;
}

std::optional<std::string> prozess_befehlszeile(plattform::Pid pid) { return plattform::befehlszeile_lesen(pid); }

std::optional<std::vector<plattform::Pid>> prozesse_im_ordner(std::string_view ordner) {
    std::vector<std::string> formen{pfad_normal(ordner)};
    std::error_code ec;
    auto echt = std::filesystem::canonical(pfad_aus_text(ordner), ec);
    if (!ec) formen.push_back(pfad_normal(pfad_text(echt)));

    const plattform::Pid selbst = plattform::eigene_pid();
    auto liste = plattform::prozessliste();
    if (!liste) return std::nullopt;
    std::vector<plattform::Pid> treffer;
    for (const auto& p : *liste) {
        if (p.pid == 0 || p.pid == selbst) continue;
        if (auto exe = plattform::exe_pfad(p.pid)) {
            for (const auto& form : formen)
                if (pfad_liegt_in(*exe, form)) {
                    treffer.push_back(p.pid);
                    break;
                }
            continue;
        }
        // Not ours to inspect: judged by its name beside the folder's executables.
        if (p.name.empty() || p.name.find_first_of("/\\") != std::string::npos) continue;
        if (datei_da(pfad_anfuegen(ordner, p.name))) treffer.push_back(p.pid);
    }
    return treffer;
}

std::pair<bool, bool> openomsi_und_omsi_laufen(std::string_view ordner) {
    auto im_ordner = prozesse_im_ordner(ordner);
    bool openomsi = im_ordner && !im_ordner->empty();
    return {openomsi, omsi_prozess_da()};
}

}  // namespace tarnwick
