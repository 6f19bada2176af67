#include "installation/datensaetze.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "grundlage/json.hpp"
#include "grundlage/text.hpp"

namespace tarnwick {
namespace {

constexpr std::array<std::string_view, 6> SCHRITTE = {"vorbereiten", "laden", "entpacken", "entfernen", "kopieren", "fertig"};
constexpr std::array<std::string_view, 4> ZUSTAENDE = {"wartet", "laeuft", "angehalten", "fehler"};

template <class E, std::size_t N>
std::optional<E> wort_suchen(std::string_view wort, const std::array<std::string_view, N>& woerter) {
    for (std::size_t i = 0; i < N; ++i)
        if (woerter[i] == wort) return static_cast<E>(i);
    return std::nullopt;
}

// ---- writing: the text straight from the fields, no intermediate value ----

void text_wert(std::string& aus, std::string_view text) {
    if (!gueltiges_utf8(text)) throw JsonFehler{"invalid UTF-8 in a text"};
    static constexpr char HEX[] = "0123456789abcdef";
    aus += '"';
    for (char c : text) {
        switch (c) {
            case '"': aus += "\\\""; break;
            case '\\': aus += "\\\\"; break;
            case '\b': aus += "\\b"; break;
            case '\f': aus += "\\f"; break;
            case '\n': aus += "\\n"; break;
            case '\r': aus += "\\r"; break;
            case '\t': aus += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    aus += "\\u00";
                    aus += HEX[static_cast<unsigned char>(c) >> 4];
                    aus += HEX[c & 0xF];
                } else {
                    aus += c;
                }
        }
    }
    aus += '"';
}

void zahl_wert(std::string& aus, std::uint64_t zahl) {
    char puffer[24];
    auto r = std::to_chars(puffer, puffer + sizeof puffer, zahl);
    aus.append(puffer, r.ptr);
}

// Always with a fraction or an exponent, so that 4 reads back as a float: 4.0.
void kommazahl_wert(std::string& aus, double zahl) {
    if (!std::isfinite(zahl)) throw JsonFehler{"a number that is not finite"};
    char puffer[32];
    auto r = std::to_chars(puffer, puffer + sizeof puffer, zahl);
    std::string_view s(puffer, static_cast<std::size_t>(r.ptr - puffer));
    aus += s;
    if (s.find_first_of(".e") == std::string_view::npos) aus += ".0";
}

void wahr_wert(std::string& aus, bool wert) { aus += wert ? "true" : "false"; }

// Writes `"name":` with the separator before it for every key but the first.
class Objekt {
public:
    explicit Objekt(std::string& aus) : aus_(aus) { aus_ += '{'; }
    ~Objekt() { aus_ += '}'; }
    std::string& schluessel(std::string_view name) {
        if (!erster_) aus_ += ',';
        erster_ = false;
        aus_ += '"';
        aus_ += name;  // our own ASCII names
        aus_ += "\":";
        return aus_;
    }
    void text(std::string_view name, std::string_view wert) { text_wert(schluessel(name), wert); }
    void opt_text(std::string_view name, const std::optional<std::string>& wert) {
        if (wert) text(name, *wert);
        else schluessel(name) += "null";
    }
    void zahl(std::string_view name, std::uint64_t wert) { zahl_wert(schluessel(name), wert); }
    void opt_zahl(std::string_view name, const std::optional<std::uint64_t>& wert) {
        if (wert) zahl(name, *wert);
        else schluessel(name) += "null";
    }
    void wahr(std::string_view name, bool wert) { wahr_wert(schluessel(name), wert); }
    template <class T, class F>
    void liste(std::string_view name, const std::vector<T>& werte, F&& element) {
        std::string& a = schluessel(name);
        a += '[';
        for (std::size_t i = 0; i < werte.size(); ++i) {
            if (i) a += ',';
            element(a, werte[i]);
        }
        a += ']';
    }

private:
    std::string& aus_;
    bool erster_ = true;
};

void titel_text(std::string& aus, const Titel& t) {
    Objekt o(aus);
    o.text("de", t.de);
    o.text("en", t.en);
}

template <class T>
void kopf_text(Objekt& o, const T& d) {
    o.zahl("karte", d.karte);
    o.zahl("kauf", d.kauf);
    o.opt_text("produkt", d.produkt);
    titel_text(o.schluessel("titel"), d.titel);
    o.text("version", d.version);
}

void fehler_text(std::string& aus, const Fehler& f) {
    Objekt o(aus);
    o.text("code", f.code);
    o.text("text", f.text);
    o.schluessel("wert") += f.wert ? json_kompakt(*f.wert) : std::string("null");
}

// ---- reading ----

[[noreturn]] void falsch(std::string_view name, const char* erwartet) {
    throw JsonFehler{"invalid type for `" + std::string(name) + "`, expected " + erwartet};
}
[[noreturn]] void fehlt(std::string_view name) { throw JsonFehler{"missing field `" + std::string(name) + "`"}; }

std::uint64_t zahl_aus(std::string_view name, const json& w) {
    if (w.is_number_unsigned()) return w.get<std::uint64_t>();
    if (w.is_number_integer() && w.get<std::int64_t>() == 0) return 0;  // -0
    falsch(name, "an unsigned integer");
}
std::string text_aus(std::string_view name, const json& w) {
    if (!w.is_string()) falsch(name, "a string");
    return w.get<std::string>();
}
bool wahr_aus(std::string_view name, const json& w) {
    if (!w.is_boolean()) falsch(name, "a boolean");
    return w.get<bool>();
}
double kommazahl_aus(std::string_view name, const json& w) {
    if (!w.is_number()) falsch(name, "a number");
    return w.get<double>();
}

// The keys of one record object.
class Felder {
public:
    explicit Felder(const json& wert) : o_(wert) {
        if (!wert.is_object()) throw JsonFehler{"invalid type, expected a record object"};
    }
    const json* da(std::string_view name) const {
        auto it = o_.find(name);
        return it == o_.end() ? nullptr : &*it;
    }
    const json& pflicht(std::string_view name) const {
        const json* w = da(name);
        if (!w) fehlt(name);
        return *w;
    }
    // Absent or null: none.
    const json* wahlweise(std::string_view name) const {
        const json* w = da(name);
        return w && !w->is_null() ? w : nullptr;
    }
    std::uint64_t zahl(std::string_view name) const { return zahl_aus(name, pflicht(name)); }
    std::string text(std::string_view name) const { return text_aus(name, pflicht(name)); }
    std::optional<std::uint64_t> opt_zahl(std::string_view name) const {
        if (const json* w = wahlweise(name)) return zahl_aus(name, *w);
        return std::nullopt;
    }
    std::optional<std::string> opt_text(std::string_view name) const {
        if (const json* w = wahlweise(name)) return text_aus(name, *w);
        return std::nullopt;
    }
    // Absent: the default; null is a wrong type.
    bool wahr(std::string_view name, bool vorgabe) const {
        const json* w = da(name);
        return w ? wahr_aus(name, *w) : vorgabe;
    }

private:
    const json& o_;
};

template <class T, class F>
std::vector<T> liste_aus(std::string_view name, const json& w, F&& element) {
    if (!w.is_array()) falsch(name, "a list");
    std::vector<T> aus;
    aus.reserve(w.size());
    for (const auto& e : w) aus.push_back(element(e));
    return aus;
}

std::vector<std::string> texte_aus(std::string_view name, const json& w) {
    return liste_aus<std::string>(name, w, [&](const json& e) { return text_aus(name, e); });
}

Titel titel_aus(const json& w) {
    Felder f(w);
    return {f.text("de"), f.text("en")};
}

Datei datei_aus(const json& w) {
    Felder f(w);
    return {f.text("pfad"), f.zahl("groesse"), f.text("pruefsumme"), f.wahr("fremd", false), f.wahr("ersetzt", false)};
}

Entpackt entpackt_aus(const json& w) {
    Felder f(w);
    Entpackt e;
    e.spiel = wahr_aus("spiel", f.pflicht("spiel"));
    e.pfad = f.text("pfad");
    e.groesse = f.zahl("groesse");
    e.pruefsumme = f.text("pruefsumme");
    return e;
}

std::vector<Datei> dateien_aus(std::string_view name, const json& w) { return liste_aus<Datei>(name, w, datei_aus); }

// The five fields that both whole-file records begin with.
template <class T>
void kopf_aus(const Felder& f, T& d) {
    d.karte = f.zahl("karte");
    d.kauf = f.zahl("kauf");
    d.produkt = f.opt_text("produkt");
    d.titel = titel_aus(f.pflicht("titel"));
    d.version = f.text("version");
}

Manifest manifest_aus(const json& w) {
    Felder f(w);
    Manifest m;
    kopf_aus(f, m);
    m.installiert_am = f.zahl("installiert_am");
    m.omsi = f.text("omsi");
    m.groesse = f.zahl("groesse");
    m.dateien = dateien_aus("dateien", f.pflicht("dateien"));
    if (const json* b = f.da("beigaben")) m.beigaben = texte_aus("beigaben", *b);
    return m;
}

template <class E, std::size_t N>
E wort_aus(std::string_view name, const json& w, const std::array<std::string_view, N>& woerter) {
    std::string wort = text_aus(name, w);
    if (auto e = wort_suchen<E>(wort, woerter)) return *e;
    throw JsonFehler{"unknown variant `" + wort + "` for `" + std::string(name) + "`"};
}

Auftrag auftrag_aus(const json& w) {
    Felder f(w);
    Auftrag a;
    kopf_aus(f, a);
    a.omsi = f.text("omsi");
    a.zwischen = f.text("zwischen");
    if (const json* r = f.wahlweise("reparatur")) a.reparatur = texte_aus("reparatur", *r);
    if (const json* e = f.da("ersetzt"))
        a.ersetzt = liste_aus<std::uint64_t>("ersetzt", *e, [](const json& z) { return zahl_aus("ersetzt", z); });
    if (const json* v = f.da("vorhanden")) a.vorhanden = dateien_aus("vorhanden", *v);
    a.schritt = wort_aus<Schritt>("schritt", f.pflicht("schritt"), SCHRITTE);
    a.zustand = wort_aus<Zustand>("zustand", f.pflicht("zustand"), ZUSTAENDE);
    if (const json* e = f.wahlweise("fehler")) a.fehler = fehler_lesen(*e);
    a.gesamt_zip = f.opt_zahl("gesamt_zip");
    a.entpackt_gesamt = f.opt_zahl("entpackt_gesamt");
    a.etag = f.opt_text("etag");
    if (const json* p = f.da("prozent")) a.prozent = kommazahl_aus("prozent", *p);
    return a;
}

template <class T>
T aus_json(const json& w);
template <>
Datei aus_json<Datei>(const json& w) { return datei_aus(w); }
template <>
Entpackt aus_json<Entpackt>(const json& w) { return entpackt_aus(w); }
template <>
Manifest aus_json<Manifest>(const json& w) { return manifest_aus(w); }
template <>
Auftrag aus_json<Auftrag>(const json& w) { return auftrag_aus(w); }

}  // namespace

std::string_view schritt_wort(Schritt schritt) { return SCHRITTE[static_cast<std::size_t>(schritt)]; }
std::string_view zustand_wort(Zustand zustand) { return ZUSTAENDE[static_cast<std::size_t>(zustand)]; }

std::optional<Schritt> schritt_aus(std::string_view wort) { return wort_suchen<Schritt>(wort, SCHRITTE); }
std::optional<Zustand> zustand_aus(std::string_view wort) { return wort_suchen<Zustand>(wort, ZUSTAENDE); }

void datensatz_text(std::string& aus, const Datei& d) {
    Objekt o(aus);
    o.text("pfad", d.pfad);
    o.zahl("groesse", d.groesse);
    o.text("pruefsumme", d.pruefsumme);
    o.wahr("fremd", d.fremd);
    o.wahr("ersetzt", d.ersetzt);
}

void datensatz_text(std::string& aus, const Entpackt& e) {
    Objekt o(aus);
    o.wahr("spiel", e.spiel);
    o.text("pfad", e.pfad);
    o.zahl("groesse", e.groesse);
    o.text("pruefsumme", e.pruefsumme);
}

void datensatz_text(std::string& aus, const Manifest& m) {
    // About 150 bytes a file: one allocation for the whole text.
    aus.reserve(aus.size() + 512 + m.dateien.size() * 160);
    Objekt o(aus);
    kopf_text(o, m);
    o.zahl("installiert_am", m.installiert_am);
    o.text("omsi", m.omsi);
    o.zahl("groesse", m.groesse);
    o.liste("dateien", m.dateien, [](std::string& a, const Datei& d) { datensatz_text(a, d); });
    o.liste("beigaben", m.beigaben, [](std::string& a, const std::string& b) { text_wert(a, b); });
}

void datensatz_text(std::string& aus, const Auftrag& a) {
    Objekt o(aus);
    kopf_text(o, a);
    o.text("omsi", a.omsi);
    o.text("zwischen", a.zwischen);
    if (a.reparatur) o.liste("reparatur", *a.reparatur, [](std::string& s, const std::string& p) { text_wert(s, p); });
    else o.schluessel("reparatur") += "null";
    o.liste("ersetzt", a.ersetzt, [](std::string& s, std::uint64_t k) { zahl_wert(s, k); });
    o.liste("vorhanden", a.vorhanden, [](std::string& s, const Datei& d) { datensatz_text(s, d); });
    text_wert(o.schluessel("schritt"), schritt_wort(a.schritt));
    text_wert(o.schluessel("zustand"), zustand_wort(a.zustand));
    if (a.fehler) fehler_text(o.schluessel("fehler"), *a.fehler);
    else o.schluessel("fehler") += "null";
    o.opt_zahl("gesamt_zip", a.gesamt_zip);
    o.opt_zahl("entpackt_gesamt", a.entpackt_gesamt);
    o.opt_text("etag", a.etag);
    kommazahl_wert(o.schluessel("prozent"), a.prozent);
}

template <class T>
std::optional<T> datensatz_lesen(std::string_view text) {
    try {
        return aus_json<T>(json_parsen(text));
    } catch (const JsonFehler&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

template std::optional<Datei> datensatz_lesen<Datei>(std::string_view);
template std::optional<Entpackt> datensatz_lesen<Entpackt>(std::string_view);
template std::optional<Manifest> datensatz_lesen<Manifest>(std::string_view);
template std::optional<Auftrag> datensatz_lesen<Auftrag>(std::string_view);

}  // namespace tarnwick
