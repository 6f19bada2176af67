// `studio-setup`: stands in for the launcher's installer. Writes its own path and then each
// argument, one per line, to the file that STUDIO_SETUP_PROTOKOLL names (replacing it), and
// ends with the exit code that STUDIO_SETUP_CODE gives (0 without it).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (const char* datei = std::getenv("STUDIO_SETUP_PROTOKOLL")) {
        std::ofstream aus(std::string(datei) + ".neu", std::ios::binary | std::ios::trunc);
        for (int i = 0; i < argc; ++i) aus << argv[i] << '\n';
        aus.close();
        // Whole or not at all, for a test that waits for the file.
        std::rename((std::string(datei) + ".neu").c_str(), datei);
    }
    const char* code = std::getenv("STUDIO_SETUP_CODE");
    return code ? std::atoi(code) : 0;
}
