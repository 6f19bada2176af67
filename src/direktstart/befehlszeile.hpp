// The user's choice for a direct start, checked once more against the map's direct-start
// data and turned into the start point of the trip and the add-on's complete command line.
// Nothing is written for the add-on: everything travels as arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "direktstart/beschreibung.hpp"
#include "direktstart/touren.hpp"
#include "direktstart/vorgaben.hpp"
#include "grundlage/json.hpp"
#include "kanal/befehle.hpp"

namespace tarnwick {

struct Direktdaten;  // direktstart/direktdaten.hpp

// Identifiers from the choice lists: an object with these keys (others ignored) or an array of
// the values in this order, 5 to 7 of them.
struct Wahl {
    std::string linie;   // the line's timetable name as listed
    std::string tag;     // the day type
    std::uint64_t tour = 0;     // the tour's id as listed
    std::uint64_t abfahrt = 0;  // the run's i as listed
    std::string bus;     // a BusSpec's id
    std::optional<std::string> wetter;      // a WetterSpec's datei; none or empty: the add-on's own
    std::optional<std::string> jahreszeit;  // spring, summer, autumn, winter; none or empty: the add-on's own

    bool operator==(const Wahl&) const = default;
};

// Throws JsonFehler with what refused the value.
Wahl wahl_lesen(const json& wert);

// The arguments of the direct start's command.
struct StartenArgumente {
    std::uint64_t karte = 0;
    Wahl wahl;
    static constexpr auto felder() {
        return std::tuple{feld("karte", &StartenArgumente::karte), feld("wahl", &StartenArgumente::wahl, wahl_lesen)};
    }
};

struct Startbefehl {
    std::vector<std::string> argumente;  // for openomsi.exe, in order, one argument each
    Startpunkt startpunkt;

    bool operator==(const Startbefehl&) const = default;
};

using Zufall = std::mt19937_64;

// The calling thread's own generator, seeded once from the system's random source.
Zufall& faden_zufall();

// A uniformly drawn element (a copy); none for an empty list.
std::optional<std::string> zufall_waehlen(const std::vector<std::string>& liste, Zufall& zufall = faden_zufall());

// The add-on's arguments, every switch and every value one argument, neither quoted nor escaped.
std::vector<std::string> openomsi_befehlszeile(const std::string& omsi, const Spec& spec, const Startpunkt& start,
                                               const BusSpec& bus, const std::string& betreiber,
                                               const std::optional<std::string>& nummer,
                                               const std::optional<std::string>& wetter,
                                               const std::optional<std::string>& jahreszeit,
                                               const OpenomsiVorgaben& vorgaben);

// Line (exact name), day type, tour, run, bus of the line, weather and season checked against
// the data as the lists give them, a fleet number drawn from the operator's, and the command
// line. `omsi` is the game folder. Throws Fehler "direkt_auswahl" or, for a bus not offered on
// the line, "direkt_bus"; both without text.
Startbefehl auswahl_aufloesen(const Direktdaten& daten, std::int32_t startdatum, const Wahl& wahl,
                              const std::string& omsi, const OpenomsiVorgaben& vorgaben,
                              Zufall& zufall = faden_zufall());

}  // namespace tarnwick
