#include "konto/browseranmeldung.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include "grundlage/dateien.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "konto/tresor.hpp"
#include "plattform/oeffner.hpp"
#include "server/api.hpp"

namespace tarnwick {
namespace {

std::string base64url(const unsigned char* daten, std::size_t laenge) {
    std::string aus(4 * ((laenge + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(aus.data()), daten, static_cast<int>(laenge));
    aus.resize(static_cast<std::size_t>(n));
    for (char& c : aus) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!aus.empty() && aus.back() == '=') aus.pop_back();
    return aus;
}

[[noreturn]] void socket_fehler(const char* was) {
    throw fehler_mit_text("browser", std::string(was) + ": " + std::strerror(errno));
}

void senden(int fd, const std::string& text) {
    std::string_view rest(text);
    while (!rest.empty()) {
        ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        if (n <= 0) return;  // the browser went away; nothing to report
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void antworten(int fd, const char* status, const std::string& inhalt) {
    senden(fd, std::string("HTTP/1.1 ") + status +
                   "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(inhalt.size()) +
                   "\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\n\r\n" + inhalt);
    ::close(fd);
}

// The first line of what a connection sent, read within the limit.
std::string erste_zeile(int fd, Dauer grenze) {
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(grenze.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((grenze.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char puffer[4096];
    std::size_t gelesen = 0;
    while (gelesen < sizeof puffer) {
        ssize_t n = ::recv(fd, puffer + gelesen, sizeof puffer - gelesen, 0);
        if (n <= 0) break;
        gelesen += static_cast<std::size_t>(n);
        if (gelesen >= 2 && std::string_view(puffer, gelesen).find("\r\n") != std::string_view::npos) break;
    }
    std::string text(puffer, gelesen);
    // Invalid UTF-8 only matters for comparison; the state and the code are ASCII.
    auto lf = text.find('\n');
    std::string zeile = text.substr(0, lf);
    if (lf != std::string::npos && !zeile.empty() && zeile.back() == '\r') zeile.pop_back();
    return zeile;
}

struct Rueckkehr {
    int fd;
    std::string ziel;
};

// Connections are read side by side, so an idle spare connection of the browser never holds
// up the real return.
class Leser {
public:
    explicit Leser(Dauer grenze) : grenze_(grenze) {}
    ~Leser() {
        {
            std::lock_guard l(m_);
            for (int fd : offen_) ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : threads_) t.join();
        for (auto& r : fertig_) ::close(r.fd);
    }
    void annehmen(int fd) {
        {
            std::lock_guard l(m_);
            offen_.push_back(fd);
        }
        threads_.emplace_back([this, fd] {
            std::string zeile = erste_zeile(fd, grenze_);
            std::string ziel;
            if (auto a = zeile.find(' '); a != std::string::npos) ziel = zeile.substr(a + 1, zeile.find(' ', a + 1) - a - 1);
            std::lock_guard l(m_);
            offen_.erase(std::find(offen_.begin(), offen_.end(), fd));
            fertig_.push_back({fd, ziel});
        });
    }
    std::optional<Rueckkehr> naechste() {
        std::lock_guard l(m_);
        if (fertig_.empty()) return std::nullopt;
        Rueckkehr r = fertig_.front();
        fertig_.pop_front();
        return r;
    }

private:
    Dauer grenze_;
    std::mutex m_;
    std::vector<int> offen_;
    std::deque<Rueckkehr> fertig_;
    std::vector<std::thread> threads_;
};

// Waits for a valid return; answers other requests on the way. Gives the connection of the
// valid return, still open, and its code.
std::pair<int, std::string> rueckkehr_warten(const BrowserAnmeldung& a, const std::atomic<bool>& abbruch, Uhr& uhr,
                                             const std::string& sprache, const BrowserGrenzen& grenzen, Leser& leser) {
    auto beginn = uhr.jetzt();
    while (!abbruch.load()) {
        if (uhr.jetzt() - beginn > grenzen.warten) throw fehler_code("browser_zeit");
        int fd = ::accept4(a.lauscher, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) leser.annehmen(fd);
        bool gearbeitet = fd >= 0;
        while (auto r = leser.naechste()) {
            gearbeitet = true;
            constexpr std::string_view praefix = "/rueckkehr?";
            if (r->ziel.size() < praefix.size() || r->ziel.compare(0, praefix.size(), praefix) != 0) {
                antworten(r->fd, "404 Not Found", "");
                continue;
            }
            std::string abfrage = r->ziel.substr(praefix.size());
            std::string code = abfrage_wert(abfrage, "code");
            if (abfrage_wert(abfrage, "einmal") == a.einmal && token_form_gueltig(code)) return {r->fd, code};
            antworten(r->fd, "400 Bad Request", browser_seite(false, sprache));
        }
        if (!gearbeitet) uhr.schlafen(grenzen.takt, &abbruch);
    }
    throw fehler_code("abgebrochen");
}

}  // namespace

BrowserAnmeldung::BrowserAnmeldung(BrowserAnmeldung&& o) noexcept
    : adresse(std::move(o.adresse)),
      schluessel(std::move(o.schluessel)),
      einmal(std::move(o.einmal)),
      lauscher(std::exchange(o.lauscher, -1)),
      port(o.port) {}

BrowserAnmeldung::~BrowserAnmeldung() {
    if (lauscher >= 0) ::close(lauscher);
}

std::string pruefwert(std::string_view schluessel) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(schluessel.data()), schluessel.size(), digest);
    return base64url(digest, sizeof digest);
}

std::string abfrage_wert(std::string_view abfrage, std::string_view name) {
    std::size_t anfang = 0;
    while (anfang <= abfrage.size()) {
        std::size_t ende = abfrage.find('&', anfang);
        if (ende == std::string_view::npos) ende = abfrage.size();
        std::string_view stueck = abfrage.substr(anfang, ende - anfang);
        if (stueck.size() > name.size() && stueck.substr(0, name.size()) == name && stueck[name.size()] == '=')
            return std::string(stueck.substr(name.size() + 1));
        anfang = ende + 1;
    }
    return {};
}

std::string browser_seite(bool erfolg, const std::string& sprache) {
    bool en = sprache == "en";
    const char* titel = erfolg ? (en ? "You are signed in" : "Du bist angemeldet")
                               : (en ? "That did not work" : "Das hat nicht geklappt");
    const char* text = erfolg ? (en ? "You can close this window and return to the Tarnwick Launcher."
                                    : "Du kannst dieses Fenster schließen und zum Tarnwick Launcher zurückkehren.")
                              : (en ? "Please start signing in from the Tarnwick Launcher again."
                                    : "Bitte starte die Anmeldung im Tarnwick Launcher noch einmal.");
    return std::string("<!doctype html><html lang=\"") + (en ? "en" : "de") +
           "\"><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>Tarnwick Launcher</title><style>body{margin:0;min-height:100vh;display:grid;place-items:center;"
           "background:#EE8C33;font:17px/1.6 system-ui,'Segoe UI',Arial,sans-serif;color:#1C1C1C}main{background:#fff;"
           "border-radius:22px;padding:40px 48px;max-width:520px;margin:24px}h1{margin:0 0 12px;font-size:1.7rem;"
           "color:#0F0F0F}p{margin:0}</style></head><body><main><h1>" +
           titel + "</h1><p>" + text + "</p></main></body></html>";
}

BrowserAnmeldung browser_anmeldung_starten(const std::string& server, const std::string& sprache, const std::string& weg) {
    BrowserAnmeldung a;
    a.lauscher = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (a.lauscher < 0) socket_fehler("socket");
    sockaddr_in adr{};
    adr.sin_family = AF_INET;
    adr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adr.sin_port = 0;
    if (::bind(a.lauscher, reinterpret_cast<sockaddr*>(&adr), sizeof adr) != 0) socket_fehler("bind");
    if (::listen(a.lauscher, 16) != 0) socket_fehler("listen");
    socklen_t laenge = sizeof adr;
    if (::getsockname(a.lauscher, reinterpret_cast<sockaddr*>(&adr), &laenge) != 0) socket_fehler("getsockname");
    a.port = ntohs(adr.sin_port);

    unsigned char zufall[48];
    if (RAND_bytes(zufall, sizeof zufall) != 1) throw fehler_mit_text("browser", "no random source");
    a.schluessel = base64url(zufall, sizeof zufall);
    a.einmal = zufall_hex(16);
    a.adresse = server + (sprache == "en" ? "/en" : "") + "/konto/api/browser/start?weg=" +
                (weg == "google" ? "google" : "steam") + "&pruefwert=" + pruefwert(a.schluessel) +
                "&port=" + std::to_string(a.port) + "&einmal=" + a.einmal;
    return a;
}

json anmelden_browser(Kern& kern, App& app, const std::string& weg, const BrowserGrenzen& grenzen) {
    std::string sprache = sprache_lesen(kern);
    BrowserAnmeldung a = browser_anmeldung_starten(kern.api->adresse, sprache, weg);
    Abbruch abbruch = neuer_abbruch();
    if (Abbruch alt = kern.konto->browser_abbruch.mit([&](Abbruch& f) { return std::exchange(f, abbruch); })) alt->store(true);
    try {
        plattform::oeffnen(a.adresse);
    } catch (const std::exception& e) {
        throw fehler_aus("browser", e);
    }

    Leser leser(grenzen.lesen);
    auto [fd, code] = rueckkehr_warten(a, *abbruch, *kern.uhr, sprache, grenzen, leser);
    // The browser learns of success only once the sign-in is complete.
    try {
        json antwort = api_anfrage(*kern.api, sprache, "browser/token", std::nullopt,
                                   Felder{{"code", code}, {"schluessel", a.schluessel}});
        json konto = anmeldung_abschliessen(kern, antwort);
        antworten(fd, "200 OK", browser_seite(true, sprache));
        app.fenster_vorholen("main");
        return konto;
    } catch (...) {
        antworten(fd, "400 Bad Request", browser_seite(false, sprache));
        throw;
    }
}

void anmelden_abbrechen(Kern& kern) {
    if (Abbruch f = kern.konto->browser_abbruch.mit([](Abbruch& a) { return std::exchange(a, nullptr); })) f->store(true);
}

namespace {

struct BrowserArgumente {
    std::string weg;
    static constexpr auto felder() { return std::tuple{feld("weg", &BrowserArgumente::weg)}; }
};

}  // namespace

std::vector<Befehl> browseranmeldung_befehle() {
    return {
        {.name = "anmelden_browser",
         .koerper = koerper([](Kern& k, App& app, const BrowserArgumente& a) { return anmelden_browser(k, app, a.weg); })},
        {.name = "anmelden_abbrechen", .koerper = koerper([](Kern& k) { anmelden_abbrechen(k); })},
    };
}

}  // namespace tarnwick
