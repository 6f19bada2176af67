/*
 * Plays a shop's checkout in memory, from the priced overview to the paid order. uebersicht hands
 * out a one-time code, bestellen spends it and opens a session, anbieterseite shows that session's
 * payment page, and bezahlen turns its products into orders, which sitzung_fragen and the order
 * routes then report. The state lies in one Laden that the handlers share; its mutex `m` guards
 * codes, sessions, orders, counter and generator. Products, mail address and token check are set
 * before the first handler is registered and are read without the lock.
 */
#include "laden.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

namespace studio {
namespace {

using nlohmann::json;

// A purchase from the order to the payment. The language is kept here because the provider's
// addresses do not carry it. `bestellungen` stays empty until bezahlen() fills it.
struct Sitzung {
    std::vector<int> produkte;
    bool en = false;
    bool bezahlt = false;
    std::vector<int> bestellungen;
};

// One order per product bought. `sitzung` is the key of its session in Laden::sitzungen and must
// exist there, as bestellung() looks it up with at().
struct Bestellung {
    int id = 0;
    int produkt = 0;
    std::string sitzung;
    int gesendet = 1;  // confirmation mails so far
};

// Splits whole cents, so no rounding occurs: 1905 gives "19,05 €" in German and "€19.05" in
// English. Without the added zero the 5 cents would read as 50.
std::string betrag(int cent, bool en) {
    std::string euro = std::to_string(cent / 100);
    std::string rest = std::to_string(cent % 100);
    if (rest.size() < 2) rest = "0" + rest;
    return en ? "\u20ac" + euro + "." + rest : euro + "," + rest + " \u20ac";
}

// Accepts a plain string for both languages or an object with a text for each. A missing English
// text falls back to the German one, and a missing German one to the empty string.
std::string sprachtext(const json& wert, bool en) {
    if (wert.is_string()) return wert.get<std::string>();
    return wert.value(en ? "en" : "de", wert.value("de", std::string()));
}

// Works character by character, so the "&" of an inserted entity is not escaped a second time.
// Single quotes pass unchanged, so attribute values made with it belong in double quotes.
std::string html_text(const std::string& s) {
    std::string aus;
    for (char c : s) {
        if (c == '<') aus += "&lt;";
        else if (c == '>') aus += "&gt;";
        else if (c == '&') aus += "&amp;";
        else if (c == '"') aus += "&quot;";
        else aus += c;
    }
    return aus;
}

// The title is escaped here, but `inhalt` goes into the page as markup, so callers must escape the
// values they put into it.
Antwort seite(const std::string& titel, const std::string& inhalt, int status = 200) {
    Antwort a;
    a.status = status;
    a.typ = "text/html; charset=utf-8";
    a.body = "<!doctype html><html><head><meta charset=utf-8><title>" + html_text(titel) +
             "</title><style>body{font-family:sans-serif;margin:32px;color:#1d232a}"
             "a,button{display:block;margin:12px 0;font-size:16px}</style></head><body>" + inhalt + "</body></html>";
    return a;
}

std::vector<int> ids_lesen(const std::string& liste) {
    std::vector<int> ids;
    std::stringstream s(liste);
    std::string stueck;
    // Skips pieces that are empty, not purely digits or longer than 8 digits, which keeps stoi
    // within int. "12,,x,7" gives 12 and 7; order and repetitions are kept.
    while (std::getline(s, stueck, ','))
        if (!stueck.empty() && stueck.find_first_not_of("0123456789") == std::string::npos && stueck.size() < 9)
            ids.push_back(std::stoi(stueck));
    return ids;
}

struct Laden {
    // Not owned; the server has to outlive the handlers that use this pointer.
    Server* server = nullptr;
    std::function<bool(const std::string&)> angemeldet;
    std::vector<Ladenprodukt> produkte;
    std::string mail;

    std::mutex m;
    std::mt19937_64 zufall{std::random_device{}()};
    // Codes handed out with an overview and not yet spent on an order.
    std::set<std::string> offene_uebersichten;
    std::map<std::string, Sitzung> sitzungen;
    // Sorted by id, and ids rise with time, so walking it backwards gives the newest order first.
    std::map<int, Bestellung> bestellungen;
    int naechste = 1001;

    // Advances the shared generator, so it is called with `m` held.
    std::string hex(std::size_t n) {
        static const char z[] = "0123456789abcdef";
        std::string aus;
        for (std::size_t i = 0; i < n; ++i) aus += z[zufall() % 16];
        return aus;
    }
    // Null for an unknown id. The pointer stays valid because the product list does not change
    // after setup.
    const Ladenprodukt* produkt(int id) const {
        for (const auto& p : produkte)
            if (p.id == id) return &p;
        return nullptr;
    }
    std::string bild(int id) const { return server->adresse() + "/assets/katalog/" + std::to_string(id) + ".svg"; }

    // Under m.
    json eintrag(const Bestellung& b, bool en) const {
        // If the product is unknown, name and amount are left empty and the order is still listed.
        const Ladenprodukt* p = produkt(b.produkt);
        return {{"id", b.id},
                {"nummer", "TW-" + std::to_string(b.id)},
                {"produkt", p ? sprachtext(p->titel, en) : ""},
                {"datum", "01.02.2026"},
                {"betrag", p ? betrag(p->cent, en) : ""},
                {"stand", json::array({en ? "Paid" : "Bezahlt", "erledigt"})}};
    }
    // The full form of an order, also to be called under `m`, since it reads the sessions and the
    // other orders.
    json bestellung(const Bestellung& b, bool en) const {
        const Ladenprodukt* p = produkt(b.produkt);
        const std::string nummer = "TW-" + std::to_string(b.id);
        json weitere = json::array();
        // Other orders from the same payment. Both at() calls find their entry because bezahlen()
        // stores the order before adding its id to the session, and orders are not removed.
        for (int id : sitzungen.at(b.sitzung).bestellungen)
            if (id != b.id)
                if (const Ladenprodukt* w = produkt(bestellungen.at(id).produkt))
                    weitere.push_back({{"id", id}, {"produkt", sprachtext(w->titel, en)}});
        // The confirmation can be sent again once.
        json bestaetigung = {{"gesendet", true}, {"an", mail}};
        // The key is missing once the second mail is out, which matches the refusal in the
        // "/bestaetigung" handler.
        if (b.gesendet < 2) bestaetigung["erneut"] = mail;
        return {{"id", b.id},
                {"nummer", nummer},
                {"datum", "01.02.2026"},
                {"betrag", p ? betrag(p->cent, en) : ""},
                {"zahlart", en ? "Card" : "Karte"},
                {"bestaetigung", bestaetigung},
                {"unterlagen", json::array({{{"art", "rechnung"}, {"nr", 1},
                                             {"name", (en ? "Invoice " : "Rechnung ") + nummer}},
                                            {{"art", "vertrag"}, {"nr", 0},
                                             {"name", (en ? "Contract " : "Vertrag ") + nummer}}})},
                {"aktion", {{"art", "offen"}, {"frei", true},
                            {"text", en ? "Your product is in your library." : "Dein Produkt liegt in deiner Bibliothek."}}},
                {"posten", {{"produkt", b.produkt},
                            {"bild", bild(b.produkt)},
                            {"name", p ? sprachtext(p->titel, en) : ""},
                            {"zeile", en ? "Download in the launcher" : "Download im Launcher"},
                            {"preis", p ? betrag(p->cent, en) : ""},
                            {"inkl", en ? "incl. VAT" : "inkl. MwSt."}}},
                {"weitere", weitere}};
    }
};

// The order overview of the products in "p": the known ones that are for sale.
Antwort uebersicht(Laden& l, const Anfrage& a, bool en) {
    json posten = json::array();
    std::vector<std::string> genommen;
    int summe = 0;
    bool verworfen = false;
    for (int id : ids_lesen(a.parameterwert("p"))) {
        const Ladenprodukt* p = l.produkt(id);
        // Unknown products and those not for sale do not fail the request; they are left out, and
        // the answer mentions it at the end.
        if (!p || !p->kaufbar) {
            verworfen = true;
            continue;
        }
        // An id that is named twice is added twice and gets two entries.
        summe += p->cent;
        genommen.push_back(std::to_string(id));
        json eintrag = {{"produkt", id},
                        {"bild", l.bild(id)},
                        {"name", sprachtext(p->titel, en)},
                        {"eckdaten", en ? "Download for OMSI 2" : "Download für OMSI 2"},
                        {"preis", betrag(p->cent, en)}};
        if (p->vorbestellung)
            eintrag["hinweis"] = en ? "Pre-order: you can download it on release." : "Vorbestellung: Du kannst es zum Erscheinen laden.";
        posten.push_back(eintrag);
    }
    if (posten.empty())
        return Antwort::fehler("kasse_leer", en ? "Your cart holds nothing to buy." : "In deinem Warenkorb liegt nichts zum Kaufen.", 422);
    // Rebuilt from the accepted ids, so the list matches the sum shown: "1,99,2" becomes "1,2" if
    // 99 is unknown. bestellen() reads a field of the same name.
    std::string p;
    for (const auto& g : genommen) p += (p.empty() ? "" : ",") + g;
    std::string einmal;
    {
        // Held just for the generator and the set of codes; all else in this function is local or
        // fixed after setup.
        std::lock_guard sperre(l.m);
        einmal = l.hex(32);
        l.offene_uebersichten.insert(einmal);
    }
    const std::string agb = l.server->adresse() + (en ? "/en" : "") + "/agb";
    json antwort = {
        {"texte",
         {{"agb", json::array({{{"text", en ? "By ordering you accept our " : "Mit deiner Bestellung akzeptierst du unsere "}},
                               {{"text", en ? "terms" : "AGB"}, {"adresse", agb}},
                               {{"text", "."}}})},
          {"inkl", en ? "incl. VAT" : "inkl. MwSt."},
          {"stripe_titel", en ? "Secure payment with Stripe" : "Sicher bezahlen mit Stripe"},
          {"zahlarten", en ? "Card, PayPal, Klarna and more." : "Karte, PayPal, Klarna und mehr."},
          {"deine_bestellung", en ? "Your order" : "Deine Bestellung"},
          {"gesamtpreis", en ? "Total" : "Gesamtpreis"},
          {"haken", en ? "I want the download now and waive my right of withdrawal."
                       : "Ich will den Download sofort und verzichte auf mein Widerrufsrecht."},
          {"knopf", en ? "Order and pay" : "Zahlungspflichtig bestellen"}}},
        {"posten", posten},
        {"summe", betrag(summe, en)},
        {"einmal", einmal},
        {"stripe", "https://stripe.com"},
        {"p", p},
        {"stand", "demo-1"},
    };
    if (verworfen)
        antwort["verworfen"] = en ? "Items that cannot be bought were left out." : "Was nicht gekauft werden kann, fehlt hier.";
    return Antwort::ok(antwort);
}

Antwort bestellen(Laden& l, const Anfrage& a, bool en) {
    std::lock_guard sperre(l.m);
    // erase reports how many entries it removed, so checking and spending the code are one step. A
    // second order with the same code finds nothing and gets 409, which prevents a double order.
    if (!l.offene_uebersichten.erase(a.parameterwert("einmal")))
        return Antwort::fehler("kasse_abgelaufen",
                               en ? "This order overview has expired." : "Diese Bestellübersicht ist abgelaufen.", 409);
    if (a.parameterwert("verzicht") != "1")
        return Antwort::fehler("kasse_verzicht", en ? "Please tick the box above the button."
                                                    : "Bitte setze den Haken über dem Knopf.", 422);
    Sitzung s;
    s.en = en;
    // The ids come from the request again, so unknown ones are dropped here too.
    for (int id : ids_lesen(a.parameterwert("p")))
        if (l.produkt(id)) s.produkte.push_back(id);
    const std::string id = "cs_test_" + l.hex(24);
    l.sitzungen[id] = s;
    // "adresse" leads to the provider's page for this session, and "sitzung" is what the launcher
    // asks about afterwards.
    return Antwort::ok({{"adresse", l.server->adresse() + ANBIETER_PFAD + id}, {"sitzung", id}});
}

Antwort sitzung_fragen(Laden& l, const std::string& id, bool en) {
    std::lock_guard sperre(l.m);
    auto it = l.sitzungen.find(id);
    if (it == l.sitzungen.end()) return Antwort::fehler("unbekannt", "", 404);
    // Before the payment there are no orders to show, so the answer is this one flag.
    if (!it->second.bezahlt) return Antwort::ok({{"bezahlt", false}});
    json liste = json::array();
    int summe = 0;
    for (int b : it->second.bestellungen) {
        liste.push_back(l.bestellung(l.bestellungen.at(b), en));
        // The total is added up from the current products, as orders store no price of their own.
        if (const Ladenprodukt* p = l.produkt(l.bestellungen.at(b).produkt)) summe += p->cent;
    }
    return Antwort::ok({{"bezahlt", true},
                        {"bestellungen", liste},
                        {"titel", en ? "Thank you for your order" : "Danke für deine Bestellung"},
                        {"satz", en ? "We sent the confirmation to" : "Die Bestätigung ging an"},
                        {"mail", l.mail},
                        {"summe", betrag(summe, en)},
                        {"inkl", en ? "incl. VAT" : "inkl. MwSt."}});
}

// Paying at the provider: the session's orders, then the way back to the launcher.
Antwort bezahlen(const std::shared_ptr<Laden>& lp, const std::string& id) {
    // The function takes the shared pointer, not a plain reference, because the routes it adds
    // below need to keep the shop alive.
    Laden& l = *lp;
    std::vector<int> neu;
    bool en = false;
    {
        std::lock_guard sperre(l.m);
        auto it = l.sitzungen.find(id);
        if (it == l.sitzungen.end()) return seite("Stripe", "<p>Unbekannte Sitzung</p>", 404);
        en = it->second.en;
        // Makes a repeated payment harmless: the second request creates no orders, leaves `neu`
        // empty and gets the same redirect.
        if (!it->second.bezahlt) {
            it->second.bezahlt = true;
            for (int produkt : it->second.produkte) {
                // Fills id, product and session in the order of the fields; the mail count keeps
                // its default of 1. The first order gets 1001.
                Bestellung b{l.naechste++, produkt, id};
                l.bestellungen[b.id] = b;
                it->second.bestellungen.push_back(b.id);
                neu.push_back(b.id);
            }
        }
    }
    // Each new order gets its own exact GET address per language. The handlers copy `b` and
    // `englisch`, since the loop variables are gone when a request arrives. The lock is already
    // released here, and each handler takes it for itself.
    for (int b : neu)
        for (bool englisch : {false, true}) {
            const std::string pfad = std::string(englisch ? "/en" : "") + "/konto/api/kasse/bestellung/" + std::to_string(b);
            l.server->setze("GET", pfad, [lp, b, englisch](const Anfrage& a) {
                if (!lp->angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
                std::lock_guard sperre(lp->m);
                return Antwort::ok({{"bestellung", lp->bestellung(lp->bestellungen.at(b), englisch)}});
            });
        }
    Antwort weiter;
    // With 303 the browser follows the posted form with a GET on the return address, in the
    // language the order was made in.
    weiter.status = 303;
    weiter.typ = "text/plain";
    weiter.kopf.emplace("Location", l.server->adresse() + (en ? "/en" : "") + "/konto/api/kasse/zurueck?sitzung=" + id);
    return weiter;
}

Antwort anbieterseite(Laden& l, const std::string& id) {
    bool en = false;
    {
        // The lock is needed just to find the session and copy its language; the page is put
        // together without it.
        std::lock_guard sperre(l.m);
        auto it = l.sitzungen.find(id);
        if (it == l.sitzungen.end()) return seite("Stripe", "<p>Unbekannte Sitzung</p>", 404);
        en = it->second.en;
    }
    const std::string basis = l.server->adresse();
    // A host other than the one of the server's address: foreign to the payment window.
    const std::string fremd = "http://localhost:" + std::to_string(l.server->port());
    // The address the payment window ends up on. The cancel link adds "abbruch=1" to it, while
    // bezahlen() redirects to it without that.
    const std::string zurueck = basis + (en ? "/en" : "") + "/konto/api/kasse/zurueck?sitzung=" + id;
    // `id` is inserted unescaped: it matched a stored session, and those names consist of a fixed
    // prefix and hex digits. The script at the end changes "-" to "rahmen geladen" once the page
    // in the frame has sent its message.
    std::string inhalt =
        "<h1>Stripe (Demo)</h1><p id=sitzung>" + id + "</p>"
        "<form method=post action=\"" + ANBIETER_PFAD + id + "/bezahlen\"><button id=bezahlen type=submit>" +
        (en ? "Pay now" : "Jetzt bezahlen") + "</button></form>"
        "<a id=abbrechen href=\"" + html_text(zurueck) + "&amp;abbruch=1\">" + (en ? "Cancel" : "Abbrechen") + "</a>"
        "<a id=fremd href=\"" + fremd + "/stripe/fremd\">" + (en ? "Help on another site" : "Hilfe auf einer anderen Seite") + "</a>"
        "<a id=mail href=\"mailto:hilfe@tarnwick.example\">" + (en ? "Write to us" : "Schreib uns") + "</a>"
        "<button id=fenster type=button onclick=\"window.open('" + fremd + "/stripe/hilfe')\">" +
        (en ? "Help in a new window" : "Hilfe in neuem Fenster") + "</button>"
        "<p id=rahmenstand>-</p><iframe id=rahmen width=320 height=60 src=\"" + fremd + "/stripe/rahmen\"></iframe>"
        "<script>addEventListener('message', (e) => { if (e.data === 'rahmen') "
        "document.getElementById('rahmenstand').textContent = 'rahmen geladen'; });</script>";
    return seite(en ? "Payment" : "Zahlung", inhalt);
}

}  // namespace

void laden_einrichten(Server& server, std::function<bool(const std::string& token)> angemeldet,
                      std::vector<Ladenprodukt> produkte, std::string mail) {
    // Filled completely before the first route is registered, because these fields are later read
    // without the lock.
    auto l = std::make_shared<Laden>();
    l->server = &server;
    l->angemeldet = std::move(angemeldet);
    l->produkte = std::move(produkte);
    l->mail = std::move(mail);

    // An object from the start, so that a shop without products answers {} and not null. The ids
    // become strings, as JSON keys must be.
    json preise = json::object();
    for (const auto& p : l->produkte) {
        json eintrag = {{"cent", p.cent}, {"waehrung", "EUR"}, {"kaufbar", p.kaufbar}};
        if (p.vorbestellung) eintrag["vorbestellung"] = p.erscheint;
        preise[std::to_string(p.id)] = eintrag;
    }
    // The finished answer is handed over, not a handler, so the prices are those at setup.
    server.setze("GET", "/konto/preise", Antwort::json({{"preise", preise}}));

    for (bool en : {false, true}) {
        const std::string api = std::string(en ? "/en" : "") + "/konto/api/";
        // Wraps a handler so that the token is checked first and the inner one runs just for a
        // signed-in caller. The result holds its own copies of `l` and `b`, since both outlive
        // this loop pass.
        auto mit_konto = [l](Behandler b) {
            return [l, b](const Anfrage& a) {
                if (!l->angemeldet(a.kopfwert("x-launcher-token"))) return Antwort::fehler("anmeldung", "", 401);
                return b(a);
            };
        };
        // Same address, two methods: GET shows the overview and issues the code, POST orders with
        // it.
        server.setze("GET", api + "kasse", mit_konto([l, en](const Anfrage& a) { return uebersicht(*l, a, en); }));
        server.setze("POST", api + "kasse", mit_konto([l, en](const Anfrage& a) { return bestellen(*l, a, en); }));
        const std::string sitzung = api + "kasse/sitzung/";
        server.setze_praefix("GET", sitzung, mit_konto([l, en, sitzung](const Anfrage& a) {
                                 return sitzung_fragen(*l, a.pfad.substr(sitzung.size()), en);
                             }));
        server.setze("GET", api + "kasse/bestellungen", mit_konto([l, en](const Anfrage&) {
                         // Stays locked while the list is built, since a payment may add orders at
                         // the same time.
                         std::lock_guard sperre(l->m);
                         json liste = json::array();
                         for (auto it = l->bestellungen.rbegin(); it != l->bestellungen.rend(); ++it)
                             liste.push_back(l->eintrag(it->second, en));
                         return Antwort::ok({{"bestellungen", liste}});
                     }));
        const std::string bestellung = api + "kasse/bestellung/";
        server.setze_praefix("POST", bestellung, mit_konto([l, en, bestellung](const Anfrage& a) {
                                 // Expects "<id>/bestaetigung". The npos test must come first, as
                                 // substr would throw for npos.
                                 std::string rest = a.pfad.substr(bestellung.size());
                                 auto strich = rest.find('/');
                                 if (strich == std::string::npos || rest.substr(strich) != "/bestaetigung")
                                     return Antwort::fehler("unbekannt", "", 404);
                                 std::lock_guard sperre(l->m);
                                 // atoi gives 0 for text without a number, and as ids begin at
                                 // 1001 that ends in the 404.
                                 auto it = l->bestellungen.find(std::atoi(rest.substr(0, strich).c_str()));
                                 if (it == l->bestellungen.end()) return Antwort::fehler("unbekannt", "", 404);
                                 // A new order starts at 1, so one repetition passes and raises it
                                 // to 2; the next request gets 429.
                                 if (it->second.gesendet >= 2)
                                     return Antwort::fehler("bestaetigung", en ? "The confirmation was sent again already."
                                                                               : "Die Bestätigung ging schon noch einmal raus.", 429);
                                 ++it->second.gesendet;
                                 // The order is built after the count was raised, so it no longer
                                 // offers "erneut".
                                 return Antwort::ok({{"text", (en ? "We sent the confirmation again to "
                                                                  : "Wir haben die Bestätigung noch einmal an ") +
                                                                  l->mail + (en ? "." : " gesendet.")},
                                                     {"bestellung", l->bestellung(it->second, en)}});
                             }));
        // The return address, should it ever be shown.
        server.setze("GET", api + "kasse/zurueck", [en](const Anfrage&) {
            return seite("Tarnwick", en ? "<p>You can go back to the launcher.</p>" : "<p>Du kannst zum Launcher zurück.</p>");
        });
    }

    // The provider's hosted page and what it links to.
    const std::string anbieter = ANBIETER_PFAD;
    server.setze_praefix("GET", anbieter, [l, anbieter](const Anfrage& a) {
        return anbieterseite(*l, a.pfad.substr(anbieter.size()));
    });
    server.setze_praefix("POST", anbieter, [l, anbieter](const Anfrage& a) {
        // Expects "<id>/bezahlen", the target of the form in anbieterseite().
        std::string rest = a.pfad.substr(anbieter.size());
        auto strich = rest.find('/');
        if (strich == std::string::npos || rest.substr(strich) != "/bezahlen") return seite("Stripe", "", 404);
        return bezahlen(l, rest.substr(0, strich));
    });
    // The content of the frame on the payment page. That page is on another host than the frame,
    // so the message is sent with '*' as its target.
    server.setze("GET", "/stripe/rahmen",
                 seite("Rahmen", "<p>Rahmen</p><script>parent.postMessage('rahmen', '*');</script>"));
    server.setze("GET", "/stripe/hilfe", seite("Hilfe", "<p>Hilfe</p>"));
    server.setze("GET", "/stripe/fremd", seite("Fremd", "<p>Eine andere Seite</p>"));
}

}  // namespace studio
