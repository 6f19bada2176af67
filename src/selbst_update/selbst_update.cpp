#include "selbst_update/selbst_update.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "grundlage/dateien.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/auftraege.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"
#include "kern/zwischenordner.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/prozesse.hpp"
#include "plattform/system.hpp"
#include "server/api.hpp"
#include "server/laden.hpp"

namespace tarnwick {
namespace {

// A part of a version: an optional "+" and decimal digits that fit 64 bits, else 0.
std::uint64_t teil_lesen(std::string_view teil) {
    if (teil.starts_with('+')) teil.remove_prefix(1);
    if (teil.empty()) return 0;
    std::uint64_t wert = 0;
    auto [ende, fehler] = std::from_chars(teil.data(), teil.data() + teil.size(), wert);
    if (fehler != std::errc() || ende != teil.data() + teil.size()) return 0;
    return wert;
}

std::vector<std::uint64_t> teile(std::string_view version) {
    version = version.substr(0, version.find('-'));
    std::vector<std::uint64_t> aus;
    for (;;) {
        auto punkt = version.find('.');
        aus.push_back(teil_lesen(version.substr(0, punkt)));
        if (punkt == std::string_view::npos) break;
        version.remove_prefix(punkt + 1);
    }
    return aus;
}

bool hexziffer(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Control characters of both C0 and C1 (code points 0 to 31 and 127 to 159).
bool steuerzeichen(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F) return true;
    }
    return false;
}

}  // namespace

bool version_neuer(std::string_view a, std::string_view b) {
    auto x = teile(a);
    auto y = teile(b);
    for (std::size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        std::uint64_t p = i < x.size() ? x[i] : 0;
        std::uint64_t q = i < y.size() ? y[i] : 0;
        if (p != q) return p > q;
    }
    return false;
}

std::optional<Neufassung> neufassung_lesen(std::string_view basis, const json& stand) {
    if (!stand.is_object()) return std::nullopt;
    auto l = stand.find("launcher");
    if (l == stand.end() || !l->is_object()) return std::nullopt;
    const json& r = *l;
    auto text = [&](const char* name) -> const json* {
        auto it = r.find(name);
        return it != r.end() && it->is_string() ? &*it : nullptr;
    };
    const json *version = text("version"), *adresse = text("adresse"), *sha = text("sha256");
    if (!version || !adresse || !sha) return std::nullopt;
    auto g = r.find("groesse");
    // Whole numbers only (a value written 1.0 is read as a float), and none below 0.
    if (g == r.end() || !g->is_number_integer() || (!g->is_number_unsigned() && g->get<std::int64_t>() < 0))
        return std::nullopt;

    Neufassung n{version->get<std::string>(), adresse->get<std::string>(), sha->get<std::string>(),
                 g->get<std::uint64_t>()};
    n.sha256 = ascii_klein(n.sha256);
    if (!basis.starts_with("https://") && !basis.starts_with("http://127.0.0.1:")) return std::nullopt;
    if (!n.adresse.starts_with(std::string(basis) + "/launcher/")) return std::nullopt;
    if (n.adresse.find_first_of(" \\") != std::string::npos || steuerzeichen(n.adresse)) return std::nullopt;
    if (n.adresse.find("..") != std::string::npos) return std::nullopt;
    if (n.sha256.size() != 64 || !std::all_of(n.sha256.begin(), n.sha256.end(), hexziffer)) return std::nullopt;
    if (n.groesse < 1 || n.groesse > LAUNCHER_SETUP_GRENZE) return std::nullopt;
    return n;
}

std::string setup_dateiname(std::string_view version) {
    std::string sauber;
    for (char c : version) {
        if (sauber.size() == 32) break;
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')
            sauber += c;
    }
    return "Tarnwick-Launcher-Setup-" + sauber + ".exe";
}

bool schluessel_da(std::string_view schluessel) { return !trimmen(schluessel).empty(); }

std::unique_ptr<Updater> updater_bauen(App& app, const std::string& basis) {
    std::vector<std::string> feeds = app.update_feeds();
    if (basis != eingebauter_server()) feeds = {basis + "/launcher/aktuell.json"};
    try {
        return app.updater_bauen(feeds);
    } catch (const std::invalid_argument&) {
        throw fehler_code("update");
    } catch (const std::exception& e) {
        throw fehler_aus("update", e);
    }
}

namespace {

json keine_neue(const char* weg) { return {{"bereit", true}, {"weg", weg}, {"version", nullptr}}; }

// The signed route's check: the update, or none. Throws Fehler "update".
std::optional<Aktualisierung> signiert_pruefen(App& app, Kern& kern, std::unique_ptr<Updater>& updater) {
    updater = updater_bauen(app, kern.api->adresse);
    try {
        return updater->pruefen();
    } catch (const std::exception& e) {
        throw fehler_aus("update", e);
    }
}

}  // namespace

json update_pruefen(App& app, Kern& kern) {
    if (schluessel_da(kern.update_schluessel)) {
        // While a key is built in only signed updates count: a failing feed must not turn
        // into an installer that only the same server's checksum vouches for.
        std::unique_ptr<Updater> updater;
        auto neu = signiert_pruefen(app, kern, updater);
        if (!neu) return keine_neue("signiert");
        json aus = keine_neue("signiert");
        aus["version"] = neu->version;
        aus["hinweise"] = neu->hinweise ? json(*neu->hinweise) : json(nullptr);
        return aus;
    }
    json stand = api_stand(*kern.api, sprache_lesen(kern));
    auto satz = neufassung_lesen(kern.api->adresse, stand);
    if (!satz || !version_neuer(satz->version, LAUNCHER_VERSION)) return keine_neue("ersatz");
    json aus = keine_neue("ersatz");
    aus["version"] = satz->version;
    const json& hinweise = stand["launcher"].value("hinweise", json(nullptr));
    aus["hinweise"] = hinweise.is_object() ? hinweise.dump() : std::string();
    return aus;
}

std::filesystem::path setup_pfad(std::string_view version) {
    return zwischenordner(UPDATE_ORDNER) / setup_dateiname(version);
}

bool setup_ausfuehren(const std::filesystem::path& pfad, plattform::Dateisystem& ds) {
    if (plattform::umgebung_gesetzt("LAUNCHER_DATEN"))
        if (auto protokoll = plattform::umgebung_text("LAUNCHER_UPDATE_PROTOKOLL")) {
            datei_ersetzen(pfad_aus_text(*protokoll), pfad_text(pfad) + "\n" + std::string(SETUP_ARGUMENTE) + "\n", ds);
            return false;
        }
    if (auto ec = plattform::ausfuehrbar_machen(pfad)) throw fehler_aus("datei", ec);
    std::error_code ec;
    // The installer outlives the launcher, which ends right after; it is its own session.
    auto pid = plattform::prozess_starten({pfad, {"/P", "/UPDATE", "/R"}, pfad.parent_path(), {}}, ec);
    if (!pid) throw fehler_mit_text("update", "Setup startet nicht (" + std::to_string(ec.value()) + ")");
    return true;
}

void update_fortschritt(App& app, std::uint64_t geladen, std::optional<std::uint64_t> gesamt) {
    try {
        ereignis_senden(app, "update", json{{"geladen", geladen}, {"gesamt", gesamt ? json(*gesamt) : json(nullptr)}});
    } catch (...) {
        // the page misses one step of the bar
    }
}

namespace {

void signiert_installieren(App& app, Kern& kern) {
    std::unique_ptr<Updater> updater;
    if (!signiert_pruefen(app, kern, updater)) return;
    std::uint64_t geladen = 0;
    try {
        updater->installieren([&](std::uint64_t laenge, std::optional<std::uint64_t> gesamt) {
            geladen += laenge;
            update_fortschritt(app, geladen, gesamt);
        });
    } catch (const std::exception& e) {
        throw fehler_aus("update", e);
    }
    app.neu_starten();
}

void ersatz_installieren(App& app, Kern& kern) {
    json stand = api_stand(*kern.api, sprache_lesen(kern));
    auto satz = neufassung_lesen(kern.api->adresse, stand);
    if (!satz) throw fehler_code("update");
    if (!version_neuer(satz->version, LAUNCHER_VERSION)) throw fehler_code("update_aktuell");
    const auto pfad = setup_pfad(satz->version);
    zwischenordner_anlegen(UPDATE_ORDNER);
    datei_laden(*kern.api->client, satz->adresse, pfad, satz->sha256, satz->groesse,
                [&](std::uint64_t geladen, std::uint64_t gesamt) { update_fortschritt(app, geladen, gesamt); });
    if (!setup_ausfuehren(pfad, *kern.plattform.dateisystem)) return;  // the test hook: the launcher keeps running
    try {
        app.beenden(0);
    } catch (...) {
        // The shell cannot take the request: end here, as it would.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace

void update_installieren(App& app, Kern& kern, const std::optional<std::string>& weg) {
    bool frei = kern.auftraege->laufende.mit([](const KartenMap<Abbruch>& l) { return l.empty(); });
    if (!frei) throw fehler_code("laeuft_noch");
    // Only "signiert" asks for the signed route, and that needs the key; and while a key is
    // built in, only signed updates are installed. So the key alone decides.
    (void)weg;
    if (schluessel_da(kern.update_schluessel)) signiert_installieren(app, kern);
    else ersatz_installieren(app, kern);
}

namespace {

struct InstallierenArgumente {
    std::optional<std::string> weg;
    static constexpr auto felder() { return std::tuple{feld("weg", &InstallierenArgumente::weg)}; }
};

}  // namespace

std::vector<Befehl> selbst_update_befehle() {
    return {
        {.name = "update_pruefen", .koerper = koerper([](App& a, Kern& k) { return update_pruefen(a, k); })},
        {.name = "update_installieren",
         .koerper = koerper([](App& a, Kern& k, const InstallierenArgumente& x) { update_installieren(a, k, x.weg); })},
    };
}

}  // namespace tarnwick
