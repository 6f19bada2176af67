#include "rahmen/oeffnen.hpp"

#include <vector>

#include "grundlage/adresse.hpp"
#include "server/api.hpp"
#include "kern/zwischenordner.hpp"
#include "kanal/befehle.hpp"
#include "grundlage/dateien.hpp"
#include "kern/kern.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

enum class Umfang {
    wurzel,      // the site's root alone
    unterhalb,   // any path that begins with the place's path, which ends with "/"
    projekt,     // the place's path itself or any path below it
};

struct Ort {
    std::string adresse;
    Umfang umfang;
};

// Scheme and authority compare whole and byte for byte, so a longer host, another port or
// a user part before "@" never passes; paths compare by whole segments.
bool passt(const Adressabschnitte& a, const Ort& ort) {
    auto o = adresse_abschnitte(ort.adresse);
    if (!o || a.schema != o->schema || a.autoritaet != o->autoritaet) return false;
    switch (ort.umfang) {
        case Umfang::wurzel: return (a.pfad.empty() || a.pfad == "/") && a.rest.empty();
        case Umfang::unterhalb: return a.pfad.starts_with(o->pfad);
        case Umfang::projekt:
            return a.pfad == o->pfad || (a.pfad.starts_with(o->pfad) && a.pfad.substr(o->pfad.size()).starts_with("/"));
    }
    return false;
}

// ".." anywhere, a dot also when written as %2e (a browser reads ".%2e" as "..").
bool zwei_punkte(std::string_view adresse) {
    std::string punkte;
    for (std::size_t i = 0; i < adresse.size(); ++i) {
        if (adresse[i] == '%' && i + 2 < adresse.size() && adresse[i + 1] == '2' &&
            (adresse[i + 2] == 'e' || adresse[i + 2] == 'E')) {
            punkte += '.';
            i += 2;
        } else {
            punkte += adresse[i];
        }
    }
    return punkte.find("..") != std::string::npos;
}

}  // namespace

bool adresse_erlaubt(std::string_view adresse, std::string_view server) {
    if (!ohne_steuerzeichen(adresse) || zwei_punkte(adresse)) return false;
    auto teile = adresse_abschnitte(adresse);
    if (!teile) return false;
    const Ort orte[] = {
        {std::string(STRIPE_SEITE), Umfang::wurzel},
        {std::string(server) + "/", Umfang::unterhalb},
        {eingebauter_server() + "/", Umfang::unterhalb},
        {std::string(OPENOMSI_SEITE), Umfang::unterhalb},
        {std::string(OPENOMSI_QUELLE), Umfang::projekt},
    };
    for (const auto& ort : orte)
        if (passt(*teile, ort)) return true;
    return false;
}

std::optional<std::string> dokument_name(std::string_view pfad) {
    if (!pfad.starts_with(DOKUMENT_PRAEFIX) || pfad.size() > 136) return std::nullopt;
    std::string_view name = pfad.substr(DOKUMENT_PRAEFIX.size());
    if (name.size() < 4 || !ascii_gleich(name.substr(name.size() - 4), ".pdf")) return std::nullopt;
    if (name.find("..") != std::string_view::npos) return std::nullopt;
    for (char c : name)
        if (!dateinamenzeichen(c)) return std::nullopt;
    return std::string(name);
}

void adresse_oeffnen(Kern& kern, const std::string& adresse) {
    if (!adresse_erlaubt(adresse, kern.api->adresse)) throw fehler_code("adresse");
    try {
        system_oeffnen(kern, adresse);
    } catch (const std::exception& e) {
        throw fehler_aus("oeffnen", e);
    }
}

void dokument_oeffnen(Kern& kern, const std::string& pfad) {
    auto name = dokument_name(pfad);
    if (!name) throw fehler_code("unbekannt");

    // The server's own document store: no language prefix, no device token.
    HttpAnfrage anfrage;
    anfrage.adresse = kern.api->adresse + "/" + pfad;
    anfrage.zeitlimit = ANFRAGE_ZEITLIMIT;
    anfrage.grenze = DOKUMENT_GRENZE;
    HttpAntwort antwort = kern.api->client->senden(anfrage);
    if (antwort.status < 200 || antwort.status > 299) throw fehler_code("dokument");
    // Whatever the declared type, only a PDF is stored; a JSON error body is none.
    if (antwort.zu_gross || antwort.koerper.size() < 4 || !antwort.koerper.starts_with("%PDF"))
        throw fehler_code("dokument");

    zwischendatei_oeffnen(kern, DOKUMENTE_ORDNER, *name, antwort.koerper);
}

namespace {

struct AdresseArgumente {
    std::string adresse;
    static constexpr auto felder() { return std::tuple{feld("adresse", &AdresseArgumente::adresse)}; }
};

struct DokumentArgumente {
    std::string pfad;
    static constexpr auto felder() { return std::tuple{feld("pfad", &DokumentArgumente::pfad)}; }
};

}  // namespace

std::vector<Befehl> oeffnen_befehle() {
    return {
        {.name = "adresse_oeffnen",
         .koerper = koerper([](Kern& k, const AdresseArgumente& a) { adresse_oeffnen(k, a.adresse); })},
        {.name = "dokument_oeffnen",
         .koerper = koerper([](Kern& k, const DokumentArgumente& a) { dokument_oeffnen(k, a.pfad); })},
    };
}

}  // namespace tarnwick
