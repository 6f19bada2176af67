#include "server/laden.hpp"

#include <openssl/evp.h>

#include <memory>

#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

struct MdLoeschen {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

class Sha256 {
public:
    Sha256() : ctx_(EVP_MD_CTX_new()) {
        if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) throw fehler_code("intern");
    }
    void dazu(std::string_view stueck) {
        if (EVP_DigestUpdate(ctx_.get(), stueck.data(), stueck.size()) != 1) throw fehler_code("intern");
    }
    std::string hex() {
        unsigned char d[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestFinal_ex(ctx_.get(), d, &n) != 1) throw fehler_code("intern");
        static const char* z = "0123456789abcdef";
        std::string aus;
        for (unsigned int i = 0; i < n; ++i) {
            aus += z[d[i] >> 4];
            aus += z[d[i] & 15];
        }
        return aus;
    }

private:
    std::unique_ptr<EVP_MD_CTX, MdLoeschen> ctx_;
};

// The target file, made on the first piece (or at the end of an empty body) and deleted
// again unless the download is declared good.
class Ziel {
public:
    explicit Ziel(const fs::path& pfad) : pfad_(pfad) {}
    ~Ziel() {
        datei_.reset();
        if (angelegt_ && !gut_) plattform::loeschen(pfad_);
    }
    void anlegen() {
        if (datei_) return;
        if (auto ec = plattform::ordner_anlegen(pfad_.parent_path())) throw fehler_aus("datei", ec);
        std::error_code ec;
        datei_ = plattform::Schreibdatei::oeffnen(pfad_, plattform::Schreibart::neu, ec);
        if (!datei_) throw fehler_aus("datei", ec);
        angelegt_ = true;
    }
    void schreiben(std::string_view stueck) {
        if (auto ec = datei_->schreiben(stueck)) throw fehler_aus("datei", ec);
    }
    void schliessen() {
        if (auto ec = datei_->schliessen()) throw fehler_aus("datei", ec);
        datei_.reset();
    }
    void gut() { gut_ = true; }

private:
    fs::path pfad_;
    std::unique_ptr<plattform::Schreibdatei> datei_;
    bool angelegt_ = false;
    bool gut_ = false;
};

bool status_gut(long status) { return status >= 200 && status <= 299; }

}  // namespace

void datei_laden(const HttpKlient& client, const std::string& adresse, const fs::path& ziel,
                 const std::string& sha256, std::uint64_t groesse, const Ladefortschritt& fortschritt,
                 const Ladegrenzen& grenzen) {
    Ziel datei(ziel);
    Sha256 summe;
    std::uint64_t geladen = 0;

    HttpAnfrage anfrage;
    anfrage.adresse = adresse;
    anfrage.zeitlimit = grenzen.zeitlimit;
    anfrage.abbruch = grenzen.abbruch;
    anfrage.empfaenger = [&](const HttpAntwort& kopf, std::string_view stueck) {
        if (!status_gut(kopf.status)) return false;  // the body of an error page is not kept
        datei.anlegen();
        geladen += stueck.size();
        // The limits hold before a piece is written, so the file never grows past them.
        if (geladen > grenzen.hoechstens || geladen > groesse) throw fehler_code("update_pruefsumme");
        summe.dazu(stueck);
        datei.schreiben(stueck);
        if (fortschritt) fortschritt(geladen, groesse);
        return true;
    };
    HttpAntwort antwort = client.senden(anfrage);
    // A cancel set while the last piece was taken finds the transfer ended: it still cancels.
    if (grenzen.abbruch && grenzen.abbruch->load()) throw fehler_code("abgebrochen");
    if (!status_gut(antwort.status)) throw fehler_mit_text("update", "Status " + std::to_string(antwort.status));

    datei.anlegen();
    datei.schliessen();
    if (geladen != groesse || summe.hex() != sha256) throw fehler_code("update_pruefsumme");
    datei.gut();
}

}  // namespace tarnwick
