// The program's entry.
#include "huelle/huelle.hpp"
#include "plattform/prozesse.hpp"
#include "programm/lib.hpp"

// The public key of signed updates, an input of the build (empty: the program installs no
// signed update, only the route of its own download).
#ifndef TARNWICK_UPDATE_SCHLUESSEL
#define TARNWICK_UPDATE_SCHLUESSEL ""
#endif

int main(int argc, char** argv) {
    return tarnwick::hauptprogramm(
        argc, argv, [&] { return tarnwick::anwendung_starten(argc, argv, TARNWICK_UPDATE_SCHLUESSEL); },
        tarnwick::plattform::system_prozesse());
}
