// The server client: the base address, the one HTTP client of the process, the requests to
// the studio's API below "/konto/api/" and the one rule by which every API reply is judged.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "grundlage/dateien.hpp"
#include "grundlage/adresse.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/laufzeit.hpp"
#include "grundlage/uhr.hpp"

namespace tarnwick {

inline constexpr std::string_view PROGRAMMVERSION = TARNWICK_VERSION;

// Time limits of the client and of its requests, measured on the client's clock (the
// connection limit on the system's).
inline constexpr Dauer VERBINDUNGSLIMIT = std::chrono::seconds(15);
inline constexpr Dauer ANFRAGE_ZEITLIMIT = std::chrono::seconds(60);
inline constexpr Dauer MEHRTEILIG_ZEITLIMIT = std::chrono::seconds(180);


struct HttpAntwort;

// Takes the body piece by piece, on the calling thread, as it arrives: `kopf` holds the
// status and the head of the reply (its body stays empty). Returns false to stop the
// transfer; `senden` then returns the reply as far as it came.
using Empfaenger = std::function<bool(const HttpAntwort& kopf, std::string_view stueck)>;

struct HttpAnfrage {
    std::string methode = "GET";  // "GET" or "POST"
    std::string adresse;
    Felder kopf;                          // header lines beside the client's own
    std::optional<std::string> koerper;   // the body of a POST
    Dauer zeitlimit{0};                   // whole exchange; zero: none
    // Set: the request ends with Fehler "netz" once nothing has arrived for this long (no
    // reply yet, or no byte of its body); the time that a receiver holds the transfer
    // paused does not count.
    Dauer stillstand{0};
    std::optional<Zeitpunkt> frist;       // the caller gives up at this instant (FristVorbei)
    Abbruch abbruch;                      // set: the request ends with "abgebrochen"
    std::size_t grenze = ANTWORT_GRENZE;  // bytes of body kept at most
    Empfaenger empfaenger;                // set: the body is handed over, not kept
};

struct HttpAntwort {
    long status = 0;
    std::multimap<std::string, std::string> kopf;  // of the final reply, names in lower case
    std::string koerper;                           // raw bytes
    bool zu_gross = false;  // the body passed the request's limit; nothing of it is kept

    std::optional<std::string> kopfwert(const std::string& name) const;
};

// The outcome of a request whose caller's deadline passed first; no Fehler.
struct FristVorbei {};

// A redirect put to a client's rule: the new address as resolved against the request's
// current one, and every address of this request so far, the first included.
struct Weiterleitungsversuch {
    std::string adresse;
    std::vector<std::string> besucht;
};
// The refusal's text, or none to follow the redirect.
using Weiterleitungsregel = std::function<std::optional<std::string>(const Weiterleitungsversuch&)>;

// What sets one client apart from another.
struct KlientArt {
    Dauer verbindungslimit = VERBINDUNGSLIMIT;
    bool kennung = true;  // `X-Launcher` with the program version on every request
    // Empty: a redirect is a reply like any other. Set: every redirect of a GET (a 3xx reply
    // with a location) is put to the rule and followed only when it agrees, so each hop is
    // judged; a refusal fails the request with Fehler "netz" and the refusal's text. The time
    // limit and the deadline cover the whole chain; a redirect's own body is dropped.
    Weiterleitungsregel weiterleitung;
};

// The HTTP client: one connection cache, served by a transfer thread of its own; every
// request waits on its calling thread for its outcome. Sends the user agent with every
// request, allows 15 s per connection, follows redirects only through its rule, asks for
// no compression, keeps no cookies and checks TLS against the system's roots.
class HttpKlient {
public:
    // A client that cannot be built is fatal: "HTTP Client: " and the reason on stderr.
    explicit HttpKlient(Uhr& uhr, KlientArt art = {});
    ~HttpKlient();
    HttpKlient(const HttpKlient&) = delete;
    HttpKlient& operator=(const HttpKlient&) = delete;

    Uhr& uhr() const { return uhr_; }

    // Any status is a reply. Throws Fehler "netz" (no connection, a time limit passed, the
    // transfer broke off, an unreadable address, a header value with a control character),
    // Fehler "abgebrochen" when `abbruch` is set, FristVorbei when `frist` passes.
    HttpAntwort senden(const HttpAnfrage& anfrage) const;

    // Ends every transfer now with Fehler "netz" and refuses later requests the same way
    // (the end of the run). The transfer thread ends; the destructor waits for it.
    void schliessen() const;

private:
    struct Innen;
    std::unique_ptr<Innen> innen_;
    Uhr& uhr_;
};

struct Api {
    std::string adresse;  // without a closing "/"
    std::shared_ptr<HttpKlient> client;
};

// LAUNCHER_SERVER when it is "http://127.0.0.1:" and digits, else the built-in address.
std::string server_adresse();
// The server base address built into the program.
std::string eingebauter_server();
// Every closing "/" of `adresse` goes; the time limits of its requests run on `uhr`.
std::shared_ptr<const Api> api_bauen(const std::string& adresse, Uhr& uhr = systemuhr());

// The base, "/en" when `sprache` is exactly "en", "/konto/api/" and `pfad` with the
// characters that may not stand in an address percent-encoded. Throws Fehler "unbekannt"
// when `pfad` holds a control character, a backslash, a "#" or a dot segment.
std::string api_adresse(const Api& api, std::string_view sprache, std::string_view pfad);


// What a caller may add to an API request: a deadline and a cancel flag.
struct Anfragezusatz {
    std::optional<Zeitpunkt> frist;
    Abbruch abbruch;
};

// One API request: GET without `felder`, POST of the form with them (also when empty);
// `X-Launcher-Token` when `token` is given; 60 s. Returns the reply object (with "ok"
// true) or throws Fehler (and FristVorbei when the caller's deadline passed).
json api_anfrage(const Api& api, std::string_view sprache, std::string_view pfad,
                 const std::optional<std::string>& token, const std::optional<Felder>& felder,
                 const Anfragezusatz& zusatz = {});

// The reply rule: a JSON object with "ok" true is the result, whatever the status; a body
// that is no JSON gives Fehler "server" "Status <n>"; anything else Fehler with the reply's
// "fehler" (else "server"), its "text" (else empty) and the status as `wert`.
json api_antwort(const HttpAntwort& antwort);

// A part of a multipart body: a text part, or a file part when `dateiname` is given.
struct Teil {
    std::string name;
    std::string inhalt;
    std::optional<std::string> dateiname;
};

// multipart/form-data (RFC 7578) with the given boundary; no part carries a content type.
std::string mehrteilig_kodieren(std::string_view grenze, const std::vector<Teil>& teile);

struct Bild {
    std::string dateiname;
    std::string inhalt;  // bytes
};

// A multipart POST of `teile` in their order; always `X-Launcher-Token`; 180 s. Outcome as
// `api_anfrage`.
json api_mehrteilig_teile(const Api& api, std::string_view sprache, const std::string& token, std::string_view pfad,
                          const std::vector<Teil>& teile);
// The text parts of `felder` in order, then the file part "bild" when given.
json api_mehrteilig(const Api& api, std::string_view sprache, const std::string& token, std::string_view pfad,
                    const Felder& felder, std::optional<Bild> bild);

// The path functions; the callers check the values they insert.
json api_konto(const Api& api, const std::string& token);
json api_abmelden(const Api& api, const std::string& token, const Anfragezusatz& zusatz = {});
json api_stand(const Api& api, std::string_view sprache, const Anfragezusatz& zusatz = {});
json api_support(const Api& api, std::string_view sprache, const std::string& token, std::string_view weg);
json api_admin(const Api& api, std::string_view sprache, const std::string& token, std::string_view weg,
               const std::optional<Felder>& felder);
json api_kasse(const Api& api, std::string_view sprache, const std::string& token, std::string_view weg,
               const std::optional<Felder>& felder);
json api_abrufen(const Api& api, std::string_view sprache, const std::optional<std::string>& token,
                 std::string_view pfad);

// A command's form argument ("felder"): a map whose values are all texts, as pairs in no
// defined order. Throws JsonFehler with the channel's text for anything else.
Felder formular_lesen(const json& wert);

struct Befehl;
// The commands `server_stand` and `katalog`.
std::vector<Befehl> server_befehle();

}  // namespace tarnwick
