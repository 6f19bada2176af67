// Installing a content: the command `installieren` and the job record built from a saved
// job or from the cached library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installation/ablage.hpp"

namespace tarnwick {

// The cached library "bibliothek.json" as an array; empty when missing, broken or no array.
json bibliothek_cache(const std::filesystem::path& daten);

// Of a library entry (any JSON value): the field `name` when it is an unsigned integer; its
// `karte` so; the field when it is a text.
std::optional<std::uint64_t> zahl_feld(const json& eintrag, const char* name);
std::optional<std::uint64_t> karte_von(const json& eintrag);
const json* text_feld(const json& eintrag, const char* name);
// The first entry of the library whose `karte` is `karte`; null when there is none.
const json* bibliothek_eintrag(const json& bibliothek, std::uint64_t karte);

// The entry's title in `sprache` ("de" or "en") when it is a non-empty text, else empty.
std::string eintrag_titel(const json& eintrag, std::string_view sprache);

// The installed contents among the other versions of product `schluessel` in the library
// (same key, another `karte`), in library order.
std::vector<std::uint64_t> ersetzte_finden(const json& bibliothek, std::string_view schluessel, std::uint64_t karte,
                                           const Ablage& ablage);

// The saved job of `karte` unchanged when there is one (a repair list is then dropped), else a
// new one from the library entry and the settings. Throws Fehler "unbekannt" (no entry, or
// its `kauf` is no unsigned integer) or "omsi_pfad" (no game folder set, checked first).
Auftrag auftrag_aus_bibliothek(Kern& kern, std::uint64_t karte,
                               const std::optional<std::vector<std::string>>& reparatur = std::nullopt);

// The command: refuses while the game runs ("omsi_laeuft") or when the record's game folder
// fails the folder check ("omsi_pfad"), then starts the job.
void installieren(App& app, Kern& kern, std::uint64_t karte);

}  // namespace tarnwick
