// The payment window: the provider's hosted checkout page in a window of its own that shows
// only the provider's pages, sends every other page to the system browser and catches the
// server's return address; or the payment page in the system browser instead.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kanal/app.hpp"

namespace tarnwick {

struct Kern;
struct Befehl;

inline constexpr std::string_view KASSE_LABEL = "kasse";
// The provider's hosted checkout host (Stripe).
inline constexpr std::string_view KASSE_HOST = "checkout.stripe.com";

inline constexpr int KASSE_BREITE = 1040, KASSE_HOEHE = 820;
inline constexpr int KASSE_MIN_BREITE = 480, KASSE_MIN_HOEHE = 560;
// With LAUNCHER_FENSTER_ORT the window opens this far right of and below the main window.
inline constexpr int KASSE_VERSATZ = 40;

// What the return address says.
struct Rueckkehr {
    std::optional<std::string> sitzung;
    bool abbruch = false;

    bool operator==(const Rueckkehr&) const = default;
};

// Whether the payment window may show `adresse`: valid UTF-8 without the code points 0 to
// 32, the backslash or 127 to 159; and "https://" with the provider's host and "/" at its
// start, or, while the server base `server` is on "http://127.0.0.1:", an address on
// "http://127.0.0.1:" whose host as read is 127.0.0.1 and which has no user part.
bool kassenadresse_erlaubt(std::string_view adresse, std::string_view server);

// The return of "{server}/konto/api/kasse/zurueck" or its "/en" form, followed by nothing,
// "?" or "#"; none for any other address. A session counts only in the form of a session id;
// `abbruch` only as exactly "1".
std::optional<Rueckkehr> rueckkehr_lesen(std::string_view adresse, std::string_view server);

// The window's handler for every navigation of its page: the return address emits
// "kasse_zurueck" and closes the window; the allowed pages and "about:blank" load; anything
// else goes to `extern_oeffnen` with the event "kasse_extern".
Navigation kasse_navigation(App& app, Kern& kern, const std::string& server, const std::string& adresse);
// The handler for the page's requests of a new window: `extern_oeffnen` and "kasse_extern".
void kasse_neues_fenster(App& app, Kern& kern, const std::string& adresse);
// The handler of the window's destruction: "kasse_fenster" {zu: true}.
void kasse_fensterereignis(App& app);

// Opens the payment window, replacing one that is open; its handlers keep `kern` (which must
// outlive the window) and the server base `server`. Throws Fehler "adresse" (refused or no
// address) or "fenster" (the window could not be made).
void kassenfenster_oeffnen(App& app, Kern& kern, const std::string& server, const std::string& adresse,
                           const std::string& sprache);
// Opens the payment page in the system browser and then closes the payment window. Throws
// Fehler "adresse" or the opener's; the window stays then.
void zahlung_im_browser(App& app, Kern& kern, const std::string& server, const std::string& adresse);

// An http or https address without control characters in the system browser; every failure
// is dropped.
void extern_oeffnen(Kern& kern, const std::string& adresse);
// Opens `adresse` in the system browser; in test mode with LAUNCHER_BROWSER_DATEI it appends
// the address and a line feed to that file instead. Throws Fehler "browser" (the opener
// failed) or "datei" (the file could not be written).
void im_browser_oeffnen(Kern& kern, const std::string& adresse);

// `kasse_bezahlen` and `kasse_im_browser`.
std::vector<Befehl> zahlung_befehle();

}  // namespace tarnwick
