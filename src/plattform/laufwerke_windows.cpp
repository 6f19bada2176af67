#include "plattform/breit_windows.hpp"
#include "plattform/laufwerke.hpp"

namespace tarnwick::plattform {

std::vector<std::string> feste_laufwerke() {
    std::vector<std::string> wurzeln;
    const DWORD maske = GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(maske & (1u << i))) continue;
        const std::string wurzel = std::string(1, static_cast<char>('A' + i)) + ":\\";
        if (GetDriveTypeW(breit(wurzel).c_str()) == DRIVE_FIXED) wurzeln.push_back(wurzel);
    }
    return wurzeln;
}

}  // namespace tarnwick::plattform
