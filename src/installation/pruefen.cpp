#include "installation/pruefen.hpp"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "grundlage/pfad.hpp"
#include "installation/auftrag.hpp"
#include "installation/installieren.hpp"
#include "installation/pfade.hpp"
#include "installation/pruefsumme.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

constexpr unsigned HOECHSTENS_FAEDEN = 64;

enum class Befund : std::uint8_t { gut, fehlend, veraendert };

// A file larger than one piece: its pieces are hashed by whichever threads take them, and the
// thread that finishes the last one joins them.
struct Grosse {
    std::vector<Verkettung> teile;
    std::atomic<std::size_t> offen;
    std::atomic<bool> kaputt{false};
    explicit Grosse(std::size_t n) : teile(n), offen(n) {}
};

struct Stueck {
    std::size_t datei;
    std::size_t teil;  // 0 for a file hashed whole
};

struct Lauf {
    const Manifest& m;
    const std::atomic<bool>& abbruch;
    const std::function<void(double)>& melden;
    std::vector<fs::path> pfade;
    std::vector<Befund> befund;  // each element written by one thread only
    std::vector<std::unique_ptr<Grosse>> gross;
    std::vector<Stueck> arbeit;
    std::atomic<std::size_t> naechstes{0};
    std::atomic<std::uint64_t> erledigt{0};
    std::uint64_t gesamt = 1;
    std::atomic<bool> abgebrochen{false};
    std::mutex melde_m;
    Meldetakt takt;
    std::mutex fehler_m;
    std::exception_ptr fehler;

    Lauf(const Manifest& m, const std::atomic<bool>& abbruch, const std::function<void(double)>& melden, Uhr& uhr)
        : m(m), abbruch(abbruch), melden(melden), befund(m.dateien.size(), Befund::gut), gross(m.dateien.size()),
          takt(uhr, PRUEF_TAKT) {}

    void fertig(std::uint64_t bytes) {
        erledigt += bytes;
        std::lock_guard l(melde_m);
        // Under the lock, so that reports from several threads never go out of order.
        if (takt.faellig()) melden(static_cast<double>(erledigt.load()) * 100.0 / static_cast<double>(gesamt));
    }

    void stueck_pruefen(const Stueck& s, std::span<char> puffer) {
        const Datei& d = m.dateien[s.datei];
        if (!gross[s.datei]) {
            std::error_code ec;
            const Pruefsumme p = datei_pruefsumme(pfade[s.datei], ec, puffer);
            if (ec || p.groesse != d.groesse || p.text != d.pruefsumme) befund[s.datei] = Befund::veraendert;
            fertig(d.groesse);
            return;
        }
        Grosse& g = *gross[s.datei];
        const std::uint64_t anfang = static_cast<std::uint64_t>(s.teil) * BAUM_STUECK;
        const std::size_t laenge = static_cast<std::size_t>(std::min<std::uint64_t>(BAUM_STUECK, d.groesse - anfang));
        if (!g.kaputt) {
            std::error_code ec;
            auto datei = plattform::Lesedatei::oeffnen(pfade[s.datei], ec);
            const std::size_t n = datei ? datei->lesen_ab(anfang, puffer.data(), laenge, ec) : 0;
            // Shorter than recorded now, or unreadable: changed either way.
            if (!datei || ec || n != laenge) g.kaputt = true;
            else g.teile[s.teil] = baum_stueck(std::string_view(puffer.data(), laenge), anfang);
        }
        if (--g.offen == 0) {
            if (g.kaputt || baum_wurzel(g.teile, d.groesse) != d.pruefsumme) befund[s.datei] = Befund::veraendert;
        }
        fertig(laenge);
    }

    void arbeiten() {
        try {
            auto puffer = std::make_unique_for_overwrite<char[]>(BAUM_STUECK);
            for (;;) {
                if (abbruch) {
                    abgebrochen = true;
                    return;
                }
                const std::size_t i = naechstes++;
                if (i >= arbeit.size()) return;
                stueck_pruefen(arbeit[i], std::span<char>(puffer.get(), BAUM_STUECK));
            }
        } catch (...) {
            std::lock_guard l(fehler_m);
            if (!fehler) fehler = std::current_exception();
            naechstes = arbeit.size();  // the others stop too
        }
    }
};

}  // namespace

Pruefbefund inhalt_pruefen(const Ablage& ablage, std::uint64_t karte, const std::atomic<bool>& abbruch,
                           const std::function<void(double)>& melden, Uhr& uhr, unsigned faeden) {
    const auto m = manifest_lesen(ablage, karte);
    if (!m) throw fehler_code("nicht_installiert");
    Lauf lauf(*m, abbruch, melden, uhr);
    std::uint64_t summe = 0;
    for (const auto& d : m->dateien) summe += d.groesse;
    lauf.gesamt = std::max<std::uint64_t>(summe, 1);

    // First what the metadata tells, on this thread; then the files of the right size are
    // hashed in pieces by all threads.
    const fs::path spiel = pfad_aus_text(m->omsi);
    Namensindex index;
    lauf.pfade.reserve(m->dateien.size());
    for (std::size_t i = 0; i < m->dateien.size(); ++i) {
        if (abbruch) throw fehler_code("abgebrochen");
        const Datei& d = m->dateien[i];
        lauf.pfade.push_back(pfad_verbinden(spiel, d.pfad, index));
        std::error_code ec;
        const fs::file_status st = fs::status(lauf.pfade.back(), ec);  // links followed
        if (ec || !fs::exists(st)) {
            lauf.befund[i] = Befund::fehlend;
        } else if (!fs::is_regular_file(st) || fs::file_size(lauf.pfade.back(), ec) != d.groesse || ec) {
            lauf.befund[i] = Befund::veraendert;  // judged without reading it
        } else if (d.groesse <= BAUM_STUECK) {
            lauf.arbeit.push_back({i, 0});
            continue;
        } else {
            const std::size_t n = static_cast<std::size_t>((d.groesse + BAUM_STUECK - 1) / BAUM_STUECK);
            lauf.gross[i] = std::make_unique<Grosse>(n);
            for (std::size_t t = 0; t < n; ++t) lauf.arbeit.push_back({i, t});
            continue;
        }
        lauf.fertig(d.groesse);
    }

    unsigned n = faeden ? faeden : std::clamp(std::thread::hardware_concurrency(), 1u, HOECHSTENS_FAEDEN);
    n = static_cast<unsigned>(std::clamp<std::size_t>(lauf.arbeit.size(), 1, n));
    {
        std::vector<std::jthread> andere;
        for (unsigned i = 1; i < n; ++i) andere.emplace_back([&lauf] { lauf.arbeiten(); });
        lauf.arbeiten();
    }
    if (lauf.fehler) std::rethrow_exception(lauf.fehler);
    if (lauf.abgebrochen) throw fehler_code("abgebrochen");
    melden(100.0);

    Pruefbefund b;
    b.dateien = m->dateien.size();
    for (std::size_t i = 0; i < m->dateien.size(); ++i)
        if (lauf.befund[i] == Befund::fehlend) b.fehlend.push_back(m->dateien[i].pfad);
    for (std::size_t i = 0; i < m->dateien.size(); ++i)
        if (lauf.befund[i] == Befund::veraendert) b.veraendert.push_back(m->dateien[i].pfad);
    return b;
}

geordnet pruefen(App& app, Kern& kern, std::uint64_t karte) {
    Auftraege& auftraege = *kern.auftraege;
    Abbruch flag = neuer_abbruch();
    auftraege.pruefungen.mit([&](KartenMap<Abbruch>& m) { m[karte] = flag; });
    // A later check of the same content replaces the flag; this one then leaves it alone.
    struct Austragen {
        Auftraege& a;
        std::uint64_t karte;
        const Abbruch& flag;
        ~Austragen() {
            a.pruefungen.mit([&](KartenMap<Abbruch>& m) {
                if (auto it = m.find(karte); it != m.end() && it->second == flag) m.erase(it);
            });
        }
    } austragen{auftraege, karte, flag};

    auto melden = [&](double prozent) {
        geordnet e = geordnet::object();
        e["karte"] = karte;
        e["prozent"] = prozent;
        try {
            ereignis_senden(app, "pruefung", e);
        } catch (...) {
            // a lost report costs nothing: the next one or the answer follows
        }
    };
    Pruefbefund b = inhalt_pruefen(ablage(kern), karte, *flag, melden, *kern.uhr);

    geordnet aus = geordnet::object();
    aus["dateien"] = b.dateien;
    aus["fehlend"] = b.fehlend.size();
    aus["veraendert"] = b.veraendert.size();
    std::vector<std::string> liste = std::move(b.fehlend);
    liste.insert(liste.end(), std::make_move_iterator(b.veraendert.begin()), std::make_move_iterator(b.veraendert.end()));
    auftraege.reparaturen.mit([&](KartenMap<std::vector<std::string>>& m) { m[karte] = std::move(liste); });
    return aus;
}

void pruefen_abbrechen(Kern& kern, std::uint64_t karte) {
    kern.auftraege->pruefungen.mit([&](KartenMap<Abbruch>& m) {
        if (auto it = m.find(karte); it != m.end()) it->second->store(true);
    });
}

void reparieren(App& app, Kern& kern, std::uint64_t karte) {
    Auftraege& auftraege = *kern.auftraege;
    if (auftraege.spiel.spiel_laeuft()) throw fehler_code("omsi_laeuft");
    auto liste = auftraege.reparaturen.mit([&](KartenMap<std::vector<std::string>>& m) {
        std::optional<std::vector<std::string>> aus;
        if (auto it = m.find(karte); it != m.end()) {
            aus = std::move(it->second);
            m.erase(it);
        }
        return aus;
    });
    if (!liste || liste->empty()) return;
    auftrag_starten(app, kern, auftrag_aus_bibliothek(kern, karte, liste));
}

}  // namespace tarnwick
