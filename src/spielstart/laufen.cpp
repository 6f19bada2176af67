#include "spielstart/laufen.hpp"

#include <algorithm>

#include "grundlage/pfad.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/system.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

bool ist_omsi(const std::string& name_klein) { return name_klein == "omsi.exe" || name_klein == "omsi2.exe"; }

bool datei_da(const std::string& pfad) {
    auto a = plattform::attribute_gefolgt(pfad_aus_text(pfad));
    return a && a->art == plattform::Dateiart::datei;
}

}  // namespace

bool omsi_prozess_da(plattform::Prozesse& prozesse) {
    if (plattform::umgebung_text("LAUNCHER_OMSI_LAEUFT")) return true;
    auto liste = prozesse.liste();
    if (!liste) return false;
    for (const auto& p : *liste)
        if (ist_omsi(kleinschreiben(p.name))) return true;
    return false;
}

bool spiel_laeuft(plattform::Prozesse& prozesse) {
    if (plattform::umgebung_text("LAUNCHER_OMSI_LAEUFT")) return true;
    auto liste = prozesse.liste();
    if (!liste) return false;
    for (const auto& p : *liste) {
        std::string name = kleinschreiben(p.name);
        if (ist_omsi(name)) return true;
        if (name != "openomsi.exe") continue;
        auto zeile = prozesse.befehlszeile(p.pid);
        if (!zeile || zeile->find("--launcher-service") == std::string::npos) return true;
    }
    return false;
}

namespace {

// An argument as the path it stands for: Wine's Z: drive is the Unix root, and a relative
// name starts in the process's own folder.
std::optional<std::string> als_pfad(std::string_view argument, const std::optional<std::string>& arbeitsordner) {
    if (argument.empty() || !pfadtext_gueltig(argument)) return std::nullopt;
    if (argument.size() >= 3 && (argument[0] == 'Z' || argument[0] == 'z') && argument[1] == ':' &&
        (argument[2] == '\\' || argument[2] == '/')) {
        std::string unix(argument.substr(2));
        std::replace(unix.begin(), unix.end(), '\\', '/');
        return unix;
    }
    if (pfad_absolut(argument) || pfad_anfang(argument).value_or("").find(':') != std::string::npos)
        return std::string(argument);
    if (!arbeitsordner) return std::nullopt;
    return pfad_anfuegen(*arbeitsordner, argument);
}

// A script as the kernel runs one: a regular file that begins with "#!".
bool ist_skript(const std::string& pfad) {
    auto kopf = plattform::datei_anfang(pfad_aus_text(pfad), 2);
    return kopf && *kopf == "#!";
}

// Whether the command line of `pid` names a program in the folder: its first argument, or a
// script that an interpreter runs (the first argument after it that is no option).
template <class Darin>
bool befehlszeile_darin(plattform::Prozesse& prozesse, plattform::Pid pid, Darin&& liegt_darin) {
    auto argumente = prozesse.befehlsargumente(pid);
    if (!argumente || argumente->empty()) return false;
    const auto ordner = prozesse.arbeitsordner(pid);
    // Only a program that is there counts: a shell started by its bare name in the folder
    // names no file of the folder.
    if (auto programm = als_pfad(argumente->front(), ordner); programm && liegt_darin(*programm) && datei_da(*programm))
        return true;
    for (std::size_t i = 1; i < argumente->size(); ++i) {
        const std::string& a = (*argumente)[i];
        if (!a.empty() && a.front() == '-') continue;
        auto skript = als_pfad(a, ordner);
        return skript && liegt_darin(*skript) && ist_skript(*skript);
    }
    return false;
}

}  // namespace

std::optional<std::vector<plattform::Pid>> prozesse_im_ordner(plattform::Prozesse& prozesse, std::string_view ordner) {
    std::vector<std::string> formen;
    if (!pfadtext_gueltig(ordner)) return std::vector<plattform::Pid>{};
    formen.push_back(pfad_normal(ordner));
    std::error_code ec;
    auto echt = std::filesystem::canonical(pfad_aus_text(ordner), ec);
    if (!ec) formen.push_back(pfad_normal(pfad_text(echt)));
    auto liegt_darin = [&](const std::string& pfad) {
        for (const auto& form : formen)
            if (pfad_liegt_in(pfad, form)) return true;
        return false;
    };

    const plattform::Pid selbst = plattform::eigene_pid();
    auto liste = prozesse.liste();
    if (!liste) return std::nullopt;
    std::vector<plattform::Pid> treffer;
    for (const auto& p : *liste) {
        if (p.pid == 0 || p.pid == selbst) continue;
        auto exe = prozesse.exe_pfad(p.pid);
        bool darin = exe && liegt_darin(*exe);
        if (!darin) darin = befehlszeile_darin(prozesse, p.pid, liegt_darin);
        // Not ours to inspect: judged by its name beside the folder's executables. A process
        // that ended after the listing shows no executable either; it holds nothing here.
        if (!darin && !exe && !p.name.empty() && p.name.find_first_of("/\\") == std::string::npos &&
            !prozesse.endet(p.pid))
            darin = datei_da(pfad_anfuegen(ordner, p.name));
        if (darin) treffer.push_back(p.pid);
    }
    return treffer;
}

std::pair<bool, bool> openomsi_und_omsi_laufen(plattform::Prozesse& prozesse, std::string_view ordner) {
    auto im_ordner = prozesse_im_ordner(prozesse, ordner);
    bool openomsi = im_ordner && !im_ordner->empty();
    return {openomsi, omsi_prozess_da(prozesse)};
}

}  // namespace tarnwick
