// Motion for the page in jsdom, which has no web animations: a recording stand-in for
// Element.prototype.animate, a switch for the reduced-motion query, and a start-up that waits
// until the test has put these in place, so the first draw runs with them.
import { mock } from 'node:test';
import { ruhe, seiteLaden, startAntwort } from './hilfe.mjs';

// One recorded animation. It runs until the test finishes or cancels it.
class Lauf {
  constructor(element, bilder, zeit) {
    this.element = element;
    this.bilder = bilder;
    this.zeit = typeof zeit === 'number' ? { duration: zeit } : { ...zeit };
    this.playState = 'running';
    this.currentTime = 0;
    this.hoerer = { finish: [], cancel: [] };
    const lauf = this;
    this.effect = {
      getTiming: () => ({ iterations: 1, ...lauf.zeit }),
      updateTiming(neu) { Object.assign(lauf.zeit, neu); },
    };
  }

  addEventListener(name, handler) {
    (this.hoerer[name] ??= []).push(handler);
  }

  finish() {
    this.playState = 'finished';
    for (const handler of this.hoerer.finish) handler();
  }

  cancel() {
    this.playState = 'idle';
    for (const handler of this.hoerer.cancel) handler();
  }

  // The key frames as plain values of the tests' realm.
  get frames() {
    return JSON.parse(JSON.stringify(this.bilder));
  }
}

// Records every animation the page starts from now on.
export function animationenAufzeichnen(window) {
  const laeufe = [];
  window.Element.prototype.animate = function animate(bilder, zeit) {
    const lauf = new Lauf(this, bilder, zeit);
    laeufe.push(lauf);
    return lauf;
  };
  return {
    laeufe,
    von: (element) => laeufe.filter((lauf) => lauf.element === element),
    leeren: () => laeufe.splice(0),
  };
}

// Answers the reduced-motion query as `an` says, read afresh at every use like Windows' setting.
export function ruhigSetzen(window, an) {
  window.matchMedia = (anfrage) => ({
    matches: an && anfrage === '(prefers-reduced-motion: reduce)', media: anfrage,
  });
}

const offen = [];

// After each test: the clock is real again and the test's pages are closed.
export function aufraeumen() {
  mock.timers.reset();
  for (const seite of offen.splice(0)) seite.schliessen();
}

// Loads the page with the recorder (and, with `ruhig`, reduced motion) in place before the
// start reply arrives and the first draw runs. `aufraeumen` closes it.
export async function seiteMitBewegung(optionen = {}) {
  let antworten;
  const start = new Promise((fertig) => { antworten = fertig; });
  const antwort = optionen.start ?? startAntwort();
  const seite = await seiteLaden({
    ...optionen, antworten: { ...optionen.antworten, start: () => start },
  });
  offen.push(seite);
  const bewegung = animationenAufzeichnen(seite.window);
  ruhigSetzen(seite.window, Boolean(optionen.ruhig));
  antworten(antwort);
  await ruhe();
  return { seite, bewegung };
}
