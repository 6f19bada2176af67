#include "adminweb/admin.hpp"

#include "grundlage/text.hpp"
#include "kanal/befehle.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"

namespace tarnwick {

bool adminweg_erlaubt(std::string_view weg) {
    if (weg.empty() || weg.size() > ADMINWEG_LAENGE || weg.front() == '/') return false;
    return weg.find("..") == std::string_view::npos && weg.find('#') == std::string_view::npos &&
           ohne_steuerzeichen(weg);
}

json admin(Kern& kern, const std::string& weg, const std::optional<Felder>& felder) {
    if (!adminweg_erlaubt(weg)) throw fehler_code("unbekannt");
    return angemeldet_anfragen(kern, [&](const std::string& sprache, const std::string& token) {
        return api_admin(*kern.api, sprache, token, weg, felder);
    });
}

namespace {

struct AdminArgumente {
    std::string weg;
    std::optional<Felder> formular;  // the argument "felder"
    static constexpr auto felder() {
        return std::tuple{feld("weg", &AdminArgumente::weg), feld("felder", &AdminArgumente::formular, formular_lesen)};
    }
};

}  // namespace

std::vector<Befehl> admin_befehle() {
    return {
        {.name = "admin", .koerper = koerper([](Kern& k, const AdminArgumente& a) { return admin(k, a.weg, a.formular); })},
    };
}

}  // namespace tarnwick
