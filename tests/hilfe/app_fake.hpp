// A recording stand-in for the app shell, and a synchronous way to call a command.
#pragma once

#include <filesystem>
#include <future>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "kanal/app.hpp"
#include "hilfe/hilfe.hpp"
#include "kanal/befehle.hpp"

namespace testhilfe {

// What the recording app's updater does: the check's answer (an update, none, or an error
// text), the pieces of the download, and an installation error text.
struct UpdaterPlan {
    std::variant<std::optional<tarnwick::Aktualisierung>, std::string> pruefung = std::optional<tarnwick::Aktualisierung>{};
    std::vector<std::pair<std::uint64_t, std::optional<std::uint64_t>>> stuecke;
    std::optional<std::string> installationsfehler;
    std::optional<std::string> baufehler;  // updater_bauen refuses with this text
    bool adresse_unlesbar = false;         // updater_bauen cannot read an address
};

class AufnahmeApp : public tarnwick::App {
public:
    // Called after each event is recorded, on the sender's thread: a test acts at that moment.
    std::function<void(const std::string& name, const std::string& json_text)> bei_ereignis;

    void ereignis(const std::string& name, const std::string& json_text) override {
        {
            std::lock_guard l(m_);
            ereignisse_.emplace_back(name, json_text);
        }
        if (bei_ereignis) bei_ereignis(name, json_text);
    }
    bool fenster_vorholen(const std::string& label) override {
        std::lock_guard l(m_);
        vorgeholt_.push_back(label);
        return label == "main" || webfenster_.count(label) > 0;
    }
    std::vector<std::string> vorgeholt() {
        std::lock_guard l(m_);
        return vorgeholt_;
    }
    std::vector<std::pair<std::string, std::string>> ereignisse() {
        std::lock_guard l(m_);
        return ereignisse_;
    }
    // Windows by label: a handle, or a shell error text when the handle cannot be had.
    void fenster_setzen(const std::string& label, std::variant<std::uint64_t, std::string> handle) {
        std::lock_guard l(m_);
        fenster_[label] = std::move(handle);
    }
    std::optional<std::uint64_t> fenster_handle(const std::string& label) override {
        std::lock_guard l(m_);
        auto it = fenster_.find(label);
        if (it == fenster_.end()) return std::nullopt;
        if (auto* text = std::get_if<std::string>(&it->second)) throw std::runtime_error(*text);
        return std::get<std::uint64_t>(it->second);
    }
    // When set, handing work to the main thread fails with this text.
    void hauptthread_fehler(std::string text) {
        std::lock_guard l(m_);
        hauptthread_fehler_ = std::move(text);
    }
    void systemmenue_zeigen(std::uint64_t handle, bool an_maus) override {
        std::lock_guard l(m_);
        if (hauptthread_fehler_) throw std::runtime_error(*hauptthread_fehler_);
        menues_.emplace_back(handle, an_maus);
    }
    std::vector<std::pair<std::uint64_t, bool>> menues() {
        std::lock_guard l(m_);
        return menues_;
    }

    // What the folder dialog answers: a folder, none (cancelled), or a shell error text.
    void ordner_antwort(std::variant<std::optional<std::filesystem::path>, std::string> antwort) {
        std::lock_guard l(m_);
        ordner_antwort_ = std::move(antwort);
    }
    std::optional<std::filesystem::path> ordner_dialog(const std::optional<std::filesystem::path>& beginn) override {
        std::lock_guard l(m_);
        dialoge_.push_back(beginn);
        if (auto* text = std::get_if<std::string>(&ordner_antwort_)) throw std::runtime_error(*text);
        return std::get<std::optional<std::filesystem::path>>(ordner_antwort_);
    }
    // The start folder of every dialog shown, in order.
    std::vector<std::optional<std::filesystem::path>> dialoge() {
        std::lock_guard l(m_);
        return dialoge_;
    }

    // What the file dialog answers: the chosen files (empty: cancelled), or a shell error text.
    void dateien_antwort(std::variant<std::vector<std::filesystem::path>, std::string> antwort) {
        std::lock_guard l(m_);
        dateien_antwort_ = std::move(antwort);
    }
    std::vector<std::filesystem::path> dateien_dialog(const tarnwick::Dateifilter& filter, bool mehrere) override {
        std::lock_guard l(m_);
        dateidialoge_.push_back({filter, mehrere});
        if (auto* text = std::get_if<std::string>(&dateien_antwort_)) throw std::runtime_error(*text);
        return std::get<std::vector<std::filesystem::path>>(dateien_antwort_);
    }
    // The filter of every file dialog shown and whether it took several files, in order.
    std::vector<std::pair<tarnwick::Dateifilter, bool>> dateidialoge() {
        std::lock_guard l(m_);
        return dateidialoge_;
    }

    // Windows of outside pages as the shell keeps them: one per label, a new one replaces
    // (destroys) the old, a close destroys; each destruction runs the window's `zerstoert`.
    // When `webfenster_fehler` is set, opening fails with that text.
    void webfenster_oeffnen(tarnwick::Webfenster fenster) override {
        std::optional<tarnwick::Webfenster> alt;
        {
            std::lock_guard l(m_);
            if (webfenster_fehler_) throw std::runtime_error(*webfenster_fehler_);
            if (auto it = webfenster_.find(fenster.label); it != webfenster_.end()) {
                alt = std::move(it->second);
                webfenster_.erase(it);
            }
        }
        if (alt && alt->zerstoert) alt->zerstoert();
        std::lock_guard l(m_);
        geoeffnet_.push_back(fenster);
        webfenster_.insert_or_assign(fenster.label, std::move(fenster));
    }
    void webfenster_schliessen(const std::string& label) override {
        std::optional<tarnwick::Webfenster> alt;
        {
            std::lock_guard l(m_);
            geschlossen_.push_back(label);
            if (auto it = webfenster_.find(label); it != webfenster_.end()) {
                alt = std::move(it->second);
                webfenster_.erase(it);
            }
        }
        if (alt && alt->zerstoert) alt->zerstoert();
    }
    void webfenster_fehler(std::string text) {
        std::lock_guard l(m_);
        webfenster_fehler_ = std::move(text);
    }
    // Every window opened, in order, and the labels of every close request.
    std::vector<tarnwick::Webfenster> geoeffnet() {
        std::lock_guard l(m_);
        return geoeffnet_;
    }
    std::vector<std::string> geschlossen() {
        std::lock_guard l(m_);
        return geschlossen_;
    }
    // The open window with this label.
    std::optional<tarnwick::Webfenster> webfenster(const std::string& label) {
        std::lock_guard l(m_);
        auto it = webfenster_.find(label);
        if (it == webfenster_.end()) return std::nullopt;
        return it->second;
    }

    // Child views as the shell keeps them: one per label; creating one under a label that
    // exists fails as the shell refuses it; showing one that is not there fails. While
    // `kindansicht_fehler` is set, creating and showing fail with that text. Every call is
    // logged as "<what> <label>" (loads with " <address>").
    struct Kindstand {
        tarnwick::Kindansicht ansicht;
        bool sichtbar = true;
    };
    void kindansicht_anlegen(tarnwick::Kindansicht ansicht) override {
        std::lock_guard l(m_);
        kindlog_.push_back("anlegen " + ansicht.label);
        if (kindfehler_) throw std::runtime_error(*kindfehler_);
        if (kinder_.count(ansicht.label)) throw std::runtime_error("a web view with this label exists already");
        kinder_.emplace(ansicht.label, Kindstand{ansicht, true});
    }
    bool kindansicht_da(const std::string& label) override {
        std::lock_guard l(m_);
        return kinder_.count(label) > 0;
    }
    void kindansicht_zeigen(const std::string& label, const tarnwick::Bereich& bereich) override {
        std::lock_guard l(m_);
        kindlog_.push_back("zeigen " + label);
        if (kindfehler_) throw std::runtime_error(*kindfehler_);
        auto it = kinder_.find(label);
        if (it == kinder_.end()) throw std::runtime_error("no such web view");
        it->second.ansicht.bereich = bereich;
        it->second.sichtbar = true;
    }
    void kindansicht_verbergen(const std::string& label) override {
        std::lock_guard l(m_);
        kindlog_.push_back("verbergen " + label);
        if (auto it = kinder_.find(label); it != kinder_.end()) it->second.sichtbar = false;
    }
    void kindansicht_laden(const std::string& label, const std::string& adresse) override {
        std::lock_guard l(m_);
        kindlog_.push_back("laden " + label + " " + adresse);
    }
    void kindansicht_schliessen(const std::string& label) override {
        std::lock_guard l(m_);
        kindlog_.push_back("schliessen " + label);
        kinder_.erase(label);
    }
    void kindansicht_fehler(std::optional<std::string> text) {
        std::lock_guard l(m_);
        kindfehler_ = std::move(text);
    }
    std::optional<Kindstand> kindansicht(const std::string& label) {
        std::lock_guard l(m_);
        auto it = kinder_.find(label);
        if (it == kinder_.end()) return std::nullopt;
        return it->second;
    }
    std::vector<std::string> kindlog() {
        std::lock_guard l(m_);
        return kindlog_;
    }

    // The payloads of one event, parsed.
    std::vector<tarnwick::json> ereignisse(const std::string& name) {
        std::vector<tarnwick::json> aus;
        for (auto& [n, text] : ereignisse())
            if (n == name) aus.push_back(tarnwick::json::parse(text));
        return aus;
    }

    // The updater: the feeds of the configuration, and what its updaters do; with a factory,
    // the updaters come from there (a real one, for instance).
    std::vector<std::string> feeds{"https://www.tarnwick.de/launcher/aktuell.json"};
    UpdaterPlan plan;
    std::function<std::unique_ptr<tarnwick::Updater>(const std::vector<std::string>&)> updater_fabrik;

    std::vector<std::string> update_feeds() override { return feeds; }
    std::unique_ptr<tarnwick::Updater> updater_bauen(const std::vector<std::string>& f) override {
        {
            std::lock_guard l(m_);
            gebaut_.push_back(f);
        }
        if (updater_fabrik) return updater_fabrik(f);
        if (plan.adresse_unlesbar) throw std::invalid_argument("unreadable address");
        if (plan.baufehler) throw std::runtime_error(*plan.baufehler);
        return std::make_unique<PlanUpdater>(*this);
    }
    // The feed lists of every updater built, and the requests to end or restart.
    std::vector<std::vector<std::string>> gebaut() {
        std::lock_guard l(m_);
        return gebaut_;
    }
    void beenden(int code) override {
        std::lock_guard l(m_);
        beendet_.push_back(code);
    }
    void neu_starten() override {
        std::lock_guard l(m_);
        ++neustarts_;
    }
    std::vector<int> beendet() {
        std::lock_guard l(m_);
        return beendet_;
    }
    int neustarts() {
        std::lock_guard l(m_);
        return neustarts_;
    }
    int installationen() {
        std::lock_guard l(m_);
        return installationen_;
    }

private:
    class PlanUpdater : public tarnwick::Updater {
    public:
        explicit PlanUpdater(AufnahmeApp& app) : app_(app) {}
        std::optional<tarnwick::Aktualisierung> pruefen() override {
            if (auto* text = std::get_if<std::string>(&app_.plan.pruefung)) throw std::runtime_error(*text);
            return std::get<std::optional<tarnwick::Aktualisierung>>(app_.plan.pruefung);
        }
        void installieren(const tarnwick::Updatestueck& stueck) override {
            for (auto [laenge, gesamt] : app_.plan.stuecke) stueck(laenge, gesamt);
            if (app_.plan.installationsfehler) throw std::runtime_error(*app_.plan.installationsfehler);
            std::lock_guard l(app_.m_);
            ++app_.installationen_;
        }

    private:
        AufnahmeApp& app_;
    };

    std::vector<std::vector<std::string>> gebaut_;
    std::vector<int> beendet_;
    int neustarts_ = 0;
    int installationen_ = 0;
    std::mutex m_;
    std::vector<std::pair<std::string, std::string>> ereignisse_;
    std::vector<std::string> vorgeholt_;
    std::map<std::string, std::variant<std::uint64_t, std::string>> fenster_;
    std::optional<std::string> hauptthread_fehler_;
    std::vector<std::pair<std::uint64_t, bool>> menues_;
    std::variant<std::optional<std::filesystem::path>, std::string> ordner_antwort_;
    std::vector<std::optional<std::filesystem::path>> dialoge_;
    std::variant<std::vector<std::filesystem::path>, std::string> dateien_antwort_;
    std::vector<std::pair<tarnwick::Dateifilter, bool>> dateidialoge_;
    std::map<std::string, tarnwick::Webfenster> webfenster_;
    std::vector<tarnwick::Webfenster> geoeffnet_;
    std::vector<std::string> geschlossen_;
    std::optional<std::string> webfenster_fehler_;
    std::map<std::string, Kindstand> kinder_;
    std::vector<std::string> kindlog_;
    std::optional<std::string> kindfehler_;
};

// Calls through the dispatcher as the shell does and waits for the one answer.
inline tarnwick::Rueckgabe aufrufen(const tarnwick::Befehlstabelle& tabelle, const std::shared_ptr<tarnwick::Kern>& kern,
                                    tarnwick::App& app, const std::string& name,
                                    std::variant<tarnwick::json, tarnwick::Bytes> argumente = tarnwick::json::object(),
                                    const std::string& fenster = "main") {
    auto versprechen = std::make_shared<std::promise<tarnwick::Rueckgabe>>();
    auto antwort = versprechen->get_future();
    tarnwick::Aufruf aufruf{fenster, name, std::move(argumente),
                            [versprechen](tarnwick::Rueckgabe r) { versprechen->set_value(std::move(r)); }};
    if (!tarnwick::befehl_verteilen(tabelle, kern, app, std::move(aufruf))) return tarnwick::nicht_gefunden(name);
    return testhilfe::abwarten(antwort, "the answer to " + name);
}

// The Fehler of a rejected answer, and the value of a successful one (test failures else).
inline tarnwick::Fehler abgelehnt(const tarnwick::Rueckgabe& r) {
    if (r.art != tarnwick::Rueckgabe::Art::Fehler) throw std::runtime_error("no Fehler but " + r.json);
    return tarnwick::fehler_lesen(tarnwick::json::parse(r.json));
}
inline tarnwick::json erfolg(const tarnwick::Rueckgabe& r) {
    if (r.art != tarnwick::Rueckgabe::Art::Erfolg) throw std::runtime_error("no success but " + r.json);
    return tarnwick::json::parse(r.json);
}

}  // namespace testhilfe
