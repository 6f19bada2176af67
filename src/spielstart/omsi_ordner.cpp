#include "spielstart/omsi_ordner.hpp"

#include "grundlage/dateien.hpp"
#include "installation/pfade.hpp"
#include "kern/kern.hpp"
#include "grundlage/pfad.hpp"
#include "plattform/laufwerke.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

using plattform::Hauptschluessel;

// Links followed: a folder reached through a link counts as the folder it leads to.
std::optional<plattform::Dateiart> art(const std::filesystem::path& pfad) {
    auto a = plattform::attribute_gefolgt(pfad);
    if (!a) return std::nullopt;
    return a->art;
}

// An entry of the game folder in whatever case it is spelled on disk.
bool eintrag_ist(const std::filesystem::path& ordner, std::string_view name, plattform::Dateiart gesucht) {
    return art(pfad_verbinden(ordner, name)) == gesucht;
}

char trenner() { return plattform::pfadstil() == plattform::Pfadstil::windows ? '\\' : '/'; }

// Trailing separators go; a POSIX root stays itself rather than becoming the empty path.
std::string ohne_trenner_am_ende(std::string_view pfad) {
    std::string aus(pfad);
    while (!aus.empty() && aus.back() == trenner()) aus.pop_back();
    if (aus.empty() && !pfad.empty() && plattform::pfadstil() == plattform::Pfadstil::posix) aus.push_back('/');
    return aus;
}

// Calls `f` with the quoted key and value of every line that has both.
template <class F>
void vdf_zeilen(std::string_view text, F&& f) {
    while (!text.empty()) {
        auto ende = text.find('\n');
        auto zeile = trimmen(text.substr(0, ende));
        text = ende == std::string_view::npos ? std::string_view{} : text.substr(ende + 1);

        std::vector<std::string_view> stuecke;
        std::size_t anfang = 0;
        for (;;) {
            auto q = zeile.find('"', anfang);
            stuecke.push_back(zeile.substr(anfang, q == std::string_view::npos ? std::string_view::npos : q - anfang));
            if (q == std::string_view::npos) break;
            anfang = q + 1;
        }
        if (stuecke.size() <= 4) continue;
        std::string wert;
        for (std::size_t i = 0; i < stuecke[3].size(); ++i) {
            wert += stuecke[3][i];
            if (stuecke[3][i] == '\\' && i + 1 < stuecke[3].size() && stuecke[3][i + 1] == '\\') ++i;
        }
        if (f(stuecke[1], std::move(wert))) return;
    }
}

const char* const uebliche_ordner[] = {
    "Program Files (x86)/Steam/steamapps/common/OMSI 2",
    "Program Files/Steam/steamapps/common/OMSI 2",
    "Steam/steamapps/common/OMSI 2",
    "SteamLibrary/steamapps/common/OMSI 2",
    "Games/Steam/steamapps/common/OMSI 2",
    "Spiele/Steam/steamapps/common/OMSI 2",
    "Games/SteamLibrary/steamapps/common/OMSI 2",
    "Spiele/SteamLibrary/steamapps/common/OMSI 2",
    "OMSI 2",
    "Games/OMSI 2",
    "Spiele/OMSI 2",
    "Program Files (x86)/OMSI 2",
    "Program Files/OMSI 2",
    "Program Files (x86)/Aerosoft/OMSI 2",
};

}  // namespace

std::optional<std::string> text_datei(std::string_view pfad) {
    if (!pfadtext_gueltig(pfad)) return std::nullopt;
    auto inhalt = datei_lesen(pfad_aus_text(pfad));
    if (!inhalt || !gueltiges_utf8(*inhalt)) return std::nullopt;
    return inhalt;
}

bool omsi_ordner_gueltig(std::string_view pfad) {
    if (pfad.empty() || !pfadtext_gueltig(pfad)) return false;
    std::filesystem::path ordner = pfad_aus_text(pfad);
    if (art(ordner) != plattform::Dateiart::ordner) return false;
    if (eintrag_ist(ordner, "Omsi.exe", plattform::Dateiart::datei)) return true;
    return eintrag_ist(ordner, "maps", plattform::Dateiart::ordner) && eintrag_ist(ordner, "Vehicles", plattform::Dateiart::ordner);
}

std::optional<std::string> vdf_wert(std::string_view text, std::string_view schluessel) {
    std::optional<std::string> gefunden;
    vdf_zeilen(text, [&](std::string_view key, std::string wert) {
        if (!ascii_gleich(key, schluessel)) return false;
        gefunden = std::move(wert);
        return true;
    });
    return gefunden;
}

std::vector<std::string> bibliotheken_lesen(std::string_view text) {
    std::vector<std::string> pfade;
    vdf_zeilen(text, [&](std::string_view key, std::string wert) {
        if (ascii_gleich(key, "path")) pfade.push_back(std::move(wert));
        return false;
    });
    return pfade;
}

std::vector<std::string> steam_wurzeln(plattform::Registry& registry, plattform::Pfadstil stil) {
    struct Ort {
        Hauptschluessel wurzel;
        const char* schluessel;
        const char* name;
    };
    static const Ort orte[] = {
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam", "SteamPath"},
        {Hauptschluessel::HKLM, "SOFTWARE\\WOW6432Node\\Valve\\Steam", "InstallPath"},
        {Hauptschluessel::HKLM, "SOFTWARE\\Valve\\Steam", "InstallPath"},
    };
    std::vector<std::string> wurzeln;
    for (const auto& ort : orte) {
        auto wert = registry.text(ort.wurzel, ort.schluessel, ort.name);
        if (!wert) continue;
        if (stil == plattform::Pfadstil::windows)
            for (char& c : *wert)
                if (c == '/') c = '\\';
        wurzeln.push_back(std::move(*wert));
    }
    return wurzeln;
}

void fund_aufnehmen(std::set<std::string>& gesehen, std::string_view pfad, const char* quelle,
                    std::vector<Fund>& funde) {
    if (!omsi_ordner_gueltig(pfad)) return;
    std::string bereinigt = ohne_trenner_am_ende(pfad);
    // One folder written two ways (a link and its target) is one find; where the platform
    // names no object, the text decides, as the file system of Windows would.
    std::string schluessel;
    if (auto kennung = plattform::objekt_kennung(pfad_aus_text(bereinigt))) schluessel = "objekt " + *kennung;
    else schluessel = "text " + kleinschreiben(bereinigt);
    if (!gesehen.insert(std::move(schluessel)).second) return;
    funde.push_back({std::move(bereinigt), quelle});
}

geordnet fund_schreiben(const Fund& fund) {
    geordnet w = geordnet::object();
    w["pfad"] = fund.pfad;
    w["quelle"] = fund.quelle;
    return w;
}

std::vector<Fund> omsi_finden(plattform::Registry& registry, const std::vector<std::string>& laufwerke) {
    std::set<std::string> gesehen;
    std::vector<Fund> funde;

    std::vector<std::string> bibliotheken;
    for (const auto& wurzel : steam_wurzeln(registry)) {
        bibliotheken.push_back(wurzel);
        for (const char* datei : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"})
            if (auto text = text_datei(pfad_verbinden_text(wurzel, datei)))
                for (auto& pfad : bibliotheken_lesen(*text)) bibliotheken.push_back(std::move(pfad));
    }

    const std::string manifest = std::string("steamapps/appmanifest_") + omsi_app_nummer + ".acf";
    for (const auto& bibliothek : bibliotheken) {
        std::string gemeinsam = pfad_verbinden_text(bibliothek, "steamapps/common");
        if (auto text = text_datei(pfad_verbinden_text(bibliothek, manifest)))
            if (auto ordner = vdf_wert(*text, "installdir"))
                fund_aufnehmen(gesehen, pfad_anfuegen(gemeinsam, *ordner), "steam", funde);
        fund_aufnehmen(gesehen, pfad_anfuegen(gemeinsam, "OMSI 2"), "steam", funde);
    }

    const std::string eintrag = std::string("Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App ") + omsi_app_nummer;
    const std::pair<Hauptschluessel, std::string> deinstallation[] = {
        {Hauptschluessel::HKLM, "SOFTWARE\\" + eintrag},
        {Hauptschluessel::HKLM, "SOFTWARE\\WOW6432Node\\" + eintrag},
        {Hauptschluessel::HKCU, "SOFTWARE\\" + eintrag},
        {Hauptschluessel::HKCU, "SOFTWARE\\WOW6432Node\\" + eintrag},
    };
    for (const auto& [wurzel, schluessel] : deinstallation)
        if (auto ort = registry.text(wurzel, schluessel, "InstallLocation"))
            fund_aufnehmen(gesehen, *ort, "registry", funde);

    for (const auto& laufwerk : laufwerke)
        for (const char* ordner : uebliche_ordner)
            fund_aufnehmen(gesehen, pfad_verbinden_text(laufwerk, ordner), "ordner", funde);
    return funde;
}


OmsiOrdner omsi_ordner_stand(Kern& kern) {
    auto pfad = kern.einstellungen->mit([](const Einstellungen& e) { return e.omsi_pfad; });
    OmsiOrdner stand;
    stand.gueltig = pfad && omsi_ordner_gueltig(*pfad);
    stand.pfad = std::move(pfad);
    return stand;
}

json omsi_ordner_schreiben(const OmsiOrdner& ordner) {
    return json{{"pfad", ordner.pfad ? json(*ordner.pfad) : json(nullptr)}, {"gueltig", ordner.gueltig}};
}

}  // namespace tarnwick
