#include "installation/paket_laden.hpp"

#include <deque>
#include <utility>

#include "installation/paket.hpp"
#include "installation/pfade.hpp"
#include "plattform/dateisystem.hpp"
#include "server/api.hpp"

namespace tarnwick {
namespace {

using namespace std::chrono_literals;

constexpr Dauer TEMPO_FENSTER = 5s;

double sekunden(Zeitpunkt::duration d) { return std::chrono::duration<double>(d).count(); }

std::uint64_t dateigroesse(const fs::path& pfad) {
    auto a = plattform::attribute(pfad);
    return a && a->art == plattform::Dateiart::datei ? a->groesse : 0;
}

// How one attempt's transfer ended.
enum class Ende {
    ganz,         // the body ended normally
    gebrochen,    // the body broke off or stalled
    keine_antwort,
    status,       // a reply that is no piece of the package
    anderswo,     // a 206 that does not continue the part file
    zu_lang,      // the body ran past the size it or the record states
};

// One attempt: the reply's head decides what the body is; the body goes into the part file
// piece by piece as it arrives, with the reports in between.
class Versuch {
public:
    Versuch(Auftrag& auftrag, const AuftragUmgebung& u, const std::atomic<bool>& abbruch,
            const Fortschritt& fortschritt, fs::path teil, std::uint64_t t)
        : a_(auftrag), u_(u), abbruch_(abbruch), fortschritt_(fortschritt), teil_(std::move(teil)), t_(t),
          takt_(*u.uhr) {}

    Ende laufen(const std::string& adresse) {
        HttpAnfrage anfrage;
        anfrage.adresse = adresse;
        if (t_ > 0) {
            anfrage.kopf.emplace_back("Range", "bytes=" + std::to_string(t_) + "-");
            if (a_.etag) anfrage.kopf.emplace_back("If-Range", *a_.etag);
        }
        anfrage.stillstand = PAKET_STILLSTAND;
        anfrage.abbruch = abbruch_leihen(abbruch_);
        anfrage.empfaenger = [this](const HttpAntwort& kopf, std::string_view stueck) {
            if (!kopf_gesehen_ && !beginnen(kopf)) return false;
            return schreiben(stueck);
        };
        try {
            HttpAntwort antwort = u_.api->client->senden(anfrage);
            if (!kopf_gesehen_) beginnen(antwort);  // no body came
        } catch (const Fehler& f) {
            if (f.code == "abgebrochen" && datei_) abbrechen();
            if (f.code != "netz") throw;
            fehlertext_ = f.text;
            datei_.reset();
            return datei_offen_ ? Ende::gebrochen : Ende::keine_antwort;
        }
        if (anderswo_) return Ende::anderswo;
        if (!datei_offen_) return Ende::status;
        if (zu_lang_) {
            datei_.reset();
            return Ende::zu_lang;
        }
        if (auto ec = datei_->schliessen()) throw fehler_aus("datei", ec);
        datei_.reset();
        return Ende::ganz;
    }

    long status() const { return status_; }
    const std::string& fehlertext() const { return fehlertext_; }
    // Whether the part file now holds the whole package: its size is known (from the reply,
    // else from the record) and reached exactly.
    bool vollstaendig() const {
        const std::uint64_t soll = erwartet();
        return soll != 0 && geschrieben_ == soll;
    }

private:
    // The reply's head: false when its body is not to be written.
    bool beginnen(const HttpAntwort& kopf) {
        kopf_gesehen_ = true;
        status_ = kopf.status;
        if (status_ != 200 && status_ != 206) return false;
        if (status_ == 206) {
            // Only a range that begins where the part file ends may be appended.
            std::optional<Inhaltsbereich> bereich;
            if (auto wert = kopf.kopfwert("content-range")) bereich = inhaltsbereich_lesen(*wert);
            if (!bereich || bereich->anfang != t_) {
                anderswo_ = true;
                return false;
            }
            gesamt_ = bereich->gesamt ? bereich->gesamt : t_ + genaue_laenge(kopf).value_or(0);
        } else {
            gesamt_ = genaue_laenge(kopf).value_or(0);
        }
        if (auto etag = kopf.kopfwert("etag"); etag && !etag->empty() && sichtbares_ascii(*etag)) a_.etag = *etag;
        if (gesamt_ != 0) a_.gesamt_zip = gesamt_;
        auftrag_speichern(u_.ablage, a_);

        std::error_code ec;
        datei_ = u_.ablage.schutz.ds->oeffnen(teil_, status_ == 206 ? Schreibart::anhaengen : Schreibart::neu, ec);
        if (!datei_) throw fehler_aus("datei", ec);
        datei_offen_ = true;
        geschrieben_ = status_ == 206 ? t_ : 0;
        start_ = u_.uhr->jetzt();
        start_bytes_ = geschrieben_;
        proben_.clear();
        return true;
    }

    // False once the body would pass the size it announced: what the server sends then is
    // not that package, and a server that never stops must not fill the disk.
    bool schreiben(std::string_view stueck) {
        if (const std::uint64_t soll = erwartet(); soll != 0 && (geschrieben_ > soll || stueck.size() > soll - geschrieben_)) {
            zu_lang_ = true;
            return false;
        }
        if (auto ec = datei_->schreiben(stueck)) throw fehler_aus("datei", ec);
        geschrieben_ += stueck.size();
        if (takt_.faellig()) melden();
        if (abbruch_.load()) {
            abbrechen();
            throw fehler_code("abgebrochen");
        }
        return true;
    }

    // The cancel is noticed: the record keeps what the transfer learnt.
    void abbrechen() {
        datei_.reset();
        auftrag_speichern(u_.ablage, a_);
    }

    std::uint64_t erwartet() const { return gesamt_ ? gesamt_ : a_.gesamt_zip.value_or(0); }

    void melden() {
        const Zeitpunkt jetzt = u_.uhr->jetzt();
        proben_.emplace_back(jetzt, geschrieben_);
        while (proben_.size() > 2 && jetzt - proben_.front().first > TEMPO_FENSTER) proben_.pop_front();
        const double spanne = sekunden(jetzt - proben_.front().first);
        const double rate = spanne > 0.3 ? static_cast<double>(geschrieben_ - proben_.front().second) / spanne
                                         : static_cast<double>(geschrieben_ - start_bytes_) /
                                               std::max(0.2, sekunden(jetzt - start_));
        const std::uint64_t soll = erwartet();
        const double f = soll ? std::min(1.0, static_cast<double>(geschrieben_) / static_cast<double>(soll)) : 0.0;
        a_.prozent = gesamt_prozent(Schritt::laden, f);
        fortschritt_(auftrag_stand(a_, f, geschrieben_, soll, rate));
    }

    Auftrag& a_;
    const AuftragUmgebung& u_;
    const std::atomic<bool>& abbruch_;
    const Fortschritt& fortschritt_;
    const fs::path teil_;
    const std::uint64_t t_;
    Meldetakt takt_;
    bool kopf_gesehen_ = false;
    bool anderswo_ = false;
    bool zu_lang_ = false;
    bool datei_offen_ = false;
    long status_ = 0;
    std::uint64_t gesamt_ = 0;
    std::uint64_t geschrieben_ = 0;
    std::unique_ptr<Ausgabe> datei_;
    std::string fehlertext_;
    Zeitpunkt start_{};
    std::uint64_t start_bytes_ = 0;
    std::deque<std::pair<Zeitpunkt, std::uint64_t>> proben_;
};

}  // namespace

void paket_laden(Auftrag& auftrag, const AuftragUmgebung& u, std::string adresse, const std::atomic<bool>& abbruch,
                 const Fortschritt& fortschritt) {
    Dateisystem& ds = *u.ablage.schutz.ds;
    const fs::path ordner = auftrag_ordner(auftrag.zwischen, auftrag.karte);
    const fs::path teil = ordner / "paket.zip.teil", paket = ordner / "paket.zip";
    auto umbenennen = [&] {
        if (auto ec = ds.umbenennen(teil, paket)) throw fehler_aus("datei", ec);
    };
    int n = 0, r = 0;
    // A failure counts; past the last retry it ends the step, else the pause follows.
    auto fehlschlag = [&](Fehler ende, Dauer pause) {
        if (++n > LADEN_WIEDERHOLUNGEN) throw ende;
        if (pause.count() > 0) u.uhr->schlafen(pause, &abbruch);
    };
    for (;;) {
        abbruch_pruefen(abbruch);
        std::uint64_t t = dateigroesse(teil);
        if (auftrag.gesamt_zip && *auftrag.gesamt_zip != 0) {
            if (t == *auftrag.gesamt_zip) return umbenennen();
            if (t > *auftrag.gesamt_zip) {
                ds.loeschen(teil);
                t = 0;
            }
        }
        Versuch versuch(auftrag, u, abbruch, fortschritt, teil, t);
        const Ende ende = versuch.laufen(adresse);
        const long status = versuch.status();
        switch (ende) {
            case Ende::keine_antwort:
                fehlschlag(fehler_mit_text("netz", versuch.fehlertext()), std::chrono::seconds(2 * (n + 1)));
                break;
            case Ende::gebrochen: fehlschlag(fehler_code("netz"), 2s); break;
            case Ende::ganz:
                if (versuch.vollstaendig()) return umbenennen();
                fehlschlag(fehler_code("netz"), 2s);
                break;
            case Ende::zu_lang:
                // What is on disk may be part of another file.
                ds.loeschen(teil);
                fehlschlag(fehler_code("netz"), 2s);
                break;
            case Ende::anderswo:
                // Appending would mix two pieces of the file: start again from nothing.
                ds.loeschen(teil);
                fehlschlag(fehler_mit_text("paket_abruf", "206"), Dauer(0));
                break;
            case Ende::status:
                if (status == 401 || status == 403 || status == 404) {
                    if (++r > ADRESSE_ERNEUERUNGEN) throw fehler_mit_text("paket_abruf", std::to_string(status));
                    adresse = paket_vorbereiten(auftrag, u, abbruch, fortschritt);
                } else if (status == 416) {
                    ds.loeschen(teil);
                    fehlschlag(fehler_mit_text("paket_abruf", "416"), Dauer(0));
                } else {
                    fehlschlag(fehler_mit_text("paket_abruf", std::to_string(status)), std::chrono::seconds(2 * (n + 1)));
                }
                break;
        }
    }
}

}  // namespace tarnwick
