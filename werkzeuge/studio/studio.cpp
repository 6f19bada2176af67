#include "studio.hpp"

#include <httplib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace studio {

std::string Anfrage::kopfwert(const std::string& name) const {
    auto it = kopf.find(name);
    return it == kopf.end() ? std::string() : it->second;
}

std::string Anfrage::parameterwert(const std::string& name) const {
    auto it = parameter.find(name);
    return it == parameter.end() ? std::string() : it->second;
}

Antwort Antwort::json(const nlohmann::json& wert, int status) {
    Antwort a;
    a.status = status;
    a.body = wert.dump();
    return a;
}

Antwort Antwort::ok(nlohmann::json wert) {
    if (!wert.is_object()) wert = nlohmann::json::object();
    wert["ok"] = true;
    return json(wert);
}

Antwort Antwort::fehler(const std::string& code, const std::string& text, int status) {
    return json({{"ok", false}, {"fehler", code}, {"text", text}}, status);
}

namespace {

class TextQuelle final : public Quelle {
public:
    explicit TextQuelle(std::string inhalt) : inhalt_(std::move(inhalt)) {}
    std::uint64_t groesse() const override { return inhalt_.size(); }
    std::size_t lesen(std::uint64_t stelle, char* ziel, std::size_t n) const override {
        if (stelle >= inhalt_.size()) return 0;
        n = std::min<std::size_t>(n, inhalt_.size() - stelle);
        std::memcpy(ziel, inhalt_.data() + stelle, n);
        return n;
    }

private:
    std::string inhalt_;
};

class DateiQuelle final : public Quelle {
public:
    explicit DateiQuelle(const std::filesystem::path& datei) : fd_(::open(datei.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st{};
        if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw std::runtime_error("studio: cannot open " + datei.string());
        groesse_ = static_cast<std::uint64_t>(st.st_size);
    }
    ~DateiQuelle() override { ::close(fd_); }
    std::uint64_t groesse() const override { return groesse_; }
    std::size_t lesen(std::uint64_t stelle, char* ziel, std::size_t n) const override {
        std::size_t gelesen = 0;
        while (gelesen < n) {
            ssize_t r = ::pread(fd_, ziel + gelesen, n - gelesen, static_cast<off_t>(stelle + gelesen));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            gelesen += static_cast<std::size_t>(r);
        }
        return gelesen;
    }

private:
    int fd_;
    std::uint64_t groesse_ = 0;
};

// A body that takes its time: each read waits as long as its bytes take at the given rate.
class Gedrosselt final : public Quelle {
public:
    Gedrosselt(std::shared_ptr<const Quelle> innen, std::uint64_t rate, std::size_t stueck)
        : innen_(std::move(innen)), rate_(rate), stueck_(stueck ? stueck : innen_->stueck()) {}
    std::uint64_t groesse() const override { return innen_->groesse(); }
    std::size_t lesen(std::uint64_t stelle, char* ziel, std::size_t n) const override {
        std::this_thread::sleep_for(std::chrono::microseconds(n * 1000000 / rate_));
        return innen_->lesen(stelle, ziel, n);
    }
    std::size_t stueck() const override { return stueck_; }

private:
    std::shared_ptr<const Quelle> innen_;
    std::uint64_t rate_;
    std::size_t stueck_;
};

}  // namespace

std::shared_ptr<const Quelle> Quelle::aus_text(std::string inhalt) {
    return std::make_shared<TextQuelle>(std::move(inhalt));
}

std::shared_ptr<const Quelle> Quelle::aus_datei(const std::filesystem::path& datei) {
    return std::make_shared<DateiQuelle>(datei);
}

std::shared_ptr<const Quelle> Quelle::gedrosselt(std::shared_ptr<const Quelle> innen, std::uint64_t bytes_pro_sekunde,
                                                 std::size_t stueck) {
    return std::make_shared<Gedrosselt>(std::move(innen), bytes_pro_sekunde, stueck);
}

struct Server::Innen {
    httplib::Server http;
    std::thread faden;
    int port = 0;
    mutable std::mutex m;
    std::condition_variable gestoppt_cv;
    bool gestoppt = false;
    std::map<std::pair<std::string, std::string>, Behandler> genau;
    std::vector<std::tuple<std::string, std::string, Behandler>> praefixe;
    std::vector<Anfrage> log;

    Behandler finden(const std::string& methode, const std::string& pfad) {
        std::lock_guard l(m);
        if (auto it = genau.find({methode, pfad}); it != genau.end()) return it->second;
        const Behandler* bester = nullptr;
        std::size_t laenge = 0;
        for (auto& [meth, praefix, beh] : praefixe)
            if (meth == methode && pfad.rfind(praefix, 0) == 0 && praefix.size() >= laenge) {
                bester = &beh;
                laenge = praefix.size();
            }
        return bester ? *bester : Behandler{};
    }

    // A POST or PUT body read raw, and a multipart body as its parts in their order.
    void lesen_und_bedienen(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser) {
        std::string body;
        std::vector<Teil> teile;
        if (req.is_multipart_form_data()) {
            leser(
                [&](const httplib::MultipartFormData& kopf) {
                    teile.push_back({kopf.name, kopf.filename, kopf.content_type, {}});
                    return true;
                },
                [&](const char* daten, size_t laenge) {
                    teile.back().inhalt.append(daten, laenge);
                    return true;
                });
        } else {
            leser([&](const char* daten, size_t laenge) {
                body.append(daten, laenge);
                return true;
            });
        }
        bedienen(req, res, &body, &teile);
    }

    void bedienen(const httplib::Request& req, httplib::Response& res, const std::string* body = nullptr,
                  std::vector<Teil>* teile = nullptr) {
        // Ranges are the table's business: httplib would otherwise cut bodies itself.
        const_cast<httplib::Request&>(req).ranges.clear();
        Anfrage a;
        a.methode = req.method;
        a.pfad = req.path;
        a.ziel = req.target;
        a.body = body ? *body : req.body;
        a.gegenstelle_port = req.remote_port;
        for (auto& [k, v] : req.headers) {
            std::string name = k;
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            a.kopf.emplace(name, v);
        }
        for (auto& [k, v] : req.params) a.parameter.emplace(k, v);
        if (body && req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
            httplib::Params form;
            httplib::detail::parse_query_text(*body, form);
            for (auto& [k, v] : form) a.parameter.emplace(k, v);
        }
        if (teile) {
            for (auto& t : *teile) a.parameter.emplace(t.name, t.inhalt);
            a.teile = std::move(*teile);
        }
        {
            std::lock_guard l(m);
            log.push_back(a);
        }
        Behandler beh = finden(a.methode, a.pfad);
        Antwort antwort = beh ? beh(a) : Antwort::fehler("unbekannt", "kein Endpunkt", 404);
        if (antwort.haengen || antwort.verzoegerung.count() > 0) {
            std::unique_lock l(m);
            if (antwort.haengen) gestoppt_cv.wait(l, [&] { return gestoppt; });
            else gestoppt_cv.wait_for(l, antwort.verzoegerung, [&] { return gestoppt; });
        }
        res.status = antwort.status;
        for (auto& [k, v] : antwort.kopf) res.set_header(k, v);
        if (!antwort.quelle && !antwort.ohne_laenge && !antwort.haengen_nach && !antwort.abbrechen_nach) {
            res.set_content(antwort.body, antwort.typ);
            return;
        }
        // The body in pieces, so that a client sees the first ones before a stall or a break.
        std::shared_ptr<const Quelle> quelle = antwort.quelle;
        std::uint64_t von = antwort.von, laenge = antwort.laenge;
        if (!quelle) {
            quelle = Quelle::aus_text(std::move(antwort.body));
            von = 0;
            laenge = quelle->groesse();
        }
        const std::uint64_t bis = std::min<std::uint64_t>(
            {laenge, antwort.haengen_nach.value_or(laenge), antwort.abbrechen_nach.value_or(laenge)});
        const bool haengt =
            antwort.haengen_nach && (!antwort.abbrechen_nach || *antwort.haengen_nach <= *antwort.abbrechen_nach);
        const bool bricht = !haengt && antwort.abbrechen_nach;
        auto puffer = std::make_shared<std::string>();
        auto liefern = [this, quelle, von, bis, haengt, bricht, puffer](std::size_t stelle, httplib::DataSink& senke) {
            if (stelle >= bis) {
                if (haengt) {
                    std::unique_lock l(m);
                    gestoppt_cv.wait(l, [&] { return gestoppt; });
                    return false;
                }
                if (bricht) return false;  // closes the connection
                senke.done();
                return true;
            }
            puffer->resize(quelle->stueck());
            std::size_t n = quelle->lesen(von + stelle, puffer->data(), std::min<std::uint64_t>(bis - stelle, puffer->size()));
            if (n == 0) return false;
            return senke.write(puffer->data(), n);
        };
        if (antwort.ohne_laenge) res.set_chunked_content_provider(antwort.typ, liefern);
        else res.set_content_provider(static_cast<std::size_t>(laenge), antwort.typ,
                                      [liefern](std::size_t stelle, std::size_t, httplib::DataSink& senke) {
                                          return liefern(stelle, senke);
                                      });
    }
};

Server::Server() : innen_(std::make_unique<Innen>()) {
    auto* innen = innen_.get();
    // Catch-all routes, so that httplib reads bodies and forms before our table answers.
    auto alles = [innen](const httplib::Request& req, httplib::Response& res) { innen->bedienen(req, res); };
    innen->http.Get(".*", alles);
    auto mit_leser = [innen](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& leser) {
        innen->lesen_und_bedienen(req, res, leser);
    };
    innen->http.Post(".*", mit_leser);
    innen->http.Put(".*", mit_leser);
    innen->http.Delete(".*", alles);
    innen->http.Patch(".*", alles);
    innen->http.Options(".*", alles);
    innen->http.set_keep_alive_max_count(1000);
    innen->http.set_tcp_nodelay(true);  // no small-write delay between headers and body
    innen->port = innen->http.bind_to_any_port("127.0.0.1");
    if (innen->port <= 0) throw std::runtime_error("studio: no port");
    innen->faden = std::thread([innen] { innen->http.listen_after_bind(); });
    // A stop before the accept loop runs would be missed and the loop would never end.
    while (!innen->http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

Server::~Server() { stoppen(); }

int Server::port() const { return innen_->port; }

std::string Server::adresse() const { return "http://127.0.0.1:" + std::to_string(innen_->port); }

void Server::setze(const std::string& methode, const std::string& pfad, Antwort antwort) {
    setze(methode, pfad, [antwort](const Anfrage&) { return antwort; });
}

void Server::setze(const std::string& methode, const std::string& pfad, Behandler behandler) {
    std::lock_guard l(innen_->m);
    innen_->genau[{methode, pfad}] = std::move(behandler);
}

void Server::setze_praefix(const std::string& methode, const std::string& praefix, Behandler behandler) {
    std::lock_guard l(innen_->m);
    innen_->praefixe.emplace_back(methode, praefix, std::move(behandler));
}

std::vector<Anfrage> Server::anfragen() const {
    std::lock_guard l(innen_->m);
    return innen_->log;
}

std::vector<Anfrage> Server::anfragen(const std::string& pfad) const {
    std::lock_guard l(innen_->m);
    std::vector<Anfrage> aus;
    for (auto& a : innen_->log)
        if (a.pfad == pfad) aus.push_back(a);
    return aus;
}

void Server::vergessen() {
    std::lock_guard l(innen_->m);
    innen_->log.clear();
}

void Server::stoppen() {
    {
        std::lock_guard l(innen_->m);
        if (innen_->gestoppt) return;
        innen_->gestoppt = true;
    }
    innen_->gestoppt_cv.notify_all();
    innen_->http.stop();
    if (innen_->faden.joinable()) innen_->faden.join();
}

}  // namespace studio
