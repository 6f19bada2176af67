#include "lib.hpp"

#include <cstdio>

namespace tarnwick {

int programm(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fputs("Tarnwick Launcher " TARNWICK_VERSION "\n", stdout);
    return 0;
}

}  // namespace tarnwick
