// Opening web addresses of a few known places in the browser, and the studio's product
// documents with the user's PDF program.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct Kern;
struct Befehl;

// The places beside the server that open in the browser; the front end links to them.
inline constexpr std::string_view STRIPE_SEITE = "https://stripe.com";
inline constexpr std::string_view OPENOMSI_SEITE = "https://openomsi.org/";
inline constexpr std::string_view OPENOMSI_QUELLE = "https://github.com/openOMSI-org/openOMSI";

// The largest document that is stored (60 MiB).
inline constexpr std::size_t DOKUMENT_GRENZE = 62914560;
inline constexpr std::string_view DOKUMENT_PRAEFIX = "assets/dokumente/";

// Whether `adresse` may open in the browser. It is read as an address (scheme, user part,
// host, port, path, query and fragment) and must match one of the places exactly: Stripe's
// site root alone (with or without a closing "/"); the server base `server` or the studio
// site with any path; the add-on's site with any path; the add-on's repository itself or a
// path below it. A user part is never allowed. Every character must be U+0021 or above and
// outside U+007F to U+009F, and ".." may not stand anywhere, also not with a dot written
// as %2e.
bool adresse_erlaubt(std::string_view adresse, std::string_view server);

// The document's name when `pfad` follows the rules ("assets/dokumente/" and a name of
// letters, digits, "-", "_" and "." that ends in ".pdf" in any case, 136 bytes in all),
// else none.
std::optional<std::string> dokument_name(std::string_view pfad);

// Throws Fehler "adresse" (refused) or "oeffnen" (the opener failed).
void adresse_oeffnen(Kern& kern, const std::string& adresse);
// Fetches the document from the server, stores it in the temporary documents folder
// and opens it. Throws Fehler "unbekannt" (a refused path, no request made), "netz",
// "dokument" (not 2xx, or no PDF of at most 60 MiB), "datei" or "oeffnen".
void dokument_oeffnen(Kern& kern, const std::string& pfad);

// `adresse_oeffnen` and `dokument_oeffnen`.
std::vector<Befehl> oeffnen_befehle();

}  // namespace tarnwick
