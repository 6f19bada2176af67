// Small functions that every view uses: element lookup, escaping, the `html` template, icons.
import { S } from './zustand.js';

export function $(id) {
  return document.getElementById(id);
}

const HTML_ZEICHEN = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Any value as HTML text; null and undefined give the empty text.
export function h(wert) {
  if (wert === null || wert === undefined) return '';
  return String(wert).replace(/[&<>"']/g, (z) => HTML_ZEICHEN[z]);
}

// A piece of HTML text that `html` inserts as it is. Only markup that the page built itself
// is marked so: the output of `html`, icons, and the bodies and sections that views draw.
export class Markup {
  constructor(text) {
    this.text = text;
  }

  toString() {
    return this.text;
  }
}

export function roh(text) {
  if (text instanceof Markup) return text;
  return new Markup(text === null || text === undefined ? '' : String(text));
}

function einsetzen(wert) {
  if (wert instanceof Markup) return wert.text;
  if (Array.isArray(wert)) return wert.map(einsetzen).join('');
  return h(wert);
}

// A template's own text without its line breaks and the indentation after them, so a template
// may run over several lines of source without adding blank text between the elements.
const UMBRUCH = /\n\s*/g;

// The tagged template of the views: every inserted value is escaped unless it is markup, so a
// server's text can never become part of the page's markup; a list inserts its items in turn.
export function html(teile, ...werte) {
  let text = teile[0].replace(UMBRUCH, '');
  for (let i = 0; i < werte.length; i++) {
    text += einsetzen(werte[i]) + teile[i + 1].replace(UMBRUCH, '');
  }
  return new Markup(text);
}

// Catalogue text: escaped, with **runs** shown bold.
export function fett(text) {
  return h(text).replace(/\*\*([\s\S]+?)\*\*/g, '<strong>$1</strong>');
}

// An inline icon of the icon table; a name missing from it gives an empty icon.
export function sym(name, klasse) {
  const inhalt = Object.hasOwn(SYMBOLE, name) ? SYMBOLE[name] : '';
  const klassen = klasse ? 'sym ' + h(klasse) : 'sym';
  return `<svg class="${klassen}" viewBox="0 0 24 24" aria-hidden="true">${inhalt}</svg>`;
}

// `sym` as markup for `html`.
export function ikon(name, klasse) {
  return new Markup(sym(name, klasse));
}

// Moves a drawn progress bar in place: the bar's width and value, and each text of `texte`
// (selector -> text) inside `feld` that changed.
export function fortschrittSetzen(feld, balkenAuswahl, p, texte) {
  const balken = feld.querySelector(balkenAuswahl);
  if (balken) {
    balken.style.width = p + '%';
    balken.parentElement.setAttribute('aria-valuenow', String(p));
  }
  for (const [auswahl, text] of Object.entries(texte)) {
    const e = feld.querySelector(auswahl);
    if (e && e.textContent !== text) e.textContent = text;
  }
}

export function inhalt(karte) {
  return S.inhalte.find((eintrag) => eintrag.karte === karte);
}

// Opening tag of a view container; the view closes it itself.
export function ansichtAuf(schluessel) {
  return `<div class="ansicht" data-schluessel="${h(schluessel)}">`;
}

// A catalogue picture's address: relative paths lie below the picture root of the server.
export function bildAdresse(pfad) {
  if (typeof pfad !== 'string' || !pfad) return '';
  if (/^https?:\/\//.test(pfad)) return pfad;
  return (S.server_wurzel || '') + pfad.replace(/^\/+/, '');
}

// Moves a progress bar (`.balken` with its `i`) inside `kasten` to the whole percent `p`, and the
// percent text (`.prozent`) where there is one, in place without a redraw.
export function balkenSetzen(kasten, p) {
  const balken = kasten.querySelector('.balken > i');
  if (balken) {
    balken.style.width = p + '%';
    balken.parentElement.setAttribute('aria-valuenow', String(p));
  }
  const zahl = kasten.querySelector('.prozent');
  if (zahl) zahl.textContent = `${p} %`;
}
