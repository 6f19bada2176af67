#include "openomsi/quellen.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "spielstart/startmerker.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view TEST_PRAEFIX = "http://127.0.0.1:";

// The parts of an address as libcurl reads it, so that the rule judges exactly the host that
// the transfer would connect to. The host in ASCII lower case.
struct Adressteile {
    std::string schema;
    std::string host;
    std::optional<std::string> port;  // only when the address names one
    std::string benutzer;
};

std::optional<std::string> teil_lesen(CURLU* url, CURLUPart teil) {
    char* wert = nullptr;
    if (curl_url_get(url, teil, &wert, 0) != CURLUE_OK || !wert) return std::nullopt;
    std::string aus(wert);
    curl_free(wert);
    return aus;
}

std::optional<Adressteile> zerlegen(std::string_view adresse) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(adresse).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    Adressteile t;
    auto schema = teil_lesen(url.get(), CURLUPART_SCHEME);
    auto host = teil_lesen(url.get(), CURLUPART_HOST);
    if (!schema || !host) return std::nullopt;
    t.schema = *schema;
    t.host = *host;
    for (char& c : t.host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    t.port = teil_lesen(url.get(), CURLUPART_PORT);
    t.benutzer = teil_lesen(url.get(), CURLUPART_USER).value_or("");
    return t;
}

std::optional<std::string> testbasis() {
    auto wert = umgebung_lesen("LAUNCHER_OPENOMSI_QUELLE");
    if (!wert) return std::nullopt;
    std::string basis = *wert;
    while (!basis.empty() && basis.back() == '/') basis.pop_back();
    std::string_view rest = std::string_view(basis).substr(std::min(basis.size(), TEST_PRAEFIX.size()));
    if (!basis.starts_with(TEST_PRAEFIX) || rest.empty() ||
        rest.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return basis;
}

}  // namespace

OpenomsiQuellen openomsi_quellen() {
    if (auto basis = testbasis())
        return {*basis + std::string(RELEASE_PFAD), *basis + std::string(HEALTH_PFAD),
                *basis + std::string(DOWNLOAD_PFAD), basis->substr(std::string_view("http://").size())};
    auto https = [](std::string_view host, std::string_view pfad) {
        return "https://" + std::string(host) + std::string(pfad);
    };
    return {https(GITHUB_API_HOST, RELEASE_PFAD), https(GITHUB_ROH_HOST, HEALTH_PFAD),
            https(GITHUB_WEB_HOST, DOWNLOAD_PFAD), std::nullopt};
}

bool weiterleitung_erlaubt(const std::optional<std::string>& testziel, std::string_view adresse) {
    auto t = zerlegen(adresse);
    if (!t) return false;
    if (testziel)
        return t->schema == "http" && t->host == "127.0.0.1" && t->port && "127.0.0.1:" + *t->port == *testziel;
    if (t->schema != "https" || t->port || !t->benutzer.empty()) return false;
    const std::string inhalt = "." + std::string(GITHUB_INHALT_DOMAIN);
    return t->host == GITHUB_API_HOST || t->host == GITHUB_WEB_HOST ||
           (t->host.size() > inhalt.size() && t->host.ends_with(inhalt));
}

std::optional<std::string> weiterleitung_pruefen(const std::optional<std::string>& testziel,
                                                 const Weiterleitungsversuch& versuch) {
    if (versuch.besucht.size() >= WEITERLEITUNGEN_BIS) return "zu viele Weiterleitungen";
    if (weiterleitung_erlaubt(testziel, versuch.adresse)) return std::nullopt;
    return "Weiterleitung nicht erlaubt";
}

std::shared_ptr<HttpKlient> openomsi_client_bauen(const std::optional<std::string>& testziel, Uhr& uhr) {
    KlientArt art;
    art.kennung = false;
    art.weiterleitung = [testziel](const Weiterleitungsversuch& v) { return weiterleitung_pruefen(testziel, v); };
    return std::make_shared<HttpKlient>(uhr, art);
}

}  // namespace tarnwick
