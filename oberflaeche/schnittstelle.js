// The shell's page interface and the other services of the page's surroundings: the clock and
// the timers. Everything reaches them through `dienste`, one object whose entries a test that
// imports single modules may replace; in the page they are the shell's and the browser's own.
//
// The app shell installs one global object, `huelle`, in the page:
//   huelle.befehl(name, argumente) -> promise of the command's JSON answer; rejects with the
//                                     error record {code, text, wert}
//   huelle.hoeren(name, handler)   -> handler(payload) for every event of that name
//   huelle.fenster()               -> the current window: istMaximiert(), minimieren(),
//                                     maximierenUmschalten(), schliessen(), each a promise
// Elements with the attribute data-fenster-ziehen drag the window when pressed on themselves.

export const ZIEHEN = 'data-fenster-ziehen';

export const dienste = {
  huelle: () => globalThis.huelle,
  jetzt: () => Date.now(),
  spaeter: (handler, ms) => setTimeout(handler, ms),
  nichtMehr: (uhr) => clearTimeout(uhr),
  immerWieder: (handler, ms) => setInterval(handler, ms),
};

// Every call of the core goes through here.
export function rufe(befehl, werte) {
  return dienste.huelle().befehl(befehl, werte === undefined || werte === null ? {} : werte);
}

export function kernHoeren(name, handler) {
  dienste.huelle().hoeren(name, handler);
}

// The current window, or null when the shell gives none; window calls then do nothing.
export function fensterGriff() {
  const schale = dienste.huelle();
  if (!schale || typeof schale.fenster !== 'function') return null;
  try {
    return schale.fenster() || null;
  } catch {
    return null;
  }
}

// Runs one window operation; its failures are silent.
export function fensterTun(operation) {
  const griff = fensterGriff();
  if (!griff || typeof griff[operation] !== 'function') return Promise.resolve();
  return Promise.resolve().then(() => griff[operation]()).catch(() => {});
}
