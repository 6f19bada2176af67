// The parts of the tests' surroundings that both systems share.
#include "umfeld.hpp"

#include <fstream>
#include <sstream>
#include <thread>

namespace umfeld {

void schreiben(const fs::path& pfad, const std::string& inhalt) {
    fs::create_directories(pfad.parent_path());
    std::ofstream aus(pfad, std::ios::binary);
    aus << inhalt;
}

std::optional<std::string> lesen(const fs::path& pfad) {
    std::ifstream ein(pfad, std::ios::binary);
    if (!ein) return std::nullopt;
    std::ostringstream s;
    s << ein.rdbuf();
    return s.str();
}

bool warten_bis(const std::function<bool()>& bedingung, std::chrono::milliseconds grenze) {
    const auto ende = std::chrono::steady_clock::now() + grenze;
    while (!bedingung()) {
        if (std::chrono::steady_clock::now() > ende) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace umfeld
