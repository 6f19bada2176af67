#include "team.hpp"

#include <mutex>
#include <optional>

namespace studio {
namespace {

using nlohmann::json;

struct Team {
    std::mutex m;
    json konten = json::array({
        {{"id", 1}, {"name", "Dana Demo"}, {"mail", "demo@tarnwick.de"}, {"anmeldung", {"passwort", "browser"}},
         {"angelegt", 1767225600}, {"letzte_anmeldung", 1798761600}, {"inhalte", 2}, {"status", "aktiv"}},
        {{"id", 2}, {"name", ""}, {"mail", "gesperrt@example.org"}, {"anmeldung", json::array()},
         {"angelegt", 1767225600}, {"letzte_anmeldung", 0}, {"inhalte", 0}, {"status", "gesperrt"}},
    });
    json launcher = json::array({{{"id", 7}, {"name", "Tarnwick Launcher"}, {"weg", "passwort"},
                                  {"erstellt", 1767225600}, {"zuletzt", 1798761600}}});
    json ticket = {{"id", 40}, {"nummer", "T-0040"}, {"betreff", "Ostwalde startet nicht"}, {"konto", "Dana Demo"},
                   {"konto_id", 1}, {"mail", "demo@tarnwick.de"}, {"inhaber", ""}, {"sprache", "de"},
                   {"sprache_gewaehlt", false}, {"status", "offen"}, {"geaendert", 1798761600}, {"darf", true},
                   {"meins", false}};
    json eintraege = json::array({{{"art", "kunde"}, {"wer", "Dana Demo"}, {"zeit", 1798761600},
                                   {"text", "Die Karte lädt nicht.\nIm Log steht ein Fehler beim Laden."},
                                   {"anhaenge", json::array({{{"kennung", "4f0a9c2e7b1d48e6a35c90d2b7e1f640"},
                                                              {"name", "logfile.pdf"},
                                                              {"groesse", 18432}}})}}});
};

bool enthaelt(const std::string& text, const std::string& teil) {
    auto klein = [](std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    };
    return klein(text).find(klein(teil)) != std::string::npos;
}

std::string seite(const std::string& titel, const std::string& inhalt) {
    return "<!doctype html><html><head><meta charset=utf-8><title>" + titel +
           "</title><style>body{font:15px sans-serif;background:#10161d;color:#e8edf2;margin:24px}"
           "a{color:#8cc8ff}a,button{margin-right:12px}</style></head><body>" + inhalt + "</body></html>";
}

}  // namespace

void team_einrichten(Server& server, std::function<bool(const std::string& token)> angemeldet,
                     std::function<bool(const std::string& token)> ist_team) {
    auto team = std::make_shared<Team>();
    // Every staff request: a valid token of a staff account, else the server's refusal.
    auto pruefen = [angemeldet, ist_team](const Anfrage& a) -> std::optional<Antwort> {
        const std::string token = a.kopfwert("x-launcher-token");
        if (!angemeldet(token)) return Antwort::fehler("anmeldung", "", 401);
        if (!ist_team(token)) return Antwort::fehler("kein_admin", "", 403);
        return std::nullopt;
    };
    for (std::string sprache : {"", "/en"}) {
        const std::string api = sprache + "/konto/api/admin/";
        server.setze("GET", api + "kontenliste", [team, pruefen](const Anfrage& a) {
            if (auto nein = pruefen(a)) return *nein;
            std::lock_guard l(team->m);
            json liste = json::array();
            for (const auto& k : team->konten)
                if (enthaelt(k["name"], a.parameterwert("q")) || enthaelt(k["mail"], a.parameterwert("q")))
                    liste.push_back(k);
            return Antwort::ok({{"konten", liste}});
        });
        server.setze_praefix("GET", api + "konten/", [team, pruefen, api](const Anfrage& a) {
            if (auto nein = pruefen(a)) return *nein;
            const std::string id = a.pfad.substr((api + "konten/").size());
            std::lock_guard l(team->m);
            for (const auto& k : team->konten)
                if (std::to_string(k["id"].get<int>()) == id) {
                    json konto = k;
                    konto["mail_bestaetigt"] = true;
                    konto["sprache"] = "de";
                    const bool demo = k["id"] == 1;
                    return Antwort::ok(
                        {{"konto", konto},
                         {"inhalte", demo ? json::array({{{"name", "Ostwalde"}, {"version", "1.1"},
                                                          {"eingeloest_am", 1767225600}, {"bestellnummer", "B-1001"}}})
                                          : json::array()},
                         {"launcher", demo ? team->launcher : json::array()},
                         {"tickets", demo ? json::array({{{"id", 40}, {"nummer", team->ticket["nummer"]},
                                                          {"betreff", team->ticket["betreff"]},
                                                          {"status", team->ticket["status"]},
                                                          {"geaendert", team->ticket["geaendert"]}}})
                                          : json::array()},
                         {"verlauf", json::array({{{"zeit", 1767225600}, {"wer", "System"}, {"art", "angelegt"},
                                                   {"feld", ""}, {"neu", ""}, {"grund", ""}}})}});
                }
            return Antwort::fehler("unbekannt", "", 404);
        });
        server.setze_praefix("POST", api + "konten/", [team, pruefen](const Anfrage& a) {
            if (auto nein = pruefen(a)) return *nein;
            if (!a.pfad.ends_with("/launcher_ab")) return Antwort::fehler("unbekannt", "", 404);
            std::lock_guard l(team->m);
            json bleiben = json::array();
            for (const auto& g : team->launcher)
                if (std::to_string(g["id"].get<int>()) != a.parameterwert("geraet")) bleiben.push_back(g);
            team->launcher = bleiben;
            return Antwort::ok();
        });
        server.setze("GET", api + "tickets", [team, pruefen](const Anfrage& a) {
            if (auto nein = pruefen(a)) return *nein;
            std::lock_guard l(team->m);
            const json& t = team->ticket;
            const std::string status = a.parameterwert("status");
            json liste = json::array();
            if ((status.empty() || status == t["status"] || (status == "meine" && t["meins"] == true)) &&
                (enthaelt(t["betreff"], a.parameterwert("q")) || enthaelt(t["nummer"], a.parameterwert("q"))))
                liste.push_back({{"id", t["id"]}, {"nummer", t["nummer"]}, {"betreff", t["betreff"]},
                                 {"konto", t["konto"]}, {"status", t["status"]}, {"inhaber", t["inhaber"]},
                                 {"geaendert", t["geaendert"]}});
            return Antwort::ok({{"tickets", liste}, {"ich", "Team Tarnwick"}});
        });
        server.setze_praefix("GET", api + "tickets/", [team, pruefen, api](const Anfrage& a) {
            if (auto nein = pruefen(a)) return *nein;
            std::lock_guard l(team->m);
            if (a.pfad != api + "tickets/40") return Antwort::fehler("unbekannt", "", 404);
            return Antwort::ok({{"ticket", team->ticket}, {"eintraege", team->eintraege}, {"ich", "Team Tarnwick"}});
        });
        server.setze_praefix("POST", api + "tickets/", [team, pruefen, api](const Anfrage& a) {
            if (auto nein = pruefen(a)) return *nein;
            std::lock_guard l(team->m);
            if (a.pfad != api + "tickets/40/aktion") return Antwort::fehler("unbekannt", "", 404);
            const std::string aktion = a.parameterwert("aktion");
            json& t = team->ticket;
            if (aktion == "uebernehmen") {
                t["inhaber"] = "Team Tarnwick";
                t["meins"] = true;
                t["status"] = "bearbeitung";
                if (!a.parameterwert("sprache").empty()) {
                    t["sprache"] = a.parameterwert("sprache");
                    t["sprache_gewaehlt"] = true;
                }
            } else if (aktion == "freigeben") {
                t["inhaber"] = "";
                t["meins"] = false;
            } else if (aktion == "status") {
                t["status"] = a.parameterwert("status");
            } else if (aktion == "sprache") {
                t["sprache"] = a.parameterwert("sprache");
                t["sprache_gewaehlt"] = true;
            } else if (aktion == "antworten" || aktion == "notiz") {
                if (a.parameterwert("text").empty()) return Antwort::fehler("text", "Bitte einen Text eingeben.", 422);
                team->eintraege.push_back({{"art", aktion == "notiz" ? "notiz" : "team"}, {"wer", "Team Tarnwick"},
                                           {"zeit", 1798765200}, {"text", a.parameterwert("text")},
                                           {"anhaenge", json::array()}});
            } else {
                return Antwort::fehler("unbekannt", "", 400);
            }
            return Antwort::ok({{"ticket", t}, {"eintraege", team->eintraege}, {"ich", "Team Tarnwick"}});
        });
    }

    // The staff panel's own pages, as the web view loads them (the panel has its own sign-in;
    // the demo shows its pages to anyone).
    const std::string basis = server.adresse();
    server.setze("GET", TEAM_SEITE, [basis](const Anfrage&) {
        Antwort a;
        a.typ = "text/html; charset=utf-8";
        a.body = seite(
            "Discord",
            "<h1>Discord</h1>"
            "<p>Zähler: <b id=zaehler>0</b> <button id=zaehlen onclick=\"zaehler.textContent=+zaehler.textContent+1\">"
            "+1</button></p>"
            "<p>Speicher: <b id=speicher></b></p>"
            "<p><a id=innen href=\"/admin/discord/zweite\">Zweite Seite</a>"
            "<a id=aussen href=\"" + basis + "/konto/profil\">Profil</a>"
            "<a id=mail href=\"mailto:team@tarnwick.de\">Mail</a>"
            "<button id=fenster onclick=\"window.open('/admin/discord/zweite','_blank')\">Fenster</button></p>"
            "<script>speicher.textContent=localStorage.getItem('wert')||'leer';"
            "localStorage.setItem('wert','team')</script>");
        return a;
    });
    server.setze_praefix("GET", std::string(TEAM_SEITE) + "/", [](const Anfrage& a) {
        Antwort antwort;
        antwort.typ = "text/html; charset=utf-8";
        antwort.body = seite("Discord", std::string("<h1 id=titel>") + (a.pfad.ends_with("/zweite") ? "Zweite Seite" : "Seite") +
                                            "</h1><p><a id=zurueck href=\"/admin/discord\">Zurück</a></p>");
        return antwort;
    });
}

}  // namespace studio
