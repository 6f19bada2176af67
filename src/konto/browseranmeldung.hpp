// Sign-in in the system browser: the server's start page, a one-time code returned to a
// loopback listener, and its exchange for a device token (S256 proof key for code exchange).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "grundlage/adresse.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/uhr.hpp"
#include "kanal/app.hpp"
#include "plattform/netz.hpp"

namespace tarnwick {

struct Kern;
struct Befehl;

struct BrowserAnmeldung {
    std::string adresse;     // the start address
    std::string schluessel;  // the verifier; a secret of this one sign-in
    std::string einmal;      // the state value
    std::unique_ptr<plattform::Lauscher> lauscher;  // the loopback listener
    int port = 0;
};

// The limits of the waiting; tests shorten the read limit, the clock moves the rest.
struct BrowserGrenzen {
    Dauer warten = std::chrono::seconds(900);
    Dauer takt = std::chrono::milliseconds(150);
    Dauer lesen = std::chrono::milliseconds(5000);
};

// Throws Fehler "browser" when the listener cannot be set up.
BrowserAnmeldung browser_anmeldung_starten(plattform::Netz& netz, const std::string& server, const std::string& sprache,
                                           const std::string& weg);

std::string pruefwert(std::string_view schluessel);
// The page shown in the browser after a return.
std::string browser_seite(bool erfolg, const std::string& sprache);

// The whole browser sign-in: the answer of `anmelden_browser`.
json anmelden_browser(Kern& kern, App& app, const std::string& weg, const BrowserGrenzen& grenzen = {});
void anmelden_abbrechen(Kern& kern);

// anmelden_browser, anmelden_abbrechen.
std::vector<Befehl> browseranmeldung_befehle();

}  // namespace tarnwick
