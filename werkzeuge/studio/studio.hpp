// The stand-in studio server: answers on 127.0.0.1 from a table that its user sets and
// records every request it got. Tests start one each; `studio-server` serves `make run`.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace studio {

// One part of a multipart body, as the server's reader saw it.
struct Teil {
    std::string name;
    std::string dateiname;
    std::string typ;  // the part's own Content-Type, empty when it has none
    std::string inhalt;
};

struct Anfrage {
    std::string methode;
    std::string pfad;    // without the query
    std::string ziel;    // as sent, with the query
    std::string body;
    std::multimap<std::string, std::string> kopf;       // names in lower case
    std::multimap<std::string, std::string> parameter;  // query, form and multipart fields
    std::vector<Teil> teile;                            // a multipart body's parts in order
    int gegenstelle_port = 0;  // the client's port: one connection keeps it

    std::string kopfwert(const std::string& name) const;
    std::string parameterwert(const std::string& name) const;
};

// A body read piece by piece (a large package file) instead of being held as a text.
class Quelle {
public:
    virtual ~Quelle() = default;
    virtual std::uint64_t groesse() const = 0;
    // Up to `n` bytes from `stelle` on into `ziel`; fewer only at the end.
    virtual std::size_t lesen(std::uint64_t stelle, char* ziel, std::size_t n) const = 0;
    // The size of the pieces in which the server sends it.
    virtual std::size_t stueck() const { return 256 * 1024; }

    static std::shared_ptr<const Quelle> aus_text(std::string inhalt);
    // Throws std::runtime_error when the file cannot be opened.
    static std::shared_ptr<const Quelle> aus_datei(const std::filesystem::path& datei);
    // `innen` read at no more than this rate: each read waits as long as its bytes take. With
    // `stueck` the server sends it in pieces of that size (else those of `innen`).
    static std::shared_ptr<const Quelle> gedrosselt(std::shared_ptr<const Quelle> innen, std::uint64_t bytes_pro_sekunde,
                                                    std::size_t stueck = 0);
};

struct Antwort {
    int status = 200;
    std::string body;
    std::string typ = "application/json";
    std::multimap<std::string, std::string> kopf;
    std::chrono::milliseconds verzoegerung{0};
    bool haengen = false;  // never answer (until the server stops)
    bool ohne_laenge = false;  // the body goes in chunks, the reply announces no length
    // After this many bytes of the body the reply stalls (until the server stops); the
    // announced length stays that of the whole body.
    std::optional<std::size_t> haengen_nach;
    // After this many bytes of the body the connection closes; the announced length stays.
    std::optional<std::size_t> abbrechen_nach;
    // Set: the body is the window [von, von + laenge) of this source, not `body`.
    std::shared_ptr<const Quelle> quelle;
    std::uint64_t von = 0;
    std::uint64_t laenge = 0;

    static Antwort json(const nlohmann::json& wert, int status = 200);
    static Antwort ok(nlohmann::json wert = nlohmann::json::object());
    static Antwort fehler(const std::string& code, const std::string& text = "", int status = 400);
};

using Behandler = std::function<Antwort(const Anfrage&)>;

class Server {
public:
    Server();  // listens on 127.0.0.1 at a free port
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    int port() const;
    std::string adresse() const;  // "http://127.0.0.1:<port>"

    // Answers for exact paths ("/konto/api/stand"); a later call for the same key replaces.
    void setze(const std::string& methode, const std::string& pfad, Antwort antwort);
    void setze(const std::string& methode, const std::string& pfad, Behandler behandler);
    // Answers for every path that begins with `praefix` and has no exact entry.
    void setze_praefix(const std::string& methode, const std::string& praefix, Behandler behandler);

    std::vector<Anfrage> anfragen() const;
    std::vector<Anfrage> anfragen(const std::string& pfad) const;
    void vergessen();  // drops the recorded requests

    void stoppen();

private:
    struct Innen;
    std::unique_ptr<Innen> innen_;
};

}  // namespace studio
