// Loads the real page (ui/index.html with its scripts in their order, app.js as the build
// bundled it) into jsdom, with a recording stand-in for the shell's page interface in place of
// the shell. The stand-in takes the page's modules when the page offers them (`einblick`), so
// the tests reach the state, the tables and the joins of the very page that runs.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import jsdom from 'jsdom';

const { JSDOM, VirtualConsole, requestInterceptor } = jsdom;

export const WURZEL = resolve(fileURLToPath(new URL('../..', import.meta.url)));
export const UI = join(WURZEL, 'ui');
// The front end's sources, which the build bundles into ui/app.js.
export const OBERFLAECHE = join(WURZEL, 'oberflaeche');

export function moduleQuellen(ordner = OBERFLAECHE) {
  return readdirSync(ordner, { withFileTypes: true }).flatMap((eintrag) => {
    const pfad = join(ordner, eintrag.name);
    if (eintrag.isDirectory()) return moduleQuellen(pfad);
    return eintrag.name.endsWith('.js') ? [pfad] : [];
  }).sort();
}

const ORIGIN = 'http://seite.test';
const ARTEN = {
  '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.webp': 'image/webp', '.woff2': 'font/woff2', '.txt': 'text/plain',
};

// Serves the page's files from ui/ under one origin, as the shell does.
const dateienAusUi = requestInterceptor((anfrage) => {
  const adresse = new URL(anfrage.url);
  if (adresse.origin !== ORIGIN) return new Response('', { status: 404 });
  const pfad = decodeURIComponent(adresse.pathname);
  const datei = join(UI, normalize(pfad));
  if (!datei.startsWith(UI + sep)) return new Response('', { status: 404 });
  let inhalt;
  try {
    inhalt = readFileSync(datei);
  } catch {
    return new Response('', { status: 404 });
  }
  return new Response(inhalt, { headers: { 'Content-Type': ARTEN[extname(datei)] ?? 'application/octet-stream' } });
});

export function einstellungen(aenderung = {}) {
  return {
    omsi_pfad: null, zwischen_ordner: null, sprache: 'de', paket_behalten: false,
    leiste_eingeklappt: false, dunkel: false, openomsi_pfad: null, ...aenderung,
  };
}

export function startAntwort(aenderung = {}, einstellungsAenderung = {}) {
  return {
    angemeldet: false, einstellungen: einstellungen(einstellungsAenderung),
    omsi: { gueltig: false, pfad: null }, server: 'http://127.0.0.1:4711',
    update_bereit: false, version: '0.2.16', zwischen_ordner: '/daten/downloads', ...aenderung,
  };
}

// The stand-in: `antworten` maps a command to a value or to a function of the arguments (which
// may throw an error record); every call is recorded. With `fenster` false the shell gives no
// window handle.
export function ersatzHuelle({ antworten = {}, maximiert = false, fenster = true } = {}) {
  const aufrufe = [];
  const hoerer = [];
  const zustand = { maximiert, anfrageFehlt: false, module: null };
  const fensterAufrufe = [];
  const huelle = {
    befehl(befehl, werte) {
      aufrufe.push({ befehl, werte });
      if (!Object.hasOwn(antworten, befehl)) {
        return Promise.reject({ code: 'intern', text: `no answer for ${befehl}`, wert: null });
      }
      try {
        const antwort = antworten[befehl];
        return Promise.resolve(typeof antwort === 'function' ? antwort(werte) : antwort);
      } catch (fehler) {
        return Promise.reject(fehler);
      }
    },
    hoeren(name, handler) {
      const eintrag = { name, handler };
      hoerer.push(eintrag);
      return () => hoerer.splice(hoerer.indexOf(eintrag), 1);
    },
    einblick(module) {
      zustand.module = module;
    },
  };
  if (fenster) {
    const griff = {
      istMaximiert() {
        fensterAufrufe.push('istMaximiert');
        return zustand.anfrageFehlt
          ? Promise.reject(new Error('window gone')) : Promise.resolve(zustand.maximiert);
      },
      minimieren() {
        fensterAufrufe.push('minimieren');
        return Promise.resolve();
      },
      maximierenUmschalten() {
        fensterAufrufe.push('maximierenUmschalten');
        zustand.maximiert = !zustand.maximiert;
        return Promise.resolve();
      },
      schliessen() {
        fensterAufrufe.push('schliessen');
        return Promise.resolve();
      },
    };
    huelle.fenster = () => griff;
  }
  return { huelle, aufrufe, hoerer, zustand, fensterAufrufe };
}

// Lets pending promise callbacks and zero timers run.
export async function ruhe(runden = 5) {
  for (let i = 0; i < runden; i++) await new Promise((weiter) => setTimeout(weiter, 0));
}

// Loads the page and waits until its start-up has drawn (or failed).
export async function seiteLaden(optionen = {}) {
  const antworten = { start: startAntwort(), ...optionen.antworten };
  const ersatz = ersatzHuelle({ ...optionen, antworten });
  const skriptFehler = [];
  const konsole = new VirtualConsole();
  konsole.on('jsdomError', (fehler) => {
    // jsdom's CSS parser does not know every modern rule; the browser does.
    if (!/Could not parse CSS stylesheet/.test(fehler.message)) skriptFehler.push(fehler);
  });
  const dom = new JSDOM(readFileSync(join(UI, 'index.html'), 'utf8'), {
    url: `${ORIGIN}/index.html`,
    runScripts: 'dangerously',
    resources: { interceptors: [dateienAusUi] },
    pretendToBeVisual: true,
    virtualConsole: konsole,
    beforeParse(window) {
      if (optionen.ohneHuelle !== true) window.huelle = ersatz.huelle;
      if (optionen.vorher) optionen.vorher(window, ersatz);
    },
  });
  const { window } = dom;
  if (window.document.readyState !== 'complete') {
    await new Promise((fertig) => window.addEventListener('load', fertig));
  }
  await ruhe();
  const module = ersatz.zustand.module;
  if (!module && optionen.ohneHuelle !== true) throw new Error('the page handed over none of its modules');
  // A name of the page: an export of one of its modules, a join, else a global of the page.
  const innen = (name) => {
    for (const modul of Object.values(module)) {
      if (modul && !Array.isArray(modul) && name in modul) return modul[name];
    }
    if (Object.hasOwn(module.anschluesse.A, name)) return module.anschluesse.A[name];
    if (name in window) return window[name];
    throw new Error(`the page has no ${name}`);
  };
  return {
    ...ersatz,
    window,
    document: window.document,
    innen,
    S: module ? module.zustand.S : undefined,
    A: module ? module.anschluesse.A : undefined,
    skriptFehler,
    $: (auswahl) => window.document.querySelector(auswahl),
    $$: (auswahl) => [...window.document.querySelectorAll(auswahl)],
    klicke(auswahl) {
      const element = window.document.querySelector(auswahl);
      if (!element) throw new Error(`nothing matches ${auswahl}`);
      element.dispatchEvent(new window.MouseEvent('click', { bubbles: true, cancelable: true }));
    },
    // Redraws after a test changed the state directly, as every handler does.
    zeichne() {
      innen('zeichne')();
    },
    // Puts `ersatz` in place of the join `name` (or of the form of that name); every caller
    // reaches it from then on. Gives the calls' arguments.
    ersetze(name, ersatz = () => {}) {
      const aufrufe = [];
      const ort = Object.hasOwn(module.anschluesse.A, name) ? module.anschluesse.A
        : Object.hasOwn(module.eingabe.formulare, name) ? module.eingabe.formulare : null;
      if (!ort) throw new Error(`${name} is neither a join nor a form of the page`);
      ort[name] = (...argumente) => {
        aufrufe.push(argumente);
        return ersatz(...argumente);
      };
      return aufrufe;
    },
    // Sends a core event to every handler the page registered for it.
    ereignis(name, payload) {
      for (const eintrag of ersatz.hoerer.filter((e) => e.name === name)) eintrag.handler(payload);
    },
    taste(ziel, key, weiter = {}) {
      const ereignis = new window.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...weiter });
      (typeof ziel === 'string' ? window.document.querySelector(ziel) : ziel).dispatchEvent(ereignis);
      return ereignis;
    },
    schliessen() {
      window.close();
    },
  };
}

// A value of the page's realm as a plain value of the tests' realm, for deep comparisons.
export function rein(wert) {
  return wert === undefined ? undefined : JSON.parse(JSON.stringify(wert));
}

// A promise with its resolve and reject at hand, for answers that a test gives later.
export function aufgeschoben() {
  let erfuellen;
  let ablehnen;
  const versprechen = new Promise((ja, nein) => { erfuellen = ja; ablehnen = nein; });
  return { versprechen, erfuellen, ablehnen };
}

// Like `ruhe`, but without timers, so it also works while node:test mocks them.
export async function leeren(runden = 10) {
  for (let i = 0; i < runden; i++) await new Promise((weiter) => setImmediate(weiter));
}

// Loads the page, lets its start-up loads settle, runs `pruefen` with it and closes it; the page
// must have thrown no script error meanwhile.
export async function mitSeite(optionen, pruefen) {
  const seite = await seiteLaden(optionen);
  try {
    await leeren();
    await pruefen(seite);
    assert.deepEqual(seite.skriptFehler, []);
    // A text never shows a placeholder.
    assert.doesNotMatch(seite.document.body.textContent, /\{[A-Za-z0-9_]+\}/);
  } finally {
    seite.schliessen();
  }
}
