#include "installation/ablage.hpp"

#include <charconv>

#include "kern/kern.hpp"
#include "plattform/dateisystem.hpp"

namespace tarnwick {
namespace {

fs::path datei_von(const fs::path& daten, const char* ordner, std::uint64_t karte, const char* endung) {
    return daten / ordner / (std::to_string(karte) + endung);
}

// The number that a record file's name gives: "{karte}.dat" with `karte` in decimal, no
// leading zero, no sign. None for every other name (12.DAT, .dat, 07.dat, a.b.dat, 12.neu).
std::optional<std::uint64_t> datensatz_nummer(std::string_view name) {
    if (name.size() < 5 || name.substr(name.size() - 4) != ".dat") return std::nullopt;
    std::string_view zahl = name.substr(0, name.size() - 4);
    if (zahl.size() > 1 && zahl.front() == '0') return std::nullopt;
    std::uint64_t karte = 0;
    auto r = std::from_chars(zahl.data(), zahl.data() + zahl.size(), karte);
    if (r.ec != std::errc{} || r.ptr != zahl.data() + zahl.size()) return std::nullopt;
    return karte;
}

template <class T>
std::optional<T> lesen_als(const Ablage& ablage, const fs::path& pfad, std::uint64_t karte) {
    auto datensatz = geschuetzt_json_lesen<T>(ablage.schutz, pfad);
    if (!datensatz || datensatz->karte != karte) return std::nullopt;
    return datensatz;
}

template <class T>
std::vector<T> alle_lesen(const Ablage& ablage, const char* ordner) {
    std::vector<T> aus;
    const fs::path pfad = ablage.daten / ordner;
    auto namen = plattform::ordner_namen(pfad);
    if (!namen) return aus;
    for (const auto& name : *namen) {
        auto karte = datensatz_nummer(name);
        if (!karte) continue;
        if (auto datensatz = lesen_als<T>(ablage, pfad / name, *karte)) aus.push_back(std::move(*datensatz));
    }
    return aus;
}

class GelesenerAuftrag final : public GespeicherterAuftrag {
public:
    GelesenerAuftrag(const Ablage& ablage, Auftrag auftrag) : ablage_(ablage), auftrag_(std::move(auftrag)) {}
    std::string zustand() const override { return std::string(zustand_wort(auftrag_.zustand)); }
    void speichern_als(const std::string& zustand) override {
        auto neu = zustand_aus(zustand);
        if (!neu) throw fehler_mit_text("intern", "unknown job state " + zustand);
        auftrag_.zustand = *neu;
        if (*neu != Zustand::fehler) auftrag_.fehler.reset();
        auftrag_speichern(ablage_, auftrag_);
    }

private:
    Ablage ablage_;
    Auftrag auftrag_;
};

}  // namespace

Ablage ablage(const Kern& kern) { return {kern.daten, {kern.plattform.datenschutz, kern.plattform.dateisystem.get()}}; }

fs::path auftrag_pfad(const fs::path& daten, std::uint64_t karte) { return datei_von(daten, "auftraege", karte, ".dat"); }
fs::path kopierjournal_pfad(const fs::path& daten, std::uint64_t karte) {
    return datei_von(daten, "auftraege", karte, ".liste");
}
fs::path manifest_pfad(const fs::path& daten, std::uint64_t karte) { return datei_von(daten, "installiert", karte, ".dat"); }
fs::path sicherung_ordner(const fs::path& daten, std::uint64_t karte) { return daten / "sicherung" / std::to_string(karte); }
fs::path beigaben_ordner(const fs::path& daten, std::uint64_t karte) { return daten / "beigaben" / std::to_string(karte); }

void auftrag_speichern(const Ablage& ablage, const Auftrag& auftrag) {
    geschuetzt_json_schreiben(ablage.schutz, auftrag_pfad(ablage.daten, auftrag.karte), auftrag);
}

std::optional<Auftrag> auftrag_lesen(const Ablage& ablage, std::uint64_t karte) {
    return lesen_als<Auftrag>(ablage, auftrag_pfad(ablage.daten, karte), karte);
}

std::optional<Manifest> manifest_lesen(const Ablage& ablage, std::uint64_t karte) {
    return lesen_als<Manifest>(ablage, manifest_pfad(ablage.daten, karte), karte);
}

std::vector<Auftrag> auftraege_lesen(const Ablage& ablage) { return alle_lesen<Auftrag>(ablage, "auftraege"); }
std::vector<Manifest> manifeste_lesen(const Ablage& ablage) { return alle_lesen<Manifest>(ablage, "installiert"); }

GespeicherteAuftraege gespeicherte_auftraege(const Ablage& ablage) {
    GespeicherteAuftraege aus;
    for (auto& auftrag : auftraege_lesen(ablage)) aus.push_back(std::make_unique<GelesenerAuftrag>(ablage, std::move(auftrag)));
    return aus;
}

}  // namespace tarnwick
