#include "plattform/system.hpp"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "plattform/zeichen.hpp"

namespace tarnwick::plattform {

std::optional<std::string> umgebung_text(const char* name) {
    const char* wert = std::getenv(name);
    if (!wert || !gueltiges_utf8(wert)) return std::nullopt;
    return std::string(wert);
}

bool umgebung_gesetzt(const char* name) { return std::getenv(name) != nullptr; }

std::optional<std::filesystem::path> lokale_daten() {
    // LOCALAPPDATA is honoured as on Windows, so that the same rule can be tested here.
    if (auto wert = umgebung_text("LOCALAPPDATA")) return std::filesystem::path(*wert);
    if (umgebung_gesetzt("LOCALAPPDATA")) return std::nullopt;
    if (auto xdg = umgebung_text("XDG_DATA_HOME"); xdg && !xdg->empty()) return std::filesystem::path(*xdg);
    if (auto home = umgebung_text("HOME"); home && !home->empty())
        return std::filesystem::path(*home) / ".local" / "share";
    return std::nullopt;
}

std::optional<std::filesystem::path> heim_ordner() {
    if (auto home = umgebung_text("HOME"); home && !home->empty()) return std::filesystem::path(*home);
    return std::nullopt;
}

std::filesystem::path temp_ordner() {
    if (auto wert = umgebung_text("TMPDIR"); wert && !wert->empty()) return *wert;
    return "/tmp";
}

std::filesystem::path benutzer_temp_ordner() {
    return temp_ordner() / ("tarnwick-" + std::to_string(::geteuid()));
}

std::uint16_t benutzersprache() {
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* wert = std::getenv(name);
        if (wert && *wert) {
            locale = wert;
            break;
        }
    }
    // "de_AT.UTF-8" -> language "de", territory "AT".
    std::string_view l(locale);
    auto sprache = l.substr(0, l.find_first_of("_.@"));
    std::string_view gebiet;
    if (auto u = l.find('_'); u != std::string_view::npos) gebiet = l.substr(u + 1, l.find_first_of(".@", u) - u - 1);

    struct Eintrag {
        std::string_view code;
        std::uint16_t primaer;
    };
    static constexpr Eintrag tabelle[] = {
        {"de", 0x07}, {"en", 0x09}, {"fr", 0x0C}, {"es", 0x0A}, {"it", 0x10}, {"nl", 0x13},
        {"pl", 0x15}, {"cs", 0x05}, {"da", 0x06}, {"sv", 0x1D}, {"fi", 0x0B}, {"hu", 0x0E},
        {"pt", 0x16}, {"ru", 0x19}, {"tr", 0x1F}, {"ja", 0x11}, {"zh", 0x04}, {"ko", 0x12},
    };
    std::uint16_t primaer = 0x09;
    for (const auto& e : tabelle)
        if (e.code == sprache) primaer = e.primaer;
    std::uint16_t unter = 0x01;
    if (primaer == 0x07) {
        if (gebiet == "CH") unter = 0x02;
        else if (gebiet == "AT") unter = 0x03;
        else if (gebiet == "LU") unter = 0x04;
        else if (gebiet == "LI") unter = 0x05;
    }
    return static_cast<std::uint16_t>(unter << 10 | primaer);
}

}  // namespace tarnwick::plattform
