// Texts and the language's forms of numbers, sizes and dates. The tables themselves are the
// global `TEXTE` of the text files that the page loads before app.js.
import { S } from './zustand.js';

// The tables as the text files left them, which all ran before app.js.
const tabellen = TEXTE;
export { tabellen as TEXTE };

export function englisch() {
  return S.sprache === 'en';
}

// The text of `name` in the current language, else in German, else the key itself; with
// `werte`, every {platzhalter} is filled literally (missing and null values give nothing).
export function t(name, werte) {
  const tabelle = Object.hasOwn(TEXTE, S.sprache) ? TEXTE[S.sprache] : TEXTE.de;
  let text;
  if (Object.hasOwn(tabelle, name)) text = tabelle[name];
  else if (Object.hasOwn(TEXTE.de, name)) text = TEXTE.de[name];
  else return String(name);
  if (werte === undefined || werte === null) return text;
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (_, platz) => {
    const wert = Object.hasOwn(werte, platz) ? werte[platz] : undefined;
    return wert === undefined || wert === null ? '' : String(wert);
  });
}

// The current language's entry of a bilingual value {de, en}; other values pass unchanged.
export function zwei(w) {
  let wert = w;
  if (w !== null && typeof w === 'object') {
    wert = w[S.sprache];
    if (wert === undefined || wert === null) wert = w.de;
  }
  return wert === undefined || wert === null || wert === false || wert === 0 || wert === ''
    ? '' : wert;
}

const formate = new Map();

function zahlFormat(stellen) {
  const schluessel = `${S.sprache}|${stellen}`;
  let format = formate.get(schluessel);
  if (!format) {
    format = new Intl.NumberFormat(englisch() ? 'en-US' : 'de-DE', {
      minimumFractionDigits: stellen, maximumFractionDigits: stellen,
    });
    formate.set(schluessel, format);
  }
  return format;
}

export function zahl(n, stellen) {
  return zahlFormat(stellen).format(n);
}

const KIB = 1024;
const MIB = 1048576;
const GIB = 1073741824;

// A byte count in KB, MB or GB (powers of 1024); never less than 1 KB.
export function groesse(b) {
  if (b === undefined || b === null) return '';
  if (b >= GIB) return zahl(b / GIB, 1) + ' GB';
  if (b >= MIB) return zahl(b / MIB, b >= 100 * MIB ? 0 : 1) + ' MB';
  return zahl(Math.max(1, Math.round(b / KIB)), 0) + ' KB';
}

// The language's date format with these fields, made once per language.
function datumFormat(art, felder) {
  const schluessel = `${art}|${S.sprache}`;
  let format = formate.get(schluessel);
  if (!format) {
    format = new Intl.DateTimeFormat(englisch() ? 'en-GB' : 'de-DE', felder);
    formate.set(schluessel, format);
  }
  return format;
}

const TAG = { day: '2-digit', month: '2-digit', year: 'numeric' };

// A time in seconds since 1970 as the local date; 0 and missing give nothing.
export function datum(sek) {
  if (!sek) return '';
  return datumFormat('datum', TAG).format(new Date(sek * 1000));
}

// A time in seconds since 1970 as the local date and time (two-digit day, month, hour and
// minute, four-digit year); 0 and missing give nothing.
export function zeitpunkt(sek) {
  if (!sek) return '';
  return datumFormat('zeitpunkt', { ...TAG, hour: '2-digit', minute: '2-digit' }).format(new Date(sek * 1000));
}
