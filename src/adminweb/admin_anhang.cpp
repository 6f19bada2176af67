#include "adminweb/admin_anhang.hpp"

#include "kern/kern.hpp"
#include "server/api.hpp"
#include "support/anhang.hpp"

namespace tarnwick {

void admin_anhang(Kern& kern, const std::string& kennung) {
    anhang_laden(
        kern, kennung,
        [&](std::string_view sprache, const std::string& token, std::string_view k) {
            return api_admin(*kern.api, sprache, token, "tickets/anhang/" + std::string(k), std::nullopt);
        },
        ADMIN_ANHANG_ENDUNGEN);
}

namespace {

struct AdminAnhangArgumente {
    std::string kennung;
    static constexpr auto felder() { return std::tuple{feld("kennung", &AdminAnhangArgumente::kennung)}; }
};

}  // namespace

std::vector<Befehl> admin_anhang_befehle() {
    return {
        {.name = "admin_anhang",
         .koerper = koerper([](Kern& k, const AdminAnhangArgumente& a) { admin_anhang(k, a.kennung); })},
    };
}

}  // namespace tarnwick
