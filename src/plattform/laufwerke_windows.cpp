#include "plattform/breit_windows.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/laufwerke.hpp"

namespace tarnwick::plattform {
namespace {

// The folder of an existing path as the volume calls want it: itself when it is a folder,
// else the one that holds it, ended by a separator (shares need it). None when it is missing.
std::optional<std::wstring> vorhandener_ordner(const fs::path& pfad) {
    std::wstring lang = langer_pfad(pfad);
    const DWORD attribute = GetFileAttributesW(lang.c_str());
    if (attribute == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    if (!(attribute & FILE_ATTRIBUTE_DIRECTORY)) {
        const auto schnitt = lang.find_last_of(L'\\');
        if (schnitt == std::wstring::npos) return std::nullopt;
        lang.resize(schnitt);
    }
    if (lang.back() != L'\\') lang += L'\\';
    return lang;
}

}  // namespace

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

std::optional<std::uint64_t> freier_platz(const fs::path& pfad) {
    auto ordner = vorhandener_ordner(pfad);
    if (!ordner) return std::nullopt;
    ULARGE_INTEGER frei{};
    if (!GetDiskFreeSpaceExW(ordner->c_str(), &frei, nullptr, nullptr)) return std::nullopt;
    return frei.QuadPart;
}

std::optional<fs::path> volumen_wurzel(const fs::path& pfad) {
    auto ordner = vorhandener_ordner(pfad);
    if (!ordner) return std::nullopt;
    std::wstring wurzel(ordner->size() + 2, L'\0');
    if (!GetVolumePathNameW(ordner->c_str(), wurzel.data(), static_cast<DWORD>(wurzel.size()))) return std::nullopt;
    wurzel.resize(wcslen(wurzel.c_str()));
    // "\\?\C:\" is the drive C:, "\\?\UNC\server\share\" the share \\server\share.
    if (wurzel.rfind(LR"(\\?\UNC\)", 0) == 0) wurzel = LR"(\\)" + wurzel.substr(8);
    else if (wurzel.rfind(LR"(\\?\)", 0) == 0) wurzel = wurzel.substr(4);
    while (!wurzel.empty() && wurzel.back() == L'\\') wurzel.pop_back();
    if (wurzel.empty()) return std::nullopt;
    return fs::path(wurzel);
}

}  // namespace tarnwick::plattform
