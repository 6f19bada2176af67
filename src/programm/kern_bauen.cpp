#include "programm/kern_bauen.hpp"

#include "adminweb/adminweb.hpp"

#include "direktstart/stand.hpp"
#include "installation/ablage.hpp"
#include "installation/auftrag.hpp"
#include "installation/auftraege.hpp"
#include "konto/konto.hpp"
#include "konto/tresor.hpp"
#include "openomsi/installationen.hpp"
#include "openomsi/release.hpp"
#include "openomsi/stand.hpp"
#include "server/api.hpp"
#include "server/stand.hpp"
#include "spielstart/laufen.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "spielstart/startmerker.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/datenschutz.hpp"
#include "plattform/laufwerke.hpp"
#include "plattform/netz.hpp"
#include "plattform/oeffner.hpp"
#include "plattform/prozesse.hpp"
#include "plattform/registry.hpp"
#include "plattform/schluesselbund.hpp"
#include "support/stand.hpp"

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

class KeinOeffner : public plattform::Oeffner {
public:
    std::optional<std::uint32_t> oeffnen(const std::string&) override {
        throw std::runtime_error("no opener in this run");
    }
    bool handler_da(const std::string&) override { return false; }
};

// The bundle with a stand-in for every facility left empty.
plattform::Plattform vervollstaendigt(plattform::Plattform p) {
    if (!p.schluesselbund) p.schluesselbund = kein_schluesselbund();
    if (!p.registry) p.registry = std::make_shared<KeineRegistry>();
    if (!p.oeffner) p.oeffner = std::make_shared<KeinOeffner>();
    if (!p.netz) p.netz = plattform::system_netz();  // loopback only: harmless in tests
    if (!p.datenschutz) p.datenschutz = plattform::kein_datenschutz();
    // The system's processes, volumes and files: tests that need others put fakes in.
    if (!p.prozesse) p.prozesse = std::shared_ptr<plattform::Prozesse>(&plattform::system_prozesse(), [](plattform::Prozesse*) {});
    if (!p.volumen) p.volumen = std::shared_ptr<plattform::Volumen>(&plattform::system_volumen(), [](plattform::Volumen*) {});
    if (!p.dateisystem)
        p.dateisystem = std::shared_ptr<plattform::Dateisystem>(&plattform::system_dateisystem(), [](plattform::Dateisystem*) {});
    return p;
}

}  // namespace

std::shared_ptr<Kern> kern_bauen(const std::filesystem::path& daten, const std::string& server,
                                 const KernDienste& dienste) {
    auto kern = std::make_shared<Kern>();
    kern->daten = daten;
    kern->datensatz_ordner = daten;
    if (dienste.uhr) kern->uhr = dienste.uhr;
    kern->plattform = vervollstaendigt(dienste.plattform);
    kern->update_schluessel = dienste.update_schluessel;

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
                einstellungen_speichern(daten, einstellungen, *kern->plattform.dateisystem);
            } catch (const Fehler&) {
                // the path stays in memory
            }
        }
    }
    kern->einstellungen =
        std::make_shared<EinstellungenStand>(daten, std::move(einstellungen), *kern->plattform.dateisystem);

    auftraege_anhalten(dienste.auftraege_lesen ? dienste.auftraege_lesen(daten)
                                               : gespeicherte_auftraege(ablage(*kern)));

    kern->laufzeit = dienste.laufzeit ? dienste.laufzeit : std::make_shared<Laufzeit>();
    kern->api = api_bauen(server, *kern->uhr);
    Tresor tresor = tresor_eintrag(kern->plattform.schluesselbund);
    auto token = token_laden(tresor);
    kern->konto = std::make_shared<KontoStand>(std::move(tresor), std::move(token));
    kern->server = std::make_shared<ServerStand>();
    OpenomsiAnbindung openomsi;
    openomsi.aktiv_suchen = openomsi_aktiv_finden;
    openomsi.auftrag_art = [](Kern& k) { return k.openomsi->openomsi_art.kopie(); };
    openomsi.health_fassungen = [](Kern& k) { return k.openomsi->health_fassungen.kopie(); };
    openomsi.fassung_gesperrt = fassung_gesperrt;
    kern->spielstart = std::make_shared<SpielstartStand>(std::move(openomsi));
    // Any change of the settings may change the active add-on installation.
    kern->einstellungen->beobachten(
        [spielstart = kern->spielstart](const Einstellungen&) { spielstart->openomsi_stand_puffer.leeren(); });
    kern->auftraege = std::make_shared<Auftraege>();
    kern->auftraege->schritte = standard_schritte();
    kern->auftraege->spiel = {[prozesse = kern->plattform.prozesse] { return spiel_laeuft(*prozesse); }, omsi_ordner_gueltig};
    kern->openomsi = std::make_shared<OpenomsiStand>();
    kern->direktstart = std::make_shared<DirektstartStand>();
    kern->support = std::make_shared<SupportStand>();
    // The beta images belong to the signed-in account; the chosen attachments stay.
    kern->konto->bei_abmeldung([support = kern->support] { support->beta.leeren(); });
    // The staff web view closes before the sign-out command signs out.
    kern->konto->vor_abmelden([](App& app) { admin_web_zu(app); });

    // The end of the run releases what holds tasks up: open transfers end at once, a pending
    // browser sign-in is cancelled, the jobs stop at their next step (saved as paused).
    kern->laufzeit->bei_ende([api = kern->api] { api->client->schliessen(); });
    kern->laufzeit->bei_ende([konto = kern->konto] {
        if (Abbruch f = konto->browser_abbruch.mit([](Abbruch& a) { return std::exchange(a, nullptr); })) f->store(true);
    });
    kern->laufzeit->bei_ende([auftraege = kern->auftraege] {
        auto karten = auftraege->laufende.mit([](const KartenMap<Abbruch>& laufende) {
            std::vector<std::uint64_t> k;
            for (const auto& [karte, abbruch] : laufende) k.push_back(karte);
            return k;
        });
        for (auto karte : karten) auftraege->abbrechen(karte);
        // A check holds its command's thread until it ends.
        auftraege->pruefungen.mit([](KartenMap<Abbruch>& m) {
            for (auto& [karte, abbruch] : m) abbruch->store(true);
        });
    });
    return kern;
}

KernDienste kern_dienste() {
    KernDienste d;
    d.plattform = plattform::system_plattform();
    d.omsi_finden = [registry = d.plattform.registry] {
        std::vector<std::string> pfade;
        for (auto& fund : omsi_finden(*registry, plattform::feste_laufwerke())) pfade.push_back(std::move(fund.pfad));
        return pfade;
    };
    return d;
}

}  // namespace tarnwick
