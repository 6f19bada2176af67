#include "spielstart/startweg.hpp"

#include <filesystem>
#include <memory>

#include "grundlage/json.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/auftraege.hpp"
#include "installation/pfade.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/oeffner.hpp"
#include "spielstart/laufen.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "spielstart/openomsi_puffer.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

bool ist_trenner(char c) { return c == '/' || (c == '\\' && plattform::pfadstil() == Pfadstil::windows); }

std::string_view ohne_endtrenner(std::string_view p) {
    while (!p.empty() && ist_trenner(p.back())) p.remove_suffix(1);
    return p;
}

// The last component of a path (without trailing separators); empty for a root.
std::string_view letzter_teil(std::string_view p) {
    p = ohne_endtrenner(p);
    std::size_t i = p.size();
    while (i > 0 && !ist_trenner(p[i - 1])) --i;
    return p.substr(i);
}

// The path before its last component, or none when there is nothing before it.
std::optional<std::string_view> elternpfad(std::string_view p) {
    p = ohne_endtrenner(p);
    std::size_t i = p.size();
    while (i > 0 && !ist_trenner(p[i - 1])) --i;
    if (i == 0) return std::nullopt;
    std::string_view eltern = p.substr(0, i);
    std::string_view ohne = ohne_endtrenner(eltern);
    return ohne.empty() ? eltern : ohne;  // a root keeps its separator
}

std::string ohne_langpraefix(std::string text) {
    if (text.starts_with("\\\\?\\")) text.erase(0, 4);
    return text;
}

bool datei_da(const std::string& pfad) {
    std::error_code ec;
    return pfadtext_gueltig(pfad) && fs::is_regular_file(pfad_aus_text(pfad), ec);
}

}  // namespace

bool installdir_gleich(std::string_view name, std::string_view wert) { return ascii_gleich(trimmen(wert), name); }

bool appmanifest_passt(std::string_view pfad) {
    const std::string_view name = letzter_teil(pfad);
    const auto eltern = elternpfad(pfad);
    if (name.empty() || !eltern) return false;
    const auto grosseltern = elternpfad(*eltern);
    if (!grosseltern || letzter_teil(*grosseltern).empty()) return false;
    if (!ascii_gleich(letzter_teil(*eltern), "common") || !ascii_gleich(letzter_teil(*grosseltern), "steamapps"))
        return false;

    const auto text =
        text_datei(pfad_anfuegen(*grosseltern, std::string("appmanifest_") + omsi_app_nummer + ".acf"));
    if (!text) return false;
    const auto appid = vdf_wert(*text, "appid");
    if (!appid || *appid != omsi_app_nummer) return false;
    const auto installdir = vdf_wert(*text, "installdir");
    return installdir && installdir_gleich(name, *installdir);
}

bool ist_steam_installation(std::string_view ordner) {
    const std::string t = pfad_ohne_endtrenner(ordner);
    if (appmanifest_passt(t)) return true;
    if (!pfadtext_gueltig(t)) return false;
    std::error_code ec;
    const fs::path echt = fs::canonical(pfad_aus_text(t), ec);
    if (ec) return false;
    const std::string ort = ohne_langpraefix(pfad_text(echt));
    return ort != t && appmanifest_passt(ort);
}

std::optional<Startweg> start_weg(std::string_view ordner, bool steam_erlaubt) {
    if (ordner.empty() || !pfadtext_gueltig(ordner)) return std::nullopt;
    // Where the file system tells case apart, the spelling on disk (the game sees omsi.exe too).
    const std::string name = vorhandener_name(pfad_aus_text(ordner), "Omsi.exe").value_or("Omsi.exe");
    std::string exe = pfad_anfuegen(ordner, name);
    if (!datei_da(exe)) return std::nullopt;
    Startweg weg;
    if (steam_erlaubt && ist_steam_installation(ordner)) {
        weg.steam = true;
        weg.adresse = STEAM_ADRESSE;
        return weg;
    }
    weg.exe = std::move(exe);
    weg.ordner = pfad_ohne_endtrenner(ordner);
    return weg;
}

bool steam_protokoll_da(Kern& kern) {
    if (testmodus_an()) return umgebung_lesen("LAUNCHER_STEAM_PROTOKOLL").has_value();
    return kern.plattform.oeffner->handler_da("steam");
}

geordnet startweg_schreiben(const Startweg& weg) {
    geordnet w = geordnet::object();
    if (weg.steam) {
        w["art"] = "steam";
        w["adresse"] = weg.adresse;
    } else {
        w["art"] = "exe";
        w["exe"] = weg.exe;
        w["ordner"] = weg.ordner;
    }
    return w;
}

void steam_starten(std::string_view adresse, Kern& kern) {
    const std::string_view nummer =
        adresse.starts_with(STEAM_ADRESSE_ANFANG) ? adresse.substr(STEAM_ADRESSE_ANFANG.size()) : std::string_view{};
    if (nummer.empty() || nummer.find_first_not_of("0123456789") != std::string_view::npos) throw fehler_code("steam");

    if (!testmodus_an()) {
        try {
            system_oeffnen(kern, std::string(adresse));
        } catch (const std::exception& e) {
            throw fehler_aus("steam", e);
        }
        return;
    }
    // Tests never open Steam: the address goes into the protocol file, one line per start.
    const auto protokoll = umgebung_lesen("LAUNCHER_STEAM_PROTOKOLL");
    if (!protokoll) throw fehler_mit_text("steam", "Prüfbetrieb ohne Protokoll");
    geordnet zeile = geordnet::object();
    zeile["adresse"] = adresse;
    std::error_code ec;
    auto datei = plattform::Schreibdatei::oeffnen(pfad_aus_text(*protokoll), plattform::Schreibart::anhaengen, ec);
    if (!datei) throw fehler_aus("datei", ec);
    if (auto f = datei->schreiben(json_kompakt(zeile) + "\n")) throw fehler_aus("datei", f);
    if (auto f = datei->schliessen()) throw fehler_aus("datei", f);
}

plattform::Prozessbefehl omsi_befehl(std::string_view exe, std::string_view ordner) {
    plattform::Prozessbefehl befehl;
    befehl.programm = pfad_aus_text(exe);
    befehl.arbeitsordner = pfad_aus_text(ordner);
    auto hier = plattform::windows_start(std::move(befehl));
    if (!hier) throw fehler_mit_text("omsi_start", "Wine ist nicht installiert");
    return std::move(*hier);
}

Pid omsi_startfehler(const Startergebnis& ergebnis) {
    if (const Pid* pid = std::get_if<Pid>(&ergebnis)) return *pid;
    const auto& fehler = std::get<std::error_code>(ergebnis);
    if (plattform::erhoehung_verlangt(fehler)) throw fehler_code("omsi_admin");
    throw fehler_aus("omsi_start", fehler);
}

Startlage omsi_startlage(Kern& kern, std::string_view ordner, const std::optional<std::string>& openomsi_ordner) {
    Startlage lage;
    if (openomsi_ordner) {
        const auto prozesse = prozesse_im_ordner(*kern.plattform.prozesse, *openomsi_ordner);
        lage.openomsi_laeuft = prozesse && !prozesse->empty();
    }
    lage.weg = start_weg(ordner, steam_protokoll_da(kern));
    lage.omsi_laeuft = omsi_prozess_da(*kern.plattform.prozesse);
    return lage;
}

geordnet omsi_starten(App& app, Kern& kern) {
    if (kern.auftraege->jemand_registriert()) throw fehler_code("laeuft_noch");
    const auto pfad = kern.einstellungen->mit([](const Einstellungen& e) { return e.omsi_pfad; });
    if (!pfad || !omsi_ordner_gueltig(*pfad)) throw fehler_code("omsi_pfad");
    const auto aktiv = openomsi_stand_gepuffert(kern);
    const Startlage lage =
        omsi_startlage(kern, *pfad, aktiv ? std::optional<std::string>(aktiv->ordner) : std::nullopt);
    if (!lage.weg) throw fehler_code("omsi_exe");
    if (lage.omsi_laeuft) return geordnet{{"laeuft", true}};
    if (lage.openomsi_laeuft) throw fehler_code("oo_laeuft_schon");
    const Startweg& weg = *lage.weg;

    Uhr& uhr = *kern.uhr;
    auto merker = std::make_shared<const Startmerker>(startmerker_neu(weg.steam ? fenster_steam : fenster_omsi_exe, uhr));
    // Test and entry under one holding of the lock: two presses at once start the game once.
    const bool schon = kern.spielstart->gestartet.mit([&](auto& gestartet) {
        auto alt = gestartet.find("omsi");
        if (alt != gestartet.end() && alt->second && startmerker_startet(*alt->second, uhr)) return true;
        gestartet["omsi"] = merker;
        return false;
    });
    if (schon) return geordnet{{"schon", true}};

    std::optional<Pid> pid;
    try {
        if (weg.steam) {
            steam_starten(weg.adresse, kern);
        } else {
            if (!start_ordner_erlaubt(weg.exe)) throw fehler_mit_text("omsi_start", "Prüfbetrieb");
            pid = omsi_startfehler(omsi_prozess_starten(omsi_befehl(weg.exe, weg.ordner), app, merker->gesehen,
                                                        merker->dauer, *kern.laufzeit, uhr, *kern.plattform.prozesse));
        }
    } catch (...) {
        // A failed start is over: the next press starts anew.
        gesehen_setzen(*merker);
        throw;
    }
    geordnet antwort = geordnet::object();
    antwort["weg"] = startweg_schreiben(weg);
    antwort["pid"] = pid ? geordnet(*pid) : geordnet(nullptr);
    return antwort;
}

}  // namespace tarnwick
