// A core state in test mode for the add-on's release and installation: the stand-in feed and
// the stand-in studio (for the switch), the test clock, a volume with any free space, the
// system's process calls with what a test puts in, and the target folder "ziel" of the
// temporary tree. For the test programs that link the feed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "feed.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/prozesse.hpp"
#include "hilfe/studio_schalter.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "openomsi/release.hpp"
#include "openomsi/stand.hpp"
#include "plattform/dateisystem.hpp"
#include "programm/kern_bauen.hpp"
#include "spielstart/openomsi_puffer.hpp"
#include "spielstart/startmerker.hpp"
#include "studio.hpp"

namespace testhilfe {

class VolumenFake : public tarnwick::plattform::Volumen {
public:
    // Unknown until set; `frei_fuer`, when set, answers for each path instead.
    std::optional<std::uint64_t> frei;
    std::function<std::optional<std::uint64_t>(const fs::path&)> frei_fuer;
    std::optional<fs::path> wurzel_pfad = fs::path("/mnt/platte");

    std::optional<std::uint64_t> freier_platz(const fs::path& pfad) override {
        return frei_fuer ? frei_fuer(pfad) : frei;
    }
    std::optional<fs::path> wurzel(const fs::path&) override { return wurzel_pfad; }
};

struct OpenomsiFeedUmfeld {
    TempOrdner t;
    feed::Feed f;
    studio::Server studio;
    tarnwick::KunstUhr uhr;
    Umgebung daten{"LAUNCHER_DATEN", (t / "daten").c_str()};
    Umgebung quelle{"LAUNCHER_OPENOMSI_QUELLE", f.basis().c_str()};
    Umgebung lokal{"LAUNCHER_OPENOMSI_DATEN", (t / "oo").c_str()};
    Umgebung ziel_schalter{"LAUNCHER_OPENOMSI_ZIEL", (t / "ziel").c_str()};
    Umgebung registry_schalter{"LAUNCHER_OPENOMSI_REGISTRY", "-"};
    std::shared_ptr<VolumenFake> volumen = std::make_shared<VolumenFake>();
    std::shared_ptr<ProzesseFake> prozesse = std::make_shared<ProzesseFake>();
    std::shared_ptr<tarnwick::Kern> kern;
    AufnahmeApp app;
    tarnwick::json setup_asset, zip_asset;

    OpenomsiFeedUmfeld() {
        tarnwick::KernDienste d;
        d.uhr = &uhr;
        d.plattform.volumen = volumen;
        d.plattform.prozesse = prozesse;
        kern = tarnwick::kern_bauen(t / "daten", studio.adresse(), d);
        schalter(tarnwick::json::object());
    }

    fs::path ziel() const { return t / "ziel"; }

    // The server's switch "openomsi" in every status reply, in either language.
    void schalter(tarnwick::json openomsi) { openomsi_schalter_setzen(studio, std::move(openomsi)); }
    void stand(const studio::Antwort& antwort) { stand_setzen(studio, antwort); }
    void stand(const studio::Behandler& behandler) { stand_setzen(studio, behandler); }
    std::size_t stand_anfragen() const {
        return studio.anfragen("/konto/api/stand").size() + studio.anfragen("/en/konto/api/stand").size();
    }

    // A release of `version` with the files whose contents are given (none: not published).
    void veroeffentlichen(const std::string& version, const std::optional<std::string>& setup,
                          const std::optional<std::string>& zip) {
        const std::string tag = "v" + version;
        tarnwick::json assets = tarnwick::json::array();
        setup_asset = setup ? f.datei(tag, tarnwick::setup_name(version), *setup) : tarnwick::json();
        zip_asset = zip ? f.datei(tag, tarnwick::zip_name(version), *zip) : tarnwick::json();
        if (setup) assets.push_back(setup_asset);
        if (zip) assets.push_back(zip_asset);
        f.release(feed::Feed::release_record(tag, assets));
    }
    // The set-up's download path on the feed.
    std::string setup_pfad(const std::string& version) const {
        return feed::DOWNLOAD_PFAD + "v" + version + "/" + tarnwick::setup_name(version);
    }

    tarnwick::Rueckgabe rufen(const std::string& name, tarnwick::json argumente = tarnwick::json::object()) {
        return aufrufen(tarnwick::befehlstabelle(), kern, app, name, std::move(argumente));
    }

    std::vector<tarnwick::json> ereignisse() { return app.ereignisse("openomsi"); }
    // The add-on job slot and its kind are free.
    bool frei() {
        return !kern->openomsi->openomsi_auftrag.kopie() && !kern->openomsi->openomsi_art.kopie();
    }
    // The cached add-on state that the start buttons read.
    void puffer_fuellen() { tarnwick::openomsi_stand_gepuffert(*kern); }
    bool puffer_leer() {
        return !kern->spielstart->openomsi_stand_puffer.frisch(tarnwick::openomsi_stand_schluessel(*kern), uhr.jetzt());
    }
};

// A command's Fehler as JSON; a success as a text that no Fehler equals.
inline tarnwick::json fehler_der_antwort(const tarnwick::Rueckgabe& r) {
    return r.art == tarnwick::Rueckgabe::Art::Fehler ? tarnwick::json::parse(r.json) : tarnwick::json("success: " + r.json);
}

inline tarnwick::json fehler_erwartet(const std::string& code, const std::string& text = "",
                                      tarnwick::json wert = nullptr) {
    return {{"code", code}, {"text", text}, {"wert", std::move(wert)}};
}

// The payload of the event "openomsi".
inline tarnwick::json openomsi_phase(const std::string& name, std::uint64_t geladen, std::uint64_t gesamt) {
    return {{"phase", name}, {"geladen", geladen}, {"gesamt", gesamt}};
}

}  // namespace testhilfe
