// JSON files of the data folder, the shared replace-by-rename writer and random identifiers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "grundlage/fehler.hpp"
#include "plattform/dateisystem.hpp"
#include "grundlage/json.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

// The temporary name beside `ziel`: the extension replaced by "neu" (konto.json -> konto.neu,
// paket.zip.teil -> paket.zip.neu), ".neu" appended when there is none (liste, .profil).
fs::path neu_pfad(const fs::path& ziel);

// Serialises the writers of one temporary file within the process for as long as it lives:
// two targets that share a temporary name (a.pdf, a.PDF) wait for each other.
class Schreibsperre {
public:
    explicit Schreibsperre(const fs::path& neu);
    ~Schreibsperre();
    Schreibsperre(const Schreibsperre&) = delete;
    Schreibsperre& operator=(const Schreibsperre&) = delete;

private:
    std::string schluessel_;
};

// Replaces `ziel` whole through `ds` (plattform::ersetzen): the temporary file `neu_pfad(ziel)`
// is made afresh for this write, never through a link, readable by the user alone; it is
// written, flushed and renamed over `ziel`, and the folder flushed. Missing parent folders are
// created open to the user alone. Writers that share a temporary file within the process are
// serialised, so a reader sees the old file or one whole new one. Throws Fehler "datei".
void datei_ersetzen(const fs::path& ziel, std::string_view inhalt, plattform::Dateisystem& ds);

// The largest reply body of the server that is read into memory, and so the largest cached
// copy of one that is read back: an order document of 60 MiB comes as 80 MiB of Base64 in
// its JSON reply, with room for the rest of the reply.
inline constexpr std::size_t ANTWORT_GRENZE = 81u << 20;

// The whole file, or none when it cannot be read or holds more than `hoechstens` bytes.
std::optional<std::string> datei_lesen(const fs::path& pfad, std::size_t hoechstens = SIZE_MAX);

// Writes through `ds` as datei_ersetzen does. Throws Fehler "datei", or "daten" when the
// value cannot be written as text.
void json_schreiben(const fs::path& pfad, const json& wert, plattform::Dateisystem& ds);
// None for a missing, unreadable or broken file, and for one larger than `hoechstens`; never
// throws. The default bound suits the cached copies of the server's replies.
std::optional<json> json_lesen(const fs::path& pfad, std::size_t hoechstens = ANTWORT_GRENZE,
                               DoppelterSchluessel doppelt = DoppelterSchluessel::fehler);

// The name beside `pfad` for its unreadable copy number `nummer`: ".unlesbar" before the
// extension (einstellungen.json -> einstellungen.unlesbar.json), "-2", "-3", ... after it
// from the second copy on (einstellungen.unlesbar-2.json).
fs::path unlesbar_pfad(const fs::path& pfad, int nummer = 1);

// Moves the unreadable entry at `pfad` (a file, or whatever stands there) aside to the first
// free unlesbar_pfad, never over an earlier copy, so that nothing that replaces `pfad` can
// destroy what it held. The copy's path, or none when nothing could be moved.
std::optional<fs::path> unlesbar_beiseite(const fs::path& pfad);

// 2 * anzahl lower-case hex digits from the operating system's random source.
std::string zufall_hex(std::size_t anzahl);

}  // namespace tarnwick
