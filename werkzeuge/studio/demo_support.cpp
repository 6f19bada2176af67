// The demo account's support tickets, kept in memory while `studio-server` runs.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "demo.hpp"

namespace studio {
namespace {

using nlohmann::json;

std::int64_t jetzt() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string hex(std::mt19937_64& zufall, std::size_t n) {
    static const char z[] = "0123456789abcdef";
    std::string aus;
    for (std::size_t i = 0; i < n; ++i) aus += z[zufall() % 16];
    return aus;
}

// Digits only (leading zeros allowed), else none.
std::optional<std::int64_t> zahl(const std::string& text) {
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(text);
}

struct Ticket {
    std::int64_t id;
    std::string betreff;
    std::string status = "offen";
    std::int64_t angelegt;
    json eintraege = json::array();
};

struct Tickets {
    std::mutex m;
    std::vector<Ticket> liste;
    std::int64_t naechste_id = 1;  // of tickets and entries alike, so later entries count higher
    std::mt19937_64 zufall{std::random_device{}()};
};

const char* status_name(const std::string& status, bool en) {
    if (status == "bearbeitung") return en ? "In progress" : "In Bearbeitung";
    if (status == "erledigt") return en ? "Done" : "Erledigt";
    return en ? "Open" : "Offen";
}

json kopf(const Ticket& t, bool en) {
    return {{"id", t.id},
            {"nummer", "T-" + std::to_string(1000 + t.id)},
            {"betreff", t.betreff},
            {"status", t.status},
            {"status_name", status_name(t.status, en)},
            {"angelegt", t.angelegt}};
}

json zeile(const Ticket& t, bool en) {
    json z = kopf(t, en);
    z.erase("angelegt");
    const json& letzter = t.eintraege.back();
    z["zuletzt"] = letzter["zeit"];
    z["letzte_art"] = letzter["art"];
    z["letzte_antwort"] = 0;
    for (const auto& e : t.eintraege)
        if (e["art"] == "antwort") z["letzte_antwort"] = e["id"];
    return z;
}

const json GRENZEN = {{"dateien", 5},
                      {"datei", 10485760},
                      {"arten", "PDF, JPG, PNG, TXT, DOC, DOCX, ODT, RTF, XLS, XLSX, ODS, CSV, LOG"},
                      {"betreff", 120},
                      {"text", 5000}};

json eintrag(Tickets& s, const std::string& art, const std::string& text, const std::vector<Teil>& dateien) {
    json anhaenge = json::array();
    for (const auto& d : dateien) anhaenge.push_back({{"kennung", hex(s.zufall, 32)}, {"name", d.dateiname}, {"groesse", d.inhalt.size()}});
    return {{"id", s.naechste_id++}, {"art", art}, {"zeit", jetzt()}, {"text", text}, {"anhaenge", anhaenge}};
}

// The files of a message and its refusal, if any.
std::optional<Antwort> nachricht_pruefen(const Anfrage& a, std::vector<Teil>& dateien, bool en) {
    for (const auto& t : a.teile)
        if (t.name == "dateien[]") dateien.push_back(t);
    if (a.parameterwert("text").empty())
        return Antwort::fehler("ticket", en ? "Please write a message." : "Bitte schreib eine Nachricht.", 422);
    if (dateien.size() > 5)
        return Antwort::fehler("ticket", en ? "At most 5 files per message." : "Höchstens 5 Dateien je Nachricht.", 422);
    for (const auto& d : dateien)
        if (d.inhalt.size() > 10485760)
            return Antwort::fehler("ticket", en ? "A file is larger than 10 MB." : "Eine Datei ist größer als 10 MB.", 422);
    return std::nullopt;
}

}  // namespace

void support_einrichten(Server& server, std::function<bool(const std::string&)> angemeldet) {
    auto s = std::make_shared<Tickets>();
    {
        Ticket t{s->naechste_id++, "Karte lädt nicht", "bearbeitung", jetzt() - 86400 * 3};
        t.eintraege.push_back(eintrag(*s, "kunde", "Ostwalde bleibt beim Laden bei 80 Prozent stehen.", {}));
        json antwort = eintrag(*s, "antwort", "Danke! Schick uns bitte die logfile.txt aus deinem OMSI-Ordner.", {});
        antwort["zeit"] = jetzt() - 86400;
        antwort["anhaenge"].push_back({{"kennung", hex(s->zufall, 32)}, {"name", "Anleitung.pdf"}, {"groesse", 48213}});
        t.eintraege.push_back(antwort);
        s->liste.push_back(std::move(t));
    }
    for (std::string sprache : {"", "/en"}) {
        const bool en = !sprache.empty();
        const std::string api = sprache + "/konto/api/";
        server.setze("GET", api + "support", [s, angemeldet, en](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::lock_guard l(s->m);
            json tickets = json::array();
            for (auto it = s->liste.rbegin(); it != s->liste.rend(); ++it) tickets.push_back(zeile(*it, en));
            return Antwort::ok({{"tickets", tickets}, {"grenzen", GRENZEN}});
        });
        // One ticket by its number.
        server.setze_praefix("GET", api + "support/", [s, angemeldet, en, api](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            const auto nummer = zahl(a.pfad.substr((api + "support/").size()));
            std::lock_guard l(s->m);
            for (const auto& t : s->liste)
                if (nummer == t.id)
                    return Antwort::ok({{"ticket", kopf(t, en)}, {"eintraege", t.eintraege}});
            return Antwort::fehler("ticket", en ? "There is no such ticket." : "Dieses Ticket gibt es nicht.", 404);
        });
        server.setze("POST", api + "support/neu", [s, angemeldet, en](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::vector<Teil> dateien;
            if (auto nein = nachricht_pruefen(a, dateien, en)) return *nein;
            const std::string betreff = a.parameterwert("betreff");
            if (betreff.empty())
                return Antwort::fehler("ticket", en ? "Please give a subject." : "Bitte gib einen Betreff an.", 422);
            std::lock_guard l(s->m);
            Ticket t{s->naechste_id++, betreff, "offen", jetzt()};
            t.eintraege.push_back(eintrag(*s, "kunde", a.parameterwert("text"), dateien));
            s->liste.push_back(t);
            return Antwort::ok({{"ticket", kopf(t, en)}, {"eintraege", t.eintraege}});
        });
        // A reply: "support/<nummer>/antworten".
        server.setze_praefix("POST", api + "support/", [s, angemeldet, en, api](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::string rest = a.pfad.substr((api + "support/").size());
            const std::string ende = "/antworten";
            if (rest.size() <= ende.size() || rest.compare(rest.size() - ende.size(), ende.size(), ende) != 0)
                return Antwort::fehler("unbekannt", "", 404);
            rest.resize(rest.size() - ende.size());
            std::vector<Teil> dateien;
            if (auto nein = nachricht_pruefen(a, dateien, en)) return *nein;
            std::lock_guard l(s->m);
            for (auto& t : s->liste)
                if (zahl(rest) == t.id) {
                    if (t.status == "erledigt")
                        return Antwort::fehler("ticket", en ? "This ticket is closed." : "Dieses Ticket ist geschlossen.", 422);
                    t.eintraege.push_back(eintrag(*s, "kunde", a.parameterwert("text"), dateien));
                    t.status = "offen";
                    return Antwort::ok({{"ticket", kopf(t, en)}, {"eintraege", t.eintraege}});
                }
            return Antwort::fehler("ticket", en ? "There is no such ticket." : "Dieses Ticket gibt es nicht.", 404);
        });
    }
}

}  // namespace studio
