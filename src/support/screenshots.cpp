#include "support/screenshots.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include <openssl/sha.h>

#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/pfade.hpp"
#include "kern/einstellungen.hpp"
#include "kern/kern.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/plattform.hpp"
#include "plattform/system.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "support/beta.hpp"
#include "support/stand.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

std::string hex_text(std::span<const std::uint8_t> bytes, std::size_t n) {
    static const char ziffern[] = "0123456789abcdef";
    std::string aus;
    for (std::size_t i = 0; i < n && i < bytes.size(); ++i) {
        aus += ziffern[bytes[i] >> 4];
        aus += ziffern[bytes[i] & 15];
    }
    return aus;
}

namespace {

// Equal component by component: the kind of separator and one at the end make no difference.
bool gleicher_pfad(const fs::path& a, const fs::path& b) {
    auto teile = [](const fs::path& p) {
        std::vector<fs::path> aus;
        for (const auto& t : p)
            if (!t.empty()) aus.push_back(t);
        return aus;
    };
    return teile(a) == teile(b);
}

bool ist_ordner(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool nur_ziffern(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool bildendung(std::string_view name) {
    auto punkt = name.rfind('.');
    if (punkt == std::string_view::npos || punkt == 0) return false;
    std::string_view endung = name.substr(punkt + 1);
    if (!gueltiges_utf8(endung)) return false;
    for (std::string_view e : {"png", "jpg", "jpeg", "webp", "bmp"})
        if (ascii_gleich(endung, e)) return true;
    return false;
}

std::uint64_t unix_sekunden(std::chrono::system_clock::time_point t) {
    auto s = std::chrono::floor<std::chrono::seconds>(t.time_since_epoch()).count();
    return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

}  // namespace

std::vector<Screenshotordner> screenshot_ordner(const std::optional<std::string>& omsi_pfad,
                                                const std::vector<std::string>& wurzeln) {
    std::vector<Screenshotordner> aus;
    // An empty setting names no folder (not the current one).
    if (omsi_pfad && !omsi_pfad->empty() && pfadtext_gueltig(*omsi_pfad)) {
        const fs::path spiel = pfad_aus_text(*omsi_pfad);
        fs::path ordner = spiel / vorhandener_name(spiel, "Screenshots").value_or("Screenshots");
        if (ist_ordner(ordner)) aus.push_back({std::move(ordner), "omsi"});
    }
    for (const auto& wurzel : wurzeln) {
        if (wurzel.empty() || !pfadtext_gueltig(wurzel)) continue;
        const fs::path benutzer = pfad_aus_text(wurzel) / "userdata";
        auto eintraege = plattform::ordner_auflisten(benutzer, plattform::Ordnerverweis::folgen);
        if (!eintraege) continue;
        for (const auto& e : *eintraege) {
            if (!e.lesbar || !nur_ziffern(e.name)) continue;
            fs::path kandidat = benutzer / e.name / "760" / "remote" / STEAM_OMSI / "screenshots";
            if (!ist_ordner(kandidat)) continue;
            if (std::any_of(aus.begin(), aus.end(), [&](const auto& o) { return gleicher_pfad(o.pfad, kandidat); }))
                continue;
            aus.push_back({std::move(kandidat), "steam"});
        }
    }
    return aus;
}

std::vector<Bilddatei> neueste_bilder(const std::vector<Screenshotordner>& ordner, std::size_t anzahl) {
    std::vector<Bilddatei> funde;
    for (const auto& o : ordner) {
        auto eintraege = plattform::ordner_auflisten(o.pfad, plattform::Ordnerverweis::folgen);
        if (!eintraege) continue;
        for (const auto& e : *eintraege) {
            if (!e.lesbar || e.art != plattform::Dateiart::datei) continue;
            if (e.groesse == 0 || e.groesse > BETA_LESE_GRENZE || !bildendung(e.name)) continue;
            Bilddatei b;
            b.pfad = o.pfad / e.name;
            fs::path vorschau = o.pfad / "thumbnails" / e.name;
            std::error_code ec;
            auto status = fs::status(vorschau, ec);
            if (!ec && fs::exists(status) && !fs::is_directory(status)) b.vorschau = std::move(vorschau);
            b.quelle = o.quelle;
            b.zeit = unix_sekunden(e.geaendert);
            b.groesse = e.groesse;
            funde.push_back(std::move(b));
        }
    }
    std::sort(funde.begin(), funde.end(), [](const Bilddatei& a, const Bilddatei& b) {
        if (a.zeit != b.zeit) return a.zeit > b.zeit;
        return a.pfad.compare(b.pfad) > 0;
    });
    if (funde.size() > anzahl) funde.resize(anzahl);
    return funde;
}

std::string screenshot_kennung(const Bilddatei& bild) {
    std::string daten = pfad_text(bild.pfad);
    for (std::uint64_t wert : {bild.zeit, bild.groesse})
        for (int i = 0; i < 8; ++i) daten += static_cast<char>((wert >> (8 * i)) & 0xFF);
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(daten.data()), daten.size(), digest.data());
    return hex_text(digest, 12);
}

geordnet screenshots_suchen(Kern& kern) {
    const auto omsi_pfad = kern.einstellungen->mit([](const Einstellungen& e) { return e.omsi_pfad; });
    std::vector<std::string> wurzeln;
    if (testmodus()) {
        // The registry is not asked in test mode.
        if (auto ordner = plattform::umgebung_text("LAUNCHER_STEAM_ORDNER")) wurzeln.push_back(*ordner);
    } else {
        wurzeln = steam_wurzeln(*kern.plattform.registry);
    }
    geordnet liste = geordnet::array();
    for (auto& bild : neueste_bilder(screenshot_ordner(omsi_pfad, wurzeln), SCREENSHOTS_HOECHSTENS)) {
        const std::string kennung = screenshot_kennung(bild);
        geordnet a = geordnet::object();
        a["kennung"] = kennung;
        a["name"] = pfad_text(bild.pfad.filename());
        a["zeit"] = bild.zeit;
        a["quelle"] = bild.quelle;
        a["groesse"] = bild.groesse;
        liste.push_back(std::move(a));
        beta_bild_merken(kern, kennung, BetaDatei{std::move(bild.pfad), std::move(bild.vorschau)});
    }
    return liste;
}

geordnet beta_screenshots(Kern& kern) {
    if (!konto_beta(kern)) throw fehler_code("beta_kein_beta");
    return screenshots_suchen(kern);
}

}  // namespace tarnwick
