// An in-memory credential store that can be told to refuse, for tests that need a failure.
#pragma once

#include <map>
#include <mutex>

#include "plattform/schluesselbund.hpp"

namespace testhilfe {

class SpeicherSchluesselbund : public tarnwick::plattform::Schluesselbund {
public:
    bool verweigern = false;

    std::optional<std::string> lesen(const std::string& dienst, const std::string& benutzer) override {
        std::lock_guard l(m_);
        pruefen();
        auto it = eintraege_.find({dienst, benutzer});
        if (it == eintraege_.end()) return std::nullopt;
        return it->second;
    }
    void schreiben(const std::string& dienst, const std::string& benutzer, const std::string& geheimnis) override {
        std::lock_guard l(m_);
        pruefen();
        eintraege_[{dienst, benutzer}] = geheimnis;
    }
    void loeschen(const std::string& dienst, const std::string& benutzer) override {
        std::lock_guard l(m_);
        pruefen();
        eintraege_.erase({dienst, benutzer});
    }
    std::size_t anzahl() {
        std::lock_guard l(m_);
        return eintraege_.size();
    }

private:
    void pruefen() {
        if (verweigern) throw tarnwick::plattform::SchluesselbundFehler("the store refused");
    }
    std::mutex m_;
    std::map<std::pair<std::string, std::string>, std::string> eintraege_;
};

}  // namespace testhilfe
