#include "huelle/fensterregeln.hpp"

#include <limits>
#include <string_view>

#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

std::optional<std::int32_t> zahl32(std::string_view text) {
    text = trimmen(text);
    bool negativ = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negativ = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t wert = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        wert = wert * 10 + (c - '0');
        if (wert > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
    }
    if (negativ) wert = -wert;
    if (wert < std::numeric_limits<std::int32_t>::min() || wert > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(wert);
}

}  // namespace

int eckenstil(const std::optional<std::string>& wert) {
    if (wert == "eckig") return 1;
    if (wert == "rund") return 2;
    return 3;
}

std::optional<std::pair<std::int32_t, std::int32_t>> fenster_ort_lesen(const std::optional<std::string>& wert) {
    if (!wert) return std::nullopt;
    std::vector<std::int32_t> zahlen;
    std::string_view rest = *wert;
    for (;;) {
        auto komma = rest.find(',');
        if (auto z = zahl32(rest.substr(0, komma))) zahlen.push_back(*z);
        if (komma == std::string_view::npos) break;
        rest.remove_prefix(komma + 1);
    }
    if (zahlen.size() != 2) return std::nullopt;
    return std::pair{zahlen[0], zahlen[1]};
}

std::vector<Menueeintrag> menue_eintraege(bool maximiert) {
    return {
        {Menuebefehl::Wiederherstellen, maximiert}, {Menuebefehl::Verschieben, !maximiert},
        {Menuebefehl::Groesse, !maximiert},         {Menuebefehl::Minimieren, true},
        {Menuebefehl::Maximieren, !maximiert},      {Menuebefehl::Schliessen, true},
    };
}

std::pair<int, int> menue_punkt(bool an_maus, std::pair<int, int> zeiger, std::pair<int, int> fenster_ecke) {
    if (an_maus) return zeiger;
    return {fenster_ecke.first + 10, fenster_ecke.second + 44};
}

std::string menue_text(Menuebefehl befehl, const std::string& sprache) {
    const bool de = sprache == "de";
    switch (befehl) {
        case Menuebefehl::Wiederherstellen: return de ? "Wiederherstellen" : "Restore";
        case Menuebefehl::Verschieben: return de ? "Verschieben" : "Move";
        case Menuebefehl::Groesse: return de ? "Größe ändern" : "Size";
        case Menuebefehl::Minimieren: return de ? "Minimieren" : "Minimize";
        case Menuebefehl::Maximieren: return de ? "Maximieren" : "Maximize";
        case Menuebefehl::Schliessen: return de ? "Schließen" : "Close";
    }
    return {};
}

bool render_knoten_da(const std::vector<std::string>& geraete) {
    for (const auto& name : geraete) {
        constexpr std::string_view vorne = "renderD";
        if (name.size() > vorne.size() && name.compare(0, vorne.size(), vorne) == 0) return true;
    }
    return false;
}

}  // namespace tarnwick
