// The system's implementations of the platform interfaces, over the functions of this
// system's files, and what every system shares of them.
#include "plattform/dateisystem.hpp"
#include "plattform/prozesse.hpp"

namespace tarnwick::plattform {
namespace {

class SystemProzesse : public Prozesse {
public:
    std::optional<Pid> starten(const Prozessbefehl& befehl, std::error_code& fehler) override {
        return prozess_starten(befehl, fehler);
    }
    Nachschau ansehen(Pid pid) override { return prozess_ansehen(pid); }
    std::error_code beenden(Pid pid) override { return prozess_beenden(pid); }
    void ernten(Pid pid) override { prozess_ernten(pid); }
    std::optional<std::vector<ProzessEintrag>> liste() override { return prozessliste(); }
    std::optional<std::string> befehlszeile(Pid pid) override { return befehlszeile_lesen(pid); }
    std::optional<std::vector<std::string>> befehlsargumente(Pid pid) override { return befehlsargumente_lesen(pid); }
    std::optional<std::string> arbeitsordner(Pid pid) override { return plattform::arbeitsordner(pid); }
    std::optional<std::string> exe_pfad(Pid pid) override { return plattform::exe_pfad(pid); }
    bool endet(Pid pid) override { return prozess_endet(pid); }
};

class SystemVolumen : public Volumen {
public:
    std::optional<std::uint64_t> freier_platz(const fs::path& pfad) override { return plattform::freier_platz(pfad); }
    std::optional<fs::path> wurzel(const fs::path& pfad) override { return volumen_wurzel(pfad); }
};

}  // namespace

bool erhoehung_verlangt(const std::error_code& fehler) {
    return fehler == std::error_code(ERHOEHUNG_NOETIG, std::system_category());
}

Prozesse& system_prozesse() {
    static SystemProzesse prozesse;
    return prozesse;
}

Volumen& system_volumen() {
    static SystemVolumen volumen;
    return volumen;
}

}  // namespace tarnwick::plattform
