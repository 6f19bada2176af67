#include "installation/auftrag.hpp"

#include "installation/entfernen.hpp"
#include "installation/entpacken.hpp"
#include "installation/kopieren.hpp"

#include "installation/paket.hpp"
#include "installation/paket_laden.hpp"
#include "installation/pfade.hpp"
#include "installation/platz.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "plattform/dateisystem.hpp"
#include "server/api.hpp"

namespace tarnwick {
namespace {

class StandardSchritte final : public Auftragsschritte {
public:
    std::string vorbereiten(Auftrag& a, const AuftragUmgebung& u, const std::atomic<bool>& abbruch,
                            const Fortschritt& fortschritt) override {
        return paket_vorbereiten(a, u, abbruch, fortschritt);
    }
    void verzeichnis_lesen(Auftrag& a, const AuftragUmgebung& u, const std::string& adresse,
                           const std::atomic<bool>& abbruch) override {
        paket_verzeichnis_lesen(a, *u.api->client, adresse, &abbruch);
    }
    void platz_pruefen(const Auftrag& a, std::uint64_t bereits) override {
        tarnwick::platz_pruefen({a.zwischen, a.omsi, a.gesamt_zip, a.entpackt_gesamt}, bereits);
    }
    void laden(Auftrag& a, const AuftragUmgebung& u, const std::string& adresse, const std::atomic<bool>& abbruch,
               const Fortschritt& fortschritt) override {
        paket_laden(a, u, adresse, abbruch, fortschritt);
    }
    std::vector<Entpackt> entpacken(const Auftrag& a, const AuftragUmgebung& u, const fs::path& paket,
                                    const std::atomic<bool>& abbruch, const Fortschritt& fortschritt) override {
        return paket_entpacken(a, paket, u.ablage.schutz, abbruch, fortschritt, *u.uhr);
    }
    void ersetzte_entfernen(const AuftragUmgebung& u, const std::vector<std::uint64_t>& ersetzt) override {
        tarnwick::ersetzte_entfernen(u.ablage, ersetzt);
    }
    Manifest kopieren(const Auftrag& a, const AuftragUmgebung& u, const std::vector<Entpackt>& entpackt,
                      const std::atomic<bool>& abbruch, const Fortschritt& fortschritt) override {
        return paket_kopieren(a, u.ablage, entpackt, abbruch, fortschritt, *u.uhr);
    }
};

// Runs one step: its Fehler passes, anything else it throws becomes "intern" with its text.
template <class F>
auto schritt_ausfuehren(F&& f) {
    try {
        return f();
    } catch (const Fehler&) {
        throw;
    } catch (const std::exception& e) {
        throw fehler_mit_text("intern", e.what());
    } catch (...) {
        throw fehler_mit_text("intern", "unknown failure");
    }
}

std::uint64_t teil_groesse(const fs::path& ordner) {
    auto a = plattform::attribute(ordner / "paket.zip.teil");
    return a && a->art == plattform::Dateiart::datei ? a->groesse : 0;
}

// Beside "paket.zip": the version whose package it is. A kept package serves a later job of
// the same content only for that version, so an update never installs the old files under
// the new version's record.
constexpr const char* PAKET_VERSION = "paket.version";

bool paket_passt(const fs::path& ordner, const Auftrag& auftrag) {
    if (!ist_datei(ordner / "paket.zip")) return false;
    auto vermerk = datei_lesen(ordner / PAKET_VERSION, 4096);
    return vermerk && *vermerk == auftrag.version;
}

// A note that cannot be written costs only a download later.
void version_vermerken(const fs::path& ordner, const Auftrag& auftrag, Dateisystem& ds) {
    std::error_code ec;
    auto datei = ds.oeffnen(ordner / PAKET_VERSION, Schreibart::neu, ec);
    if (!datei) return;
    if (datei->schreiben(auftrag.version) || datei->schliessen()) ds.loeschen(ordner / PAKET_VERSION);
}

// Sets the step, its band's start, saves and reports it.
void schritt_beginnen(Auftrag& auftrag, Schritt schritt, const AuftragUmgebung& u, const Fortschritt& fortschritt) {
    auftrag.schritt = schritt;
    auftrag.prozent = gesamt_prozent(schritt, 0);
    auftrag_speichern(u.ablage, auftrag);
    fortschritt(auftrag_stand(auftrag, 0, 0, 0, 0));
}

}  // namespace

std::shared_ptr<Auftragsschritte> standard_schritte() { return std::make_shared<StandardSchritte>(); }

void auftrag_starten(App& app, Kern& kern, Auftrag auftrag) {
    Auftraege& auftraege = *kern.auftraege;
    Abbruch abbruch = auftraege.registrieren(auftrag.karte);
    if (!abbruch) return;  // registered already: its record and task stay as they are
    auftrag.zustand = Zustand::wartet;
    auftrag.fehler.reset();
    try {
        auftrag_speichern(ablage(kern), auftrag);
    } catch (...) {
        auftraege.austragen(auftrag.karte);
        throw;
    }
    auftrag_melden(app, auftraege, auftrag_stand_gespeichert(auftrag));
    kern.laufzeit->starten([&app, kern = kern.shared_from_this(), auftrag = std::move(auftrag), abbruch]() mutable {
        auftrag_laufen(app, kern, std::move(auftrag), std::move(abbruch));
    });
}

AuftragUmgebung auftrag_umgebung(Kern& kern) {
    AuftragUmgebung u;
    kern.einstellungen->mit([&](const Einstellungen& e) {
        u.sprache = e.sprache;
        u.paket_behalten = e.paket_behalten;
    });
    auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    u.token = std::move(*token);
    u.ablage = ablage(kern);
    u.api = kern.api;
    u.uhr = kern.uhr;
    u.schritte = kern.auftraege->schritte;
    u.spiel = kern.auftraege->spiel;
    return u;
}

Manifest auftrag_ausfuehren(Auftrag& auftrag, const AuftragUmgebung& u, const std::atomic<bool>& abbruch,
                            const Fortschritt& fortschritt) {
    Auftragsschritte& schritte = *u.schritte;
    auftrag.zustand = Zustand::laeuft;
    auftrag.fehler.reset();
    if (!u.spiel.ordner_gueltig(auftrag.omsi)) throw fehler_code("omsi_pfad");
    if (u.spiel.spiel_laeuft()) throw fehler_code("omsi_laeuft");
    auftrag_speichern(u.ablage, auftrag);

    Dateisystem& ds = *u.ablage.schutz.ds;
    const fs::path ordner = auftrag_ordner(auftrag.zwischen, auftrag.karte);
    const fs::path paket = ordner / "paket.zip";
    // Killed in its clean-up: the content's record is written and the unpack list is gone
    // already, so there is nothing left to unpack or copy; only the clean-up is finished.
    if (auftrag.schritt == Schritt::kopieren && !plattform::attribute(ordner / "entpackt.liste")) {
        if (auto fertig = manifest_lesen(u.ablage, auftrag.karte); fertig && fertig->version == auftrag.version) {
            auftrag_aufraeumen(auftrag, u.ablage, u.paket_behalten);
            auftrag.schritt = Schritt::fertig;
            auftrag.prozent = 100;
            return *fertig;
        }
    }

    // A package that is complete already is not fetched again.
    if (auftrag.schritt < Schritt::entpacken) {
        if (auto fehler = ds.ordner_anlegen(ordner)) throw fehler_aus("datei", fehler);
        if (!paket_passt(ordner, auftrag)) {
            // A package kept from another version is not this one.
            ds.loeschen(paket);
            ds.loeschen(ordner / PAKET_VERSION);
            fortschritt(auftrag_stand(auftrag, 0, 0, 0, 0));
            std::string adresse =
                schritt_ausfuehren([&] { return schritte.vorbereiten(auftrag, u, abbruch, fortschritt); });
            if (!auftrag.entpackt_gesamt) {
                try {
                    schritte.verzeichnis_lesen(auftrag, u, adresse, abbruch);
                } catch (...) {
                    // a best effort: the size is then learnt from the download
                }
            }
            schritt_ausfuehren([&] { schritte.platz_pruefen(auftrag, teil_groesse(ordner)); });
            auftrag.schritt = Schritt::laden;
            auftrag_speichern(u.ablage, auftrag);
            schritt_ausfuehren([&] { schritte.laden(auftrag, u, adresse, abbruch, fortschritt); });
            version_vermerken(ordner, auftrag, ds);
        }
    }

    // An interrupted removal or copy is continued within its own band.
    schritt_beginnen(auftrag, auftrag.schritt == Schritt::entfernen || auftrag.schritt == Schritt::kopieren
                                  ? auftrag.schritt
                                  : Schritt::entpacken,
                     u, fortschritt);
    const Auftrag kopie = auftrag;
    auto entpackt = schritt_ausfuehren([&] { return schritte.entpacken(kopie, u, paket, abbruch, fortschritt); });

    if (u.spiel.spiel_laeuft()) throw fehler_code("omsi_laeuft");
    abbruch_pruefen(abbruch);

    if (!auftrag.ersetzt.empty()) {
        schritt_beginnen(auftrag, Schritt::entfernen, u, fortschritt);
        schritt_ausfuehren([&] { schritte.ersetzte_entfernen(u, auftrag.ersetzt); });
    }
    schritt_beginnen(auftrag, Schritt::kopieren, u, fortschritt);
    const Auftrag zum_kopieren = auftrag;
    Manifest manifest =
        schritt_ausfuehren([&] { return schritte.kopieren(zum_kopieren, u, entpackt, abbruch, fortschritt); });

    geschuetzt_json_schreiben(u.ablage.schutz, manifest_pfad(u.ablage.daten, auftrag.karte), manifest);
    auftrag_aufraeumen(auftrag, u.ablage, u.paket_behalten);
    auftrag.schritt = Schritt::fertig;
    auftrag.prozent = 100;
    return manifest;
}

void auftrag_aufraeumen(const Auftrag& auftrag, const Ablage& ablage, bool paket_behalten) {
    Dateisystem& ds = *ablage.schutz.ds;
    const fs::path ordner = auftrag_ordner(auftrag.zwischen, auftrag.karte);
    std::error_code ec;
    fs::remove_all(ordner / "entpackt", ec);  // a link in its place goes, not what it points to
    ds.loeschen(ordner / "entpackt.liste");
    ds.loeschen(ordner / "paket.zip.teil");
    if (!paket_behalten) {
        ds.loeschen(ordner / "paket.zip");
        ds.loeschen(ordner / PAKET_VERSION);
        ds.ordner_loeschen(ordner);  // only when empty
    }
    ds.loeschen(kopierjournal_pfad(ablage.daten, auftrag.karte));
    ds.loeschen(auftrag_pfad(ablage.daten, auftrag.karte));
}

void auftrag_laufen(App& app, const std::shared_ptr<Kern>& kern, Auftrag auftrag, Abbruch abbruch) {
    Auftraege& auftraege = *kern->auftraege;
    std::optional<Fehler> fehler;
    std::optional<Manifest> manifest;
    {
        auto halter = auftraege.slot.nehmen(abbruch.get());
        if (!halter || abbruch->load()) {
            fehler = fehler_code("abgebrochen");
        } else {
            try {
                AuftragUmgebung u = auftrag_umgebung(*kern);
                manifest = auftrag_ausfuehren(auftrag, u, *abbruch, auftrag_fortschritt(app, kern->auftraege));
            } catch (const Fehler& f) {
                fehler = f;
            } catch (const std::exception& e) {
                fehler = fehler_mit_text("intern", e.what());
            } catch (...) {
                fehler = fehler_mit_text("intern", "unknown failure");
            }
        }
    }  // the slot is free: the next job may start while this one writes its end

    try {
        if (fehler) {
            if (fehler->code == "abgebrochen") {
                auftrag.zustand = Zustand::angehalten;
                auftrag.fehler.reset();
            } else {
                auftrag.zustand = Zustand::fehler;
                auftrag.fehler = *fehler;
                if (fehler->code == "anmeldung") {
                    try {
                        konto_vergessen(*kern);
                    } catch (const Fehler&) {
                        // the token is gone from memory; the credential may stay
                    }
                }
            }
            auto letzter = auftraege.stand(auftrag.karte);
            if (letzter) auftrag.prozent = letzter->prozent;
            try {
                auftrag_speichern(ablage(*kern), auftrag);
            } catch (const Fehler&) {
                // the report below still shows the end state
            }
            AuftragStand stand = auftrag_stand_gespeichert(auftrag);
            if (letzter) {
                stand.geladen = std::max(stand.geladen, letzter->geladen);
                stand.gesamt = std::max(stand.gesamt, letzter->gesamt);
            }
            auftrag_melden(app, auftraege, stand);
        } else {
            auftraege.staende.mit([&](KartenMap<AuftragStand>& m) { m.erase(auftrag.karte); });
            geordnet fertig = geordnet::object();
            fertig["karte"] = auftrag.karte;
            fertig["version"] = manifest->version;
            fertig["reparatur"] = auftrag.reparatur.has_value();
            try {
                ereignis_senden(app, "auftrag_fertig", fertig);
            } catch (...) {
                // the library shows the content as installed at its next load
            }
        }
    } catch (...) {
        // nothing leaves the task; the job still leaves the table below
    }
    // Only now may the same content be started again: its end state is written.
    auftraege.austragen(auftrag.karte);
}

}  // namespace tarnwick
