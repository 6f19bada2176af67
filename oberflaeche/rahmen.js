// The frame: header, side bar, footer and the centre's views. The views put their drawing into
// `ANSICHTEN` (their `ansichten`); the header's account area and the side bar's entries ask the
// views through their joins.
import { S } from './zustand.js';
import { $, html, ikon, roh } from './grundlagen.js';
import { t } from './texte.js';
import { abgleichen, hoehe, hoeheGlaetten, zeichne } from './zeichnen.js';
import { fensterGriff } from './schnittstelle.js';
import { A } from './anschluesse.js';

// The views of the centre by `S.ansicht`; any other value draws the library.
export const ANSICHTEN = {};

export function zeichneKopf() {
  abgleichen($('kopf'), html`${sprachwahl()}${roh(A.kontoBereich())}${fensterKnoepfe()}`);
}

function sprachwahl() {
  const knopf = (wert, kuerzel, titel) =>
    html`<button type="button" data-tun="sprache" data-wert="${wert}" aria-pressed="${S.sprache === wert}" title="${t(titel)}">${kuerzel}</button>`;
  return html`<div class="sprachwahl" role="group" aria-label="${t('sprache')}">${
    knopf('de', 'DE', 'deutsch')}${knopf('en', 'EN', 'englisch')}</div>`;
}

const GLYPHE_MIN = 'M0 5.5h10';
const GLYPHE_MAX = 'M.5 .5h9v9h-9z';
const GLYPHE_WIEDER = 'M.5 2.5h7v7h-7z M2.5 2.5v-2h7v7h-2';
const GLYPHE_ZU = 'M.5 .5l9 9M9.5 .5l-9 9';

function fensterKnoepfe() {
  const knopf = (klasse, tun, text, pfad) =>
    html`<button type="button"${klasse ? html` class="${klasse}"` : ''} data-tun="${tun}" title="${t(text)}" aria-label="${t(text)}">
    <svg viewBox="0 0 10 10" aria-hidden="true"><path d="${pfad}"/></svg></button>`;
  return html`<div class="fenster-knoepfe">${roh(knopf('', 'fenster-min', 'fenster_min', GLYPHE_MIN))}${
    roh(S.maximiert
      ? knopf('', 'fenster-max', 'fenster_wieder', GLYPHE_WIEDER)
      : knopf('', 'fenster-max', 'fenster_max', GLYPHE_MAX))}${
    roh(knopf('schliessen', 'fenster-zu', 'fenster_zu', GLYPHE_ZU))}</div>`;
}

function leistenEintraege() {
  return [
    { ansicht: 'bibliothek', symbol: 'disc', text: t('bibliothek'), da: true },
    { ansicht: 'support', symbol: 'lifebuoy', text: t('sup_titel'), da: S.angemeldet,
      zahl: S.angemeldet ? A.supportNeu() : 0 },
    { ansicht: 'admin', symbol: 'shield-check', text: t('admin'), da: A.istAdmin() },
    { ansicht: 'discord', symbol: 'brand-discord', text: 'Discord', da: A.darfDiscord() },
    { ansicht: 'beta', symbol: 'flask', text: 'Beta', da: A.darfBeta() },
    { ansicht: 'shop', symbol: 'building-store', text: t('shop_titel'), da: true },
    { ansicht: 'einstellungen', symbol: 'settings', text: t('einstellungen'), da: true },
  ].filter((eintrag) => eintrag.da);
}

// The views that have an entry in the side bar.
const LEISTEN_ANSICHTEN = [
  'bibliothek', 'support', 'admin', 'discord', 'beta', 'shop', 'einstellungen',
];

// The library's entry stays current on the detail page, and for a view without an entry of its
// own that falls back to the library.
function istAktuell(ansicht) {
  if (ansicht === S.ansicht) return true;
  if (ansicht !== 'bibliothek') return false;
  return S.ansicht === 'detail' ||
    (!LEISTEN_ANSICHTEN.includes(S.ansicht) && !Object.hasOwn(ANSICHTEN, S.ansicht));
}

export function zeichneLeiste() {
  $('app').classList.toggle('eingeklappt', Boolean(S.eingeklappt));

  const umschalter = S.eingeklappt ? 'leiste_aus' : 'leiste_ein';
  const eintraege = leistenEintraege().map((eintrag) => {
    const marke = eintrag.zahl > 0
      ? html`<i class="neu-zahl" aria-label="${t('sup_neue_antwort')}">${eintrag.zahl}</i>` : '';
    return html`<button type="button" data-schluessel="${eintrag.ansicht}" data-wert="${eintrag.ansicht}" data-tun="ansicht" title="${eintrag.text}"${
      istAktuell(eintrag.ansicht) ? html` aria-current="page"` : ''}>${ikon(eintrag.symbol)}<span>${eintrag.text}</span>${marke}</button>`;
  });
  abgleichen($('leiste'), html`<button type="button" data-tun="leiste" title="${t(umschalter)}" aria-label="${t(umschalter)}">${
    ikon(S.eingeklappt ? 'layout-sidebar-left-expand' : 'layout-sidebar-left-collapse')}<span></span></button><div class="trenner"></div>${eintraege}${
    roh(A.startKnoepfe())}`);

  abgleichen($('fuss'), S.offline
    ? html`<div class="fuss-text">${ikon('wifi-off')}<span>${t('offline')}</span></div>` : '');
}

let hauptZuletzt = null;

export function zeichneHaupt() {
  const zeichner = Object.hasOwn(ANSICHTEN, S.ansicht)
    ? ANSICHTEN[S.ansicht] : ANSICHTEN.bibliothek;
  const text = zeichner ? String(zeichner()) : '';
  if (text === hauptZuletzt) return;
  hauptZuletzt = text;

  const haupt = $('haupt');
  const behaelter = () => haupt.querySelector(':scope > .ansicht');
  const vorher = behaelter();
  const blatt = hoehe(haupt.querySelector('.blatt'));
  const aktionen = hoehe(haupt.querySelector('.aktionen'));
  abgleichen(haupt, text);
  if (!vorher || behaelter() !== vorher) return;
  hoeheGlaetten(blatt, haupt.querySelector('.blatt'));
  if (aktionen && haupt.querySelector('.aktionen') === aktionen.element) {
    hoeheGlaetten(aktionen, aktionen.element);
  }
}

// Brings `S.maximiert` up to date with the window; a failed query changes nothing.
export async function maxPruefen() {
  const griff = fensterGriff();
  if (!griff) return;
  let maximiert;
  try {
    maximiert = Boolean(await griff.istMaximiert());
  } catch {
    return;
  }
  if (maximiert !== S.maximiert) {
    S.maximiert = maximiert;
    zeichne();
  }
}
