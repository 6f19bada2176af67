/*
 * Has libcurl's URL parser split an address and copies the parts into plain strings, so the result
 * outlives the parser's handle.
 */
#include "server/adressteile.hpp"

#include <curl/curl.h>

#include <memory>

#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

std::optional<std::string> teil_lesen(CURLU* url, CURLUPart teil) {
    char* wert = nullptr;
    if (curl_url_get(url, teil, &wert, 0) != CURLUE_OK || !wert) return std::nullopt;
    std::string aus(wert);
    // libcurl allocated this text, so it is released here once copied.
    curl_free(wert);
    return aus;
}

}  // namespace

std::optional<Adressteile> adresse_zerlegen(std::string_view adresse) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(adresse).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    auto schema = teil_lesen(url.get(), CURLUPART_SCHEME);
    auto host = teil_lesen(url.get(), CURLUPART_HOST);
    if (!schema || !host) return std::nullopt;
    Adressteile t;
    t.schema = *schema;
    // Host names ignore case; "LOCALHOST" becomes "localhost", so plain comparisons work.
    t.host = ascii_klein(*host);
    t.port = teil_lesen(url.get(), CURLUPART_PORT);
    t.benutzerteil = teil_lesen(url.get(), CURLUPART_USER).has_value() ||
                     teil_lesen(url.get(), CURLUPART_PASSWORD).has_value();
    return t;
}

}  // namespace tarnwick
