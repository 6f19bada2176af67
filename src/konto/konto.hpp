// The account: the cached "konto.json", sign-in with mail and password, the completion of
// every sign-in, sign-out, and the local forgetting of a sign-in.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "grundlage/fehler.hpp"
#include "grundlage/laufzeit.hpp"
#include "konto/tresor.hpp"

namespace tarnwick {

struct Kern;
struct Befehl;
class App;

// The core state's part of the account: the device token in memory and in the credential
// store, changed together and one change at a time, so that forgetting a sign-in never
// undoes a newer one.
class KontoStand {
public:
    KontoStand(Tresor tresor, std::optional<std::string> token)
        : tresor_(std::move(tresor)), token_(std::move(token)) {}

    // Signed in exactly when present.
    std::optional<std::string> token() const { return token_.kopie(); }
    const Tresor& tresor() const { return tresor_; }

    // Stores `token` in the credential store and in memory, then runs `danach`; all as one
    // change. Throws Fehler "tresor" with nothing changed.
    void anmelden(const std::string& token, const std::function<void()>& danach);

    // Forgets the sign-in as one change: the token in memory, then the credential, then
    // `danach` and the listeners of `bei_abmeldung`. With `nur` set it does so only while
    // that token is still the current one, and otherwise changes nothing and returns false.
    // Throws Fehler "tresor" only when the credential could not be deleted; everything else
    // has been forgotten by then.
    bool vergessen(const std::optional<std::string>& nur, const std::function<void()>& danach);

    // Called on every local sign-out, for state that belongs to the signed-in account.
    void bei_abmeldung(std::function<void()> zuhoerer);

    // Run by the command `abmelden` before it signs out, in the order registered (views of
    // the account that close first); failures are ignored.
    void vor_abmelden(std::function<void(App&)> schritt);
    void abmelden_vorbereiten(App& app);

    // The cancel flag of the pending browser sign-in; null: none pending.
    Geschuetzt<Abbruch> browser_abbruch;

private:
    const Tresor tresor_;
    std::mutex aenderung_;
    std::vector<std::function<void()>> zuhoerer_;  // under aenderung_
    std::mutex vorher_m_;
    std::vector<std::function<void(App&)>> vorher_;
    Geschuetzt<std::optional<std::string>> token_;
};

// The current device token; none when signed out.
std::optional<std::string> token_lesen(const Kern& kern);

// Stores the reply's token and account. Throws Fehler "server" (no token of the device
// token's form) or "tresor"; nothing is changed then.
json anmeldung_abschliessen(Kern& kern, const json& antwort);

// Local sign-out: token, credential, "konto.json", "bibliothek.json" and what the account's
// listeners keep. With `nur` set, only while that token is still the current one (a request
// that failed with it never undoes a newer sign-in). Throws Fehler "tresor" only when the
// credential could not be deleted; everything else has been forgotten by then. Returns
// false when a newer sign-in was kept.
bool konto_vergessen(Kern& kern, const std::optional<std::string>& nur = std::nullopt);

// Forgets the sign-in of `token` after the server's "anmeldung", while it is the current one.
// Never fails: a credential that cannot be deleted is asked again at the next start.
void anmeldung_abgelaufen(Kern& kern, const std::string& token);

// Runs a request made with `token` and returns its result. When the server answers
// "anmeldung" (the sign-in is no longer valid), that sign-in is forgotten before the Fehler
// goes on.
template <class F>
auto mit_anmeldung(Kern& kern, const std::string& token, F&& anfrage) -> decltype(anfrage()) {
    try {
        return anfrage();
    } catch (const Fehler& f) {
        if (f.code == "anmeldung") anmeldung_abgelaufen(kern, token);
        throw;
    }
}

// A request on behalf of the signed-in account: `anfrage` gets the settings' language and
// the current token and runs through `mit_anmeldung`. Throws Fehler "anmeldung" without
// sending anything and without touching the cached account when signed out.
json angemeldet_anfragen(Kern& kern,
                         const std::function<json(const std::string& sprache, const std::string& token)>& anfrage);

// The answer of the command `konto`; never fails.
json konto_abfragen(Kern& kern);
// Throws the request's Fehler, or those of the completion.
json anmelden(Kern& kern, const std::string& mail, const std::string& passwort);
// Runs the steps before a sign-out, then signs out at the server (when signed in) and
// locally.
void abmelden(Kern& kern, App& app);

// konto, anmelden, abmelden.
std::vector<Befehl> konto_befehle();

}  // namespace tarnwick
