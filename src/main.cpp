// The program's entry.
#include <cstdio>

#include "lib.hpp"

int main(int argc, char** argv) {
    return tarnwick::hauptprogramm(argc, argv, [] {
        std::fputs("Tarnwick Launcher " TARNWICK_VERSION "\n", stdout);
        return 0;
    });
}
