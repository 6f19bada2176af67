// The program's entry.
#include "huelle/huelle.hpp"
#include "programm/lib.hpp"

int main(int argc, char** argv) {
    return tarnwick::hauptprogramm(argc, argv, [&] { return tarnwick::anwendung_starten(argc, argv); });
}
