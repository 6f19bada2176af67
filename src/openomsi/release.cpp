#include "openomsi/release.hpp"

#include <algorithm>

#include "server/api.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/json.hpp"
#include "kern/kern.hpp"
#include "openomsi/fassung.hpp"
#include "openomsi/quellen.hpp"
#include "openomsi/stand.hpp"
#include "plattform/system.hpp"
#include "spielstart/startmerker.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

[[noreturn]] void unbrauchbar() { throw fehler_code("openomsi_release"); }
[[noreturn]] void unlesbar(std::string text) { throw fehler_mit_text("openomsi_github", std::move(text)); }

bool ist_falsch(const json& objekt, const char* name) {
    auto it = objekt.find(name);
    return it != objekt.end() && it->is_boolean() && !it->get<bool>();
}

const std::string* text_von(const json& objekt, const char* name) {
    auto it = objekt.find(name);
    return it != objekt.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "sha256:" and 64 hex digits in either case, as lower-case digits.
std::optional<std::string> digest_lesen(std::string_view digest) {
    constexpr std::string_view praefix = "sha256:";
    if (!digest.starts_with(praefix)) return std::nullopt;
    std::string_view ziffern = digest.substr(praefix.size());
    if (ziffern.size() != 64 || !std::all_of(ziffern.begin(), ziffern.end(), hex)) return std::nullopt;
    std::string aus(ziffern);
    for (char& c : aus)
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    return aus;
}

std::optional<std::uint64_t> groesse_lesen(const json& objekt, std::uint64_t grenze) {
    auto it = objekt.find("size");
    if (it == objekt.end() || !it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
        auto n = it->get<std::uint64_t>();
        if (n >= 1 && n <= grenze) return n;
        return std::nullopt;
    }
    auto n = it->get<std::int64_t>();
    if (n >= 1 && static_cast<std::uint64_t>(n) <= grenze) return static_cast<std::uint64_t>(n);
    return std::nullopt;
}

const json* bad_liste(const json& health) {
    if (!health.is_object()) return nullptr;
    auto it = health.find("bad");
    return it != health.end() && it->is_array() ? &*it : nullptr;
}

// One GET of the feed through the add-on's client; what the transport says becomes
// "openomsi_github" with its text.
HttpAntwort feed_holen(const HttpKlient& klient, const std::string& adresse, Felder kopf, Dauer zeitlimit) {
    HttpAnfrage anfrage;
    anfrage.adresse = adresse;
    anfrage.kopf = std::move(kopf);
    anfrage.zeitlimit = zeitlimit;
    anfrage.grenze = FEED_GRENZE;
    try {
        return klient.senden(anfrage);
    } catch (const Fehler& f) {
        unlesbar(f.text);
    }
}

bool erfolg(const HttpAntwort& antwort) { return antwort.status >= 200 && antwort.status <= 299; }

json feed_json(const HttpAntwort& antwort, std::string_view was) {
    if (antwort.zu_gross) unlesbar(std::string(was) + " größer als 8 MiB");
    try {
        return json_parsen(antwort.koerper);
    } catch (const JsonFehler& f) {
        unlesbar(fehler_aus_json(f).text);
    }
}

std::optional<std::filesystem::path> einstellungsordner() {
    if (auto ordner = umgebung_lesen("LAUNCHER_OPENOMSI_DATEN")) return std::filesystem::path(*ordner);
    if (auto heim = plattform::heim_ordner()) return *heim / ".openomsi";
    return std::nullopt;
}

}  // namespace

std::string setup_name(std::string_view version) {
    return "openOMSI-" + std::string(version) + "-windows-x64-setup.exe";
}

std::string zip_name(std::string_view version) { return "openOMSI-" + std::string(version) + "-windows-x64.zip"; }

OpenomsiRelease openomsi_release_lesen(const json& antwort, std::string_view download) {
    if (!antwort.is_object()) unbrauchbar();
    if (!ist_falsch(antwort, "draft") || !ist_falsch(antwort, "prerelease")) unbrauchbar();
    const std::string* tag = text_von(antwort, "tag_name");
    if (!tag) unbrauchbar();
    std::string_view version = *tag;
    if (version.starts_with('v')) version.remove_prefix(1);
    if (!fassung_gueltig(version)) unbrauchbar();
    auto assets = antwort.find("assets");
    if (assets == antwort.end() || !assets->is_array()) unbrauchbar();

    OpenomsiRelease release;
    release.version = version;
    release.setup = openomsi_datei_lesen(*assets, *tag, download, setup_name(version), SETUP_GRENZE);
    release.zip = openomsi_datei_lesen(*assets, *tag, download, zip_name(version), ZIP_GRENZE);
    if (!release.setup && !release.zip) unbrauchbar();
    return release;
}

std::optional<OpenomsiDatei> openomsi_datei_lesen(const json& assets, std::string_view tag, std::string_view download,
                                                  std::string_view name, std::uint64_t grenze) {
    if (!assets.is_array()) unbrauchbar();
    auto treffer = std::find_if(assets.begin(), assets.end(), [&](const json& a) {
        if (!a.is_object()) return false;
        const std::string* n = text_von(a, "name");
        return n && *n == name;
    });
    if (treffer == assets.end()) return std::nullopt;
    const json& asset = *treffer;

    const std::string* adresse = text_von(asset, "browser_download_url");
    if (!adresse || *adresse != std::string(download) + std::string(tag) + "/" + std::string(name)) unbrauchbar();
    const std::string* digest = text_von(asset, "digest");
    auto sha256 = digest ? digest_lesen(*digest) : std::nullopt;
    if (!sha256) unbrauchbar();
    auto groesse = groesse_lesen(asset, grenze);
    if (!groesse) unbrauchbar();
    if (const std::string* zustand = text_von(asset, "state"); zustand && *zustand != "uploaded") unbrauchbar();
    return OpenomsiDatei{std::string(name), *adresse, std::move(*sha256), *groesse};
}

bool health_enthaelt(const json& health, std::string_view version) {
    const json* bad = bad_liste(health);
    if (!bad) return false;
    return std::any_of(bad->begin(), bad->end(), [&](const json& e) {
        return e.is_string() && ohne_kleine_v(e.get_ref<const std::string&>()) == version;
    });
}

std::vector<std::string> health_liste(const json& health) {
    std::vector<std::string> liste;
    const json* bad = bad_liste(health);
    if (!bad) return liste;
    for (const auto& e : *bad) {
        if (liste.size() == HEALTH_EINTRAEGE) break;
        if (!e.is_string()) continue;
        std::string_view v = ohne_v(e.get_ref<const std::string&>());
        if (!v.empty()) liste.emplace_back(v);
    }
    return liste;
}

std::vector<std::string> schlechte_fassungen_lesen() {
    std::vector<std::string> liste;
    auto ordner = einstellungsordner();
    if (!ordner) return liste;
    auto inhalt = datei_lesen(*ordner / "guard" / "bad-versions");
    if (!inhalt || !gueltiges_utf8(*inhalt)) return liste;
    std::string_view rest = *inhalt;
    for (std::size_t zeilen = 0; zeilen < LOKALE_ZEILEN && !rest.empty(); ++zeilen) {
        std::size_t ende = std::min(rest.find('\n'), rest.size());
        std::string_view zeile = rest.substr(0, ende);
        rest.remove_prefix(std::min(ende + 1, rest.size()));
        if (zeile.ends_with('\r')) zeile.remove_suffix(1);
        if (std::string_view v = ohne_v(zeile); !v.empty()) liste.emplace_back(v);
    }
    return liste;
}

bool fassung_gesperrt(std::string_view version, const std::vector<std::string>& gesperrt,
                      const std::vector<std::string>& health) {
    auto gleich = [&](const std::vector<std::string>& liste) {
        return std::any_of(liste.begin(), liste.end(),
                           [&](const std::string& e) { return fassung_vergleichen(e, version) == Vergleich::gleich; });
    };
    return gleich(gesperrt) || gleich(health) || gleich(schlechte_fassungen_lesen());
}

ReleaseErgebnis openomsi_release_holen(Kern& kern, bool frisch) {
    FaireSperre::Halter sperre = kern.openomsi->release_sperre.nehmen();
    Uhr& uhr = *kern.uhr;
    if (!frisch) {
        auto puffer = kern.openomsi->release_puffer.kopie();
        if (puffer && uhr.jetzt() - puffer->zeit < RELEASE_PUFFERZEIT) return puffer->ergebnis;
    }

    const OpenomsiQuellen quellen = openomsi_quellen();
    auto klient = openomsi_client_bauen(quellen.testziel, uhr);

    HttpAntwort antwort = feed_holen(
        *klient, quellen.release, {{"Accept", "application/vnd.github+json"}, {"X-GitHub-Api-Version", "2022-11-28"}},
        RELEASE_ZEITLIMIT);
    if (!erfolg(antwort)) unlesbar("Status " + std::to_string(antwort.status));
    ReleaseErgebnis ergebnis{openomsi_release_lesen(feed_json(antwort, "Antwort"), quellen.download), false};

    std::vector<std::string> fassungen;  // a missing health.json lists nothing
    antwort = feed_holen(*klient, quellen.health, {}, HEALTH_ZEITLIMIT);
    if (antwort.status != 404) {
        if (!erfolg(antwort)) unlesbar("health.json Status " + std::to_string(antwort.status));
        json health = feed_json(antwort, "health.json");
        if (!bad_liste(health)) unlesbar("health.json ohne Liste");
        ergebnis.kaputt = health_enthaelt(health, ergebnis.release.version);
        fassungen = health_liste(health);
    }

    for (const auto& eintrag : schlechte_fassungen_lesen())
        if (fassung_vergleichen(eintrag, ergebnis.release.version) == Vergleich::gleich) ergebnis.kaputt = true;

    kern.openomsi->release_puffer.setzen(std::make_shared<const OpenomsiReleasePuffer>(ergebnis, uhr.jetzt()));
    kern.openomsi->health_fassungen.setzen(std::move(fassungen));
    return ergebnis;
}

}  // namespace tarnwick
