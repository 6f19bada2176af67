// The demo studio's shop: the public price list, the checkout and order paths of the API, and
// a stand-in of the payment provider's hosted checkout page on the loopback address.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "studio.hpp"

namespace studio {

struct Ladenprodukt {
    int id = 0;
    nlohmann::json titel;  // {de, en}
    int cent = 0;
    bool kaufbar = true;
    bool vorbestellung = false;
    std::string erscheint;  // the release date of a preorder, "YYYY-MM-DD"
};

// The provider's page of a checkout session: "/stripe/kasse/<session>". It pays (a form whose
// answer redirects to the return address), cancels (a link to the return address with
// abbruch=1), links to a foreign address and to a mail address, opens a window by script
// and holds a frame of a foreign address that reports to the page when it has loaded.
inline constexpr const char* ANBIETER_PFAD = "/stripe/kasse/";

// `angemeldet` tells a valid device token; the buyer's mail is that of the demo account.
void laden_einrichten(Server& server, std::function<bool(const std::string& token)> angemeldet,
                      std::vector<Ladenprodukt> produkte, std::string mail);

}  // namespace studio
