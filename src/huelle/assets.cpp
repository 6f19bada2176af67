#include "huelle/assets.hpp"

#include <algorithm>
#include <stdexcept>

#include <brotli/decode.h>

#include "grundlage/adresse.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

// "/" + the path's components joined by "/"; "\" separates too, empty and "." parts drop.
std::string schluessel_bilden(std::string_view pfad) {
    std::string aus;
    std::size_t anfang = 0;
    while (anfang <= pfad.size()) {
        std::size_t ende = pfad.find_first_of("/\\", anfang);
        if (ende == std::string_view::npos) ende = pfad.size();
        std::string_view teil = pfad.substr(anfang, ende - anfang);
        if (!teil.empty() && teil != ".") {
            aus += '/';
            aus += teil;
        }
        anfang = ende + 1;
    }
    return aus.empty() ? "/" : aus;
}

// The request path after the first two steps: without its closing "/", decoded, without its
// leading "/", or "index.html" when nothing is left.
std::string pfad_vorbereiten(std::string_view pfad) {
    if (!pfad.empty() && pfad.back() == '/') pfad.remove_suffix(1);
    std::string p = utf8_ersetzen(prozent_dekodieren(pfad));
    if (p.empty()) return "index.html";
    return p.front() == '/' ? p.substr(1) : p;
}

const Asset* finden(const Assettabelle& tabelle, std::string_view schluessel) {
    auto it = std::lower_bound(tabelle.eintraege.begin(), tabelle.eintraege.end(), schluessel,
                               [](const Asset& a, std::string_view s) { return a.schluessel < s; });
    if (it == tabelle.eintraege.end() || it->schluessel != schluessel) return nullptr;
    return &*it;
}

std::vector<std::uint8_t> entpacken(const Asset& a) {
    std::vector<std::uint8_t> aus;
    BrotliDecoderState* z = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!z) throw std::runtime_error("brotli decoder");
    std::size_t ein_rest = a.brotli.size();
    const std::uint8_t* ein = a.brotli.data();
    std::uint8_t puffer[65536];
    BrotliDecoderResult r;
    do {
        std::size_t aus_rest = sizeof puffer;
        std::uint8_t* ziel = puffer;
        r = BrotliDecoderDecompressStream(z, &ein_rest, &ein, &aus_rest, &ziel, nullptr);
        aus.insert(aus.end(), puffer, ziel);
    } while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT);
    BrotliDecoderDestroyInstance(z);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) throw std::runtime_error("asset " + std::string(a.schluessel) + " is damaged");
    return aus;
}

}  // namespace

std::string asset_schluessel(std::string_view pfad) { return schluessel_bilden(pfad_vorbereiten(pfad)); }

std::string inhaltstyp(std::string_view schluessel) {
    auto endung = [&](std::string_view e) { return schluessel.ends_with(e); };
    if (endung(".html")) return "text/html; charset=utf-8";
    if (endung(".js")) return "text/javascript; charset=utf-8";
    if (endung(".css")) return "text/css; charset=utf-8";
    if (endung(".svg")) return "image/svg+xml";
    if (endung(".webp")) return "image/webp";
    if (endung(".woff2")) return "font/woff2";
    if (endung(".txt")) return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::optional<Assetantwort> asset_antwort(const Assettabelle& tabelle, std::string_view pfad,
                                          const std::string& richtlinie) {
    const std::string p = pfad_vorbereiten(pfad);
    const std::string kandidaten[] = {p, p + ".html", p + "/index.html", "index.html"};
    for (const auto& k : kandidaten) {
        std::string schluessel = schluessel_bilden(k);
        const Asset* a = finden(tabelle, schluessel);
        if (!a) continue;
        Assetantwort antwort;
        antwort.inhaltstyp = inhaltstyp(schluessel);
        antwort.daten = entpacken(*a);
        if (schluessel.ends_with(".html")) antwort.richtlinie = richtlinie;
        antwort.schluessel = std::move(schluessel);
        return antwort;
    }
    return std::nullopt;
}

}  // namespace tarnwick
