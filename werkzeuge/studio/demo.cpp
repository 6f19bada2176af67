#include "demo.hpp"

#include <string>

namespace studio {
namespace {

using nlohmann::json;

// The public status: account pages, both browser sign-in ways and an add-on switch that
// allows everything.
void stand(Server& server) {
    std::string basis = server.adresse();
    json links = {
        {"de", {{"profil", basis + "/konto/profil"}, {"passwort", basis + "/konto/passwort"},
                {"registrieren", basis + "/konto/registrieren"}}},
        {"en", {{"profil", basis + "/en/konto/profil"}, {"passwort", basis + "/en/konto/passwort"},
                {"registrieren", basis + "/en/konto/registrieren"}}},
    };
    json antwort = {
        {"links", links},
        {"steam", true},
        {"google", true},
        {"openomsi", {{"gesperrt", json::array()}, {"angebot", true}, {"start", true}, {"direkt", true}}},
    };
    server.setze("GET", "/konto/api/stand", Antwort::ok(antwort));
    server.setze("GET", "/en/konto/api/stand", Antwort::ok(antwort));
}

// A small cover picture per product, drawn in the product's colour.
std::string titelbild(const std::string& farbe, const std::string& text) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"360\" viewBox=\"0 0 640 360\">"
           "<rect width=\"640\" height=\"360\" fill=\"" + farbe + "\"/>"
           "<text x=\"320\" y=\"190\" font-family=\"sans-serif\" font-size=\"40\" fill=\"#fff\" "
           "text-anchor=\"middle\">" + text + "</text></svg>";
}

json produkt(Server& server, int id, const std::string& art, const std::string& status, const json& titel,
             const std::string& farbe) {
    std::string bild = "assets/katalog/" + std::to_string(id) + ".svg";
    Antwort svg;
    svg.body = titelbild(farbe, titel["de"].get<std::string>());
    svg.typ = "image/svg+xml";
    server.setze("GET", "/" + bild, svg);
    return {
        {"id", id},
        {"art", art},
        {"status", status},
        {"titel", titel},
        {"kurz", {{"de", "Ein Demo-Produkt des Studios."}, {"en", "A demo product of the studio."}}},
        {"einstieg", {{"de", "Zum Ausprobieren des Launchers."}, {"en", "For trying out the launcher."}}},
        {"rubrik", {{"de", art == "karte" ? "Karte" : "Erweiterung"}, {"en", art == "karte" ? "Map" : "Extension"}}},
        {"cover", bild},
        {"bilder", json::array({{{"klein", bild}, {"gross", bild}, {"alt", titel}}})},
        {"seite", server.adresse() + "/produkte/" + std::to_string(id)},
        {"teile", json::array({{{"titel", {{"de", "Überblick"}, {"en", "Overview"}}},
                                {"text", {{"de", "Straßen, Linien und Fahrpläne."},
                                          {"en", "Streets, lines and timetables."}}}}})},
        {"features", json::array({{{"de", "Drei Linien"}, {"en", "Three lines"}}})},
        {"aufEinenBlick", json::array({{{"de", "Tag und Nacht"}, {"en", "Day and night"}}})},
        {"installation", {{"de", "Starte OMSI 2 und wähle die Karte."}, {"en", "Start OMSI 2 and choose the map."}}},
        {"anforderungen", json::array({{{"name", "RAM"}, {"minimum", "8 GB"}, {"empfohlen", "16 GB"}}})},
        {"anforderungenHinweis", {{"de", "OMSI 2 wird benötigt."}, {"en", "OMSI 2 is required."}}},
        {"daten", json::array({{{"name", {{"de", "Größe"}, {"en", "Size"}}}, {"wert", "1,2 GB"}}})},
        {"dokumente", json::array()},
    };
}

void katalog(Server& server) {
    json produkte = json::array({
        produkt(server, 1, "karte", "erhaeltlich", {{"de", "Ostwalde"}, {"en", "Ostwalde"}}, "#2f6f5e"),
        produkt(server, 2, "karte", "vorbestellung", {{"de", "Hafenstadt Brinkum"}, {"en", "Brinkum Harbour"}},
                "#35598f"),
        produkt(server, 3, "erweiterung", "erhaeltlich", {{"de", "Nachtlinien"}, {"en", "Night lines"}}, "#6b3f8f"),
    });
    produkte[1]["erscheint"] = "2026-03-01";
    json antwort = {{"katalog", {{"produkte", produkte}, {"wurzel", server.adresse() + "/"}}}};
    server.setze("GET", "/konto/api/katalog", Antwort::ok(antwort));
}

}  // namespace

void demo_einrichten(Server& server) {
    stand(server);
    katalog(server);
}

}  // namespace studio
