#include "huelle/updater.hpp"

#include <stdexcept>

#include "grundlage/base64.hpp"
#include "grundlage/json.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/prozesse.hpp"
#include "selbst_update/selbst_update.hpp"
#include "server/api.hpp"
#include "server/laden.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view LOOPBACK = "http://127.0.0.1:";
constexpr Dauer FEED_ZEITLIMIT = std::chrono::seconds(30);
constexpr std::size_t FEED_GRENZE = 1u << 20;

// https with a host, or http on 127.0.0.1 with a port.
bool update_adresse_erlaubt(std::string_view adresse) {
    for (char c : adresse)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') return false;
    if (adresse.starts_with(LOOPBACK)) {
        std::string_view port = adresse.substr(LOOPBACK.size());
        port = port.substr(0, port.find('/'));
        return !port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos;
    }
    if (!adresse.starts_with("https://")) return false;
    std::string_view rest = adresse.substr(8);
    return !rest.substr(0, rest.find_first_of("/?#")).empty();
}

struct Fund {
    Aktualisierung aktualisierung;
    std::string adresse;
    Minisignatur signatur;
};

class SigniertUpdater : public Updater {
public:
    SigniertUpdater(Updaterumfeld umfeld, std::vector<std::string> feeds)
        : umfeld_(std::move(umfeld)), feeds_(std::move(feeds)) {}

    std::optional<Aktualisierung> pruefen() override {
        fund_.reset();
        std::string letzter;
        for (const auto& feed : feeds_) {
            try {
                fund_ = feed_lesen(feed);
                if (!fund_) return std::nullopt;
                return fund_->aktualisierung;
            } catch (const Fehler& f) {
                letzter = f.text.empty() ? f.code : f.text;
            } catch (const std::exception& e) {
                letzter = e.what();
            }
        }
        throw std::runtime_error(letzter);
    }

    void installieren(const Updatestueck& stueck) override {
        if (!fund_) throw std::runtime_error("no update to install");
        if (!umfeld_.schluessel) throw std::runtime_error("no public key to check the update with");
        // The signature must belong to the key before anything is downloaded.
        if (!minisignatur_passt(*umfeld_.schluessel, fund_->signatur))
            throw std::runtime_error("the update's signature is not by the launcher's key");
        const fs::path datei = umfeld_.ablage() / setup_dateiname(fund_->aktualisierung.version);
        laden(datei, stueck);
        if (!minisign_datei_pruefen(*umfeld_.schluessel, fund_->signatur, datei)) {
            plattform::loeschen(datei);
            throw std::runtime_error("the update's signature does not match the download");
        }
        if (auto ec = plattform::ausfuehrbar_machen(datei)) throw std::runtime_error(ec.message());
        std::error_code ec;
        auto pid = plattform::prozess_starten({datei, umfeld_.setup_argumente, datei.parent_path(), {}}, ec);
        if (!pid) throw std::runtime_error("the installer could not be started: " + ec.message());
        auto ende = plattform::prozess_warten(*pid);
        if (ende.lage != plattform::Nachschau::Lage::beendet || ende.code != 0)
            throw std::runtime_error("the installer ended with " + std::to_string(ende.code));
    }

private:
    std::optional<Fund> feed_lesen(const std::string& feed) const {
        HttpAnfrage a;
        a.adresse = feed;
        a.zeitlimit = FEED_ZEITLIMIT;
        a.grenze = FEED_GRENZE;
        HttpAntwort antwort = umfeld_.client->senden(a);
        if (antwort.status < 200 || antwort.status > 299 || antwort.zu_gross)
            throw std::runtime_error("the update feed answered with status " + std::to_string(antwort.status));
        json wert;
        try {
            wert = json_parsen(antwort.koerper);
        } catch (const JsonFehler& f) {
            throw std::runtime_error("the update feed is no JSON: " + f.meldung);
        }
        const std::string version = text_oder_leer(wert, "version");
        if (version.empty()) throw std::runtime_error("the update feed names no version");
        if (!version_neuer(version, umfeld_.version)) return std::nullopt;
        const json* eintrag = nullptr;
        if (auto p = wert.find("platforms"); p != wert.end() && p->is_object())
            if (auto e = p->find(umfeld_.plattform); e != p->end() && e->is_object()) eintrag = &*e;
        if (!eintrag) throw std::runtime_error("the update feed has no update for " + umfeld_.plattform);
        Fund fund;
        fund.aktualisierung.version = version;
        if (auto n = wert.find("notes"); n != wert.end() && n->is_string()) fund.aktualisierung.hinweise = n->get<std::string>();
        fund.adresse = text_oder_leer(*eintrag, "url");
        // The download lies where the feed may send it: https, or the loopback server that
        // serves this very feed.
        bool erlaubt = fund.adresse.starts_with("https://") ? update_adresse_erlaubt(fund.adresse)
                                                             : feed.starts_with(LOOPBACK) && update_adresse_erlaubt(fund.adresse);
        if (!erlaubt) throw std::runtime_error("the update's address is not allowed: " + fund.adresse);
        auto text = base64_lesen(text_oder_leer(*eintrag, "signature"));
        auto signatur = text ? minisignatur_lesen(*text) : std::nullopt;
        if (!signatur) throw std::runtime_error("the update's signature cannot be read");
        fund.signatur = *signatur;
        return fund;
    }

    void laden(const fs::path& datei, const Updatestueck& stueck) const {
        std::error_code ec;
        auto aus = plattform::Schreibdatei::oeffnen(datei, plattform::Schreibart::neu, ec);
        if (!aus) throw std::runtime_error(ec.message());
        std::uint64_t geladen = 0;
        std::string fehler;
        HttpAnfrage a;
        a.adresse = fund_->adresse;
        a.zeitlimit = Ladegrenzen{}.zeitlimit;
        a.empfaenger = [&](const HttpAntwort& kopf, std::string_view teil) {
            if (kopf.status < 200 || kopf.status > 299) return false;
            geladen += teil.size();
            if (geladen > Ladegrenzen{}.hoechstens) {
                fehler = "the update is larger than allowed";
                return false;
            }
            if (auto w = aus->schreiben(teil)) {
                fehler = w.message();
                return false;
            }
            std::optional<std::uint64_t> gesamt;
            if (auto laenge = kopf.kopfwert("content-length"))
                try {
                    gesamt = std::stoull(*laenge);
                } catch (const std::exception&) {
                }
            stueck(teil.size(), gesamt);
            return true;
        };
        try {
            HttpAntwort antwort = umfeld_.client->senden(a);
            if (fehler.empty() && (antwort.status < 200 || antwort.status > 299))
                fehler = "the update's download answered with status " + std::to_string(antwort.status);
        } catch (const Fehler& f) {
            fehler = f.text.empty() ? f.code : f.text;
        }
        if (auto s = aus->schliessen(); s && fehler.empty()) fehler = s.message();
        aus.reset();
        if (!fehler.empty()) {
            plattform::loeschen(datei);
            throw std::runtime_error(fehler);
        }
    }

    Updaterumfeld umfeld_;
    std::vector<std::string> feeds_;
    std::optional<Fund> fund_;
};

}  // namespace

std::unique_ptr<Updater> signierter_updater(const Updaterumfeld& umfeld, const std::vector<std::string>& feeds) {
    if (feeds.empty()) throw std::runtime_error("no update feed");
    for (const auto& f : feeds)
        if (!update_adresse_erlaubt(f)) throw std::invalid_argument("the update feed address cannot be used: " + f);
    return std::make_unique<SigniertUpdater>(umfeld, feeds);
}

}  // namespace tarnwick
