// The demo account's support tickets, kept in memory while `studio-server` runs.
#include <algorithm>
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

// Whole seconds since the start of 1970. Times in the past are made by subtracting multiples of
// 86400, the seconds of a day.
std::int64_t jetzt() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Each digit takes one draw and so advances the generator. Once the handlers run, the caller must
// hold the mutex that guards it.
std::string hex(std::mt19937_64& zufall, std::size_t n) {
    static const char z[] = "0123456789abcdef";
    std::string aus;
    for (std::size_t i = 0; i < n; ++i) aus += z[zufall() % 16];
    return aus;
}

// Digits only (leading zeros allowed), else none.
std::optional<std::int64_t> zahl(const std::string& text) {
    // The empty text needs its own test, since the search for a non-digit finds nothing in it and
    // stoll would throw. At most 12 digits keep stoll far from overflowing. "007" gives 7, while
    // "-1", "+5" and " 5" give none.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(text);
}

// Tickets are built with positional braces, so the order of the first four fields matters;
// `eintraege` is left out there and starts as an empty array. A ticket gets its first entry before
// it joins the list, which zeile() relies on.
struct Ticket {
    std::int64_t id;
    std::string betreff;
    std::string status = "offen";
    std::int64_t angelegt;
    json eintraege = json::array();
};

// The one store behind the handlers of both languages, which share it through a shared_ptr.
// Handlers take `m` before they touch the list, the counter or the generator.
struct Tickets {
    std::mutex m;
    std::vector<Ticket> liste;
    std::int64_t naechste_id = 1;  // of tickets and entries alike, so later entries count higher
    std::mt19937_64 zufall{std::random_device{}()};
};

// A status other than the two tested here reads as open, so a new status needs its own line. The
// results are string literals and stay valid for the whole run.
const char* status_name(const std::string& status, bool en) {
    if (status == "bearbeitung") return en ? "In progress" : "In Bearbeitung";
    if (status == "erledigt") return en ? "Done" : "Erledigt";
    return en ? "Open" : "Offen";
}

// The part that list and detail answers have in common. "nummer" is for display, T-1001 for id 1,
// while the addresses take the plain id.
json kopf(const Ticket& t, bool en) {
    return {{"id", t.id},
            {"nummer", "T-" + std::to_string(1000 + t.id)},
            {"betreff", t.betreff},
            {"status", t.status},
            {"status_name", status_name(t.status, en)},
            {"angelegt", t.angelegt}};
}

// The list form of a ticket: kopf() without the creation time, plus time and kind of the newest
// entry. The ticket must hold at least one entry, because back() on an empty array is undefined.
json zeile(const Ticket& t, bool en) {
    json z = kopf(t, en);
    z.erase("angelegt");
    const json& letzter = t.eintraege.back();
    z["zuletzt"] = letzter["zeit"];
    z["letzte_art"] = letzter["art"];
    // Stays 0 when the staff has not replied yet; ids start at 1, so 0 cannot be mistaken for an
    // entry.
    z["letzte_antwort"] = 0;
    // Runs to the end without a break, so the last reply wins. Entries are appended with rising
    // ids, which makes it the newest: entries 2 (kunde) and 3 (antwort) give 3.
    for (const auto& e : t.eintraege)
        if (e["art"] == "antwort") z["letzte_antwort"] = e["id"];
    return z;
}

// Sent along with the ticket list so that the launcher knows the limits. The 5 files and the
// 10485760 bytes (10 * 1024 * 1024) stand again as literals in nachricht_pruefen, and both places
// have to change together.
const json GRENZEN = {{"dateien", 5},
                      {"datei", 10485760},
                      {"arten", "PDF, JPG, PNG, TXT, DOC, DOCX, ODT, RTF, XLS, XLSX, ODS, CSV, LOG"},
                      {"betreff", 120},
                      {"text", 5000}};

// Builds an entry but leaves appending it to the caller. It draws from the shared counter and
// generator, so the caller holds s.m, except during setup, when no handler exists yet.
json eintrag(Tickets& s, const std::string& art, const std::string& text, const std::vector<Teil>& dateien) {
    // Made an array from the start, so that a message without files carries [] and not null.
    json anhaenge = json::array();
    // Name, size and a fresh 32-digit identifier are kept of a file; its bytes are not stored.
    for (const auto& d : dateien) anhaenge.push_back({{"kennung", hex(s.zufall, 32)}, {"name", d.dateiname}, {"groesse", d.inhalt.size()}});
    return {{"id", s.naechste_id++}, {"art", art}, {"zeit", jetzt()}, {"text", text}, {"anhaenge", anhaenge}};
}

// The files of a message and its refusal, if any.
std::optional<Antwort> nachricht_pruefen(const Anfrage& a, std::vector<Teil>& dateien, bool en) {
    // Copies the file parts out for the caller, who hands them on to eintrag(). This happens
    // before the checks, so `dateien` is filled even when the message is refused.
    for (const auto& t : a.teile)
        if (t.name == "dateien[]") dateien.push_back(t);
    // The text is required even if files are attached, and it is the first thing to be complained
    // about.
    if (a.parameterwert("text").empty())
        return Antwort::fehler("ticket", en ? "Please write a message." : "Bitte schreib eine Nachricht.", 422);
    // Five files pass, six are refused.
    if (dateien.size() > 5)
        return Antwort::fehler("ticket", en ? "At most 5 files per message." : "Höchstens 5 Dateien je Nachricht.", 422);
    // The limit itself is allowed: a file of 10485760 bytes passes, one byte more is refused.
    for (const auto& d : dateien)
        if (d.inhalt.size() > 10485760)
            return Antwort::fehler("ticket", en ? "A file is larger than 10 MB." : "Eine Datei ist größer als 10 MB.", 422);
    // No value means accepted; callers return the contained answer otherwise.
    return std::nullopt;
}

}  // namespace

// Fills the store with two sample tickets, then registers the handlers. The samples need no lock,
// because nothing else can reach the store before the first handler is registered.
void support_einrichten(Server& server, std::function<bool(const std::string&)> angemeldet) {
    // The handlers capture this pointer by value, which keeps the store alive after this function
    // has returned.
    auto s = std::make_shared<Tickets>();
    {
        // Ids are shared with the entries: this ticket becomes 1 and its entries 2 and 3, so the
        // second ticket starts at 4.
        Ticket t{s->naechste_id++, "Karte lädt nicht", "bearbeitung", jetzt() - 86400 * 3};
        t.eintraege.push_back(eintrag(*s, "kunde", "Ostwalde bleibt beim Laden bei 80 Prozent stehen.", {}));
        json antwort = eintrag(*s, "antwort", "Danke! Schick uns bitte die logfile.txt aus deinem OMSI-Ordner.", {});
        // eintrag() stamps the current time, so the sample reply is moved back by a day
        // afterwards.
        antwort["zeit"] = jetzt() - 86400;
        // A sample attachment that consists of its description alone, in the same shape that
        // eintrag() gives to real ones.
        antwort["anhaenge"].push_back({{"kennung", hex(s->zufall, 32)}, {"name", "Anleitung.pdf"}, {"groesse", 48213}});
        t.eintraege.push_back(antwort);
        s->liste.push_back(std::move(t));
    }
    {
        Ticket t{s->naechste_id++, "Rechnung als PDF", "erledigt", jetzt() - 86400 * 20};
        t.eintraege.push_back(eintrag(*s, "kunde", "Kann ich die Rechnung meiner Bestellung als PDF bekommen?", {}));
        // back() is the entry just appended; question and answer are set 20 and 19 days back to
        // match the ticket's own date.
        t.eintraege.back()["zeit"] = jetzt() - 86400 * 20;
        t.eintraege.push_back(eintrag(*s, "antwort", "Klar! Du findest sie jetzt unter Bestellungen im Launcher.", {}));
        t.eintraege.back()["zeit"] = jetzt() - 86400 * 19;
        s->liste.push_back(std::move(t));
    }
    // For the end-to-end tests: a new staff reply to a ticket ("/studio/support/<id>/antwort").
    server.setze_praefix("POST", "/studio/support/", [s](const Anfrage& a) {
        // What remains after the prefix is "<id>/antwort". Without a slash, find gives npos and
        // the id is read from the whole rest.
        std::string rest = a.pfad.substr(std::string("/studio/support/").size());
        const auto strich = rest.find('/');
        const auto id = zahl(rest.substr(0, strich));
        std::lock_guard l(s->m);
        // An unreadable id is an empty optional and equals no ticket, so it ends in the 404 below.
        // The test for npos must stand before substr(strich), which would throw for npos.
        for (auto& t : s->liste)
            if (id == t.id && strich != std::string::npos && rest.substr(strich) == "/antwort") {
                t.eintraege.push_back(eintrag(*s, "antwort", "Wir haben eine neue Version hochgeladen. Probier es bitte noch einmal.", {}));
                // Applies to a finished ticket as well, which opens it again for the customer: the
                // reply handler below refuses "erledigt".
                t.status = "bearbeitung";
                return Antwort::ok({{"id", t.eintraege.back()["id"]}});
            }
        return Antwort::fehler("unbekannt", "", 404);
    });
    // Registers the same handlers for German (no prefix) and English. Both use the one store, so a
    // ticket written in one language shows up in the other, with its fixed texts translated.
    for (std::string sprache : {"", "/en"}) {
        const bool en = !sprache.empty();
        const std::string api = sprache + "/konto/api/";
        server.setze("GET", api + "support", [s, angemeldet, en](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::lock_guard l(s->m);
            json tickets = json::array();
            // New tickets are appended, so walking backwards puts the newest first.
            for (auto it = s->liste.rbegin(); it != s->liste.rend(); ++it) tickets.push_back(zeile(*it, en));
            return Antwort::ok({{"tickets", tickets}, {"grenzen", GRENZEN}});
        });
        // One ticket by its number.
        server.setze_praefix("GET", api + "support/", [s, angemeldet, en, api](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            // The whole rest must be a number: "4" finds ticket 4, while "4/x" gives none and ends
            // in the 404.
            const auto nummer = zahl(a.pfad.substr((api + "support/").size()));
            std::lock_guard l(s->m);
            for (const auto& t : s->liste)
                if (nummer == t.id)
                    return Antwort::ok({{"ticket", kopf(t, en)}, {"eintraege", t.eintraege}});
            return Antwort::fehler("ticket", en ? "There is no such ticket." : "Dieses Ticket gibt es nicht.", 404);
        });
        // This address also lies below the POST prefix registered next, whose handler would answer
        // 404 for want of "/antworten", so the exact route has to win.
        server.setze("POST", api + "support/neu", [s, angemeldet, en](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::vector<Teil> dateien;
            // The message is checked before the subject and before the lock, so a refused form
            // uses up no id.
            if (auto nein = nachricht_pruefen(a, dateien, en)) return *nein;
            const std::string betreff = a.parameterwert("betreff");
            if (betreff.empty())
                return Antwort::fehler("ticket", en ? "Please give a subject." : "Bitte gib einen Betreff an.", 422);
            std::lock_guard l(s->m);
            Ticket t{s->naechste_id++, betreff, "offen", jetzt()};
            t.eintraege.push_back(eintrag(*s, "kunde", a.parameterwert("text"), dateien));
            // Copied and not moved, since the answer below still reads `t`.
            s->liste.push_back(t);
            return Antwort::ok({{"ticket", kopf(t, en)}, {"eintraege", t.eintraege}});
        });
        // A reply: "support/<nummer>/antworten".
        server.setze_praefix("POST", api + "support/", [s, angemeldet, en, api](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::string rest = a.pfad.substr((api + "support/").size());
            const std::string ende = "/antworten";
            // At least one character must stand before the ending. The size test also comes first
            // because the subtraction after it would wrap around for a shorter rest.
            if (rest.size() <= ende.size() || rest.compare(rest.size() - ende.size(), ende.size(), ende) != 0)
                return Antwort::fehler("unbekannt", "", 404);
            // "12/antworten" becomes "12"; whether that is a number shows in the comparison below.
            rest.resize(rest.size() - ende.size());
            std::vector<Teil> dateien;
            if (auto nein = nachricht_pruefen(a, dateien, en)) return *nein;
            std::lock_guard l(s->m);
            for (auto& t : s->liste)
                if (zahl(rest) == t.id) {
                    // A finished ticket takes no more messages from the customer and stays as it
                    // is.
                    if (t.status == "erledigt")
                        return Antwort::fehler("ticket", en ? "This ticket is closed." : "Dieses Ticket ist geschlossen.", 422);
                    t.eintraege.push_back(eintrag(*s, "kunde", a.parameterwert("text"), dateien));
                    // The status follows the last writer: a customer's message sets "offen", a
                    // staff reply "bearbeitung".
                    t.status = "offen";
                    return Antwort::ok({{"ticket", kopf(t, en)}, {"eintraege", t.eintraege}});
                }
            return Antwort::fehler("ticket", en ? "There is no such ticket." : "Dieses Ticket gibt es nicht.", 404);
        });
    }
}

namespace {

// A small BMP: a gradient of the given colour, 24 bits, rows bottom up.
std::string demo_bmp(int breite, int hoehe, unsigned char r, unsigned char g, unsigned char b) {
    // BMP rows fill up to a multiple of four bytes. Five pixels are 15 bytes and need 16; 320
    // pixels are 960 bytes and need no filling.
    const int zeile = (breite * 3 + 3) / 4 * 4;
    // The pixels start after 54 bytes of headers, 14 for the file and 40 for the image. At 320 by
    // 180 that makes 172800 bytes of pixels and 172854 in all.
    const std::uint32_t daten = static_cast<std::uint32_t>(zeile * hoehe), groesse = 54 + daten;
    std::string aus = "BM";
    // Appends the lowest n bytes of w, least significant first, as the format demands whatever the
    // machine's own byte order: le(54, 4) writes 36 00 00 00 in hex.
    auto le = [&](std::uint32_t w, int n) {
        for (int i = 0; i < n; ++i) aus += static_cast<char>((w >> (8 * i)) & 0xFF);
    };
    // The order of these calls is the layout of the file: file size, reserved, start of the
    // pixels, then the image header with its own size and the width.
    le(groesse, 4), le(0, 4), le(54, 4), le(40, 4), le(static_cast<std::uint32_t>(breite), 4);
    // A positive height tells readers that the rows run bottom up. Then follow one plane, 24 bits
    // per pixel, no compression and the size of the pixel data.
    le(static_cast<std::uint32_t>(hoehe), 4), le(1, 2), le(24, 2), le(0, 4), le(daten, 4);
    // Resolution across and down in pixels per metre, then the two colour counts, zero as there is
    // no palette.
    le(2835, 4), le(2835, 4), le(0, 4), le(0, 4);
    for (int y = 0; y < hoehe; ++y) {
        for (int x = 0; x < breite; ++x) {
            // Brightness grows from 128 on the left to 255 on the right and drops by up to 64
            // towards the top, so it stays within 64 to 255. The max(1, ...) prevents a division
            // by zero for an image one pixel wide or high.
            const int h = 128 + 127 * x / std::max(1, breite - 1) - 64 * y / std::max(1, hoehe - 1);
            // The format wants blue, green, red. As h is at most 255, each product divided by 255
            // fits into a byte again.
            aus += static_cast<char>(b * h / 255), aus += static_cast<char>(g * h / 255), aus += static_cast<char>(r * h / 255);
        }
        aus.append(static_cast<std::size_t>(zeile - breite * 3), '\0');
    }
    return aus;
}

// Built with positional braces in two places below, so the order of the fields must not change
// without them. `geaendert` stays 0 until the first edit, and `v` counts the versions of the
// image.
struct Meldung {
    std::int64_t id;
    std::int64_t linie;
    std::string text;
    std::int64_t erstellt;
    std::int64_t geaendert = 0;
    int v = 1;
    std::string bild;
};

// The store of the reports, guarded by `m` like the one of the tickets. The counter is separate
// from the list, so an id does not come back after its report was removed.
struct Meldungen {
    std::mutex m;
    std::vector<Meldung> liste;
    std::int64_t naechste_id = 1;
};

const json BETA_GRENZEN = {{"bild", 10485760}, {"text", 2000}};

// The ids 1 and 2 are tested literally where reports are created and edited; a further line needs
// those conditions extended too.
json linien(bool en) {
    return json::array({{{"id", 1}, {"text", en ? "Line 12 to Ostwalde station" : "Linie 12 Ostwalde Bahnhof"}},
                        {{"id", 2}, {"text", en ? "Line 40 night bus" : "Linie 40 Nachtbus"}}});
}

// The list form of a report, without its line and image. Id 1 is shown as B-101.
json zeile(const Meldung& m) {
    return {{"id", m.id},       {"kennung", "B-" + std::to_string(100 + m.id)},
            {"karte", "Ostwalde"}, {"erstellt", m.erstellt},
            {"geaendert", m.geaendert}, {"text", m.text},
            {"erledigt", false}, {"v", m.v}};
}

// Adds to the list form what the single view needs. Width and height are fixed to those of the
// sample image.
json voll(const Meldung& m) {
    json z = zeile(m);
    z["linie"] = m.linie;
    z["stand"] = "";
    z["breite"] = 320;
    z["hoehe"] = 180;
    return z;
}

// The image part of a report, if any: "bild" with the bytes of an image.
const Teil* bildteil(const Anfrage& a) {
    // The result points into the request and is valid for as long as the request is; null means no
    // image was sent.
    for (const auto& t : a.teile)
        if (t.name == "bild") return &t;
    return nullptr;
}

}  // namespace

void beta_einrichten(Server& server, std::function<bool(const std::string&)> angemeldet) {
    auto s = std::make_shared<Meldungen>();
    // One sample report with a generated image, added before any handler can see the list.
    s->liste.push_back({s->naechste_id++, 1, "Die Haltestelle Markt fehlt in der Ansage.", jetzt() - 86400 * 2, 0, 1,
                        demo_bmp(320, 180, 60, 140, 220)});
    // The images: never below "/en".
    server.setze_praefix("GET", "/konto/api/beta/meldungen/", [s, angemeldet](const Anfrage& a) {
        if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
        // The rest is "<id>" for the report itself, or "<id>/bild" and "<id>/klein" for its image.
        std::string rest = a.pfad.substr(std::string("/konto/api/beta/meldungen/").size());
        auto strich = rest.find('/');
        const auto id = zahl(rest.substr(0, strich));
        // The test for npos is needed, since npos + 1 wraps to 0 and "1" would then be taken for
        // the kind as well.
        const std::string art = strich == std::string::npos ? "" : rest.substr(strich + 1);
        std::lock_guard l(s->m);
        for (const auto& m : s->liste)
            if (id == m.id) {
                // Both sizes are answered with the same stored bytes.
                if (art == "bild" || art == "klein") {
                    Antwort bild;
                    bild.body = m.bild;
                    bild.typ = "application/octet-stream";
                    return bild;
                }
                // A kind that is none of these matches nothing further and falls through to the
                // 404.
                if (art.empty())
                    return Antwort::ok({{"meldung", voll(m)},
                                        {"linien", linien(false)}, {"grenzen", BETA_GRENZEN}});
            }
        return Antwort::fehler("beta_unbekannt", "Diese Meldung gibt es nicht.", 404);
    });
    for (std::string sprache : {"", "/en"}) {
        const bool en = !sprache.empty();
        const std::string api = sprache + "/konto/api/";
        server.setze("GET", api + "beta", [s, angemeldet, en](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::lock_guard l(s->m);
            // The line of the newest report, or 0 if there is none.
            const std::int64_t linie = s->liste.empty() ? 0 : s->liste.back().linie;
            return Antwort::ok({{"karte", {{"name", "Ostwalde"}}}, {"linien", linien(en)}, {"linie", linie},
                                {"meldungen", s->liste.size()}, {"grenzen", BETA_GRENZEN}});
        });
        server.setze("GET", api + "beta/meldungen", [s, angemeldet](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::lock_guard l(s->m);
            // Rounds up to full pages of 20, so 41 reports make 3 pages. An empty list still has
            // one page.
            const std::size_t je = 20, seiten = std::max<std::size_t>(1, (s->liste.size() + je - 1) / je);
            // A missing or unreadable page counts as the first, and one beyond the end is brought
            // back to the last.
            const std::size_t seite = std::min<std::size_t>(seiten, static_cast<std::size_t>(zahl(a.parameterwert("seite")).value_or(1)));
            json zeilen = json::array();
            // Counts from the newest backwards, while the list is in order of creation: with 45
            // reports, page 2 has i from 20 to 39 and shows the indexes 24 down to 5.
            for (std::size_t i = (seite - 1) * je; i < s->liste.size() && i < seite * je; ++i)
                zeilen.push_back(zeile(s->liste[s->liste.size() - 1 - i]));
            return Antwort::ok({{"meldungen", zeilen}, {"seite", seite}, {"seiten", seiten}, {"gesamt", s->liste.size()}});
        });
        // Registered for English alone, because the German prefix was taken above by the handler
        // that also serves the images.
        if (en) {
            // One report in English; its images stay below the address without "/en".
            server.setze_praefix("GET", api + "beta/meldungen/", [s, angemeldet, api](const Anfrage& a) {
                if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
                const auto id = zahl(a.pfad.substr((api + "beta/meldungen/").size()));
                std::lock_guard l(s->m);
                for (const auto& m : s->liste)
                    if (id == m.id) return Antwort::ok({{"meldung", voll(m)}, {"linien", linien(true)}, {"grenzen", BETA_GRENZEN}});
                return Antwort::fehler("beta_unbekannt", "There is no such report.", 404);
            });
        }
        server.setze("POST", api + "beta/meldungen", [s, angemeldet, en](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            const auto linie = zahl(a.parameterwert("linie"));
            // A missing number differs from both values and is refused too, so `linie` can be
            // dereferenced further down.
            if (linie != 1 && linie != 2)
                return Antwort::fehler("beta_linie", en ? "Please choose a test line." : "Bitte wähle eine Probelinie.", 422);
            const Teil* bild = bildteil(a);
            if (!bild) return Antwort::fehler("beta_bild", en ? "A screenshot is missing." : "Es fehlt ein Screenshot.", 422);
            std::lock_guard l(s->m);
            s->liste.push_back({s->naechste_id++, *linie, a.parameterwert("text"), jetzt(), 0, 1, bild->inhalt});
            return Antwort::ok({{"id", s->liste.back().id}});
        });
        // An edit "meldungen/<id>" or a removal "meldungen/<id>/loeschen".
        server.setze_praefix("POST", api + "beta/meldungen/", [s, angemeldet, en, api](const Anfrage& a) {
            if (!angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
            std::string rest = a.pfad.substr((api + "beta/meldungen/").size());
            // Nine is the length of "/loeschen", and the rest must be longer so that something
            // remains for the id.
            const bool loeschen = rest.size() > 9 && rest.compare(rest.size() - 9, 9, "/loeschen") == 0;
            if (loeschen) rest.resize(rest.size() - 9);
            const auto id = zahl(rest);
            std::lock_guard l(s->m);
            for (auto it = s->liste.begin(); it != s->liste.end(); ++it) {
                if (id != it->id) continue;
                if (loeschen) {
                    // erase makes `it` invalid, so the handler has to leave the loop at once.
                    s->liste.erase(it);
                    return Antwort::ok();
                }
                // An edit without a valid line keeps the old one, whereas the text is replaced in
                // any case.
                if (auto linie = zahl(a.parameterwert("linie")); linie == 1 || linie == 2) it->linie = *linie;
                it->text = a.parameterwert("text");
                it->geaendert = jetzt();
                // The image may be left out of an edit. `v` rises just when a new one arrives, so
                // a change of text alone leaves it as it was.
                if (const Teil* bild = bildteil(a)) {
                    it->bild = bild->inhalt;
                    ++it->v;
                }
                return Antwort::ok({{"meldung", voll(*it)},
                                    {"linien", linien(en)}, {"grenzen", BETA_GRENZEN}});
            }
            return Antwort::fehler("beta_unbekannt", en ? "There is no such report." : "Diese Meldung gibt es nicht.", 404);
        });
    }
}

}  // namespace studio
