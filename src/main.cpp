// The program's entry.
#include "lib.hpp"

int main(int argc, char** argv) { return tarnwick::programm(argc, argv); }
