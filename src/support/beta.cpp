#include "support/beta.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "grundlage/dateien.hpp"
#include "grundlage/fehler.hpp"
#include "grundlage/pfad.hpp"
#include "kern/einstellungen.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/system.hpp"
#include "server/api.hpp"
#include "support/screenshots.hpp"

namespace tarnwick {

namespace fs = std::filesystem;

std::optional<std::string_view> bild_endung(std::span<const std::uint8_t> b) {
    auto beginnt = [&](std::size_t ab, std::string_view zeichen) {
        return b.size() >= ab + zeichen.size() && std::memcmp(b.data() + ab, zeichen.data(), zeichen.size()) == 0;
    };
    if (beginnt(0, "\x89PNG\r\n\x1A\n")) return "png";
    if (beginnt(0, "\xFF\xD8\xFF")) return "jpg";
    if (b.size() >= 12 && beginnt(0, "RIFF") && beginnt(8, "WEBP")) return "webp";
    if (beginnt(0, "BM")) return "bmp";
    return std::nullopt;
}

namespace {

std::span<const std::uint8_t> bytes_von(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// What the user may hand in: PNG, JPEG or WebP.
bool sendbar(std::optional<std::string_view> art) { return art && *art != "bmp"; }

bool kennung_gueltig(std::string_view k) {
    return k.size() == 24 && std::all_of(k.begin(), k.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

}  // namespace

bool konto_beta(const Kern& kern) {
    if (!token_lesen(kern)) return false;
    auto konto = json_lesen(kern.daten / "konto.json");
    if (!konto || !konto->is_object()) return false;
    auto it = konto->find("beta");
    return it != konto->end() && it->is_boolean() && it->get<bool>();
}

std::string beta_zugang(const Kern& kern) {
    if (!konto_beta(kern)) throw fehler_code("beta_kein_beta");
    auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    return *token;
}

namespace {

json abrufen(Kern& kern, const std::string& pfad) {
    const std::string token = beta_zugang(kern);
    const std::string sprache = sprache_lesen(kern);
    return mit_anmeldung(kern, token, [&] { return api_abrufen(*kern.api, sprache, token, pfad); });
}

json mehrteilig(Kern& kern, const std::string& token, const std::string& pfad, const Felder& felder,
                std::optional<Bild> bild) {
    const std::string sprache = sprache_lesen(kern);
    return mit_anmeldung(kern, token,
                         [&] { return api_mehrteilig(*kern.api, sprache, token, pfad, felder, std::move(bild)); });
}

}  // namespace

json beta_stand(Kern& kern) { return abrufen(kern, "beta"); }

json beta_meldungen(Kern& kern, std::optional<std::uint32_t> seite) {
    std::uint32_t s = std::clamp<std::uint32_t>(seite.value_or(1), 1, 100000);
    return abrufen(kern, "beta/meldungen?seite=" + std::to_string(s) + "&je=20");
}

json beta_meldung(Kern& kern, std::uint64_t id) { return abrufen(kern, "beta/meldungen/" + std::to_string(id)); }

Bildbytes beta_meldung_bild(Kern& kern, std::uint64_t id, bool klein) {
    const std::string token = beta_zugang(kern);
    HttpAnfrage a;
    // Never below "/en": the images have one address in every language.
    a.adresse = api_adresse(*kern.api, "", "beta/meldungen/" + std::to_string(id) + (klein ? "/klein" : "/bild"));
    a.kopf.emplace_back("X-Launcher-Token", token);
    a.zeitlimit = BETA_BILD_ZEITLIMIT;
    a.grenze = BETA_LESE_GRENZE;
    return mit_anmeldung(kern, token, [&] {
        HttpAntwort r = kern.api->client->senden(a);
        if (r.status >= 200 && r.status <= 299) {
            if (r.zu_gross || !bild_endung(bytes_von(r.koerper))) throw fehler_code("server");
            return Bildbytes(r.koerper.begin(), r.koerper.end());
        }
        api_antwort(r);
        throw fehler_code("server");  // "ok" but no image
    });
}

json beta_senden(Kern& kern, const Betameldung& m) {
    const std::string token = beta_zugang(kern);
    std::optional<Bild> bild;
    if (m.bild) {
        Bildbytes bytes = beta_bild_holen(kern, *m.bild, false);
        auto art = bild_endung(bytes);
        if (!sendbar(art)) throw fehler_code("beta_bild_typ");
        if (bytes.size() > BETA_BILD_GRENZE) throw fehler_code("beta_bild_gross");
        bild = Bild{"screenshot." + std::string(*art), std::string(bytes.begin(), bytes.end())};
    } else if (!m.id) {
        throw fehler_code("beta_bild_fehlt");
    }
    const std::string pfad = m.id ? "beta/meldungen/" + std::to_string(*m.id) : std::string("beta/meldungen");
    json antwort = mehrteilig(kern, token, pfad, {{"linie", std::to_string(m.linie)}, {"text", m.text}}, std::move(bild));
    if (m.bild) kern.support->beta.bytes_entfernen(*m.bild);
    return antwort;
}

json beta_loeschen(Kern& kern, std::uint64_t id) {
    const std::string token = beta_zugang(kern);
    return mehrteilig(kern, token, "beta/meldungen/" + std::to_string(id) + "/loeschen", {}, std::nullopt);
}

void beta_bild_merken(Kern& kern, const std::string& kennung, BetaBild eintrag) {
    kern.support->beta.merken(kennung, std::move(eintrag));
}

Bildbytes beta_bild_holen(Kern& kern, const std::string& kennung, bool klein) {
    if (!kennung_gueltig(kennung)) throw fehler_code("unbekannt");
    auto eintrag = kern.support->beta.finden(kennung);
    if (!eintrag) throw fehler_code("beta_bild_weg");
    if (auto* bytes = std::get_if<std::shared_ptr<const Bildbytes>>(&*eintrag)) return **bytes;
    const auto& datei = std::get<BetaDatei>(*eintrag);
    const fs::path& pfad = klein && datei.vorschau ? *datei.vorschau : datei.pfad;
    std::error_code ec;
    const auto groesse = fs::file_size(pfad, ec);
    if (ec) throw fehler_code("beta_bild_weg");
    if (groesse == 0 || groesse > BETA_LESE_GRENZE) throw fehler_code("beta_bild_gross");
    auto inhalt = datei_lesen(pfad, BETA_LESE_GRENZE);
    if (!inhalt) throw fehler_code("beta_bild_weg");
    if (!bild_endung(bytes_von(*inhalt))) throw fehler_code("beta_bild_typ");
    return Bildbytes(inhalt->begin(), inhalt->end());
}

std::optional<fs::path> beta_bild_dialog(App& app) {
    auto gewaehlt = app.dateien_dialog({"Screenshot", {"png", "jpg", "jpeg", "webp"}}, false);
    if (gewaehlt.empty()) return std::nullopt;
    return gewaehlt.front();
}

geordnet beta_bild_ablegen(Kern& kern, Roh roh) {
    if (!konto_beta(kern)) throw fehler_code("beta_kein_beta");
    if (!roh.bytes) throw fehler_code("unbekannt");
    Bildbytes& bytes = *roh.bytes;
    if (bytes.empty()) throw fehler_code("beta_bild_fehlt");
    if (bytes.size() > BETA_BILD_GRENZE) throw fehler_code("beta_bild_gross");
    if (!sendbar(bild_endung(bytes))) throw fehler_code("beta_bild_typ");
    const std::string kennung = zufall_hex(12);
    const std::uint64_t groesse = bytes.size();
    beta_bild_merken(kern, kennung, std::make_shared<const Bildbytes>(std::move(bytes)));
    geordnet aus = geordnet::object();
    aus["kennung"] = kennung;
    aus["groesse"] = groesse;
    return aus;
}

Erfolg beta_bild_waehlen(App& app, Kern& kern) {
    if (!konto_beta(kern)) throw fehler_code("beta_kein_beta");
    std::optional<fs::path> pfad;
    if (testmodus() && plattform::umgebung_gesetzt("LAUNCHER_BETA_DATEI")) {
        pfad = pfad_aus_text(plattform::umgebung_text("LAUNCHER_BETA_DATEI").value_or(""));
    } else {
        try {
            pfad = beta_bild_dialog(app);
        } catch (const std::exception& e) {
            throw fehler_aus("intern", e);
        }
        if (!pfad) return nullptr;
    }
    std::error_code ec;
    const auto groesse = fs::file_size(*pfad, ec);
    if (ec || groesse == 0) throw fehler_code("beta_bild_fehlt");
    if (groesse > BETA_BILD_GRENZE) throw fehler_code("beta_bild_gross");
    std::uint8_t anfang[16];
    std::size_t gelesen = 0;
    {
        auto datei = plattform::Lesedatei::oeffnen(*pfad, ec);
        if (datei) gelesen = datei->lesen(anfang, sizeof anfang, ec);
        if (!datei || ec) throw fehler_code("beta_bild_typ");
    }
    if (!sendbar(bild_endung({anfang, gelesen}))) throw fehler_code("beta_bild_typ");
    const std::string kennung = zufall_hex(12);
    const std::string name = pfad_text(pfad->filename());
    beta_bild_merken(kern, kennung, BetaDatei{*pfad, std::nullopt});
    geordnet aus = geordnet::object();
    aus["kennung"] = kennung;
    aus["name"] = name;
    aus["groesse"] = groesse;
    return aus;
}

Bildbytes beta_bild_lesen(Kern& kern, const std::string& kennung, bool klein) {
    if (!konto_beta(kern)) throw fehler_code("beta_kein_beta");
    return beta_bild_holen(kern, kennung, klein);
}

namespace {

struct SeiteArgumente {
    std::optional<std::uint32_t> seite;
    static constexpr auto felder() { return std::tuple{feld("seite", &SeiteArgumente::seite)}; }
};
struct IdArgumente {
    std::uint64_t id = 0;
    static constexpr auto felder() { return std::tuple{feld("id", &IdArgumente::id)}; }
};
struct BildArgumente {
    std::uint64_t id = 0;
    bool klein = false;
    static constexpr auto felder() { return std::tuple{feld("id", &BildArgumente::id), feld("klein", &BildArgumente::klein)}; }
};
struct LesenArgumente {
    std::string kennung;
    bool klein = false;
    static constexpr auto felder() {
        return std::tuple{feld("kennung", &LesenArgumente::kennung), feld("klein", &LesenArgumente::klein)};
    }
};

}  // namespace

std::vector<Befehl> beta_befehle() {
    return {
        {.name = "beta_stand", .koerper = koerper([](Kern& k) { return beta_stand(k); })},
        {.name = "beta_meldungen",
         .koerper = koerper([](Kern& k, const SeiteArgumente& a) { return beta_meldungen(k, a.seite); })},
        {.name = "beta_meldung", .koerper = koerper([](Kern& k, const IdArgumente& a) { return beta_meldung(k, a.id); })},
        {.name = "beta_meldung_bild",
         .koerper = koerper([](Kern& k, const BildArgumente& a) { return beta_meldung_bild(k, a.id, a.klein); })},
        {.name = "beta_senden", .koerper = koerper([](Kern& k, const Betameldung& m) { return beta_senden(k, m); })},
        {.name = "beta_loeschen",
         .koerper = koerper([](Kern& k, const IdArgumente& a) { return beta_loeschen(k, a.id); })},
        {.name = "beta_bild_ablegen", .koerper = koerper([](Kern& k, Roh r) { return beta_bild_ablegen(k, std::move(r)); })},
        {.name = "beta_bild_waehlen", .koerper = koerper(beta_bild_waehlen)},
        {.name = "beta_bild_lesen",
         .koerper = koerper([](Kern& k, const LesenArgumente& a) { return beta_bild_lesen(k, a.kennung, a.klein); })},
        {.name = "beta_screenshots", .koerper = koerper([](Kern& k) { return beta_screenshots(k); })},
    };
}

}  // namespace tarnwick
