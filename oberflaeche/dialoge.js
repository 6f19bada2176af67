// Dialogs and messages. One dialog at a time, `S.fenster` {art, ...}, in the layer `fenster`.
// Every kind uses the same backdrop and box, so a dialog that replaces another keeps them and
// only the content changes. The question `frage` is this module's own kind; the views put the
// bodies of theirs into `FENSTER_ARTEN` (their `fenster`): koerper(fenster, {zu, zeilen}) gives
// the box's inner markup, where `zu` is the close button and `zeilen` the error and success
// lines.
import { S } from './zustand.js';
import { $, html, ikon, roh, sym, h } from './grundlagen.js';
import { t, groesse } from './texte.js';
import { abgleichen, amEnde, hoehe, hoeheGlaetten, ruhig, zeichne } from './zeichnen.js';
import { dienste } from './schnittstelle.js';
import { A } from './anschluesse.js';

const immer = () => true;
const nie = () => false;

// Per kind: its box, whether the backdrop (`rand`) and Escape (`taste`) may close it in its
// current state, and its first focus (else the first field or dark button). A view that brings
// a kind of its own gives these with its body.
export const FENSTER_ARTEN = {
  anmelden: {
    box: 'normal', rand: (f) => !f.browser, taste: (f) => !f.browser,
    fokus: (f, box) => (f.mail ? box.querySelector('input[name="passwort"]') : erstesFeld(box)),
  },
  hinweis: { box: 'breit' },
  frage: { box: 'normal', koerper: frageKoerper },
  update: { box: 'breit', rand: (f) => !f.phase, taste: (f) => !f.phase },
  'oo-frage': { box: 'breit' },
  'oo-upd-frage': { box: 'breit' },
  korb: {
    box: 'schublade',
    fokus: (f, box) => box.querySelector('.knopf-orange') || box.querySelector('.zu'),
  },
  zahlung: { box: 'breit', rand: nie, taste: nie },
  bild: { box: 'bild' },
  'beta-bild': { box: 'bild' },
  suche: {
    box: (f) => (f.ergebnis ? 'breit' : 'normal'),
    rand: (f) => Boolean(f.ergebnis), taste: (f) => Boolean(f.ergebnis),
  },
  direkt: { box: 'direkt' },
  'direkt-rueck': { box: 'normal' },
  pruefen: { box: 'normal', rand: nie, taste: (f) => Boolean(f.ergebnis) },
};

const BOXEN = {
  normal: 'dialog', breit: 'dialog breit', bild: 'dialog breit bild',
  direkt: 'dialog breit direkt', schublade: 'dialog schublade',
};

function fensterArt(f) {
  return f && Object.hasOwn(FENSTER_ARTEN, f.art) ? FENSTER_ARTEN[f.art] : null;
}

function erstesFeld(box) {
  return box.querySelector('input, .knopf-dunkel');
}

// Whether the open dialog may be closed by its backdrop ("rand") or by Escape ("taste").
function fensterDarfZu(weg) {
  const art = fensterArt(S.fenster);
  if (!art) return Boolean(S.fenster);
  return (art[weg] || immer)(S.fenster);
}

function offeneBox() {
  return $('fenster').querySelector(':scope > .vorhang:not(.geht) > .dialog');
}

let fensterZuletzt = null;

// While a dialog is open the frame behind it takes no focus and no input; the element that had
// the focus before it opened gets it back when it closes.
let rahmenGesperrt = false;
let fokusVorher = null;

function rahmenSperren(offen) {
  const rahmen = $('app');
  if (offen && !rahmenGesperrt) {
    rahmenGesperrt = true;
    const aktiv = document.activeElement;
    fokusVorher = aktiv && aktiv !== document.body && !$('fenster').contains(aktiv) ? aktiv : null;
    rahmen.setAttribute('inert', '');
  } else if (!offen && rahmenGesperrt) {
    rahmenGesperrt = false;
    rahmen.removeAttribute('inert');
    const ziel = fokusVorher;
    fokusVorher = null;
    if (ziel && ziel.isConnected && !ziel.closest('.geht')) ziel.focus();
  }
}

// For as long as the box may still grow or rise into place after its content changed, the place
// where it will stand counts as the box: a click aimed at a button that is arriving there is no
// click on the backdrop. The box enters in 220 ms and changes its height in 200 ms.
const BOX_FRIST = 260;
let boxZiel = null;

function imRechteck(r, x, y) {
  return r.width > 0 && r.height > 0 && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// What can take the focus inside the box, in document order.
function fokusZiele(box) {
  return Array.from(box.querySelectorAll(
    'a[href], button, input, select, textarea, [tabindex]')).filter((e) =>
    !e.disabled && e.getAttribute('tabindex') !== '-1' && e.type !== 'hidden' &&
    !e.closest('[hidden], .geht'));
}

// Tab and Shift+Tab cycle through the open dialog and never leave it; true when it took the key.
export function tabImFenster(ereignis) {
  if (ereignis.key !== 'Tab' || !S.fenster) return false;
  const box = offeneBox();
  if (!box) return false;
  ereignis.preventDefault();
  const ziele = fokusZiele(box);
  if (!ziele.length) {
    box.focus();
    return true;
  }
  const i = ziele.indexOf(document.activeElement);
  const n = ziele.length;
  let weiter;
  if (i < 0) weiter = ereignis.shiftKey ? n - 1 : 0;
  else weiter = ereignis.shiftKey ? (i + n - 1) % n : (i + 1) % n;
  ziele[weiter].focus();
  return true;
}

export function zeichneFenster() {
  const schicht = $('fenster');
  const f = S.fenster;
  const art = fensterArt(f);
  // A kind whose view is not listed yet has nothing to show.
  if (!art || !art.koerper) {
    fensterZuletzt = '';
    boxZiel = null;
    abgleichen(schicht, '');
    rahmenSperren(false);
    return;
  }
  const zu = html`<button type="button" class="zu" data-tun="zu" aria-label="${t('pruef_schliessen')}">${ikon('x')}</button>`;
  const zeilen = html`${f.fehler ? html`<p class="fehler" role="alert">${f.fehler}</p>` : ''}${
    f.gut ? html`<p class="gut" role="status">${f.gut}</p>` : ''}`;
  const box = typeof art.box === 'function' ? art.box(f) : art.box;
  const koerper = roh(art.koerper(f, { zu, zeilen }));
  // The box itself can hold the focus (tabindex -1) where nothing in it should have it.
  const text = String(box === 'schublade'
    ? html`<div class="vorhang rechts" data-vorhang><div class="dialog schublade" role="dialog" aria-modal="true" tabindex="-1" aria-label="${t('korb_titel')}">${koerper}</div></div>`
    : html`<div class="vorhang" data-vorhang><div class="${BOXEN[box]}" role="dialog" aria-modal="true" tabindex="-1">${koerper}</div></div>`);

  const neu = text !== fensterZuletzt;
  const vorher = neu ? hoehe(offeneBox()) : undefined;
  fensterZuletzt = text;
  rahmenSperren(true);
  abgleichen(schicht, text);
  const offen = offeneBox();
  if (neu && offen && !ruhig()) {
    boxZiel = { rechteck: offen.getBoundingClientRect(), bis: dienste.jetzt() + BOX_FRIST };
  }
  if (vorher && offen === vorher.element) hoeheGlaetten(vorher, offen);
  if (!f.gezeichnet && offen) {
    const ziel = (art.fokus || ((_, b) => erstesFeld(b)))(f, offen);
    (ziel || offen).focus();
  }
  f.gezeichnet = true;
}

export function fensterZu() {
  S.fenster = S.fenster && S.fenster.zurueck ? S.fenster.zurueck : null;
  zeichne();
}

// A click on the open dialog's backdrop itself; true when it closed the dialog or fell where
// the box is about to be.
export function randKlick(ziel, ereignis) {
  if (!ziel || !ziel.hasAttribute('data-vorhang') || !S.fenster || !fensterDarfZu('rand')) {
    return false;
  }
  if (boxZiel && ereignis && dienste.jetzt() < boxZiel.bis &&
      imRechteck(boxZiel.rechteck, ereignis.clientX, ereignis.clientY)) {
    return true;
  }
  fensterZu();
  return true;
}

// Escape; true when it closed the dialog.
export function tasteZu() {
  if (!S.fenster || !fensterDarfZu('taste')) return false;
  fensterZu();
  return true;
}

// Opens a question: {titel, text, mehr: [{text, warnung}], ja, rot, dann, zurueck}.
export function frage(werte) {
  S.fenster = Object.assign({}, werte, { art: 'frage' });
  zeichne();
}

function frageKoerper(f, { zu }) {
  const mehr = (f.mehr || []).map((absatz) =>
    (absatz.warnung ? html`<p class="warnung">${absatz.text}</p>` : html`<p>${absatz.text}</p>`));
  return html`${zu}<h2>${f.titel}</h2><p>${f.text}</p>${mehr}<div class="knoepfe">
    <button type="button" class="knopf" data-tun="zu">${t('abbrechen')}</button>
    <button type="button" class="knopf ${f.rot ? 'knopf-rot' : 'knopf-dunkel'}" data-tun="frage-ja">${f.ja}</button></div>`;
}

// Confirming never returns to `zurueck`; what it does may open a dialog of its own.
export async function frageJa() {
  const f = S.fenster;
  if (!f || f.art !== 'frage') return;
  S.fenster = null;
  zeichne();
  if (typeof f.dann !== 'function') return;
  try {
    await f.dann();
  } catch (fehlschlag) {
    fehler(fehlschlag);
  }
}

const MELDUNG_ARTEN = {
  fehler: { symbol: 'alert-triangle', dauer: 9000 },
  gut: { symbol: 'circle-check', dauer: 5000 },
};
const MELDUNG_SCHLICHT = { symbol: 'info-circle', dauer: 5000 };
const MELDUNG_WEG = 240;
const MELDUNG_FRIST = 800;

// Shows a short message at the bottom right: kind "fehler", "gut" or none.
export function melde(text, art) {
  const form = Object.hasOwn(MELDUNG_ARTEN, art) ? MELDUNG_ARTEN[art] : MELDUNG_SCHLICHT;
  const meldung = document.createElement('div');
  meldung.className = form === MELDUNG_SCHLICHT ? 'meldung' : 'meldung ' + art;
  meldung.innerHTML = sym(form.symbol) + `<span>${h(text)}</span>`;
  $('meldungen').appendChild(meldung);
  dienste.spaeter(() => meldungWeg(meldung), form.dauer);
}

// The message folds away to the right while the others close the gap.
export function meldungWeg(meldung) {
  if (!meldung.isConnected) return;
  if (ruhig() || typeof meldung.animate !== 'function') {
    meldung.remove();
    return;
  }
  const stil = getComputedStyle(meldung);
  meldung.classList.add('geht');
  meldung.style.overflow = 'hidden';
  const lauf = meldung.animate([
    { opacity: 1, transform: 'none', height: meldung.getBoundingClientRect().height + 'px',
      marginTop: stil.marginTop, paddingTop: stil.paddingTop, paddingBottom: stil.paddingBottom },
    { opacity: 0, transform: 'translateX(24px)', height: '0px', marginTop: '0px',
      paddingTop: '0px', paddingBottom: '0px' },
  ], { duration: MELDUNG_WEG, easing: 'ease-in', fill: 'forwards' });
  const weg = () => meldung.remove();
  if (lauf) amEnde(lauf, weg);
  dienste.spaeter(weg, MELDUNG_FRIST);
}

// Codes whose text the server words in the language of the request.
const SERVER_TEXTE = new Set([
  'falsch', 'gesperrt', 'code', 'gebremst', 'datei_fehlt', 'eingabe', 'schon_vorhanden',
  'nicht_frei', 'konto_gesperrt', 'nicht_anzeigbar', 'erstattet', 'ticket', 'kein_support',
  'bestaetigung',
]);

export function fehlertext(f) {
  if (f === undefined || f === null) return t('f_allgemein');
  const record = typeof f === 'object';
  const code = record ? String(f.code) : String(f);
  const vomServer = SERVER_TEXTE.has(code) || code.startsWith('kasse_') || code.startsWith('beta_');
  if (vomServer && record && f.text) return String(f.text);
  if (code === 'platz') return platzText(record ? f.wert : null);
  if (Object.hasOwn(TEXTE.de, 'f_' + code)) return t('f_' + code);
  return t('f_allgemein');
}

// A text never shows a placeholder: without the sizes and the folder the short text says what
// is known.
function platzText(wert) {
  const zahl = (n) => typeof n === 'number' && Number.isFinite(n);
  if (wert && typeof wert === 'object' && zahl(wert.noetig) && zahl(wert.frei)) {
    const werte = { noetig: groesse(wert.noetig), frei: groesse(wert.frei) };
    if (typeof wert.ordner === 'string' && wert.ordner !== '') {
      return t('f_platz', { ...werte, ordner: wert.ordner });
    }
    return t('f_platz_mengen', werte);
  }
  return t('f_platz_kurz');
}

// The standard handler of a failed command. An expired sign in opens the sign in dialog through
// the account's `abgelaufen`.
export function fehler(f) {
  const code = f && typeof f === 'object' ? f.code : undefined;
  if (code === 'anmeldung') {
    A.abgelaufen();
    return;
  }
  if (code === 'abgebrochen') return;
  melde(fehlertext(f), 'fehler');
}
