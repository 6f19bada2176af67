#include "installation/auftraege.hpp"

#include <algorithm>
#include <array>

#include "installation/pfade.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

struct Band {
    double anfang;
    double breite;
};
constexpr std::array<Band, 6> BAENDER = {{{0, 4}, {4, 66}, {70, 20}, {90, 2}, {92, 8}, {100, 0}}};

}  // namespace

geordnet stand_json(const AuftragStand& s) {
    geordnet aus = geordnet::object();
    aus["karte"] = s.karte;
    aus["zustand"] = zustand_wort(s.zustand);
    aus["schritt"] = schritt_wort(s.schritt);
    aus["prozent"] = s.prozent;
    aus["geladen"] = s.geladen;
    aus["gesamt"] = s.gesamt;
    aus["rate"] = s.rate;
    aus["reparatur"] = s.reparatur;
    aus["fehler"] = s.fehler ? fehler_json(*s.fehler) : geordnet(nullptr);
    return aus;
}

Abbruch Auftraege::registrieren(std::uint64_t karte) {
    return laufende.mit([&](KartenMap<Abbruch>& m) -> Abbruch {
        auto [it, neu] = m.try_emplace(karte, nullptr);
        if (!neu) return nullptr;
        it->second = neuer_abbruch();
        return it->second;
    });
}

void Auftraege::austragen(std::uint64_t karte) {
    laufende.mit([&](KartenMap<Abbruch>& m) { m.erase(karte); });
}

void Auftraege::abbrechen(std::uint64_t karte) {
    bool gesetzt = laufende.mit([&](KartenMap<Abbruch>& m) {
        auto it = m.find(karte);
        if (it == m.end()) return false;
        it->second->store(true);
        return true;
    });
    if (gesetzt) slot.wecken();  // a job that waits for the slot ends at once
}

bool Auftraege::jemand_registriert() const {
    return laufende.mit([](const KartenMap<Abbruch>& m) { return !m.empty(); });
}

std::optional<AuftragStand> Auftraege::stand(std::uint64_t karte) const {
    return staende.mit([&](const KartenMap<AuftragStand>& m) -> std::optional<AuftragStand> {
        auto it = m.find(karte);
        if (it == m.end()) return std::nullopt;
        return it->second;
    });
}

Kartensperre::Kartensperre(Auftraege& auftraege, std::uint64_t karte) : auftraege_(auftraege), karte_(karte) {
    if (!auftraege_.registrieren(karte_)) throw fehler_code("laeuft_noch");
}

Kartensperre::~Kartensperre() { auftraege_.austragen(karte_); }

double gesamt_prozent(Schritt schritt, double anteil) {
    if (schritt == Schritt::fertig) return 100;
    // NaN counts as nothing done.
    anteil = anteil > 0 ? std::min(anteil, 1.0) : 0.0;
    const Band& b = BAENDER[static_cast<std::size_t>(schritt)];
    return b.anfang + b.breite * anteil;
}

AuftragStand auftrag_stand(const Auftrag& auftrag, double anteil, std::uint64_t geladen, std::uint64_t gesamt,
                           double rate) {
    AuftragStand s;
    s.karte = auftrag.karte;
    s.zustand = auftrag.zustand;
    s.schritt = auftrag.schritt;
    s.prozent = gesamt_prozent(auftrag.schritt, anteil);
    s.geladen = geladen;
    s.gesamt = gesamt;
    s.rate = rate;
    s.reparatur = auftrag.reparatur.has_value();
    s.fehler = auftrag.fehler;
    return s;
}

AuftragStand auftrag_stand_gespeichert(const Auftrag& auftrag) {
    AuftragStand s = auftrag_stand(auftrag, 0, 0, auftrag.gesamt_zip.value_or(0), 0);
    s.prozent = auftrag.prozent;
    auto teil = plattform::attribute(auftrag_ordner(auftrag.zwischen, auftrag.karte) / "paket.zip.teil");
    if (teil && teil->art == plattform::Dateiart::datei) s.geladen = teil->groesse;
    return s;
}

void auftrag_melden(App& app, Auftraege& auftraege, const AuftragStand& stand) {
    auftraege.staende.mit([&](KartenMap<AuftragStand>& m) { m.insert_or_assign(stand.karte, stand); });
    try {
        ereignis_senden(app, "auftrag", stand_json(stand));
    } catch (...) {
        // a report that cannot be sent is dropped; the next one follows
    }
}

Fortschritt auftrag_fortschritt(App& app, const std::shared_ptr<Auftraege>& auftraege) {
    return [&app, auftraege](const AuftragStand& stand) { auftrag_melden(app, *auftraege, stand); };
}

void abbruch_pruefen(const std::atomic<bool>& abbruch) {
    if (abbruch.load()) throw fehler_code("abgebrochen");
}

Meldetakt::Meldetakt(Uhr& uhr, Dauer abstand) : uhr_(uhr), abstand_(abstand) {}

bool Meldetakt::faellig() {
    Zeitpunkt jetzt = uhr_.jetzt();
    std::lock_guard l(m_);
    if (letzte_ && jetzt - *letzte_ < abstand_) return false;
    letzte_ = jetzt;
    return true;
}

void auftrag_abbrechen(Kern& kern, std::uint64_t karte) { kern.auftraege->abbrechen(karte); }

void auftraege_anhalten(const GespeicherteAuftraege& auftraege) {
    for (const auto& auftrag : auftraege) {
        const std::string zustand = auftrag->zustand();
        if (zustand != "wartet" && zustand != "laeuft") continue;
        try {
            auftrag->speichern_als("angehalten");
        } catch (...) {
            // the job shows paused at the next start anyway
        }
    }
}

}  // namespace tarnwick
