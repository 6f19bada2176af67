#include "spielstart/startmerker.hpp"


#include "grundlage/pfad.hpp"
#include "kern/kern.hpp"
#include "plattform/system.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {

// Watches until the end or the window; true when nothing is left to reap.
bool prozess_bewachen(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr, const char* ereignis,
                      const json& zusatz, const std::atomic<bool>* ende, plattform::Prozesse& prozesse) {
    const Zeitpunkt frist = uhr.jetzt() + fenster;
    for (;;) {
        if (ende && ende->load()) return false;
        auto blick = prozesse.ansehen(pid);
        switch (blick.lage) {
            case plattform::Nachschau::Lage::laeuft:
                if (uhr.jetzt() >= frist) return false;
                uhr.schlafen(waechter_takt, ende);
                continue;
            case plattform::Nachschau::Lage::beendet:
                gesehen->store(true, std::memory_order_relaxed);
                if (blick.code != 0) {
                    try {
                        json nutzlast = zusatz.is_object() ? zusatz : json::object();
                        nutzlast["code"] = blick.code;
                        ereignis_senden(app, ereignis, nutzlast);
                    } catch (...) {
                        // a lost event changes nothing here
                    }
                }
                return true;
            case plattform::Nachschau::Lage::fehler: return true;
        }
    }
}

Startergebnis prozess_starten_und_bewachen(const Prozessbefehl& befehl, App& app, const Abbruch& gesehen,
                                           Dauer fenster, Laufzeit& laufzeit, Uhr& uhr,
                                           plattform::Prozesse& prozesse, Waechter waechter) {
    std::error_code fehler;
    auto pid = prozesse.starten(befehl, fehler);
    if (!pid) return fehler;
    laufzeit.starten([pid = *pid, app = &app, gesehen, fenster, uhr = &uhr, prozesse = &prozesse, waechter,
                      ende = laufzeit.ende()] {
        // After the window the task stays only to reap the child when it ends.
        if (!waechter(pid, *app, gesehen, fenster, *uhr, ende, *prozesse)) prozess_ernten_bis(pid, ende);
    });
    return *pid;
}

bool testmodus_an() { return plattform::umgebung_gesetzt("LAUNCHER_DATEN"); }

Startmerker startmerker_neu(Dauer fenster, Uhr& uhr) { return {neuer_abbruch(), uhr.jetzt(), fenster}; }

bool startmerker_startet(const Startmerker& merker, Uhr& uhr) {
    if (merker.gesehen && merker.gesehen->load(std::memory_order_relaxed)) return false;
    auto vergangen = uhr.jetzt() - merker.startzeit;
    if (vergangen < Zeitpunkt::duration::zero()) vergangen = Zeitpunkt::duration::zero();
    return vergangen < merker.dauer;
}

void gesehen_setzen(const Startmerker& merker) {
    if (merker.gesehen) merker.gesehen->store(true, std::memory_order_relaxed);
}

std::optional<std::string> umgebung_lesen(const char* name) {
    if (!testmodus_an()) return std::nullopt;
    auto wert = plattform::umgebung_text(name);
    if (!wert || trimmen(*wert).empty()) return std::nullopt;
    return wert;
}

bool start_ordner_erlaubt(std::string_view pfad) {
    if (!testmodus_an()) return true;
    std::vector<std::string> wurzeln{pfad_text(plattform::temp_ordner())};
    if (auto ordner = umgebung_lesen("LAUNCHER_START_ORDNER")) wurzeln.push_back(*ordner);
    if (pfad_normal(pfad).find("..") != std::string::npos) return false;
    for (const auto& wurzel : wurzeln)
        if (pfad_liegt_in(pfad, wurzel)) return true;
    return false;
}

bool omsi_waechter(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr, const std::atomic<bool>* ende,
                   plattform::Prozesse& prozesse) {
    return prozess_bewachen(pid, app, gesehen, fenster, uhr, "omsi_ende", json::object(), ende, prozesse);
}

bool openomsi_waechter(Pid pid, App& app, const Abbruch& gesehen, Dauer fenster, Uhr& uhr,
                       const std::atomic<bool>* ende, plattform::Prozesse& prozesse) {
    return prozess_bewachen(pid, app, gesehen, fenster, uhr, "openomsi_ende", json::object(), ende, prozesse);
}

Startergebnis omsi_prozess_starten(const Prozessbefehl& befehl, App& app, const Abbruch& gesehen, Dauer fenster,
                                   Laufzeit& laufzeit, Uhr& uhr, plattform::Prozesse& prozesse) {
    return prozess_starten_und_bewachen(befehl, app, gesehen, fenster, laufzeit, uhr, prozesse, omsi_waechter);
}

Startergebnis openomsi_prozess_starten(const Prozessbefehl& befehl, App& app, const Abbruch& gesehen, Dauer fenster,
                                       Laufzeit& laufzeit, Uhr& uhr, plattform::Prozesse& prozesse) {
    return prozess_starten_und_bewachen(befehl, app, gesehen, fenster, laufzeit, uhr, prozesse, openomsi_waechter);
}

}  // namespace tarnwick
