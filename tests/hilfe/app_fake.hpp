// A recording stand-in for the app shell, and a synchronous way to call a command.
#pragma once

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "app.hpp"
#include "befehle.hpp"

namespace testhilfe {

class AufnahmeApp : public tarnwick::App {
public:
    void ereignis(const std::string& name, const std::string& json_text) override {
        std::lock_guard l(m_);
        ereignisse_.emplace_back(name, json_text);
    }
    bool fenster_vorholen(const std::string& label) override {
        std::lock_guard l(m_);
        vorgeholt_.push_back(label);
        return label == "main";
    }
    std::vector<std::string> vorgeholt() {
        std::lock_guard l(m_);
        return vorgeholt_;
    }
    std::vector<std::pair<std::string, std::string>> ereignisse() {
        std::lock_guard l(m_);
        return ereignisse_;
    }
    // The payloads of one event, parsed.
    std::vector<tarnwick::json> ereignisse(const std::string& name) {
        std::vector<tarnwick::json> aus;
        for (auto& [n, text] : ereignisse())
            if (n == name) aus.push_back(tarnwick::json::parse(text));
        return aus;
    }

private:
    std::mutex m_;
    std::vector<std::pair<std::string, std::string>> ereignisse_;
    std::vector<std::string> vorgeholt_;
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
    return antwort.get();
}

}  // namespace testhilfe
