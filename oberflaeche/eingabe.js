// User actions and input. Every control names its action in data-tun and every form its name
// in data-form; the listeners below, registered once on the document, serve every element
// drawn now or later. `tun` and `formulare` hold the frame's own entries; the start-up adds
// those that the views bring.
import { S } from './zustand.js';
import { zeichne } from './zeichnen.js';
import { fehler, fensterZu, frageJa, randKlick, tabImFenster, tasteZu } from './dialoge.js';
import { maxPruefen } from './rahmen.js';
import { ZIEHEN, fensterTun, rufe } from './schnittstelle.js';
import { A } from './anschluesse.js';

function menuesZu() {
  S.klappe = false;
  S.zahnrad = false;
}

function menueOffen() {
  return Boolean(S.klappe || S.zahnrad);
}

function stufenOffen() {
  return Boolean(S.admin && S.admin.stufen && S.admin.stufen.offen !== null &&
    S.admin.stufen.offen !== undefined);
}

// Opens a page of the link table in the system browser; nothing without an address.
export function oeffneSeite(name) {
  const tabelle = A.links();
  const adresse = Object.hasOwn(tabelle, name) ? tabelle[name] : null;
  if (!adresse) return;
  rufe('adresse_oeffnen', { adresse }).catch(fehler);
}

// Runs a job command for one content number; its result is dropped.
export async function starte(befehl, karte, werte) {
  try {
    await rufe(befehl, Object.assign({ karte }, werte));
  } catch (f) {
    fehler(f);
  }
}

// The action table: action name -> handler(wert, karte).
export const tun = {
  ansicht(wert) {
    if (wert === 'shop') {
      A.shopAuf();
      return;
    }
    S.ansicht = wert;
    if (wert === 'bibliothek') S.detail = null;
    S.zahnrad = false;
    zeichne();
    if (wert === 'support') {
      S.support.ticket = null;
      S.support.neu = null;
      S.support.fehler = null;
      A.ladeSupport();
    } else if (wert === 'admin') {
      A.adminOeffnen();
    } else if (wert === 'discord') {
      // The staff web page's flag must be fresh.
      A.ladeKonto(true);
    } else if (wert === 'beta') {
      A.betaOeffnen();
    }
  },
  klappe() {
    S.klappe = !S.klappe;
    zeichne();
  },
  zu() {
    fensterZu();
  },
  'frage-ja'() {
    return frageJa();
  },
  seite(wert) {
    S.klappe = false;
    zeichne();
    oeffneSeite(wert);
  },
  adresse(wert) {
    rufe('adresse_oeffnen', { adresse: wert }).catch(fehler);
  },
  neu() {
    return A.neuLaden();
  },
  dokument(wert) {
    S.zahnrad = false;
    zeichne();
    rufe('dokument_oeffnen', { pfad: wert }).catch(fehler);
  },
  'fenster-min'() {
    return fensterTun('minimieren');
  },
  async 'fenster-max'() {
    await fensterTun('maximierenUmschalten');
    await maxPruefen();
  },
  'fenster-zu'() {
    return fensterTun('schliessen');
  },
};

// The forms that the page handles, by their data-form name: handler(form data, form, the
// button that sent it or null).
export const formulare = {};

function elementZiel(ereignis) {
  const ziel = ereignis.target;
  if (ziel instanceof Element) return ziel;
  return ziel && ziel.parentElement ? ziel.parentElement : null;
}

export function klick(ereignis) {
  const ziel = elementZiel(ereignis);
  // The innermost action wins: the plus on a tile installs instead of opening the tile.
  const element = ziel && ziel.closest('[data-tun]');
  if (!element) {
    if (randKlick(ziel, ereignis)) return;
    if (menueOffen() && !ziel?.closest('.klappe')) {
      menuesZu();
      zeichne();
    } else if (stufenOffen() && !ziel?.closest('.stufen')) {
      S.admin.stufen.offen = null;
      A.stufenZu(false);
    }
    return;
  }
  if (stufenOffen() && !element.closest('.stufen')) S.admin.stufen.offen = null;
  if (element.disabled || element.matches(':disabled')) return;
  const name = element.getAttribute('data-tun');
  if (name !== 'klappe' && name !== 'zahnrad' && menueOffen() && !element.closest('.klappe')) {
    // The handler's redraw shows the menus closed.
    menuesZu();
  }
  if (!Object.hasOwn(tun, name)) return;
  const karte = element.getAttribute('data-karte');
  tun[name](element.hasAttribute('data-wert') ? element.getAttribute('data-wert') : undefined,
    karte === null || karte === '' ? undefined : Number(karte));
}

export function taste(ereignis) {
  const ziel = elementZiel(ereignis);
  if (S.ansicht === 'admin' && ziel && ziel.closest('.stufen') && A.stufenTaste(ereignis)) return;
  if (ereignis.altKey && ereignis.code === 'Space') {
    ereignis.preventDefault();
    rufe('fenster_menue', { anMaus: false }).catch(() => {});
    return;
  }
  if (tabImFenster(ereignis)) return;
  if (ereignis.key === 'Escape') {
    if (!tasteZu() && menueOffen()) {
      menuesZu();
      zeichne();
    }
    return;
  }
  // Spans with an action serve as buttons.
  if ((ereignis.key === 'Enter' || ereignis.key === ' ') && ziel && ziel.tagName === 'SPAN' &&
      ziel.hasAttribute('data-tun')) {
    ereignis.preventDefault();
    ziel.click();
    return;
  }
  if (S.fenster && S.fenster.art === 'bild' &&
      (ereignis.key === 'ArrowRight' || ereignis.key === 'ArrowLeft')) {
    const n = A.bildListe().length;
    if (n === 0) return;
    const i = Number(S.fenster.i) || 0;
    if (Object.hasOwn(tun, 'bild')) {
      tun.bild(String(ereignis.key === 'ArrowRight' ? (i + 1) % n : (i + n - 1) % n));
    }
  }
}

// Every form is kept from submitting; the page's own ones go to their handlers.
export function absenden(ereignis) {
  ereignis.preventDefault();
  const form = ereignis.target;
  if (!(form instanceof HTMLFormElement)) return;
  const name = form.getAttribute('data-form');
  if (name === null || !Object.hasOwn(formulare, name)) return;
  formulare[name](new FormData(form), form, ereignis.submitter || null);
}

export function eingabe(ereignis) {
  const feld = ereignis.target;
  if (!(feld instanceof Element) || !feld.hasAttribute('data-suche')) return;
  S.suche[feld.getAttribute('data-suche')] = feld.value;
  zeichne();
}

export function wechsel(ereignis) {
  const liste = ereignis.target;
  if (!(liste instanceof Element)) return;
  const art = liste.getAttribute('data-wechsel');
  if (art === 'version') {
    S.wahl[liste.getAttribute('data-wert')] = Number(liste.value);
    zeichne();
  } else if (art === 'direkt') {
    A.direktWahl(liste.getAttribute('data-wert'), String(liste.value));
  }
}

// The web view's own menu only in fields and selectable texts; on a drag region the window's
// system menu opens at the pointer.
export function kontextmenue(ereignis) {
  const ziel = elementZiel(ereignis);
  if (!(ziel && ziel.closest('input, textarea, .waehlbar'))) ereignis.preventDefault();
  if (ziel && ziel === ereignis.target && ziel.hasAttribute(ZIEHEN)) {
    rufe('fenster_menue', { anMaus: true }).catch(() => {});
  }
}
