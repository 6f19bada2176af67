#include "openomsi/quellen.hpp"

#include <algorithm>
#include <memory>

#include "server/adressteile.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {
namespace {

constexpr std::string_view TEST_PRAEFIX = "http://127.0.0.1:";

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
    auto t = adresse_zerlegen(adresse);
    if (!t) return false;
    if (testziel)
        return t->schema == "http" && t->host == "127.0.0.1" && t->port && "127.0.0.1:" + *t->port == *testziel;
    if (t->schema != "https" || t->port || t->benutzerteil) return false;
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
