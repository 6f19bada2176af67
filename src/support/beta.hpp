// Beta reports: the access rule of every beta command, the requests of the reports, and the
// image store through which the page reaches screenshots, picked files and pasted images by
// kennung only. The server owns the reports; the core checks the images going out and
// coming back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/json.hpp"
#include "grundlage/uhr.hpp"
#include "kanal/befehle.hpp"
#include "support/stand.hpp"

namespace tarnwick {

struct Kern;

// An image that the user hands in has at most 10 MiB; one read back 1 byte to 64 MiB.
inline constexpr std::uint64_t BETA_BILD_GRENZE = 10u << 20;
inline constexpr std::uint64_t BETA_LESE_GRENZE = 64u << 20;
// The report images' request.
inline constexpr Dauer BETA_BILD_ZEITLIMIT = std::chrono::seconds(120);

// The image type by its first bytes: "png", "jpg", "webp", "bmp", or none. Name and claimed
// type never count.
std::optional<std::string_view> bild_endung(std::span<const std::uint8_t> bytes);

// Whether the signed-in account is enabled for the beta: a token, and "konto.json" holding
// an object whose `beta` is the JSON value true (read afresh every time). Never fails.
bool konto_beta(const Kern& kern);
// The token, or Fehler "beta_kein_beta" (not enabled) or "anmeldung" (no token; nothing is
// forgotten).
std::string beta_zugang(const Kern& kern);

// The server's replies, passed through; the server's "anmeldung" forgets the sign-in first.
json beta_stand(Kern& kern);
// Page 1 for none and 0, at most 100000; 20 a page.
json beta_meldungen(Kern& kern, std::optional<std::uint32_t> seite);
json beta_meldung(Kern& kern, std::uint64_t id);
// The report's image ("klein": the preview) asked for without the language prefix, read
// against the 64 MiB cap as it arrives. Throws Fehler "server" for more than 64 MiB, for no
// image and for `ok` true outside 2xx; "netz"; the reply rule's Fehler otherwise.
Bildbytes beta_meldung_bild(Kern& kern, std::uint64_t id, bool klein);

struct Betameldung {
    std::optional<std::uint64_t> id;  // none: a new report
    std::uint64_t linie = 0;
    std::string text;
    std::optional<std::string> bild;  // a kennung of the image store

    static constexpr auto felder() {
        return std::tuple{feld("id", &Betameldung::id), feld("linie", &Betameldung::linie),
                          feld("text", &Betameldung::text), feld("bild", &Betameldung::bild)};
    }
};
// A new report or an edit, with the image as "screenshot.png|jpg|webp". Throws the store's
// Fehler, "beta_bild_typ" (BMP or none), "beta_bild_gross" (over 10 MiB), "beta_bild_fehlt" (a
// new report without an image), all before any request. A success drops a pasted image.
json beta_senden(Kern& kern, const Betameldung& meldung);
json beta_loeschen(Kern& kern, std::uint64_t id);

// Puts an entry into the store (BetaBilder::merken).
void beta_bild_merken(Kern& kern, const std::string& kennung, BetaBild eintrag);
// The bytes under a kennung: Fehler "unbekannt" (not 24 hex digits), "beta_bild_weg"
// (unknown, or its file gone or unreadable; a missing preview has no fallback),
// "beta_bild_gross" (a file of 0 or more than 64 MiB), "beta_bild_typ" (a file that is no
// image). Reads files: call it where blocking is fine.
Bildbytes beta_bild_holen(Kern& kern, const std::string& kennung, bool klein);
// The shell's dialog for one file with the filter "Screenshot"; none when cancelled. Throws
// std::runtime_error with the shell's text.
std::optional<std::filesystem::path> beta_bild_dialog(App& app);

// Pasted or dropped bytes into the store: {kennung, groesse}.
geordnet beta_bild_ablegen(Kern& kern, Roh roh);
// A picked file into the store: {kennung, name, groesse}, or null when cancelled.
Erfolg beta_bild_waehlen(App& app, Kern& kern);
Bildbytes beta_bild_lesen(Kern& kern, const std::string& kennung, bool klein);

// The six server commands, the three of the image store and beta_screenshots.
std::vector<Befehl> beta_befehle();

}  // namespace tarnwick
