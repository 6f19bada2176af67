// The page interface that the shell installs into the page of window "main".
#pragma once

namespace tarnwick {

// The script, run at document start in the page's own world. It defines `window.huelle`:
//   huelle.befehl(name, argumente)  a core command; a promise of the JSON answer (a
//       Uint8Array for a byte answer), rejected with the Fehler object {code, text, wert}
//       or the dispatcher's text. `argumente` is an object of named arguments, or a
//       Uint8Array / ArrayBuffer for a command that takes raw bytes.
//   huelle.hoeren(name, handler)    calls handler(payload) for each event; returns the
//       function that ends the subscription.
//   huelle.fenster()                the window handle: istMaximiert(), minimieren(),
//       maximierenUmschalten(), schliessen(), each a promise.
// An element with the empty attribute data-fenster-ziehen is a drag region: pressing on
// the element itself moves the window, a double click toggles maximised.
extern const char* const BRUECKE_SKRIPT;

}  // namespace tarnwick
