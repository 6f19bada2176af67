// Support tickets: choosing and checking the attachments of a message, reading the own
// tickets and sending a new ticket or a reply. The server owns the tickets and their rules;
// the core checks the reference, attaches the chosen files and passes the replies through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grundlage/json.hpp"
#include "kanal/befehle.hpp"

namespace tarnwick {

struct Kern;
class Anhangtabelle;

// The largest attachment, in bytes.
inline constexpr std::uint64_t ANHANG_GRENZE = 10u << 20;

// One chosen file as the page sees it (never its path).
struct AnhangWahl {
    std::optional<std::string> kennung;  // set when it passed
    std::string name;
    std::uint64_t groesse = 0;
    bool ok = false;
    std::optional<std::string> fehler;  // "typ", "gross" or "leer" when it failed
};
// {kennung, name, groesse, ok, fehler}.
geordnet anhang_wahl_schreiben(const AnhangWahl& wahl);

// The shell's dialog for several files with the one filter "Anhang" of the fourteen kinds;
// empty when cancelled. Throws std::runtime_error with the shell's text.
std::vector<std::filesystem::path> anhang_dialog(App& app);

// Checks each path under the table's lock, in order: its kind by extension (any case; a
// name without a dot is its own extension) and 1 to 10 MiB (a size that cannot be read
// counts 0). Every file that passes enters the table under a new kennung. Never fails.
std::vector<AnhangWahl> anhaenge_pruefen(Anhangtabelle& tabelle, const std::vector<std::filesystem::path>& pfade);

// The command: the dialog, then the check. Throws Fehler "intern" when the dialog fails.
std::vector<AnhangWahl> support_dateien_waehlen(App& app, Kern& kern);

// The empty text (the list) or 1 to 9 ASCII digits (one ticket).
bool support_weg_gueltig(std::string_view weg);

// The list ("support") or one ticket ("support/<weg>", leading zeros kept). Throws Fehler
// "unbekannt" for any other reference and "anmeldung" without a token, nothing sent; the
// server's Fehler otherwise, forgetting the sign-in on its "anmeldung".
json support(Kern& kern, const std::optional<std::string>& weg);

// A new ticket (without `ticket`) or a reply to one.
struct Supportnachricht {
    std::optional<std::uint64_t> ticket;
    std::optional<std::string> betreff;
    std::string text;
    std::optional<std::uint64_t> inhalt;
    std::optional<std::vector<std::string>> dateien;  // kennungen, in order

    static constexpr auto felder() {
        return std::tuple{feld("ticket", &Supportnachricht::ticket), feld("betreff", &Supportnachricht::betreff),
                          feld("text", &Supportnachricht::text), feld("inhalt", &Supportnachricht::inhalt),
                          feld("dateien", &Supportnachricht::dateien)};
    }
};

// Sends the message with its chosen files as parts "dateien[]", read under the table's lock.
// Throws Fehler "anmeldung" (no token), "anhang_weg" (an unknown kennung or a file that cannot
// be read; nothing sent), "netz" and the server's Fehler; the sign-in is forgotten on the
// server's "anmeldung". Only a success removes the kennungen from the table.
json support_senden(Kern& kern, const Supportnachricht& nachricht);

// support_dateien_waehlen, support, support_senden.
std::vector<Befehl> support_befehle();

}  // namespace tarnwick
