// The embedded front end: the asset table that the build writes, and the rule by which the
// shell answers a request of the page's web view.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// One file of the page folder: its key ("/" + relative path) and its Brotli-compressed bytes.
struct Asset {
    std::string_view schluessel;
    std::span<const std::uint8_t> brotli;
};

struct Assettabelle {
    std::span<const Asset> eintraege;              // sorted by key, byte-wise
    std::span<const std::string_view> skript_digests;  // "'sha256-…'" of every script, sorted
};

// The table of this build (generated from ui/).
const Assettabelle& eingebettete_assets();

struct Assetantwort {
    std::string schluessel;  // the entry that answers
    std::string inhaltstyp;
    std::vector<std::uint8_t> daten;  // decompressed
    std::optional<std::string> richtlinie;  // the Content-Security-Policy header, pages only
};

// The key that a request path asks for: one closing "/" dropped, percent escapes decoded
// (invalid UTF-8 becomes U+FFFD), "index.html" for nothing, "/" and "\" both separators.
std::string asset_schluessel(std::string_view pfad);

// Answers a request path: the exact key, else the path + ".html", the path + "/index.html",
// and "index.html". None when none of them exists. `richtlinie` is the page policy that
// HTML answers carry. Throws std::runtime_error when an entry does not decompress.
std::optional<Assetantwort> asset_antwort(const Assettabelle& tabelle, std::string_view pfad,
                                          const std::string& richtlinie);

// The content type by extension.
std::string inhaltstyp(std::string_view schluessel);

}  // namespace tarnwick
