#include "installation/entpacken.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/pfade.hpp"
#include "installation/pruefsumme.hpp"
#include "installation/zeilenliste.hpp"
#include "installation/zip_archiv.hpp"

namespace tarnwick {
namespace {

constexpr unsigned HOECHSTENS_FAEDEN = 8;

constexpr std::array<std::string_view, 22> SPIELORDNER = {
    "maps",    "vehicles", "splines",  "texture", "sceneryobjects", "ticketpacks", "sounds", "humans",
    "fonts",   "money",    "sound",    "drivers", "trains",         "weather",     "addons", "inputs",
    "signals", "gui",      "language", "plugins", "licences",       "regaddons"};

// Names that Windows opens as devices in every folder, with or without an extension.
bool geraetename(std::string_view teil) {
    std::string_view stamm = teil.substr(0, teil.find('.'));
    while (!stamm.empty() && stamm.back() == ' ') stamm.remove_suffix(1);
    const std::string s = ascii_klein(stamm);
    if (s == "con" || s == "prn" || s == "aux" || s == "nul" || s == "conin$" || s == "conout$") return true;
    if (s.size() < 4 || (s.compare(0, 3, "com") != 0 && s.compare(0, 3, "lpt") != 0)) return false;
    std::string_view ziffer = std::string_view(s).substr(3);
    if (ziffer.size() == 1) return ziffer[0] >= '0' && ziffer[0] <= '9';
    // The superscript digits one, two and three count as digits there.
    return ziffer == "\xC2\xB9" || ziffer == "\xC2\xB2" || ziffer == "\xC2\xB3";
}

bool teil_erlaubt(std::string_view teil) {
    if (teil == ".." || teil.back() == ' ' || teil.back() == '.') return false;
    for (std::size_t i = 0; i < teil.size(); ++i) {
        const auto c = static_cast<unsigned char>(teil[i]);
        if (c < 32 || c == 127) return false;
        // U+0080 to U+009F, the C1 controls.
        if (c == 0xC2 && i + 1 < teil.size() && static_cast<unsigned char>(teil[i + 1]) <= 0x9F) return false;
        switch (c) {
            case ':':
            case '\\':
            case '<':
            case '>':
            case '"':
            case '|':
            case '?':
            case '*': return false;
            default: break;
        }
    }
    return !geraetename(teil);
}

template <class F>
void teile(std::string_view name, F&& f) {
    while (true) {
        const std::size_t ende = name.find('/');
        f(name.substr(0, ende));
        if (ende == std::string_view::npos) return;
        name.remove_prefix(ende + 1);
    }
}

std::string rueckstriche_ersetzen(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

const ZipFehlercodes ZIP_CODES{"datei", "paket_format"};

struct Planeintrag {
    std::string name;
    std::uint64_t index = 0;
    bool spiel = false;
    std::uint64_t groesse = 0;
};

std::string schluessel(bool spiel, std::string_view pfad) { return (spiel ? "s" : "b") + kleinschreiben(pfad); }

fs::path teil_pfad(const fs::path& ziel) {
    fs::path teil = ziel;
    teil += ".teil";
    return teil;
}

// What the threads of one run share.
struct Lauf {
    const Auftrag& auftrag;
    const fs::path& paket;
    Dateisystem& ds;
    const std::vector<Planeintrag>& plan;
    const std::unordered_map<std::string, Entpackt>& frueher;
    const std::atomic<bool>& abbruch;
    const Fortschritt& fortschritt;
    std::vector<std::optional<Entpackt>> ergebnis;
    Zeilenliste liste;
    std::uint64_t gesamt = 0;
    Meldetakt takt;

    std::atomic<std::size_t> naechster{0};
    std::atomic<std::uint64_t> geladen{0};
    std::atomic<bool> halt{false};  // a thread failed or the job was cancelled
    std::mutex m_;                  // the first error and the reports
    std::optional<Fehler> fehler;

    void scheitern(Fehler f) {
        std::lock_guard l(m_);
        if (!fehler) fehler = std::move(f);
        halt = true;
    }
    // False when the run is to stop; a cancel becomes its error.
    bool weiter() {
        if (abbruch.load(std::memory_order_relaxed)) scheitern(fehler_code("abgebrochen"));
        return !halt.load(std::memory_order_relaxed);
    }
    void vielleicht_melden() {
        if (!takt.faellig()) return;
        std::lock_guard l(m_);
        const std::uint64_t g = geladen.load();
        const double anteil = static_cast<double>(g) / static_cast<double>(std::max<std::uint64_t>(gesamt, 1));
        fortschritt(auftrag_stand(auftrag, std::min(1.0, anteil), g, gesamt, 0));
    }
};

// One thread's share of the run: the items it takes in turn, each reused or unpacked.
class Arbeiter {
public:
    Arbeiter(Lauf& lauf, ZipArchiv& archiv) : lauf_(lauf), archiv_(archiv) {}

    void laufen() {
        try {
            for (;;) {
                const std::size_t i = lauf_.naechster.fetch_add(1);
                if (i >= lauf_.plan.size() || !lauf_.weiter()) return;
                const Planeintrag& p = lauf_.plan[i];
                const fs::path ziel = entpackt_pfad(lauf_.auftrag, p.spiel, p.name);
                if (auto alt = wiederverwendbar(p, ziel)) {
                    lauf_.geladen += p.groesse;
                    lauf_.ergebnis[i] = std::move(*alt);
                } else if (auto neu = auspacken(p, ziel)) {
                    lauf_.liste.anhaengen(*neu);
                    lauf_.ergebnis[i] = std::move(*neu);
                }
            }
        } catch (const Fehler& f) {
            lauf_.scheitern(f);
        } catch (const std::exception& e) {
            lauf_.scheitern(fehler_aus("intern", e));
        }
    }

private:
    // The earlier run's record of the item, when the file it names is still whole or was
    // already moved on by the copy step (only a job that reached the copy has moved files).
    std::optional<Entpackt> wiederverwendbar(const Planeintrag& p, const fs::path& ziel) {
        auto it = lauf_.frueher.find(schluessel(p.spiel, p.name));
        if (it == lauf_.frueher.end() || it->second.groesse != p.groesse) return std::nullopt;
        auto a = plattform::attribute(ziel);
        if (!a) {
            if (lauf_.auftrag.schritt < Schritt::kopieren) return std::nullopt;
        } else if (a->art != plattform::Dateiart::datei || a->groesse != p.groesse) {
            return std::nullopt;
        }
        return it->second;
    }

    void ordner_fuer(const fs::path& ziel) {
        const fs::path ordner = ziel.parent_path();
        if (angelegt_.contains(ordner.native())) return;
        if (auto fehler = lauf_.ds.ordner_anlegen(ordner)) throw fehler_aus("datei", fehler);
        angelegt_.insert(ordner.native());
    }

    // The item's entry written beside `ziel` as ".teil", hashed on the way, then renamed into
    // place. None when the run stopped meanwhile (the ".teil" file is gone again).
    std::optional<Entpackt> auspacken(const Planeintrag& p, const fs::path& ziel) {
        ordner_fuer(ziel);
        ZipArchiv& zip = archiv_;
        const fs::path teil = teil_pfad(ziel);
        std::error_code fehler;
        auto aus = lauf_.ds.oeffnen(teil, Schreibart::neu, fehler);
        if (!aus) throw fehler_aus("datei", fehler);
        auto verwerfen = [&] {
            aus->schliessen();
            lauf_.ds.loeschen(teil);
        };
        Blake3 summe;
        std::uint64_t geschrieben = 0;
        bool ganz = false;
        try {
            // The archive checks the entry's length against the directory (never writing beyond
            // what was planned and what the disk check counted with) and its CRC at the end.
            ganz = zip.lesen(p.index, [&](std::string_view block) {
                summe.aufnehmen(block);
                if (auto f = aus->schreiben(block)) throw fehler_aus("datei", f);
                geschrieben += block.size();
                lauf_.geladen += block.size();
                lauf_.vielleicht_melden();
                return lauf_.weiter();
            });
        } catch (...) {
            verwerfen();
            throw;
        }
        if (!ganz) {
            verwerfen();
            return std::nullopt;
        }
        if ((fehler = aus->schliessen())) {
            lauf_.ds.loeschen(teil);
            throw fehler_aus("datei", fehler);
        }
        if ((fehler = lauf_.ds.umbenennen(teil, ziel))) {
            lauf_.ds.loeschen(teil);
            throw fehler_aus("datei", fehler);
        }
        return Entpackt{p.spiel, p.name, geschrieben, summe.text()};
    }

    Lauf& lauf_;
    ZipArchiv& archiv_;  // shared by the threads
    std::unordered_set<fs::path::string_type> angelegt_;
};

std::vector<Planeintrag> plan_bauen(const Auftrag& auftrag, const ZipArchiv& zip) {
    std::vector<ZipAngaben> eintraege;
    eintraege.reserve(zip.anzahl());
    std::vector<std::string> namen;
    namen.reserve(zip.anzahl());
    for (std::uint64_t i = 0; i < zip.anzahl(); ++i) {
        eintraege.push_back(zip.eintrag(i));
        namen.push_back(rueckstriche_ersetzen(eintraege.back().name));
    }
    const auto praefix = wurzel_praefix(namen);
    if (!praefix) throw fehler_code("paket_inhalt");

    std::optional<std::unordered_set<std::string>> reparatur;
    if (auftrag.reparatur) {
        reparatur.emplace();
        for (const auto& p : *auftrag.reparatur) reparatur->insert(kleinschreiben(p));
    }
    std::unordered_set<std::string> vorhanden;
    for (const auto& d : auftrag.vorhanden) vorhanden.insert(kleinschreiben(d.pfad));

    std::vector<Planeintrag> plan;
    for (std::size_t i = 0; i < namen.size(); ++i) {
        if (namen[i].empty() || namen[i].back() == '/') continue;  // a folder
        Einordnung e = pfad_einordnen(namen[i], *praefix);
        if (e.art == Inhaltsart::ungueltig) continue;
        const bool spiel = e.art == Inhaltsart::spiel;
        if (spiel) {
            const std::string klein = kleinschreiben(e.name);
            if ((reparatur && !reparatur->contains(klein)) || vorhanden.contains(klein)) continue;
        } else if (reparatur) {
            continue;
        }
        plan.push_back({std::move(e.name), i, spiel, eintraege[i].groesse});
    }
    if (auftrag.vorhanden.empty() && std::none_of(plan.begin(), plan.end(), [](const auto& p) { return p.spiel; }))
        throw fehler_code("paket_inhalt");
    // A repair that cannot restore every listed file must not end as if it had.
    if (reparatur) {
        std::unordered_set<std::string> im_plan;
        for (const auto& p : plan)
            if (p.spiel) im_plan.insert(kleinschreiben(p.name));
        for (const auto& p : *auftrag.reparatur)
            if (!im_plan.contains(kleinschreiben(p))) throw fehler_mit_text("paket_inhalt", p);
    }

    // Names equal but for case: the last in archive order wins.
    std::unordered_map<std::string, std::size_t> letzter;
    for (std::size_t i = 0; i < plan.size(); ++i) letzter[schluessel(plan[i].spiel, plan[i].name)] = i;
    std::vector<Planeintrag> ohne_doppelte;
    ohne_doppelte.reserve(letzter.size());
    for (std::size_t i = 0; i < plan.size(); ++i)
        if (letzter[schluessel(plan[i].spiel, plan[i].name)] == i) ohne_doppelte.push_back(std::move(plan[i]));
    return ohne_doppelte;
}

}  // namespace

bool spielordner(std::string_view name) {
    const std::string klein = kleinschreiben(name);
    return std::find(SPIELORDNER.begin(), SPIELORDNER.end(), klein) != SPIELORDNER.end();
}

std::optional<std::string> pfad_pruefen(std::string_view name) {
    if (!gueltiges_utf8(name)) return std::nullopt;
    std::string aus;
    bool gut = true;
    teile(name, [&](std::string_view teil) {
        if (!gut || teil.empty() || teil == ".") return;
        if (!teil_erlaubt(teil)) {
            gut = false;
            return;
        }
        if (!aus.empty()) aus += '/';
        aus += teil;
    });
    if (!gut || aus.empty()) return std::nullopt;
    return aus;
}

Einordnung pfad_einordnen(std::string_view name, std::string_view praefix) {
    auto normal = pfad_pruefen(name);
    if (!normal) return {};
    if (!praefix.empty()) {
        if (normal->size() > praefix.size() && normal->starts_with(praefix))
            return {Inhaltsart::spiel, normal->substr(praefix.size())};
        return {Inhaltsart::beigabe, std::move(*normal)};
    }
    const std::size_t strich = normal->find('/');
    if (strich != std::string::npos && spielordner(std::string_view(*normal).substr(0, strich)))
        return {Inhaltsart::spiel, std::move(*normal)};
    return {Inhaltsart::beigabe, std::move(*normal)};
}

std::optional<std::string> wurzel_praefix(const std::vector<std::string>& namen) {
    std::map<std::string, std::size_t> zaehler;
    for (const auto& roh : namen) {
        const std::string name = rueckstriche_ersetzen(roh);
        auto normal = pfad_pruefen(name);
        if (!normal) continue;
        std::vector<std::string_view> t;
        teile(*normal, [&](std::string_view teil) { t.push_back(teil); });
        // A folder entry ("Stadt/maps/") counts its last folder like a file below it would.
        if (name.back() == '/') t.emplace_back();
        const std::size_t grenze = std::min<std::size_t>(t.size() - 1, 4);
        for (std::size_t k = 0; k < grenze; ++k) {
            if (!spielordner(t[k])) continue;
            std::string kandidat;
            for (std::size_t j = 0; j < k; ++j) kandidat.append(t[j]).push_back('/');
            ++zaehler[kandidat];
            break;
        }
    }
    const std::string* beste = nullptr;
    std::size_t beste_zahl = 0;
    // The map is in byte order, so among equal counts and lengths the first in it wins.
    for (const auto& [kandidat, zahl] : zaehler)
        if (!beste || zahl > beste_zahl || (zahl == beste_zahl && kandidat.size() < beste->size())) {
            beste = &kandidat;
            beste_zahl = zahl;
        }
    if (!beste) return std::nullopt;
    return *beste;
}

fs::path entpackt_ordner(const Auftrag& auftrag) {
    return auftrag_ordner(auftrag.zwischen, auftrag.karte) / "entpackt";
}

fs::path entpackt_liste(const Auftrag& auftrag) {
    return auftrag_ordner(auftrag.zwischen, auftrag.karte) / "entpackt.liste";
}

fs::path entpackt_pfad(const Auftrag& auftrag, bool spiel, std::string_view name) {
    return pfad_darunter(entpackt_ordner(auftrag) / (spiel ? "spiel" : "beigaben"), name);
}

std::vector<Entpackt> paket_entpacken(const Auftrag& auftrag, const fs::path& paket, const Schutz& schutz,
                                      const std::atomic<bool>& abbruch, const Fortschritt& fortschritt, Uhr& uhr,
                                      Entpackoptionen optionen) {
    Dateisystem& ds = *schutz.ds;
    // A package that is no sound archive is never taken for a good one again: it goes, with
    // the list of what was unpacked from it, and the next run fetches it anew.
    auto kaputt = [&](const Fehler& f) {
        if (f.code != "paket_format") return;
        ds.loeschen(paket);
        ds.loeschen(entpackt_liste(auftrag));
    };
    std::vector<Planeintrag> plan;
    std::optional<ZipArchiv> archiv;
    try {
        archiv.emplace(paket, ZIP_CODES, true, &abbruch);
        plan = plan_bauen(auftrag, *archiv);
    } catch (const Fehler& f) {
        kaputt(f);
        throw;
    }
    abbruch_pruefen(abbruch);

    std::unordered_map<std::string, Entpackt> frueher;
    for (auto& e : geschuetzte_zeilen_lesen<Entpackt>(schutz, entpackt_liste(auftrag))) {
        std::string s = schluessel(e.spiel, e.pfad);
        frueher.insert_or_assign(std::move(s), std::move(e));
    }

    Lauf lauf{auftrag,
              paket,
              ds,
              plan,
              frueher,
              abbruch,
              fortschritt,
              {},
              Zeilenliste(schutz, entpackt_liste(auftrag)),
              0,
              Meldetakt(uhr)};
    lauf.ergebnis.resize(plan.size());
    for (const auto& p : plan) lauf.gesamt += p.groesse;

    unsigned faeden =
        optionen.faeden ? optionen.faeden : std::clamp(std::thread::hardware_concurrency(), 1u, HOECHSTENS_FAEDEN);
    faeden = static_cast<unsigned>(std::clamp<std::size_t>(plan.size(), 1, faeden));
    {
        std::vector<Arbeiter> arbeiter;
        arbeiter.reserve(faeden);
        for (unsigned i = 0; i < faeden; ++i) arbeiter.emplace_back(lauf, *archiv);
        std::vector<std::jthread> faden;
        for (unsigned i = 1; i < faeden; ++i) faden.emplace_back([&a = arbeiter[i]] { a.laufen(); });
        arbeiter[0].laufen();
    }
    try {
        lauf.liste.schliessen();
    } catch (const Fehler& f) {
        lauf.scheitern(f);
    }
    if (lauf.fehler) {
        kaputt(*lauf.fehler);
        throw *lauf.fehler;
    }
    fortschritt(auftrag_stand(auftrag, 1.0, lauf.gesamt, lauf.gesamt, 0));
    std::vector<Entpackt> aus;
    aus.reserve(plan.size());
    for (auto& e : lauf.ergebnis) aus.push_back(std::move(*e));
    return aus;
}

}  // namespace tarnwick
