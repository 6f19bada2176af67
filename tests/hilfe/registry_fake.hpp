// A registry of fixed string values for tests; keys and names are matched without regard to
// ASCII case, as the registry does.
#pragma once

#include <map>
#include <string>
#include <tuple>

#include "plattform/registry.hpp"
#include "grundlage/text.hpp"

namespace testhilfe {

class RegistryFake : public tarnwick::plattform::Registry {
public:
    using Wurzel = tarnwick::plattform::Hauptschluessel;

    void setzen(Wurzel wurzel, const std::string& schluessel, const std::string& name, const std::string& wert) {
        werte_[{wurzel, klein(schluessel), klein(name)}] = wert;
    }

    std::optional<std::string> text(Wurzel wurzel, std::string_view schluessel, std::string_view name) override {
        auto it = werte_.find({wurzel, klein(schluessel), klein(name)});
        if (it == werte_.end()) return std::nullopt;
        return it->second;
    }

private:
    static std::string klein(std::string_view s) {
        std::string aus(s);
        for (char& c : aus)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return aus;
    }
    std::map<std::tuple<Wurzel, std::string, std::string>, std::string> werte_;
};

}  // namespace testhilfe
