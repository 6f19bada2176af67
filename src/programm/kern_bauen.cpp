#include "programm/kern_bauen.hpp"

#include "direktstart/stand.hpp"
#include "installation/ablage.hpp"
#include "installation/auftrag.hpp"
#include "installation/auftraege.hpp"
#include "konto/konto.hpp"
#include "konto/tresor.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/stand.hpp"
#include "server/api.hpp"
#include "server/stand.hpp"
#include "spielstart/laufen.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {
namespace {

// Stands in when a core state is built without a credential store (tests of other parts).
class KeinSchluesselbund : public plattform::Schluesselbund {
public:
    std::optional<std::string> lesen(const std::string&, const std::string&) override { return std::nullopt; }
    void schreiben(const std::string&, const std::string&, const std::string&) override {
        throw plattform::SchluesselbundFehler("no credential store");
    }
    void loeschen(const std::string&, const std::string&) override {}
};

std::shared_ptr<plattform::Schluesselbund> kein_schluesselbund() {
    static auto bund = std::make_shared<KeinSchluesselbund>();
    return bund;
}

class KeineRegistry : public plattform::Registry {
public:
    std::optional<std::string> text(plattform::Hauptschluessel, std::string_view, std::string_view) override {
        return std::nullopt;
    }
};

}  // namespace

std::shared_ptr<Kern> kern_bauen(const std::filesystem::path& daten, const std::string& server,
                                 const KernDienste& dienste) {
    auto kern = std::make_shared<Kern>();
    kern->daten = daten;
    kern->datensatz_ordner = daten;
    if (dienste.uhr) kern->uhr = dienste.uhr;
    kern->registry = dienste.registry ? dienste.registry : std::make_shared<KeineRegistry>();
    kern->datenschutz = dienste.datenschutz ? dienste.datenschutz : plattform::kein_datenschutz();
    kern->update_schluessel = dienste.update_schluessel;
    // The system's services live for the process.
    kern->prozesse = dienste.prozesse ? dienste.prozesse
                                      : std::shared_ptr<plattform::Prozesse>(&plattform::system_prozesse(),
                                                                            [](plattform::Prozesse*) {});
    kern->volumen = dienste.volumen ? dienste.volumen
                                    : std::shared_ptr<plattform::Volumen>(&plattform::system_volumen(),
                                                                         [](plattform::Volumen*) {});

    std::error_code ec;
    std::filesystem::create_directories(daten, ec);  // a failure shows later, in each command

    Ladebericht bericht;
    Einstellungen einstellungen = einstellungen_laden(daten, bericht);
    kern->unlesbar.setzen(bericht.beiseite);
    // Only a missing path starts the search; an empty text is the user's choice. An unreadable
    // file that could not be moved aside is not saved over.
    if (!einstellungen.omsi_pfad && dienste.omsi_finden && !bericht.unlesbar_geblieben) {
        auto kandidaten = dienste.omsi_finden();
        if (!kandidaten.empty()) {
            einstellungen.omsi_pfad = kandidaten.front();
            try {
                einstellungen_speichern(daten, einstellungen);
            } catch (const Fehler&) {
                // the path stays in memory
            }
        }
    }
    kern->einstellungen = std::make_shared<EinstellungenStand>(daten, std::move(einstellungen));

    auftraege_anhalten(dienste.auftraege_lesen ? dienste.auftraege_lesen(daten)
                                               : gespeicherte_auftraege(Ablage{daten, {kern->datenschutz}}));

    kern->api = api_bauen(server, *kern->uhr);
    Tresor tresor = tresor_eintrag(dienste.schluesselbund ? dienste.schluesselbund : kein_schluesselbund());
    auto token = token_laden(tresor);
    kern->konto = std::make_shared<KontoStand>(std::move(tresor), std::move(token));
    kern->server = std::make_shared<ServerStand>();
    kern->spielstart = std::make_shared<SpielstartStand>(openomsi_aktiv_finden);
    // Any change of the settings may change the active add-on installation.
    kern->einstellungen->beobachten(
        [spielstart = kern->spielstart](const Einstellungen&) { spielstart->openomsi_stand_puffer.leeren(); });
    kern->auftraege = std::make_shared<Auftraege>();
    kern->auftraege->schritte = standard_schritte();
    kern->auftraege->spiel = {spiel_laeuft, omsi_ordner_gueltig};
    kern->openomsi = std::make_shared<OpenomsiStand>();
    kern->direktstart = std::make_shared<DirektstartStand>();
    return kern;
}

KernDienste kern_dienste() {
    KernDienste d;
    d.schluesselbund = plattform::system_schluesselbund();
    // The system's registry lives for the process.
    d.registry = std::shared_ptr<plattform::Registry>(&plattform::system_registry(), [](plattform::Registry*) {});
    d.datenschutz = plattform::benutzer_datenschutz();
    d.omsi_finden = [] {
        std::vector<std::string> pfade;
        for (auto& fund : omsi_finden()) pfade.push_back(std::move(fund.pfad));
        return pfade;
    };
    return d;
}

}  // namespace tarnwick
