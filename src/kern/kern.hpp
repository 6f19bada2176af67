// The core state: one object shared by every command, job and watcher of a run.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "server/api.hpp"
#include "kern/einstellungen.hpp"
#include "grundlage/laufzeit.hpp"
#include "konto/tresor.hpp"
#include "grundlage/uhr.hpp"

namespace tarnwick {

// Records owned by the features that keep them in the core state; each is defined by its
// own module.
struct AuftragStand;
struct Suchfund;
struct BetaBild;
struct OpenomsiReleasePuffer;
struct OpenomsiSchalter;
struct OpenomsiStandPuffer;
struct Startmerker;
struct Direktdaten;

// A value under a lock of its own, held only to read, copy or replace it.
template <class T>
class Geschuetzt {
public:
    Geschuetzt() = default;
    explicit Geschuetzt(T wert) : wert_(std::move(wert)) {}

    T kopie() const {
        std::lock_guard l(m_);
        return wert_;
    }
    void setzen(T wert) {
        std::lock_guard l(m_);
        wert_ = std::move(wert);
    }
    // Runs `f` on the value under the lock; `f` must not wait.
    template <class F>
    auto mit(F&& f) {
        std::lock_guard l(m_);
        return f(wert_);
    }

private:
    mutable std::mutex m_;
    T wert_{};
};

template <class T>
using KartenMap = std::unordered_map<std::uint64_t, T>;

struct Kern {
    // Fixed for the run.
    std::filesystem::path daten;
    std::filesystem::path datensatz_ordner;
    std::shared_ptr<const Api> api;
    Tresor tresor;  // the credential entry of the device token
    Uhr* uhr = &systemuhr();

    Geschuetzt<Einstellungen> einstellungen;
    Geschuetzt<std::optional<std::string>> token;  // signed in exactly when present
    Geschuetzt<KartenMap<Abbruch>> laufende_auftraege;
    Geschuetzt<KartenMap<std::shared_ptr<const AuftragStand>>> auftrag_staende;
    FaireSperre auftrag_semaphore;  // the single job slot
    Geschuetzt<Abbruch> browser_abbruch;  // null: none pending
    Geschuetzt<KartenMap<Abbruch>> pruef_abbrueche;
    Geschuetzt<KartenMap<std::vector<std::string>>> reparatur_listen;
    Geschuetzt<KartenMap<std::shared_ptr<const Suchfund>>> suchfunde;
    Geschuetzt<Abbruch> such_abbruch;
    Geschuetzt<std::unordered_map<std::string, std::filesystem::path>> support_anhaenge;
    // Lock order: beta_bilder before beta_abgelegt.
    Geschuetzt<std::unordered_map<std::string, std::shared_ptr<const BetaBild>>> beta_bilder;
    Geschuetzt<std::vector<std::string>> beta_abgelegt;  // oldest first
    Geschuetzt<Abbruch> openomsi_abbruch;
    Geschuetzt<std::shared_ptr<const OpenomsiReleasePuffer>> openomsi_release_gepuffert;
    FaireSperre openomsi_release_sperre;
    Geschuetzt<std::shared_ptr<const OpenomsiSchalter>> openomsi_schalter;
    Geschuetzt<std::vector<std::string>> kaputte_versionen;
    Geschuetzt<std::optional<std::string>> openomsi_auftrag_art;
    Geschuetzt<std::shared_ptr<const OpenomsiStandPuffer>> openomsi_stand_gepuffert;
    Geschuetzt<std::unordered_map<std::string, std::shared_ptr<const Startmerker>>> gestartet;
    Geschuetzt<std::unordered_map<std::string, std::shared_ptr<const Direktdaten>>> direktdaten_gepuffert;
    std::atomic<bool> banner_weg{false};
};

// A saved job as the core state's builder sees it: its record and its state.
struct GespeicherterAuftrag {
    std::shared_ptr<void> datensatz;  // the job record of the installation module
    std::string zustand;
};

// The neighbouring services that building the core state calls. Each is filled by the
// module that owns it; an empty one does nothing (no candidates, no jobs, no token).
struct KernDienste {
    std::function<std::vector<std::string>()> omsi_finden;
    std::function<std::vector<GespeicherterAuftrag>(const std::filesystem::path&)> auftraege_lesen;
    // Saves the job with the state set; a failure is ignored by the caller.
    std::function<void(const std::filesystem::path&, const GespeicherterAuftrag&)> auftrag_speichern;
    // The credential store of the device token; none: nothing is stored or loaded.
    std::shared_ptr<plattform::Schluesselbund> schluesselbund;
    Uhr* uhr = nullptr;
};

// The program's services (filled in lib.cpp).
KernDienste kern_dienste();

// Builds the core state in its fixed order; reports no failure.
std::shared_ptr<Kern> kern_bauen(const std::filesystem::path& daten, const std::string& server,
                                 const KernDienste& dienste = kern_dienste());

std::optional<std::string> token_lesen(Kern& kern);
std::string sprache_lesen(Kern& kern);

}  // namespace tarnwick
