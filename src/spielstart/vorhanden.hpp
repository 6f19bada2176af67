// Content that the customer copied into the game folder by hand: the search that recognises
// the studio's products from salted fingerprints the server lists for them, and the adoption
// of a found product as installed content (complete) or as a job that fetches only what is
// missing (partial). No file name or checksum of the customer's files leaves the machine.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/laufzeit.hpp"
#include "grundlage/uhr.hpp"
#include "installation/datensaetze.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {

class App;
struct Kern;

// The two fixed three-byte tags that keep path and content fingerprints apart. The studio's
// server computes its recognition lists with the same two.
inline constexpr std::string_view PFAD_MARKE = "TWp";
inline constexpr std::string_view INHALT_MARKE = "TWi";

// The game folder's subfolders that are searched, compared in lower case.
inline constexpr std::array<std::string_view, 22> INHALTSORDNER = {
    "maps",   "splines",     "texture", "vehicles", "sceneryobjects", "sounds",   "humans", "trains",
    "addons", "inputs",      "drivers", "weather",  "signals",        "plugins",  "fonts",  "money",
    "sound",  "ticketpacks", "gui",     "language", "licences",       "regaddons"};

// At most one progress report of the reading per this much time; the first goes at once.
inline constexpr Dauer SUCH_TAKT = std::chrono::milliseconds(150);

// The first 8 bytes of a SHA-256 digest.
using Fingerabdruck = std::array<std::uint8_t, 8>;

struct FingerabdruckHash {
    std::size_t operator()(const Fingerabdruck& f) const noexcept {
        std::size_t h = 0;
        for (std::uint8_t b : f) h = (h << 8) | b;
        return h;
    }
};

using Fingerabdruecke = std::unordered_set<Fingerabdruck, FingerabdruckHash>;

// SHA-256 over the pieces one after another, the first 8 bytes of the digest.
Fingerabdruck fingerabdruck(std::initializer_list<std::string_view> teile);
// The path key of a relative game path ("/" between parts, any letter case).
Fingerabdruck pfad_schluessel(std::string_view salz, std::string_view relativ);
// The content key of a file read at that path: its byte count and its CRC-32.
Fingerabdruck inhalt_schluessel(std::string_view salz, std::string_view relativ, std::uint64_t groesse,
                                std::uint32_t crc);

// The recognition list of one version of a product.
struct Erkennung {
    std::string schluessel;
    std::uint64_t karte = 0;
    std::uint64_t kauf = 0;
    std::unordered_map<Fingerabdruck, Fingerabdruck, FingerabdruckHash> eintraege;  // path key -> content key
};

// The server's reply to "erkennung/{karte}" read as the list of that version. Throws Fehler
// "server" for another salt, `eintraege` that is no canonical base64 with padding, or a
// length that is no multiple of 16. Missing `eintraege` lists nothing.
Erkennung erkennung_lesen(std::uint64_t karte, std::uint64_t kauf, const std::string& schluessel, std::string_view salz,
                          const json& antwort);

// What the search found of one version.
struct Produktfund {
    std::string schluessel;
    std::uint64_t karte = 0;
    std::uint64_t kauf = 0;
    std::string ergebnis = "keins";  // "vollstaendig", "teilweise" or "keins"
    std::uint64_t gesamt = 0;
    std::uint64_t passend = 0;
    std::uint64_t abweichend = 0;
    std::uint64_t fehlend = 0;
    std::vector<Datei> dateien;  // the matching files, sorted by their lower-case path
    std::string omsi;            // the game folder the files were read in
};

// Reads the game folder `omsi` for the lists: the 22 content folders (never through a link or
// a mount point), only the files whose path key some list holds, each once, CRC-32 and BLAKE3
// from one pass. One find per list, in order. Reports 10, 20, then 20 to 100 % by the bytes
// read (the first at once, then at most every SUCH_TAKT of `uhr`). Throws Fehler "datei" when
// `omsi` cannot be listed, "abgebrochen" when the flag is seen before a folder or a file.
// Folders and files that cannot be read do not fail it.
std::vector<Produktfund> omsi_ordner_durchsuchen(const std::string& omsi, const std::vector<Erkennung>& listen,
                                                 std::string_view salz, const Fingerabdruecke& eigene,
                                                 const std::atomic<bool>& abbruch,
                                                 const std::function<void(double)>& melden, plattform::Dateisystem& ds,
                                                 Uhr& uhr);

// The game integration's part of the core state for the search: the cancel flag of the
// running search and the finds of the last completed one (by `karte`, those not "keins").
class SuchStand {
public:
    Geschuetzt<Abbruch> such_abbruch;
    Geschuetzt<KartenMap<Produktfund>> suchfunde;
    // Adoptions one at a time, so that two of one product never both write a record.
    std::mutex uebernahme;
};

// The search's body: the library's candidates, their lists from the server, the folder read,
// the best version per product kept. Answers {"produkte": [{schluessel, karte, ergebnis,
// gesamt, passend, abweichend, fehlend}], "durchsucht"}. Throws "anmeldung", "omsi_pfad",
// the library's failures, "netz"/"gesperrt"/"anmeldung" of a list's request, "server",
// "abgebrochen", "datei", "intern".
geordnet vorhandene_suche(Kern& kern, const std::optional<std::string>& schluessel, const std::atomic<bool>& abbruch,
                          const std::function<void(double)>& melden);

// Emits "suche" {prozent}; a number that is not finite goes as null, a failure is ignored.
void suche_fortschritt(App& app, double prozent);

// The commands: the search with a fresh cancel flag in `such_abbruch` for its run.
geordnet vorhandene_suchen(App& app, Kern& kern, const std::optional<std::string>& schluessel);
// Sets the running search's flag; never fails.
void vorhandene_abbrechen(Kern& kern);

// What an adoption made: the written record or the job to start.
struct Uebernahme {
    std::optional<Manifest> manifest;
    std::optional<Auftrag> auftrag;
};

// Adopts the kept find of `karte`. Throws "unbekannt", "omsi_laeuft", "schon_installiert",
// "omsi_pfad", "geaendert" (a file missing or changed; the find is dropped) and the failures
// of the record's write and of building the job.
Uebernahme vorhandene_uebernahme(Kern& kern, std::uint64_t karte);
// The command: "laeuft_noch" while a job of `karte` is registered; {"art": "fertig",
// "dateien"} or {"art": "auftrag"} once the job is registered.
geordnet vorhandene_uebernehmen(App& app, Kern& kern, std::uint64_t karte);

}  // namespace tarnwick
