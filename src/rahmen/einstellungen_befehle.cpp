#include "rahmen/einstellungen_befehle.hpp"

#include <system_error>

#include "kanal/befehle.hpp"
#include "kern/einstellungen.hpp"
#include "kern/kern.hpp"
#include "grundlage/pfad.hpp"
#include "plattform/dateisystem.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

// The trimmed text, or none when nothing is left.
std::optional<std::string> getrimmt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::string_view t = trimmen(*text);
    if (t.empty()) return std::nullopt;
    return std::string(t);
}

}  // namespace

Einstellungen einstellungen_normalisieren(Einstellungen neu, const std::string& sprache_bisher, Pfadstil stil) {
    if (neu.sprache != "de" && neu.sprache != "en") neu.sprache = sprache_bisher;
    if (auto pfad = getrimmt(neu.omsi_pfad)) {
        std::string ohne = pfad_ohne_endtrenner(*pfad, stil);
        neu.omsi_pfad = ohne.empty() ? std::nullopt : std::optional<std::string>(std::move(ohne));
    } else {
        neu.omsi_pfad.reset();
    }
    neu.zwischen_ordner = getrimmt(neu.zwischen_ordner);
    return neu;
}

namespace {

// Why `pfad` cannot be stored as a folder, or none when it can.
std::optional<std::string> ordner_mangel(std::string_view pfad, Pfadstil stil) {
    if (pfad.size() > plattform::laengster_pfad()) return "longer than the system's longest path";
    if (!pfadtext_gueltig(pfad)) return "not valid text for a path";
    if (!pfad_absolut(pfad, stil)) return "not an absolute path";
    return std::nullopt;
}

void ordner_pruefen(const std::optional<std::string>& pfad, const char* code, Pfadstil stil) {
    if (!pfad || trimmen(*pfad).empty()) return;
    if (auto mangel = ordner_mangel(*pfad, stil)) throw fehler_mit_text(code, *mangel);
}

}  // namespace

void einstellungen_ordner_pruefen(const Einstellungen& neu, const Einstellungen& bisher, Pfadstil stil) {
    ordner_pruefen(neu.omsi_pfad, "omsi_pfad", stil);
    ordner_pruefen(neu.zwischen_ordner, "zwischen_ordner", stil);
    // The add-on's folder only passes through this page; a stored one that an older version
    // kept must not block every other save.
    if (neu.openomsi_pfad != bisher.openomsi_pfad) ordner_pruefen(neu.openomsi_pfad, "openomsi_ordner", stil);
}

geordnet einstellungen_setzen(Kern& kern, const Einstellungen& eingang) {
    Einstellungen neu = kern.einstellungen->aendern([&](const Einstellungen& bisher) {
        Einstellungen e = einstellungen_normalisieren(eingang, bisher.sprache);
        einstellungen_ordner_pruefen(e, bisher);
        if (e.zwischen_ordner) {
            if (auto ec = plattform::ordner_anlegen(pfad_aus_text(*e.zwischen_ordner)))
                throw fehler_aus("zwischen_ordner", ec);
        }
        return e;
    });

    geordnet aus = geordnet::object();
    aus["einstellungen"] = einstellungen_wert(neu);
    aus["omsi"] = geordnet_aus(omsi_ordner_schreiben(omsi_ordner_stand(kern)));
    aus["zwischen_ordner"] = pfad_text(zwischen_ordner_bestimmen(kern.daten, neu));
    return aus;
}

namespace {

// The chosen folder as text, or null when the user cancels. The dialog opens in `beginn`
// only when that is an existing folder (links followed).
struct OrdnerArgumente {
    std::optional<std::string> beginn;
    static constexpr auto felder() { return std::tuple{feld("beginn", &OrdnerArgumente::beginn)}; }
};

struct SetzenArgumente {
    Einstellungen neu;
    static constexpr auto felder() { return std::tuple{feld("neu", &SetzenArgumente::neu, einstellungen_lesen)}; }
};

Erfolg ordner_waehlen(App& app, const OrdnerArgumente& a) {
    std::optional<std::filesystem::path> beginn;
    if (const auto& text = a.beginn; text && pfadtext_gueltig(*text) && !text->empty()) {
        std::error_code ec;
        auto pfad = pfad_aus_text(*text);
        if (std::filesystem::is_directory(pfad, ec)) beginn = std::move(pfad);
    }
    std::optional<std::filesystem::path> gewaehlt;
    try {
        gewaehlt = app.ordner_dialog(beginn);
    } catch (const std::exception& e) {
        throw fehler_aus("intern", e);
    }
    if (!gewaehlt) return nullptr;
    return json(pfad_text(*gewaehlt));
}

}  // namespace

std::vector<Befehl> einstellungen_befehle() {
    return {
        {.name = "einstellungen_setzen",
         .koerper = koerper([](Kern& k, const SetzenArgumente& a) { return einstellungen_setzen(k, a.neu); })},
        {.name = "ordner_waehlen", .koerper = koerper(ordner_waehlen)},
    };
}

}  // namespace tarnwick
