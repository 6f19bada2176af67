#include "feed.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>

namespace feed {

std::string sha256_hex(const std::string& inhalt) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int laenge = 0;
    EVP_Digest(inhalt.data(), inhalt.size(), digest, &laenge, EVP_sha256(), nullptr);
    std::string aus;
    char paar[3];
    for (unsigned int i = 0; i < laenge; ++i) {
        std::snprintf(paar, sizeof paar, "%02x", digest[i]);
        aus += paar;
    }
    return aus;
}

Feed::Feed() { health_antwort(studio::Antwort::json({{"message", "Not Found"}}, 404)); }

int Feed::port() const { return server_.port(); }

std::string Feed::basis() const { return server_.adresse(); }

std::string Feed::download_praefix() const { return basis() + DOWNLOAD_PFAD; }

void Feed::release(const nlohmann::json& record) { release_antwort(studio::Antwort::json(record)); }

void Feed::release_antwort(studio::Antwort antwort) { server_.setze("GET", RELEASE_PFAD, std::move(antwort)); }

void Feed::health(const nlohmann::json& wert) { health_antwort(studio::Antwort::json(wert)); }

void Feed::health_antwort(studio::Antwort antwort) { server_.setze("GET", HEALTH_PFAD, std::move(antwort)); }

nlohmann::json Feed::datei(const std::string& tag, const std::string& name, const std::string& inhalt,
                           std::uint64_t bytes_pro_sekunde) {
    std::string pfad = DOWNLOAD_PFAD + tag + "/" + name;
    studio::Antwort antwort{200, inhalt, "application/octet-stream"};
    if (bytes_pro_sekunde) {
        // About ten pieces a second, so that the download's progress moves steadily.
        const std::size_t stueck = std::max<std::size_t>(4096, static_cast<std::size_t>(bytes_pro_sekunde / 10));
        antwort.quelle = studio::Quelle::gedrosselt(studio::Quelle::aus_text(inhalt), bytes_pro_sekunde, stueck);
        antwort.laenge = inhalt.size();
        antwort.body.clear();
    }
    server_.setze("GET", pfad, std::move(antwort));
    return {{"name", name},
            {"browser_download_url", basis() + pfad},
            {"digest", "sha256:" + sha256_hex(inhalt)},
            {"size", inhalt.size()},
            {"state", "uploaded"}};
}

nlohmann::json Feed::release_record(const std::string& tag, nlohmann::json assets) {
    return {{"tag_name", tag}, {"draft", false}, {"prerelease", false}, {"assets", std::move(assets)}};
}

void Feed::weiterleitung(const std::string& pfad, const std::string& ziel, int status) {
    studio::Antwort a{status, "<a>weiter</a>", "text/html"};
    a.kopf.emplace("Location", ziel);
    server_.setze("GET", pfad, std::move(a));
}

std::vector<studio::Anfrage> Feed::anfragen(const std::string& pfad) const { return server_.anfragen(pfad); }

}  // namespace feed
