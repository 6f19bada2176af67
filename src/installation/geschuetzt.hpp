// The protected record store: records of jobs and installed content sealed with the user's
// data protection, as whole files or as line files (one record per line, base64 without
// padding, only ever appended to). A record that cannot be read, for whatever reason, counts
// as absent; readers never say why. The store keeps nothing between calls and takes no lock
// of its own beyond the one of each temporary file.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installation/dateisystem.hpp"
#include "installation/datensaetze.hpp"
#include "plattform/datenschutz.hpp"

namespace tarnwick {

// Passed to every sealing and opening; records sealed with another value stay closed. It must
// never change once records exist.
inline constexpr std::string_view DATENSATZ_ENTROPIE{"tarnwick.datensatz.v01", 22};

// What the store works through: the user's data protection, and the file system that its
// writes go through (the core state's, or a test's; whoever builds the store names both).
struct Schutz {
    Schutz() = default;  // empty until assigned
    Schutz(std::shared_ptr<plattform::Datenschutz> d, Dateisystem* s) : datenschutz(std::move(d)), ds(s) {}

    std::shared_ptr<plattform::Datenschutz> datenschutz;
    Dateisystem* ds = nullptr;
};

enum class Richtung { schuetzen, oeffnen };

// The sealed or opened bytes; throws Fehler "schutz" (empty text) when the protection fails.
std::string schutz_anwenden(const Schutz& schutz, std::string_view bytes, Richtung richtung);

// Seals `bytes` into the temporary file beside `pfad` (neu_pfad: 12.dat -> 12.neu), flushes
// it and renames it over `pfad`; missing folders are created. Throws Fehler "datei" with the
// system's text, or "schutz"; until the rename the earlier record stays as it was, and a
// temporary file may remain.
void geschuetzt_schreiben(const Schutz& schutz, const fs::path& pfad, std::string_view bytes);

// The opened bytes of a whole-file record; none when the file is missing, unreadable, no
// regular file, or does not open.
std::optional<std::string> geschuetzt_lesen(const Schutz& schutz, const fs::path& pfad);

// A whole-file record of Auftrag or Manifest. Writing throws Fehler "daten" (the record has
// no text), "datei" or "schutz".
template <class T>
void geschuetzt_json_schreiben(const Schutz& schutz, const fs::path& pfad, const T& datensatz);
template <class T>
std::optional<T> geschuetzt_json_lesen(const Schutz& schutz, const fs::path& pfad);

// One line of a line file for a Datei or Entpackt, without its line feed. Throws Fehler
// "daten" or "schutz".
template <class T>
std::string geschuetzte_zeile(const Schutz& schutz, const T& datensatz);
// The record of one line (white space around it ignored); none for anything else.
template <class T>
std::optional<T> geschuetzte_zeile_lesen(const Schutz& schutz, std::string_view zeile);
// Every readable line of a line file in file order; lines that do not read are skipped. A
// missing or unreadable file, or one that is not UTF-8 text, gives none.
template <class T>
std::vector<T> geschuetzte_zeilen_lesen(const Schutz& schutz, const fs::path& pfad);

}  // namespace tarnwick
