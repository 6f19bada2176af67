// The records of jobs and installed content and their text: compact JSON, the keys in the
// order of the fields below. Reading takes the keys in any order and ignores unknown ones; a
// key given twice, a value of the wrong type, an unknown word, a missing required key or
// anything after the object makes the record unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/fehler.hpp"
#include "installation/titel.hpp"

namespace tarnwick {

// A job's step, in the order the pipeline goes through them.
enum class Schritt { vorbereiten, laden, entpacken, entfernen, kopieren, fertig };
// A job's state.
enum class Zustand { wartet, laeuft, angehalten, fehler };

std::string_view schritt_wort(Schritt schritt);
std::optional<Schritt> schritt_aus(std::string_view wort);  // exact words only
std::string_view zustand_wort(Zustand zustand);
std::optional<Zustand> zustand_aus(std::string_view wort);

// One game file of an installed content; also one line of the copy journal.
struct Datei {
    std::string pfad;  // relative to the game folder, "/" between parts
    std::uint64_t groesse = 0;
    std::string pruefsumme;  // BLAKE3, 64 lower-case hex digits
    bool fremd = false;    // was there before and belonged to nothing: removal keeps it
    bool ersetzt = false;  // replaced a backed-up file: removal puts the backup back

    bool operator==(const Datei&) const = default;
};

// One unpacked file; one line of the unpack list.
struct Entpackt {
    bool spiel = false;  // game content, else an extra
    std::string pfad;
    std::uint64_t groesse = 0;
    std::string pruefsumme;

    bool operator==(const Entpackt&) const = default;
};

// The record of one installed content.
struct Manifest {
    std::uint64_t karte = 0;
    std::uint64_t kauf = 0;
    std::optional<std::string> produkt;
    Titel titel;
    std::string version;
    std::uint64_t installiert_am = 0;  // seconds since 1970 (UTC)
    std::string omsi;                  // the game folder
    std::uint64_t groesse = 0;         // the sum of the files' sizes
    std::vector<Datei> dateien;
    std::vector<std::string> beigaben;  // relative names of the extras

    bool operator==(const Manifest&) const = default;
};

// The saved state of one installation or repair job.
struct Auftrag {
    std::uint64_t karte = 0;
    std::uint64_t kauf = 0;
    std::optional<std::string> produkt;
    Titel titel;
    std::string version;
    std::string omsi;      // the game folder it installs into
    std::string zwischen;  // the intermediate folder; the job folder is its subfolder `karte`
    std::optional<std::vector<std::string>> reparatur;  // a repair's paths; none for an installation
    std::vector<std::uint64_t> ersetzt;                 // installed versions it removes first
    std::vector<Datei> vorhanden;                       // files already in the game folder
    Schritt schritt = Schritt::vorbereiten;
    Zustand zustand = Zustand::wartet;
    std::optional<Fehler> fehler;  // the last run's error while `zustand` is fehler
    std::optional<std::uint64_t> gesamt_zip;
    std::optional<std::uint64_t> entpackt_gesamt;
    std::optional<std::string> etag;
    double prozent = 0;

    bool operator==(const Auftrag&) const = default;
};

// The record text. Throws JsonFehler when a text is not valid UTF-8 or a number not finite.
void datensatz_text(std::string& aus, const Datei& d);
void datensatz_text(std::string& aus, const Entpackt& e);
void datensatz_text(std::string& aus, const Manifest& m);
void datensatz_text(std::string& aus, const Auftrag& a);

// Reads the record text of type T (Datei, Entpackt, Manifest, Auftrag); none when it is not
// a readable record of that type.
template <class T>
std::optional<T> datensatz_lesen(std::string_view text);

}  // namespace tarnwick
