#include "selbst_update/aufraeumen.hpp"

#include <map>
#include <mutex>

#include "grundlage/fehler.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/system.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

fs::path zwischen_wurzel() {
    if (auto daten = plattform::umgebung_text("LAUNCHER_DATEN")) return fs::path(*daten) / "zwischen";
    return plattform::temp_ordner();
}

fs::path privater_zwischenordner(const std::string& name) {
    static std::mutex m;
    static std::map<fs::path, fs::path> ordner;  // root and name -> this run's folder
    std::lock_guard l(m);
    const fs::path wurzel = zwischen_wurzel();
    // A folder of a fixed name in a shared temporary folder could be made beforehand by
    // another user (or be a link of theirs): a new one of a random name cannot.
    auto& gemacht = ordner[wurzel / name];
    if (!gemacht.empty() && plattform::privater_ordner(gemacht)) return gemacht;
    if (auto ec = plattform::ordner_anlegen(wurzel)) throw fehler_aus("datei", ec);
    fs::path neu;
    if (auto ec = plattform::privaten_ordner_anlegen(wurzel, name, neu)) throw fehler_aus("datei", ec);
    gemacht = neu;
    return neu;
}

}  // namespace tarnwick
