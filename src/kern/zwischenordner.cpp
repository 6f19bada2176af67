#include "kern/zwischenordner.hpp"

#include "grundlage/dateien.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "plattform/dateisystem.hpp"
#include "kern/kern.hpp"
#include "plattform/system.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

fs::path zwischen_basis() {
    if (auto daten = plattform::umgebung_text("LAUNCHER_DATEN")) return fs::path(*daten) / "zwischen";
    return plattform::benutzer_temp_ordner();
}

bool zwischen_basis_privat() { return !plattform::umgebung_text("LAUNCHER_DATEN"); }

fs::path zwischenordner(std::string_view name) { return zwischen_basis() / fs::path(std::string(name)); }

fs::path zwischenordner_anlegen(std::string_view name) {
    const fs::path basis = zwischen_basis();
    auto fehler = [](const fs::path& ordner, const std::error_code& ec) {
        return fehler_mit_text("datei", pfad_text(ordner) + ": " + ec.message());
    };
    if (zwischen_basis_privat()) {
        // The shared temporary folder may hold a folder of this name that another user made
        // first, or a link of theirs: such a one is never written into.
        if (auto ec = plattform::ordner_anlegen(basis.parent_path())) throw fehler(basis.parent_path(), ec);
        if (auto ec = plattform::privaten_ordner_sichern(basis)) throw fehler(basis, ec);
    }
    const fs::path ordner = basis / fs::path(std::string(name));
    if (auto ec = plattform::ordner_anlegen(ordner)) throw fehler(ordner, ec);
    return ordner;
}

void zwischendatei_oeffnen(Kern& kern, std::string_view name, const std::string& datei, std::string_view bytes) {
    const fs::path pfad = zwischenordner_anlegen(name) / datei;
    datei_ersetzen(pfad, bytes, *kern.plattform.dateisystem);
    try {
        system_oeffnen(kern, pfad_text(pfad));
    } catch (const std::exception& e) {
        throw fehler_aus("oeffnen", e);
    }
}

}  // namespace tarnwick
