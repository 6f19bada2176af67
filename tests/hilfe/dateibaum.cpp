#include "hilfe/dateibaum.hpp"

#include <algorithm>

#include "hilfe/hilfe.hpp"

namespace testhilfe {

std::vector<std::string> dateien_unter(const fs::path& ordner) {
    std::vector<std::string> aus;
    if (!fs::exists(ordner)) return aus;
    for (const auto& e : fs::recursive_directory_iterator(ordner)) {
        const std::string name = e.path().lexically_relative(ordner).generic_string();
        if (e.is_symlink()) aus.push_back(name + " (link)");
        else if (e.is_regular_file()) aus.push_back(name + "=" + lesen(e.path()));
    }
    std::sort(aus.begin(), aus.end());
    return aus;
}

std::vector<std::string> ordner_unter(const fs::path& ordner) {
    std::vector<std::string> aus;
    if (!fs::exists(ordner)) return aus;
    for (const auto& e : fs::recursive_directory_iterator(ordner))
        if (e.is_directory() && !e.is_symlink()) aus.push_back(e.path().lexically_relative(ordner).generic_string());
    std::sort(aus.begin(), aus.end());
    return aus;
}

tarnwick::Fehler fehler_von(const std::function<void()>& f) {
    try {
        f();
    } catch (const tarnwick::Fehler& e) {
        return e;
    }
    return tarnwick::fehler_code("kein Fehler");
}

}  // namespace testhilfe
