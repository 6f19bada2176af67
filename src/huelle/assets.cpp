#include "huelle/assets.hpp"

#include <algorithm>
#include <stdexcept>

#include <brotli/decode.h>

namespace tarnwick {
namespace {

int hexwert(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes decoded as bytes; a "%" without two hex digits stays as it is.
std::string prozent_dekodieren(std::string_view text) {
    std::string aus;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            int h = hexwert(text[i + 1]), l = hexwert(text[i + 2]);
            if (h >= 0 && l >= 0) {
                aus += static_cast<char>(h * 16 + l);
                i += 2;
                continue;
            }
        }
        aus += text[i];
    }
    return aus;
}

// Bytes that are no valid UTF-8 become U+FFFD, one per maximal invalid subsequence start.
std::string utf8_ersetzen(const std::string& text) {
    static const std::string ersatz = "\xEF\xBF\xBD";
    std::string aus;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned char c = s[i];
        std::size_t laenge = 0;
        unsigned char min2 = 0x80, max2 = 0xBF;
        if (c < 0x80) laenge = 1;
        else if (c >= 0xC2 && c <= 0xDF) laenge = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            laenge = 3;
            if (c == 0xE0) min2 = 0xA0;
            if (c == 0xED) max2 = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            laenge = 4;
            if (c == 0xF0) min2 = 0x90;
            if (c == 0xF4) max2 = 0x8F;
        }
        if (laenge == 0) {
            aus += ersatz;
            ++i;
            continue;
        }
        std::size_t j = 1;
        for (; j < laenge && i + j < n; ++j) {
            unsigned char f = s[i + j];
            unsigned char lo = j == 1 ? min2 : 0x80, hi = j == 1 ? max2 : 0xBF;
            if (f < lo || f > hi) break;
        }
        if (j == laenge) {
            aus.append(text, i, laenge);
            i += laenge;
        } else {
            aus += ersatz;
            i += j;
        }
    }
    return aus;
}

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
