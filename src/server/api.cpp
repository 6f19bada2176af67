#include "server/api.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "grundlage/adresse.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/json.hpp"
#include "grundlage/kodierung.hpp"
#include "grundlage/text.hpp"
#include "plattform/system.hpp"

namespace tarnwick {

namespace {

constexpr const char* EINGEBAUTER_SERVER = "https://www.tarnwick.de";

[[noreturn]] void fatal(const std::string& grund) {
    std::fprintf(stderr, "HTTP Client: %s\n", grund.c_str());
    std::abort();
}

std::string ms_text(Dauer d) { return std::to_string(d.count()); }

enum class Grund { Keiner, Abbruch, Frist, Zeit, Stillstand, Empfaenger };

// How much of a handed-over body may wait for the caller before the transfer pauses.
constexpr std::size_t STAU_GRENZE = 4u << 20;
constexpr std::size_t EMPFANGS_PUFFER = 512u << 10;

// What one exchange of a request left: the reply, and where a redirect points.
struct Hop {
    HttpAntwort antwort;
    std::optional<std::string> weiter;
    Zeitpunkt beginn;
};

// One request on its way. The caller owns it and waits until `fertig`; until then only the
// transfer thread touches the handle and the buffers.
struct Transfer {
    const HttpAnfrage* anfrage = nullptr;
    Uhr* uhr = nullptr;
    CURL* easy = nullptr;
    curl_slist* kopfliste = nullptr;
    char fehlerpuffer[CURL_ERROR_SIZE] = {};
    Zeitpunkt beginn{};
    bool beginn_fest = false;           // a later hop of a redirect chain keeps the first one's start
    bool weiterleiten = false;          // the client judges redirects itself
    bool post = false;                  // a POST's redirect is its reply
    long status_jetzt = 0;              // of the reply whose header is being read
    std::optional<std::string> weiter;  // a redirect's resolved address
    HttpAntwort antwort;
    Grund grund = Grund::Keiner;
    CURLcode ergebnis = CURLE_OK;
    std::string fehlertext;
    bool fertig = false;

    // A handed-over body: the pieces waiting for the caller and the head they belong to,
    // under the client's lock.
    std::mutex* sperre = nullptr;
    std::condition_variable* signal = nullptr;
    std::deque<std::string> stuecke;
    std::size_t gestaut = 0;
    bool pausiert = false;
    std::atomic<bool> fortsetzen{false};  // the caller has taken pieces of a paused transfer
    std::atomic<bool> gestoppt{false};    // the caller wants no more
    std::optional<HttpAntwort> kopf;      // the head, once the body begins

    // Only the transfer thread: when something last arrived, and whether the transfer waits
    // for the caller (which is no stall of the server).
    Zeitpunkt zuletzt{};
    bool haelt_fuer_aufrufer = false;

    Grund pruefen() const {
        if (gestoppt) return Grund::Empfaenger;
        if (anfrage->abbruch && anfrage->abbruch->load()) return Grund::Abbruch;
        Zeitpunkt jetzt = uhr->jetzt();
        if (anfrage->frist && jetzt >= *anfrage->frist) return Grund::Frist;
        if (anfrage->zeitlimit.count() > 0 && jetzt - beginn >= anfrage->zeitlimit) return Grund::Zeit;
        if (anfrage->stillstand.count() > 0 && !haelt_fuer_aufrufer && jetzt - zuletzt >= anfrage->stillstand)
            return Grund::Stillstand;
        return Grund::Keiner;
    }

    void angekommen() {
        if (anfrage->stillstand.count() > 0) zuletzt = uhr->jetzt();
    }

    bool ist_weiterleitung() const {
        return weiterleiten && !post && status_jetzt >= 300 && status_jetzt <= 399 &&
               antwort.kopf.count("location") > 0;
    }
};

// A piece of a handed-over body joins the queue; a full queue pauses the transfer until the
// caller has taken some.
size_t koerper_reichen(Transfer* t, char* daten, size_t n) {
    {
        std::lock_guard l(*t->sperre);
        if (t->gestoppt) return 0;
        if (t->gestaut >= STAU_GRENZE) {
            t->pausiert = true;
            t->haelt_fuer_aufrufer = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (!t->kopf) {
            t->kopf.emplace();
            t->kopf->status = t->status_jetzt;
            t->kopf->kopf = t->antwort.kopf;
        }
        t->stuecke.emplace_back(daten, n);
        t->gestaut += n;
    }
    t->signal->notify_all();
    return n;
}

size_t koerper_schreiben(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
    auto* t = static_cast<Transfer*>(nutzer);
    size_t n = groesse * anzahl;
    t->angekommen();
    if (t->ist_weiterleitung()) return n;
    if (t->anfrage->empfaenger) return koerper_reichen(t, daten, n);
    if (t->antwort.koerper.size() + n > t->anfrage->grenze) {
        t->antwort.zu_gross = true;
        std::string().swap(t->antwort.koerper);
        return 0;  // ends the transfer
    }
    t->antwort.koerper.append(daten, n);
    return n;
}

size_t kopf_schreiben(char* daten, size_t groesse, size_t anzahl, void* nutzer) {
    auto* t = static_cast<Transfer*>(nutzer);
    size_t n = groesse * anzahl;
    t->angekommen();
    std::string_view zeile(daten, n);
    while (!zeile.empty() && (zeile.back() == '\n' || zeile.back() == '\r')) zeile.remove_suffix(1);
    if (zeile.substr(0, 5) == "HTTP/") {
        t->antwort.kopf.clear();  // a new reply begins (after an interim one)
        auto leer = zeile.find(' ');
        t->status_jetzt =
            leer == std::string_view::npos ? 0 : std::atol(std::string(zeile.substr(leer + 1, 3)).c_str());
        return n;
    }
    auto doppelpunkt = zeile.find(':');
    if (doppelpunkt == std::string_view::npos) return n;
    std::string_view wert = zeile.substr(doppelpunkt + 1);
    while (!wert.empty() && (wert.front() == ' ' || wert.front() == '\t')) wert.remove_prefix(1);
    while (!wert.empty() && (wert.back() == ' ' || wert.back() == '\t')) wert.remove_suffix(1);
    t->antwort.kopf.emplace(ascii_klein(zeile.substr(0, doppelpunkt)), std::string(wert));
    return n;
}

// The cancel flag, the caller's deadline and the time limit, checked as the transfer moves.
int fortschritt(void* nutzer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(nutzer);
    Grund g = t->pruefen();
    if (g == Grund::Keiner) return 0;
    t->grund = g;
    return 1;
}

bool kopfwert_gueltig(std::string_view s, bool wert) {
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if (b == 0x7F || (b < 0x20 && !(wert && b == '\t'))) return false;
        if (!wert && (c == ':' || c == ' ')) return false;
    }
    return !s.empty() || wert;
}

}  // namespace

std::optional<std::string> HttpAntwort::kopfwert(const std::string& name) const {
    auto it = kopf.find(ascii_klein(name));
    if (it == kopf.end()) return std::nullopt;
    return it->second;
}

struct HttpKlient::Innen {
    CURLM* multi = nullptr;
    KlientArt art;
    std::thread faden;
    std::mutex m;
    std::condition_variable fertig_cv;
    std::vector<Transfer*> neu;
    bool ende = false;

    // With the lock held. False when the system gives no thread now.
    bool faden_starten() {
        if (faden.joinable()) return true;
        try {
            faden = std::thread([this] { laufen(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void abschliessen(Transfer* t, CURLcode ergebnis) {
        curl_multi_remove_handle(multi, t->easy);
        curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &t->antwort.status);
        if (ergebnis == CURLE_OK && t->ist_weiterleitung()) {
            char* ziel = nullptr;
            if (curl_easy_getinfo(t->easy, CURLINFO_REDIRECT_URL, &ziel) == CURLE_OK && ziel) t->weiter = ziel;
        }
        t->ergebnis = ergebnis;
        if (ergebnis != CURLE_OK) t->fehlertext = t->fehlerpuffer[0] ? t->fehlerpuffer : curl_easy_strerror(ergebnis);
        curl_easy_cleanup(t->easy);
        curl_slist_free_all(t->kopfliste);
        t->easy = nullptr;
        t->kopfliste = nullptr;
        {
            std::lock_guard l(m);
            t->fertig = true;
        }
        fertig_cv.notify_all();
    }

    // One exchange with one address. The reply comes back whole when the transfer ended well
    // (or its body passed the limit); every other outcome is thrown.
    // Hands the pieces of a body to the caller's receiver, on the calling thread, until the
    // transfer has ended. True when the receiver stopped it; rethrows what the receiver threw,
    // and throws "abgebrochen" when the cancel flag was set before the last piece was handed on.
    bool empfangen(Transfer& t) {
        std::exception_ptr fehler;
        bool abgebrochen = false;
        std::unique_lock l(m);
        for (;;) {
            fertig_cv.wait(l, [&] { return t.fertig || !t.stuecke.empty(); });
            if (t.stuecke.empty()) break;
            std::string stueck = std::move(t.stuecke.front());
            t.stuecke.pop_front();
            t.gestaut -= stueck.size();
            if (std::exchange(t.pausiert, false)) {
                t.fortsetzen = true;
                curl_multi_wakeup(multi);
            }
            if (t.gestoppt) continue;  // the rest is dropped
            // A transfer may have ended while its last pieces still wait here: a cancel then
            // still counts for what is not yet handed on.
            if (t.anfrage->abbruch && t.anfrage->abbruch->load()) {
                abgebrochen = true;
                t.gestoppt = true;
                curl_multi_wakeup(multi);
                continue;
            }
            l.unlock();
            bool weiter = false;
            try {
                weiter = t.anfrage->empfaenger(*t.kopf, stueck);
            } catch (...) {
                fehler = std::current_exception();
            }
            l.lock();
            if (!weiter) {
                t.gestoppt = true;
                curl_multi_wakeup(multi);
            }
        }
        l.unlock();
        if (fehler) std::rethrow_exception(fehler);
        if (abgebrochen) throw fehler_code("abgebrochen");
        return t.gestoppt;
    }

    Hop uebertragen(const HttpAnfrage& anfrage, const std::string& adresse, std::optional<Zeitpunkt> beginn, Uhr& uhr) {
        Transfer t;
        t.anfrage = &anfrage;
        t.uhr = &uhr;
        t.sperre = &m;
        t.signal = &fertig_cv;
        t.weiterleiten = static_cast<bool>(art.weiterleitung);
        t.post = anfrage.methode == "POST";
        if (beginn) {
            t.beginn = *beginn;
            t.beginn_fest = true;
        }
        t.easy = curl_easy_init();
        if (!t.easy) throw fehler_mit_text("netz", "the request could not be created");
        static const std::string agent = "TarnwickLauncher/" + std::string(PROGRAMMVERSION);
        static const std::string kennung = "X-Launcher: " + std::string(PROGRAMMVERSION);
        if (art.kennung) t.kopfliste = curl_slist_append(t.kopfliste, kennung.c_str());
        for (const auto& [name, wert] : anfrage.kopf)
            t.kopfliste = curl_slist_append(t.kopfliste, (name + ": " + wert).c_str());
        t.kopfliste = curl_slist_append(t.kopfliste, "Expect:");  // no waiting for "100 Continue"

        CURL* e = t.easy;
        curl_easy_setopt(e, CURLOPT_URL, adresse.c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.kopfliste);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(art.verbindungslimit.count()));
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.fehlerpuffer);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, koerper_schreiben);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        // A body handed on as it comes (a package, an update) comes in pieces of up to this
        // size rather than libcurl's 16 KiB: each piece is copied, queued and written on its
        // own, and on the loopback that cost decides the speed. A slow line still gives
        // small pieces (whatever has arrived).
        if (anfrage.empfaenger) curl_easy_setopt(e, CURLOPT_BUFFERSIZE, static_cast<long>(EMPFANGS_PUFFER));
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, kopf_schreiben);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, fortschritt);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
        if (t.post) {
            // The body stays with the caller, who waits until the transfer has ended.
            curl_easy_setopt(e, CURLOPT_POST, 1L);
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(anfrage.koerper ? anfrage.koerper->size() : 0));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, anfrage.koerper ? anfrage.koerper->data() : "");
        }

        {
            std::lock_guard l(m);
            const char* grund = ende               ? "the HTTP client was closed"
                                : !faden_starten() ? "no thread for the HTTP client's transfers"
                                                   : nullptr;
            if (grund) {
                curl_easy_cleanup(t.easy);
                curl_slist_free_all(t.kopfliste);
                t.easy = nullptr;
                t.kopfliste = nullptr;
                throw fehler_mit_text("netz", grund);
            }
            neu.push_back(&t);
        }
        curl_multi_wakeup(multi);
        if (anfrage.empfaenger) {
            if (empfangen(t)) return {std::move(t.antwort), std::nullopt, t.beginn};  // the caller knows why
        } else {
            std::unique_lock l(m);
            fertig_cv.wait(l, [&] { return t.fertig; });
        }

        if (t.ergebnis == CURLE_OK || (t.ergebnis == CURLE_WRITE_ERROR && t.antwort.zu_gross))
            return {std::move(t.antwort), std::move(t.weiter), t.beginn};
        switch (t.grund) {
            case Grund::Abbruch: throw fehler_code("abgebrochen");
            case Grund::Frist: throw FristVorbei{};
            case Grund::Zeit:
                throw fehler_mit_text("netz",
                                      "Operation timed out after " + ms_text(anfrage.zeitlimit) + " milliseconds");
            case Grund::Stillstand:
                throw fehler_mit_text("netz", "No data received for " + ms_text(anfrage.stillstand) + " milliseconds");
            case Grund::Keiner:
            case Grund::Empfaenger: break;
        }
        throw fehler_mit_text("netz", t.fehlertext);
    }

    // The transfer thread: every request of the client runs in its one multi handle, whose
    // connection cache thereby serves the whole process without sharing across threads.
    void laufen() {
        std::vector<Transfer*> aktiv;
        for (;;) {
            std::vector<Transfer*> dazu;
            bool schluss;
            {
                std::lock_guard l(m);
                dazu.swap(neu);
                schluss = ende;
            }
            for (Transfer* t : dazu) {
                if (!t->beginn_fest) t->beginn = t->uhr->jetzt();
                t->zuletzt = t->uhr->jetzt();
                if (curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
                    abschliessen(t, CURLE_FAILED_INIT);
                    continue;
                }
                aktiv.push_back(t);
            }
            if (schluss) {
                for (Transfer* t : aktiv) {
                    std::snprintf(t->fehlerpuffer, sizeof t->fehlerpuffer, "the HTTP client was closed");
                    abschliessen(t, CURLE_ABORTED_BY_CALLBACK);
                }
                return;
            }
            int laufend = 0;
            curl_multi_perform(multi, &laufend);
            int rest = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &rest)) {
                if (msg->msg != CURLMSG_DONE) continue;
                auto it =
                    std::find_if(aktiv.begin(), aktiv.end(), [&](Transfer* t) { return t->easy == msg->easy_handle; });
                if (it == aktiv.end()) continue;
                Transfer* t = *it;
                aktiv.erase(it);
                abschliessen(t, msg->data.result);
            }
            for (Transfer* t : aktiv)
                if (t->fortsetzen.exchange(false)) {
                    // The stall clock starts again (before the call, which may pause it anew).
                    t->haelt_fuer_aufrufer = false;
                    t->zuletzt = t->uhr->jetzt();
                    curl_easy_pause(t->easy, CURLPAUSE_CONT);
                }
            // A stalled (or paused) transfer may not reach its progress callback for a while.
            for (auto it = aktiv.begin(); it != aktiv.end();) {
                Grund g = (*it)->pruefen();
                if (g == Grund::Keiner) {
                    ++it;
                    continue;
                }
                (*it)->grund = g;
                abschliessen(*it, CURLE_ABORTED_BY_CALLBACK);
                it = aktiv.erase(it);
            }
            // Short waits while requests run, so that injected clocks and flags are seen soon.
            curl_multi_poll(multi, nullptr, 0, aktiv.empty() ? 1000 : 20, nullptr);
        }
    }
};

HttpKlient::HttpKlient(Uhr& uhr, KlientArt art) : innen_(std::make_unique<Innen>()), uhr_(uhr) {
    static std::once_flag global;
    static CURLcode global_ergebnis = CURLE_OK;
    std::call_once(global, [] { global_ergebnis = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (global_ergebnis != CURLE_OK) fatal(curl_easy_strerror(global_ergebnis));
    innen_->art = std::move(art);
    innen_->multi = curl_multi_init();
    if (!innen_->multi) fatal("the transfer handle could not be created");
    std::lock_guard l(innen_->m);
    innen_->faden_starten();  // without a thread now, the first request tries again
}

HttpKlient::~HttpKlient() {
    schliessen();
    if (innen_->faden.joinable()) innen_->faden.join();
    curl_multi_cleanup(innen_->multi);
}

void HttpKlient::schliessen() const {
    {
        std::lock_guard l(innen_->m);
        innen_->ende = true;
    }
    curl_multi_wakeup(innen_->multi);
}

HttpAntwort HttpKlient::senden(const HttpAnfrage& anfrage) const {
    // A value with a line break would add header lines of its own.
    for (const auto& [name, wert] : anfrage.kopf)
        if (!kopfwert_gueltig(name, false) || !kopfwert_gueltig(wert, true))
            throw fehler_mit_text("netz", "invalid value for the header " + name);

    std::vector<std::string> besucht{anfrage.adresse};
    std::optional<Zeitpunkt> beginn;
    for (;;) {
        Hop t = innen_->uebertragen(anfrage, besucht.back(), beginn, uhr_);
        if (!t.weiter) return std::move(t.antwort);
        beginn = t.beginn;
        if (auto nein = innen_->art.weiterleitung({*t.weiter, besucht})) throw fehler_mit_text("netz", *nein);
        besucht.push_back(std::move(*t.weiter));
    }
}

std::string server_adresse() {
    // Through the platform layer like every other variable; the accepted form is ASCII anyway.
    if (auto wert = plattform::umgebung_text("LAUNCHER_SERVER")) {
        std::string_view w(*wert);
        constexpr std::string_view praefix = "http://127.0.0.1:";
        // Digits only after the colon: nothing else may follow, not even a "/".
        if (w.size() >= praefix.size() && w.substr(0, praefix.size()) == praefix &&
            w.substr(praefix.size()).find_first_not_of("0123456789") == std::string_view::npos)
            return std::string(w);
    }
    return EINGEBAUTER_SERVER;
}

std::string eingebauter_server() { return EINGEBAUTER_SERVER; }

std::shared_ptr<const Api> api_bauen(const std::string& adresse, Uhr& uhr) {
    auto api = std::make_shared<Api>();
    api->adresse = adresse;
    while (!api->adresse.empty() && api->adresse.back() == '/') api->adresse.pop_back();
    api->client = std::make_shared<HttpKlient>(uhr);
    return api;
}

namespace {

bool punktsegment(std::string_view segment) {
    std::string s = ascii_klein(segment);
    for (std::size_t p; (p = s.find("%2e")) != std::string::npos;) s.replace(p, 3, ".");
    return s == "." || s == "..";
}

// Inserted values reach the path unchanged, so the client itself refuses what would move the
// request elsewhere or cut it short: dot segments, backslashes (read as "/"), a fragment,
// and control characters (which the URL reader would drop).
void pfad_pruefen(std::string_view pfad) {
    for (char c : pfad) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || c == '\\' || c == '#') throw fehler_code("unbekannt");
    }
    std::string_view teil = pfad.substr(0, pfad.find('?'));
    for (std::size_t anfang = 0;;) {
        std::size_t ende = teil.find('/', anfang);
        if (punktsegment(teil.substr(anfang, ende == std::string_view::npos ? ende : ende - anfang)))
            throw fehler_code("unbekannt");
        if (ende == std::string_view::npos) break;
        anfang = ende + 1;
    }
}

}  // namespace

std::string api_adresse(const Api& api, std::string_view sprache, std::string_view pfad) {
    pfad_pruefen(pfad);
    std::string aus = api.adresse;
    if (sprache == "en") aus += "/en";
    aus += "/konto/api/";
    return aus + pfad_kodieren(pfad);
}

json api_anfrage(const Api& api, std::string_view sprache, std::string_view pfad,
                 const std::optional<std::string>& token, const std::optional<Felder>& felder,
                 const Anfragezusatz& zusatz) {
    HttpAnfrage a;
    a.adresse = api_adresse(api, sprache, pfad);
    if (felder) {
        a.methode = "POST";
        a.koerper = form_kodieren(*felder);
        a.kopf.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    if (token) a.kopf.emplace_back("X-Launcher-Token", *token);
    a.zeitlimit = ANFRAGE_ZEITLIMIT;
    a.frist = zusatz.frist;
    a.abbruch = zusatz.abbruch;
    return api_antwort(api.client->senden(a));
}

json api_antwort(const HttpAntwort& antwort) {
    auto status_text = [&] { return "Status " + std::to_string(antwort.status); };
    if (antwort.zu_gross) throw fehler_mit_text("server", status_text());
    json wert;
    try {
        wert = json_parsen(antworttext(antwort.koerper, antwort.kopfwert("content-type")));
    } catch (const JsonFehler&) {
        throw fehler_mit_text("server", status_text());
    }
    Fehler f{"server", "", json(antwort.status)};
    if (wert.is_object()) {
        if (auto ok = wert.find("ok"); ok != wert.end() && ok->is_boolean() && ok->get<bool>()) return wert;
        if (auto code = wert.find("fehler"); code != wert.end() && code->is_string()) f.code = code->get<std::string>();
        if (auto text = wert.find("text"); text != wert.end() && text->is_string()) f.text = text->get<std::string>();
    }
    throw f;
}

std::string mehrteilig_kodieren(std::string_view grenze, const std::vector<Teil>& teile) {
    // Names are quoted as browsers do: a quote and line breaks become percent escapes.
    auto zitieren = [](std::string_view s) {
        std::string aus;
        for (char c : s) {
            if (c == '"') aus += "%22";
            else if (c == '\r') aus += "%0D";
            else if (c == '\n') aus += "%0A";
            else aus += c;
        }
        return aus;
    };
    std::string aus;
    for (const auto& t : teile) {
        aus += "--";
        aus += grenze;
        aus += "\r\nContent-Disposition: form-data; name=\"" + zitieren(t.name) + "\"";
        if (t.dateiname) aus += "; filename=\"" + zitieren(*t.dateiname) + "\"";
        aus += "\r\n\r\n";
        aus += t.inhalt;
        aus += "\r\n";
    }
    aus += "--";
    aus += grenze;
    aus += "--\r\n";
    return aus;
}

json api_mehrteilig(const Api& api, std::string_view sprache, const std::string& token, std::string_view pfad,
                    const Felder& felder, std::optional<Bild> bild) {
    std::vector<Teil> teile;
    for (const auto& [name, wert] : felder) teile.push_back({name, wert, std::nullopt});
    if (bild) teile.push_back({"bild", std::move(bild->inhalt), std::move(bild->dateiname)});
    return api_mehrteilig_teile(api, sprache, token, pfad, teile);
}

json api_mehrteilig_teile(const Api& api, std::string_view sprache, const std::string& token, std::string_view pfad,
                          const std::vector<Teil>& teile) {
    HttpAnfrage a;
    a.adresse = api_adresse(api, sprache, pfad);
    std::string grenze = "------------------------" + zufall_hex(12);
    a.methode = "POST";
    a.koerper = mehrteilig_kodieren(grenze, teile);
    a.kopf.emplace_back("Content-Type", "multipart/form-data; boundary=" + grenze);
    a.kopf.emplace_back("X-Launcher-Token", token);
    a.zeitlimit = MEHRTEILIG_ZEITLIMIT;
    return api_antwort(api.client->senden(a));
}

json api_konto(const Api& api, const std::string& token) {
    return api_anfrage(api, "de", "konto", token, std::nullopt);
}

json api_abmelden(const Api& api, const std::string& token, const Anfragezusatz& zusatz) {
    return api_anfrage(api, "de", "abmelden", token, Felder{}, zusatz);
}

json api_stand(const Api& api, std::string_view sprache, const Anfragezusatz& zusatz) {
    return api_anfrage(api, sprache, "stand", std::nullopt, std::nullopt, zusatz);
}

json api_support(const Api& api, std::string_view sprache, const std::string& token, std::string_view weg) {
    return api_anfrage(api, sprache, weg.empty() ? std::string("support") : "support/" + std::string(weg), token,
                       std::nullopt);
}

json api_admin(const Api& api, std::string_view sprache, const std::string& token, std::string_view weg,
               const std::optional<Felder>& felder) {
    return api_anfrage(api, sprache, "admin/" + std::string(weg), token, felder);
}

json api_kasse(const Api& api, std::string_view sprache, const std::string& token, std::string_view weg,
               const std::optional<Felder>& felder) {
    bool direkt = weg.empty() || weg.front() == '?';
    return api_anfrage(api, sprache, (direkt ? "kasse" : "kasse/") + std::string(weg), token, felder);
}

json api_abrufen(const Api& api, std::string_view sprache, const std::optional<std::string>& token,
                 std::string_view pfad) {
    return api_anfrage(api, sprache, pfad, token, std::nullopt);
}

}  // namespace tarnwick
