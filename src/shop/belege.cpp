#include "shop/belege.hpp"

#include "grundlage/base64.hpp"
#include "grundlage/json.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "kern/kern.hpp"
#include "kern/zwischenordner.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"

namespace tarnwick {

std::optional<std::string> beleg_weg(std::string_view art, std::uint64_t kauf, std::uint64_t nr) {
    if (art == "rechnung") return "bestellung/" + std::to_string(kauf) + "/rechnung/" + std::to_string(nr);
    if (art == "vertrag") return "bestellung/" + std::to_string(kauf) + "/vertrag";
    return std::nullopt;
}

std::string beleg_dateiname(std::string_view vorschlag, std::uint64_t kauf) {
    std::string name = dateiname_saeubern(vorschlag);
    if (name.size() >= 5 && name.size() <= 119 && ascii_gleich(std::string_view(name).substr(name.size() - 4), ".pdf") &&
        name.find("..") == std::string::npos)
        return name;
    return "Beleg_" + std::to_string(kauf) + ".pdf";
}

void kasse_pdf(Kern& kern, std::uint64_t kauf, const std::string& art, std::optional<std::uint64_t> nr) {
    auto weg = beleg_weg(art, kauf, nr.value_or(0));
    if (!weg) throw fehler_code("unbekannt");
    json antwort = angemeldet_anfragen(kern, [&](const std::string& sprache, const std::string& token) {
        return api_kasse(*kern.api, sprache, token, *weg, std::nullopt);
    });

    auto bytes = base64_lesen(text_oder_leer(antwort, "daten"));
    if (!bytes) throw fehler_code("server");
    if (bytes->size() < 4 || !bytes->starts_with("%PDF") || bytes->size() > BELEG_GRENZE) throw fehler_code("dokument");

    zwischendatei_oeffnen(kern, DOKUMENTE_ORDNER, beleg_dateiname(text_oder_leer(antwort, "name"), kauf), *bytes);
}

namespace {

struct KassePdfArgumente {
    std::uint64_t kauf = 0;
    std::string art;
    std::optional<std::uint64_t> nr;
    static constexpr auto felder() {
        return std::tuple{feld("kauf", &KassePdfArgumente::kauf), feld("art", &KassePdfArgumente::art),
                          feld("nr", &KassePdfArgumente::nr)};
    }
};

}  // namespace

std::vector<Befehl> belege_befehle() {
    return {
        {.name = "kasse_pdf",
         .koerper = koerper([](Kern& k, const KassePdfArgumente& a) { kasse_pdf(k, a.kauf, a.art, a.nr); })},
    };
}

}  // namespace tarnwick
