/*
 * Keeps named packages in a table behind one mutex and answers each download from it. A request
 * copies the source, tag and settings and takes at most one queued fault under the lock, then
 * works out its answer without it. The handlers left on the server hold this table weakly, so
 * package and link requests get 404 once the Pakete object is gone. Preparation progress runs on a
 * queue and mutex of its own, and the archive writer shares no state with the rest.
 */
#include "pakete.hpp"

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace studio {
namespace {

// Works bit by bit with the reflected polynomial that ZIP uses. The term 0u - (crc & 1u) is all
// ones when the lowest bit is set and zero otherwise, so it masks the polynomial without a branch.
// Empty data gives 0.
std::uint32_t crc32(const std::string& daten) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : daten) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the low bytes of the value, lowest first, as ZIP wants its numbers: 0x04034b50 in 4
// bytes becomes 50 4b 03 04. Higher bytes are dropped, so the value has to fit the width.
void le(std::string& aus, std::uint64_t wert, int bytes) {
    for (int i = 0; i < bytes; ++i) aus.push_back(static_cast<char>((wert >> (8 * i)) & 0xFF));
}

struct Paket {
    std::shared_ptr<const Quelle> quelle;
    std::string etag;
    std::deque<Paketstoerung> stoerungen;
};

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n"; none for anything else (several
// ranges, other units), which a host may ignore.
struct Bereich {
    // Either rest stands alone (the last n bytes), or anfang is set and ende may be missing, which
    // means up to the end of the file.
    std::optional<std::uint64_t> anfang, ende, rest;
};

// Digits only, so signs and spaces are refused. Nineteen digits stay below 2^64, which keeps
// stoull from throwing on overflow.
std::optional<std::uint64_t> zahl(const std::string& s) {
    if (s.empty() || s.size() > 19 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoull(s);
}

std::optional<Bereich> bereich_lesen(const std::string& wert) {
    if (wert.rfind("bytes=", 0) != 0) return std::nullopt;
    std::string r = wert.substr(6);
    auto strich = r.find('-');
    if (strich == std::string::npos || r.find(',') != std::string::npos) return std::nullopt;
    Bereich b;
    std::string links = r.substr(0, strich), rechts = r.substr(strich + 1);
    if (links.empty()) {
        b.rest = zahl(rechts);
        if (!b.rest) return std::nullopt;
        return b;
    }
    b.anfang = zahl(links);
    if (!b.anfang) return std::nullopt;
    if (!rechts.empty()) {
        b.ende = zahl(rechts);
        // A reversed range such as 5-2 counts as no range, so the request gets the whole file and
        // not a 416.
        if (!b.ende || *b.ende < *b.anfang) return std::nullopt;
    }
    return b;
}


}  // namespace

struct Pakete::Innen {
    Server* server = nullptr;
    std::mutex m;
    std::map<std::string, Paket> pakete;
    bool ignorieren = false;
    std::uint64_t drossel = 0;
    // Counted across all packages, so replacing a file by one of equal size still changes its tag.
    unsigned fassung = 0;
    unsigned scheine = 0;

    // Replaces only the source and the tag; faults already queued for the name stay. The tag is
    // stored with its quotes, for example "p3-1000" for the third change and 1000 bytes, because
    // bedienen compares it with the If-Range header as it stands. Takes the mutex itself, so a
    // caller must not hold it.
    void setzen(const std::string& name, std::shared_ptr<const Quelle> quelle) {
        std::lock_guard l(m);
        Paket& p = pakete[name];
        p.quelle = std::move(quelle);
        p.etag = "\"p" + std::to_string(++fassung) + "-" + std::to_string(p.quelle->groesse()) + "\"";
    }

    Antwort bedienen(const std::string& name, const Anfrage& a) {
        std::shared_ptr<const Quelle> quelle;
        std::string etag;
        Paketstoerung s;
        bool ignorieren_jetzt;
        std::uint64_t drossel_jetzt;
        {
            std::lock_guard l(m);
            auto it = pakete.find(name);
            if (it == pakete.end()) return Antwort::fehler("unbekannt", "kein Paket", 404);
            quelle = it->second.quelle;
            etag = it->second.etag;
            if (!it->second.stoerungen.empty()) {
                // The fault is used up by this request even if the answer turns out to be a 416,
                // which carries none of its stalls or aborts.
                s = std::move(it->second.stoerungen.front());
                it->second.stoerungen.pop_front();
            }
            ignorieren_jetzt = ignorieren;
            drossel_jetzt = drossel;
        }
        // The answer is built from the file as it was when the request came.
        if (s.danach) setzen(name, Quelle::aus_text(std::move(*s.danach)));

        Antwort aus;
        aus.typ = "application/zip";
        if (s.status) {
            aus.status = s.status;
            aus.body.clear();
            aus.typ = "text/plain";
            return aus;
        }
        const std::uint64_t n = quelle->groesse();
        aus.kopf.emplace("ETag", etag);
        aus.kopf.emplace("Accept-Ranges", "bytes");
        aus.quelle = drossel_jetzt ? Quelle::gedrosselt(quelle, drossel_jetzt) : quelle;
        aus.von = 0;
        aus.laenge = n;
        aus.haengen_nach = s.haengen_nach;
        aus.abbrechen_nach = s.abbrechen_nach;
        aus.ohne_laenge = s.ohne_laenge;

        std::optional<Bereich> b;
        const std::string range = a.kopfwert("range");
        const std::string if_range = a.kopfwert("if-range");
        // An If-Range that differs from the current tag drops the range: the client holds parts of
        // an older file and has to get the whole new one with 200.
        if (!range.empty() && !ignorieren_jetzt && (if_range.empty() || if_range == etag)) b = bereich_lesen(range);
        // Comes after the header check so that it overrides the requested range, a stale If-Range
        // and the ignore setting alike.
        if (s.anfang) {
            b = Bereich{};
            b->anfang = *s.anfang;
        }
        if (!b) return aus;
        std::uint64_t von, bis;
        if (b->rest) {
            if (*b->rest == 0 || n == 0) return unerfuellbar(n);
            // With 1000 bytes, "bytes=-200" gives 800 to 999; asking for more than the file holds
            // gives all of it, still as a 206.
            von = *b->rest >= n ? 0 : n - *b->rest;
            bis = n - 1;
        } else {
            // Also catches the empty file, so n - 1 below cannot wrap around. An end past the file
            // is cut: 900-2000 of 1000 bytes becomes 900-999, a length of 100.
            if (*b->anfang >= n) return unerfuellbar(n);
            von = *b->anfang;
            bis = b->ende ? std::min(*b->ende, n - 1) : n - 1;
        }
        aus.status = 206;
        aus.von = von;
        aus.laenge = bis - von + 1;
        if (!s.ohne_laenge)
            aus.kopf.emplace("Content-Range",
                             "bytes " + std::to_string(von) + "-" + std::to_string(bis) + "/" + std::to_string(n));
        return aus;
    }

    static Antwort unerfuellbar(std::uint64_t n) {
        Antwort aus;
        aus.status = 416;
        aus.typ = "text/plain";
        aus.kopf.emplace("Content-Range", "bytes */" + std::to_string(n));
        return aus;
    }
};

Pakete::Pakete(Server& server) : innen_(std::make_shared<Innen>()) {
    innen_->server = &server;
    // The server keeps the handler, so a strong pointer here would keep the packages alive as long
    // as the handler. Locking it per request holds them until the answer is built.
    std::weak_ptr<Innen> schwach = innen_;
    server.setze_praefix("GET", "/pakete/", [schwach](const Anfrage& a) {
        auto innen = schwach.lock();
        if (!innen) return Antwort::fehler("unbekannt", "kein Paket", 404);
        return innen->bedienen(a.pfad.substr(std::string("/pakete/").size()), a);
    });
}

void Pakete::anbieten(const std::string& name, std::string inhalt) {
    innen_->setzen(name, Quelle::aus_text(std::move(inhalt)));
}

void Pakete::anbieten_datei(const std::string& name, const std::filesystem::path& datei) {
    innen_->setzen(name, Quelle::aus_datei(datei));
}

std::string Pakete::adresse(const std::string& name) const { return innen_->server->adresse() + "/pakete/" + name; }

std::string Pakete::etag(const std::string& name) const {
    std::lock_guard l(innen_->m);
    auto it = innen_->pakete.find(name);
    return it == innen_->pakete.end() ? std::string() : it->second.etag;
}

void Pakete::drosseln(std::uint64_t bytes_pro_sekunde) {
    std::lock_guard l(innen_->m);
    innen_->drossel = bytes_pro_sekunde;
}

void Pakete::bereiche_ignorieren(bool ja) {
    std::lock_guard l(innen_->m);
    innen_->ignorieren = ja;
}

void Pakete::stoeren(const std::string& name, std::vector<Paketstoerung> stoerungen) {
    std::lock_guard l(innen_->m);
    auto& liste = innen_->pakete[name].stoerungen;
    for (auto& s : stoerungen) liste.push_back(std::move(s));
}

void Pakete::vorbereitung(std::uint64_t kauf, const std::string& name, std::vector<double> prozente, bool immer) {
    // Both language paths share this one queue, so a request on either moves the same preparation
    // forward. The handler owns it jointly and needs no Innen.
    auto stand = std::make_shared<std::pair<std::mutex, std::deque<double>>>();
    stand->second.assign(prozente.begin(), prozente.end());
    std::weak_ptr<Innen> schwach = innen_;
    const std::string pfad = "download/" + std::to_string(kauf) + "/";
    for (const std::string sprache : {"", "/en"}) {
        const std::string api = sprache + "/konto/api/" + pfad;
        innen_->server->setze("GET", api + "fortschritt", [stand, prozente, immer](const Anfrage& a) {
            if (a.kopfwert("x-launcher-token").empty()) return Antwort::fehler("anmeldung", "", 401);
            std::lock_guard l(stand->first);
            if (stand->second.empty()) {
                // Refilled while answering "fertig", so with {10, 60} the answers run 10, 60,
                // fertig, 10 and so on. Without immer the queue stays empty and every later
                // request gets "fertig". A request without a token returns earlier and uses up no
                // step.
                if (immer) stand->second.assign(prozente.begin(), prozente.end());
                return Antwort::ok({{"status", "fertig"}, {"prozent", 100}});
            }
            double p = stand->second.front();
            stand->second.pop_front();
            return Antwort::ok({{"status", "laeuft"}, {"prozent", p}});
        });
        innen_->server->setze("GET", api + "link", [schwach, name](const Anfrage& a) {
            auto innen = schwach.lock();
            if (!innen) return Antwort::fehler("unbekannt", "", 404);
            if (a.kopfwert("x-launcher-token").empty()) return Antwort::fehler("anmeldung", "", 401);
            unsigned schein;
            {
                std::lock_guard l(innen->m);
                // One counter for all purchases, raised under the lock so that simultaneous
                // requests get different numbers.
                schein = ++innen->scheine;
            }
            return Antwort::ok(
                {{"link", innen->server->adresse() + "/pakete/" + name + "?schein=" + std::to_string(schein)}});
        });
    }
}

std::string zip_gespeichert(const std::vector<std::pair<std::string, std::string>>& dateien,
                            std::uint64_t angeblich) {
    std::string aus, verzeichnis;
    for (std::size_t i = 0; i < dateien.size(); ++i) {
        const auto& [name, daten] = dateien[i];
        // Only the last entry can lie, and only when angeblich is not 0.
        const bool luege = angeblich && i + 1 == dateien.size();
        const std::uint32_t crc = crc32(daten);
        // The directory needs the offset of each local header, so it is taken before the header is
        // written.
        const std::uint64_t ort = aus.size();
        // local header: signature, version 2.0, flags, method 0, time, date, crc, sizes, name length
        le(aus, 0x04034b50, 4), le(aus, 20, 2), le(aus, 0, 2), le(aus, 0, 2), le(aus, 0, 2), le(aus, 0x21, 2);
        le(aus, crc, 4), le(aus, daten.size(), 4), le(aus, daten.size(), 4), le(aus, name.size(), 2), le(aus, 0, 2);
        aus += name;
        aus += daten;
        le(verzeichnis, 0x02014b50, 4), le(verzeichnis, 20, 2), le(verzeichnis, 20, 2), le(verzeichnis, 0, 2);
        le(verzeichnis, 0, 2), le(verzeichnis, 0, 2), le(verzeichnis, 0x21, 2), le(verzeichnis, crc, 4);
        // The size 0xFFFFFFFF sends a reader to the ZIP64 field for the real number. The
        // compressed size stays true, as does the local header, so the stored data can still be
        // found.
        le(verzeichnis, daten.size(), 4), le(verzeichnis, luege ? 0xFFFFFFFFu : daten.size(), 4);
        le(verzeichnis, name.size(), 2), le(verzeichnis, luege ? 12 : 0, 2);
        le(verzeichnis, 0, 2), le(verzeichnis, 0, 2), le(verzeichnis, 0, 2), le(verzeichnis, 0, 4), le(verzeichnis, ort, 4);
        verzeichnis += name;
        // The extra field is a 2-byte id, a 2-byte length of 8 and the 8-byte size, which makes
        // the 12 bytes announced above. It has to follow the name directly.
        if (luege) le(verzeichnis, 0x0001, 2), le(verzeichnis, 8, 2), le(verzeichnis, angeblich, 8);
    }
    // The directory was gathered apart and starts where the last entry's data ends; the closing
    // record names this offset and the directory's size.
    const std::uint64_t anfang = aus.size();
    aus += verzeichnis;
    le(aus, 0x06054b50, 4), le(aus, 0, 2), le(aus, 0, 2), le(aus, dateien.size(), 2), le(aus, dateien.size(), 2);
    le(aus, verzeichnis.size(), 4), le(aus, anfang, 4), le(aus, 0, 2);
    return aus;
}

}  // namespace studio
