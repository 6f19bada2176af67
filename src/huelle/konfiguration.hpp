// The program's built-in configuration: identity, the window "main", the page's content
// security policy and the grant of the shell's own page operations. Fixed at build time.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "huelle/assets.hpp"

namespace tarnwick {

struct Fensterkonfiguration {
    std::string label = "main";
    std::string seite = "index.html";
    std::string titel;
    int breite = 1280, hoehe = 800;          // logical pixels, at creation
    int min_breite = 1000, min_hoehe = 640;  // no maximum
    bool sichtbar = false;  // the set-up step shows it
    bool rahmen = false;    // frameless: the page draws its own title bar
    bool schatten = true;
    bool groesse_aenderbar = true;
    bool zoom = false;               // neither keyboard nor wheel zooms the page
    bool privater_speicher = false;  // cookies and local storage last across starts
    bool entwicklerwerkzeuge = false;
};

struct Richtlinienregel {
    std::string name;
    std::vector<std::string> quellen;
};

struct Konfiguration {
    std::string produkt = "Tarnwick Launcher";
    std::string version;
    std::string kennung = "com.tarnwick.launcher";
    std::string herausgeber = "Tarnwick";
    std::string beschreibung;
    Fensterkonfiguration fenster;
    std::vector<Richtlinienregel> richtlinie;  // in the order in which they are written
    // The shell's page operations that the page of window "main" may use; the shell
    // refuses every other one.
    std::vector<std::string> erlaubt;
    std::string update_endpunkt;
    const Assettabelle* assets = nullptr;
};

// Builds the record from constants, with this build's assets attached. Never fails.
Konfiguration kontext_bauen();

// The policy text: "name sources" per directive, joined by "; ", with `digests` appended to
// the sources of "script-src".
std::string richtlinie_text(const Konfiguration& konfiguration, std::span<const std::string_view> digests);

// The grant applies only to the window "main" and only to its own page.
bool seitenoperation_erlaubt(const Konfiguration& konfiguration, std::string_view fenster, bool eigene_seite,
                             std::string_view operation);

}  // namespace tarnwick
