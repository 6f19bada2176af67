// The demo answers of `studio-server`: a small studio with one account and a few products.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio.hpp"

namespace studio {

// What the studio offers of the launcher itself: the launcher record of "stand", its
// installer below "/launcher/", and, with a signature, the signed route's feed.
struct Launcherstand {
    std::string version = "0.2.16";
    std::string setup = "#!/bin/sh\nexit 0\n";  // the installer's bytes
    std::string signatur;  // the text of a minisign signature file of `setup`; empty: no feed
    nlohmann::json hinweise = {{"de", "Kleine Verbesserungen."}, {"en", "Small improvements."}};
};

// The installer's name below "/launcher/" for a version.
std::string setup_dateiname(const std::string& version);

// Variants of the demo's packages for end-to-end tests.
struct Demowahl {
    bool pakete_haengen = false;  // every download stalls at its first byte
    bool riesenpaket = false;     // the night lines' package claims more room than any drive has
};

void demo_einrichten(Server& server, const Launcherstand& launcher = {}, const Demowahl& wahl = {});

// The demo account's support tickets; `angemeldet` tells whether a token is signed in.
void support_einrichten(Server& server, std::function<bool(const std::string&)> angemeldet);
// The demo account's beta reports, one of them there from the start.
void beta_einrichten(Server& server, std::function<bool(const std::string&)> angemeldet);

// The demo map's direct-start description ("direktstart" of its library entry), and the files
// that its package brings for it: the timetable below the map folder `ordner`, the buses and
// the weather, as (path in the game folder, content).
nlohmann::json demo_direktstart();
std::vector<std::pair<std::string, std::string>> demo_fahrplan_dateien(const std::string& ordner);

// A one-page PDF with a line of text.
std::string demo_pdf(const std::string& zeile);

}  // namespace studio
