#include "direktstart/vorgaben.hpp"

#include <algorithm>
#include <string_view>

#include "direktstart/fahrplan.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/text.hpp"
#include "installation/pfade.hpp"

namespace tarnwick {
namespace {

// The add-on's and the game's settings files are a few kilobytes; anything far larger is
// not one of them and is not held in memory.
constexpr std::size_t GRENZE = 16u << 20;

std::optional<std::string> text_der_datei(const fs::path& pfad) {
    auto bytes = datei_lesen(pfad, GRENZE);
    if (!bytes) return std::nullopt;
    return text_dekodieren(*bytes);
}

// 1 to 120 bytes, none of " / : \ NUL, no "..": the name ends up in a path of the game's
// driver folder.
bool fahrer_gueltig(std::string_view name) {
    if (name.empty() || name.size() > 120) return false;
    if (name.find_first_of(std::string_view("\"/:\\\0", 5)) != std::string_view::npos) return false;
    return name.find("..") == std::string_view::npos;
}

std::optional<std::string> fahrer_aus_optionen(const fs::path& omsi) {
    auto text = text_der_datei(pfad_verbinden(omsi, "options.cfg"));
    if (!text) return std::nullopt;
    auto zeilen = zeilen_teilen(*text);
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        auto s = schluesselzeile(zeilen[i], i);
        if (!s || s->wort != "last_driver") continue;
        // Only the first such line counts.
        if (i + 1 >= zeilen.size()) return std::nullopt;
        std::string_view name = trimmen(zeilen[i + 1]);
        if (name.empty()) return std::nullopt;
        return std::string(name);
    }
    return std::nullopt;
}

std::optional<std::string> fahrer_lesen(const fs::path& ordner, const fs::path& omsi) {
    std::optional<std::string> kandidat;
    if (auto wert = json_lesen(ordner / "launcher.json", GRENZE, DoppelterSchluessel::letzter_gilt);
        wert && wert->is_object()) {
        auto profil = wert->find("profile");
        if (profil != wert->end() && profil->is_string()) {
            std::string_view name = trimmen(profil->get_ref<const std::string&>());
            if (!name.empty()) kandidat = std::string(name);
        }
    }
    // A profile that is refused below does not fall back to the game's last driver.
    if (!kandidat) kandidat = fahrer_aus_optionen(omsi);
    if (kandidat && !fahrer_gueltig(*kandidat)) kandidat.reset();
    return kandidat;
}

bool ohne_plugins_lesen(const fs::path& ordner) {
    auto text = text_der_datei(ordner / "settings.cfg");
    if (!text) return true;
    bool aus = true;
    std::string_view rest = *text;
    while (!rest.empty()) {
        std::size_t ende = rest.find('\n');
        std::string_view zeile = rest.substr(0, ende);
        rest = ende == std::string_view::npos ? std::string_view{} : rest.substr(ende + 1);
        std::size_t gleich = zeile.find('=');
        if (gleich == std::string_view::npos || trimmen(zeile.substr(0, gleich)) != "disable_plugins") continue;
        std::string wert = ascii_klein(trimmen(zeile.substr(gleich + 1)));
        aus = !(wert == "false" || wert == "no" || wert == "0");
    }
    return aus;
}

void dienst_lesen(const fs::path& ordner, OpenomsiVorgaben& v) {
    auto wert = json_lesen(ordner / "launcher-duty.json", GRENZE, DoppelterSchluessel::letzter_gilt);
    if (!wert) return;
    const json* dienst = &*wert;
    if (wert->is_object())
        if (auto it = wert->find("duty"); it != wert->end()) dienst = &*it;
    if (!dienst->is_object()) return;
    if (auto it = dienst->find("traffic"); it != dienst->end() && it->is_number_unsigned())
        v.verkehr = static_cast<std::uint32_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 1000));
    if (auto it = dienst->find("passengers"); it != dienst->end() && it->is_boolean()) v.fahrgaeste = it->get<bool>();
}

}  // namespace

OpenomsiVorgaben openomsi_vorgaben_lesen(const std::optional<fs::path>& heim, const fs::path& omsi) {
    OpenomsiVorgaben v;
    if (!heim) return v;
    const fs::path ordner = *heim / ".openomsi";
    v.fahrer = fahrer_lesen(ordner, omsi);
    v.ohne_plugins = ohne_plugins_lesen(ordner);
    dienst_lesen(ordner, v);
    return v;
}

}  // namespace tarnwick
