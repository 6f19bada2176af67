#include "installation/paket.hpp"

#include <limits>

#include "grundlage/text.hpp"
#include "kern/einstellungen.hpp"
#include "server/adressteile.hpp"
#include "server/api.hpp"

namespace tarnwick {
namespace {

constexpr std::uint64_t HOECHSTENS = std::numeric_limits<std::uint64_t>::max();

std::uint32_t zahl16_lesen(std::string_view d, std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(d[i])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d[i + 1])) << 8;
}

std::uint32_t zahl32_lesen(std::string_view d, std::size_t i) { return zahl16_lesen(d, i) | zahl16_lesen(d, i + 2) << 16; }

// An unsigned decimal with an optional "+"; none for anything else.
std::optional<std::uint64_t> dezimal(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t ziffer = static_cast<std::uint64_t>(c - '0');
        if (n > (HOECHSTENS - ziffer) / 10) return std::nullopt;
        n = n * 10 + ziffer;
    }
    return n;
}

// What a range request keeps of the body: the last `rest` bytes of the file, or [von, bis].
struct Fenster {
    std::optional<std::uint64_t> rest;
    std::uint64_t von = 0;
    std::uint64_t bis = 0;
};

Fenster fenster_lesen(std::string_view bereich) {
    constexpr std::string_view vorn = "bytes=";
    if (bereich.starts_with(vorn)) {
        std::string_view r = bereich.substr(vorn.size());
        auto strich = r.find('-');
        if (strich != std::string_view::npos) {
            Fenster f;
            if (strich == 0) {
                f.rest = dezimal(r.substr(1));
                if (f.rest && *f.rest > 0) return f;
            } else {
                auto von = dezimal(r.substr(0, strich)), bis = dezimal(r.substr(strich + 1));
                if (von && bis && *von <= *bis) return {std::nullopt, *von, *bis};
            }
        }
    }
    throw fehler_mit_text("intern", "no range of one window: " + std::string(bereich));
}

// Takes the body as it streams in and keeps only the window, placed by the reply's start.
class Sammler {
public:
    explicit Sammler(Fenster f) : f_(f) {}

    // The reply's head; false when its status is no piece of the file.
    bool beginnen(const HttpAntwort& kopf) {
        begonnen_ = true;
        status_ = kopf.status;
        if (status_ != 200 && status_ != 206) return false;
        std::optional<Inhaltsbereich> bereich;
        if (status_ == 206)
            if (auto wert = kopf.kopfwert("content-range")) bereich = inhaltsbereich_lesen(*wert);
        if (bereich) {
            anfang_ = bereich->anfang;
            gesamt_ = bereich->gesamt;
        } else {
            gesamt_ = genaue_laenge(kopf).value_or(0);
        }
        stelle_ = daten_anfang_ = anfang_;
        return true;
    }

    bool stueck(std::string_view s) {
        empfangen_ += s.size();
        if (f_.rest) {
            daten_.append(s);
            // Trimmed in large steps, so each byte is moved about once.
            if (daten_.size() > 2 * *f_.rest) zuschneiden();
            stelle_ += s.size();
            return true;
        }
        const std::uint64_t ende = stelle_ + s.size();  // one past the piece
        if (ende > f_.von && stelle_ <= f_.bis) {
            const std::uint64_t lo = std::max(stelle_, f_.von), hi = std::min(ende - 1, f_.bis);
            if (daten_.empty()) daten_anfang_ = lo;
            daten_.append(s.substr(static_cast<std::size_t>(lo - stelle_), static_cast<std::size_t>(hi - lo + 1)));
        }
        stelle_ = ende;
        return stelle_ <= f_.bis;  // the rest is not needed
    }

    bool begonnen() const { return begonnen_; }
    long status() const { return status_; }

    Paketstueck ergebnis() {
        if (f_.rest && daten_.size() > *f_.rest) zuschneiden();
        return {std::move(daten_), daten_anfang_, gesamt_ ? gesamt_ : empfangen_};
    }

private:
    void zuschneiden() {
        const std::size_t weg = daten_.size() - static_cast<std::size_t>(*f_.rest);
        daten_.erase(0, weg);
        daten_anfang_ += weg;
    }

    Fenster f_;
    bool begonnen_ = false;
    long status_ = 0;
    std::uint64_t anfang_ = 0, gesamt_ = 0, stelle_ = 0, empfangen_ = 0, daten_anfang_ = 0;
    std::string daten_;
};

std::string bereich_text(std::uint64_t von, std::uint64_t bis) {
    return "bytes=" + std::to_string(von) + "-" + std::to_string(bis);
}

// The bytes [offset, offset + laenge) of the file: from the tail when they lie in it, else
// by a request of their own.
std::string stueck_holen(const Paketstueck& ende, const HttpKlient& client, const std::string& adresse,
                         std::uint64_t offset, std::uint64_t laenge, const std::atomic<bool>* abbruch) {
    if (auto a = paket_ausschnitt(ende.anfang, ende.daten, offset, laenge)) return std::string(*a);
    if (offset > HOECHSTENS - (laenge - 1)) throw fehler_code("paket_format");
    Paketstueck p = paket_abrufen(client, adresse, bereich_text(offset, offset + laenge - 1), abbruch);
    if (p.anfang != offset) throw fehler_code("paket_format");  // the server sent other bytes
    return std::move(p.daten);
}

}  // namespace

bool paket_adresse_erlaubt(std::string_view adresse) {
    auto t = adresse_zerlegen(adresse);
    if (!t) return false;
    if (t->schema == "https") return true;
    return t->schema == "http" && t->host == "127.0.0.1" && testmodus();
}

std::string paket_vorbereiten(Auftrag& auftrag, const AuftragUmgebung& u, const std::atomic<bool>& abbruch,
                              const Fortschritt& fortschritt) {
    const std::string pfad = "download/" + std::to_string(auftrag.kauf) + "/";
    Anfragezusatz zusatz;
    zusatz.abbruch = abbruch_leihen(abbruch);
    for (;;) {
        abbruch_pruefen(abbruch);
        json stand = api_anfrage(*u.api, u.sprache, pfad + "fortschritt", u.token, std::nullopt, zusatz);
        auto status = stand.find("status");
        if (status != stand.end() && status->is_string() && status->get<std::string>() == "fertig") {
            json antwort = api_anfrage(*u.api, u.sprache, pfad + "link", u.token, std::nullopt, zusatz);
            auto link = antwort.find("link");
            if (link != antwort.end() && link->is_string()) {
                std::string adresse = link->get<std::string>();
                if (!paket_adresse_erlaubt(adresse)) throw fehler_mit_text("paket_abruf", "Adresse nicht erlaubt");
                return adresse;
            }
        } else if (auftrag.schritt == Schritt::vorbereiten) {
            auto prozent = stand.find("prozent");
            double p = prozent != stand.end() && prozent->is_number() ? prozent->get<double>() : 0.0;
            fortschritt(auftrag_stand(auftrag, p / 100, 0, 0, 0));
        }
        u.uhr->schlafen(VORBEREITUNG_TAKT, &abbruch);
    }
}

bool sichtbares_ascii(std::string_view wert) {
    for (char c : wert)
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    return true;
}

std::optional<Inhaltsbereich> inhaltsbereich_lesen(std::string_view wert) {
    if (!sichtbares_ascii(wert)) return std::nullopt;
    while (wert.starts_with("bytes ")) wert.remove_prefix(6);
    Inhaltsbereich b;
    auto strich = wert.find('/');
    std::string_view vorn = wert.substr(0, strich);
    b.anfang = dezimal(vorn.substr(0, vorn.find('-'))).value_or(0);
    if (strich != std::string_view::npos) b.gesamt = dezimal(wert.substr(strich + 1)).value_or(0);
    return b;
}

std::optional<std::uint64_t> genaue_laenge(const HttpAntwort& antwort) {
    auto wert = antwort.kopfwert("content-length");
    if (!wert || wert->starts_with("+")) return std::nullopt;
    return dezimal(*wert);
}

Paketstueck paket_abrufen(const HttpKlient& client, const std::string& adresse, const std::string& bereich,
                          const std::atomic<bool>* abbruch) {
    Sammler sammler(fenster_lesen(bereich));
    HttpAnfrage anfrage;
    anfrage.adresse = adresse;
    anfrage.kopf = {{"Range", bereich}};
    anfrage.stillstand = PAKET_STILLSTAND;
    if (abbruch) anfrage.abbruch = abbruch_leihen(*abbruch);
    anfrage.empfaenger = [&](const HttpAntwort& kopf, std::string_view stueck) {
        if (!sammler.begonnen() && !sammler.beginnen(kopf)) return false;
        return sammler.stueck(stueck);
    };
    HttpAntwort antwort = client.senden(anfrage);
    if (!sammler.begonnen()) sammler.beginnen(antwort);  // a reply without a body
    if (sammler.status() != 200 && sammler.status() != 206)
        throw fehler_mit_text("paket_abruf", "Status " + std::to_string(sammler.status()));
    return sammler.ergebnis();
}

void paket_verzeichnis_lesen(Auftrag& auftrag, const HttpKlient& client, const std::string& adresse,
                             const std::atomic<bool>* abbruch) {
    const Paketstueck ende = paket_abrufen(client, adresse, "bytes=-" + std::to_string(PAKET_ENDSTUECK), abbruch);
    auto fund = zip_ende_finden(ende.daten);
    if (!fund) throw fehler_code("paket_format");
    std::uint64_t offset = 0, groesse = 0;
    if (auto* ort = std::get_if<ZipVerzeichnisort>(&*fund)) {
        offset = ort->offset;
        groesse = ort->groesse;
    } else {
        const std::string satz = stueck_holen(ende, client, adresse, std::get<Zip64Ende>(*fund).offset, 56, abbruch);
        if (satz.size() < 56 || zahl32_lesen(satz, 0) != 0x06064b50) throw fehler_code("paket_format");
        groesse = zahl64_lesen(satz, 40);
        offset = zahl64_lesen(satz, 48);
    }
    if (groesse < 1 || groesse > VERZEICHNIS_GRENZE || offset > ende.gesamt || groesse > ende.gesamt - offset)
        throw fehler_code("paket_format");
    const auto eintraege = zip_verzeichnis_lesen(stueck_holen(ende, client, adresse, offset, groesse, abbruch));
    if (eintraege.empty()) throw fehler_code("paket_format");
    std::uint64_t summe = 0;
    for (const auto& e : eintraege) summe = e.groesse > HOECHSTENS - summe ? HOECHSTENS : summe + e.groesse;
    auftrag.gesamt_zip = ende.gesamt;
    auftrag.entpackt_gesamt = summe;
}

std::optional<ZipEnde> zip_ende_finden(std::string_view d) {
    const std::size_t n = d.size();
    if (n <= 21) return std::nullopt;
    constexpr std::uint32_t ENDE = 0x06054b50;
    std::size_t i = n - 22;
    if (zahl32_lesen(d, i) != ENDE) {
        // An archive comment follows the record: the last record before it counts.
        bool gefunden = false;
        for (std::size_t j = n - 22; j-- > 0;)
            if (zahl32_lesen(d, j) == ENDE) {
                i = j;
                gefunden = true;
                break;
            }
        if (!gefunden) return std::nullopt;
    }
    const std::uint32_t eintraege = zahl16_lesen(d, i + 10), groesse = zahl32_lesen(d, i + 12),
                        offset = zahl32_lesen(d, i + 16);
    if (eintraege != 0xFFFF && groesse != 0xFFFFFFFF && offset != 0xFFFFFFFF) return ZipVerzeichnisort{offset, groesse};
    if (i >= 20 && zahl32_lesen(d, i - 20) == 0x07064b50) return Zip64Ende{zahl64_lesen(d, i - 12)};
    return std::nullopt;
}

std::vector<ZipEintrag> zip_verzeichnis_lesen(std::string_view b) {
    std::vector<ZipEintrag> aus;
    std::size_t p = 0;
    while (b.size() - p >= 46 && zahl32_lesen(b, p) == 0x02014b50) {
        const std::size_t name_laenge = zahl16_lesen(b, p + 28), extra_laenge = zahl16_lesen(b, p + 30),
                          kommentar_laenge = zahl16_lesen(b, p + 32);
        const std::size_t laenge = 46 + name_laenge + extra_laenge + kommentar_laenge;
        if (laenge > b.size() - p) break;
        const std::uint32_t gepackt = zahl32_lesen(b, p + 20), groesse = zahl32_lesen(b, p + 24);
        ZipEintrag e;
        e.gepackt = gepackt;
        e.groesse = groesse;
        e.name = utf8_ersetzen(b.substr(p + 46, name_laenge));
        for (char& c : e.name)
            if (c == '\\') c = '/';
        // The ZIP64 extra field holds the sizes that do not fit the header's 32 bits.
        const std::string_view extra = b.substr(p + 46 + name_laenge, extra_laenge);
        for (std::size_t q = 0; extra.size() - q >= 4;) {
            const std::size_t block = zahl16_lesen(extra, q + 2);
            if (zahl16_lesen(extra, q) == 1) {
                std::size_t v = q + 4;
                if (groesse == 0xFFFFFFFF && v + 8 <= extra.size()) {
                    e.groesse = zahl64_lesen(extra, v);
                    v += 8;
                }
                if (gepackt == 0xFFFFFFFF && v + 8 <= extra.size()) e.gepackt = zahl64_lesen(extra, v);
                break;
            }
            q += 4 + block;
            if (q > extra.size()) break;
        }
        if (!e.name.ends_with('/')) aus.push_back(std::move(e));
        p += laenge;
    }
    return aus;
}

std::optional<std::string_view> paket_ausschnitt(std::uint64_t anfang, std::string_view daten, std::uint64_t offset,
                                                 std::uint64_t laenge) {
    if (offset < anfang) return std::nullopt;
    const std::uint64_t innen = offset - anfang;
    if (innen > daten.size() || laenge > daten.size() - innen) return std::nullopt;
    return daten.substr(static_cast<std::size_t>(innen), static_cast<std::size_t>(laenge));
}

std::uint64_t zahl64_lesen(std::string_view d, std::size_t stelle) {
    if (stelle > d.size() || d.size() - stelle < 8) return 0;
    return static_cast<std::uint64_t>(zahl32_lesen(d, stelle)) |
           static_cast<std::uint64_t>(zahl32_lesen(d, stelle + 4)) << 32;
}

}  // namespace tarnwick
