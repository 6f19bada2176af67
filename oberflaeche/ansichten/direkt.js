// The direct start: the button on the detail page of an installed map, the dialog in which the
// user picks line, tour and departure (and, unfolded, day type, bus, weather and season), the
// start through the add-on, and the small dialog that offers the add-on's ordinary start when
// it ended at once after a direct start. Every list comes from the core; the dialog sends back
// only what the lists named.
import { S } from '../zustand.js';
import { html, ikon, inhalt } from '../grundlagen.js';
import { t, zwei } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehlertext, fensterZu, melde } from '../dialoge.js';
import { rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// "1" when the extended fields were last opened, "0" when they were last closed.
export const SPEICHER_ERWEITERT = 'direkt_erweitert';

// The fields of a choice; `tour` and `abfahrt` hold the select's value as text.
const FELDER = ['linie', 'tag', 'tour', 'abfahrt', 'bus', 'wetter', 'jahreszeit'];

// The add-on's start button is grey for these reasons of its own; the direct start then waits
// too, with that reason as its tooltip.
const GRAU_GRUENDE = new Set(['oo_gesperrt', 'omsi_laeuft', 'installation']);

// Grows with every opening, so an answer for an earlier opening is known as such.
let oeffnungen = 0;

function liste(wert) {
  return Array.isArray(wert) ? wert : [];
}

function text(wert) {
  return typeof wert === 'string' ? wert : '';
}

// Local storage may be missing or refuse; the extended fields then count as closed, and a
// change holds for this window only.
function erweitertLesen() {
  try {
    return window.localStorage.getItem(SPEICHER_ERWEITERT) === '1';
  } catch {
    return false;
  }
}

function erweitertMerken(offen) {
  try {
    window.localStorage.setItem(SPEICHER_ERWEITERT, offen ? '1' : '0');
  } catch {
    // the window keeps it
  }
}

// --- Derived values ------------------------------------------------------------------------

export function direktLinie(d = S.direkt) {
  if (!d || !d.daten || d.wahl.linie === '') return null;
  return liste(d.daten.linien).find((l) => l && l.name === d.wahl.linie) || null;
}

// The day type the start uses: the chosen one, else the line's first.
export function direktTag(d = S.direkt) {
  if (!d) return '';
  if (d.wahl.tag !== '') return d.wahl.tag;
  const tage = liste((direktLinie(d) || {}).tage);
  return tage.length ? text(tage[0]) : '';
}

// The bus the start uses: the chosen one, else the line's standard bus.
export function direktBus(d = S.direkt) {
  if (!d) return '';
  if (d.wahl.bus !== '') return d.wahl.bus;
  const linie = direktLinie(d);
  return linie ? text(linie.standard_bus) : '';
}

export function direktBereit(d = S.direkt) {
  return Boolean(d && d.daten && direktLinie(d) && direktTag(d) !== '' && d.wahl.tour !== '' &&
    d.wahl.abfahrt !== '' && direktBus(d) !== '' && !d.startet);
}

// --- The button on the detail page ---------------------------------------------------------

// Whether the button shows for this library entry, and when it waits, why.
function knopfStand(eintrag) {
  if (!eintrag || eintrag.direktstart === undefined || eintrag.direktstart === null) return null;
  if (!A.ooAktiv() || !A.ooStartFrei() || A.ooSchalter().direkt === false) return null;
  if (S.oo && S.oo.phase) return { frei: false, titel: t('direkt_knopf_titel') };
  const oo = A.spielKnopf('oo');
  if (oo.zustand === 'grau' && GRAU_GRUENDE.has(oo.grund)) {
    return { frei: false, titel: A.spielGrund(oo) || t('direkt_knopf_titel') };
  }
  return { frei: true, titel: t('direkt_knopf_titel') };
}

// The button for the library entry shown on the detail page, when that version is installed.
export function direktKnopf(eintrag) {
  const stand = knopfStand(eintrag);
  if (!stand) return '';
  return html`<button type="button" class="knopf knopf-orange knopf-gross" data-tun="direkt-auf" data-karte="${eintrag.karte}" title="${stand.titel}"${
    stand.frei ? '' : html` disabled`}>${ikon('bus')}<span>${t('direkt_knopf')}</span></button>`;
}

// --- Opening, choosing, loading ------------------------------------------------------------

export async function direktAuf(karte) {
  const nr = ++oeffnungen;
  const d = {
    nr, karte, daten: null, touren: null, abfahrten: null,
    wahl: Object.fromEntries(FELDER.map((feld) => [feld, ''])),
    fehler: null, startet: false, erweitert: erweitertLesen(), erneuert: {},
  };
  S.direkt = d;
  S.fenster = { art: 'direkt', karte };
  zeichne();
  try {
    const daten = await rufe('direktstart_daten', { karte });
    if (S.direkt.nr === nr) d.daten = daten && typeof daten === 'object' ? daten : { linien: [] };
  } catch (f) {
    if (S.direkt.nr === nr) d.fehler = fehlertext(f);
  }
  zeichne();
}

// Whether the answer of a request made for this line and day type still belongs to the choice.
function nochGueltig(nr, linie, tag) {
  const d = S.direkt;
  return Boolean(d && d.nr === nr && d.wahl.linie === linie && direktTag(d) === tag);
}

export async function direktTourenLaden() {
  const d = S.direkt;
  if (!d) return;
  d.touren = null;
  const { nr, karte } = d;
  const linie = d.wahl.linie;
  const tag = direktTag(d);
  if (linie === '' || tag === '') return;
  try {
    const touren = await rufe('direktstart_touren', { karte, linie, tag });
    if (nochGueltig(nr, linie, tag)) d.touren = liste(touren);
  } catch (f) {
    if (nochGueltig(nr, linie, tag)) d.fehler = fehlertext(f);
  }
  zeichne();
}

async function abfahrtenLaden() {
  const d = S.direkt;
  const { nr, karte } = d;
  const linie = d.wahl.linie;
  const tag = direktTag(d);
  const tour = d.wahl.tour;
  // The tour's number names a tour of one line on one day type only.
  const gueltig = () => nochGueltig(nr, linie, tag) && S.direkt.wahl.tour === tour;
  try {
    const abfahrten = await rufe('direktstart_abfahrten', { karte, linie, tag, tour: Number(tour) });
    if (gueltig()) d.abfahrten = liste(abfahrten);
  } catch (f) {
    if (gueltig()) d.fehler = fehlertext(f);
  }
  zeichne();
}

export async function direktWahl(feld, wert) {
  const d = S.direkt;
  if (!d || !FELDER.includes(feld)) return;
  const neu = wert === undefined || wert === null ? '' : String(wert);
  // A list drawn anew may report the choice it already shows; that changes nothing.
  if (d.wahl[feld] === neu) return;
  const vorher = { ...d.wahl };
  d.wahl[feld] = neu;
  d.fehler = null;
  if (feld === 'linie') {
    const linie = direktLinie(d);
    if (d.wahl.tag !== '' && !(linie && liste(linie.tage).includes(d.wahl.tag))) d.wahl.tag = '';
    if (d.wahl.bus !== '' && !(linie && liste(linie.busse).includes(d.wahl.bus))) d.wahl.bus = '';
  }
  if (feld === 'linie' || feld === 'tag') {
    d.wahl.tour = '';
    d.wahl.abfahrt = '';
    d.touren = null;
    d.abfahrten = null;
  } else if (feld === 'tour') {
    d.wahl.abfahrt = '';
    d.abfahrten = null;
  }
  for (const f of FELDER) if (f !== feld && d.wahl[f] !== vorher[f]) d.erneuert[f] = (d.erneuert[f] || 0) + 1;
  zeichne();
  if (feld === 'linie' || feld === 'tag') await direktTourenLaden();
  else if (feld === 'tour' && d.wahl.tour !== '') await abfahrtenLaden();
}

// --- The dialog ----------------------------------------------------------------------------

// A short fingerprint of a text.
function fingerabdruck(text) {
  let h = 5381;
  for (let i = 0; i < text.length; i++) h = ((h * 33) ^ text.charCodeAt(i)) >>> 0;
  return h.toString(36);
}

// A list whose options the page replaced, or whose choice the page changed, is drawn as a new
// element: WebKit announces a choice only when its position differs from the one it announced
// last on that element, so the user's next choice at that position would go unheard.
function auswahl(feld, beschriftung, platzhalter, optionen, aus) {
  const d = S.direkt;
  const wert = d.wahl[feld];
  const schluessel = `direkt-${feld}-${d.erneuert[feld] || 0}-${fingerabdruck(optionen.map((o) => o.wert).join('\n'))}`;
  return html`<label class="direkt-${feld}"><span>${beschriftung}</span><select class="feld" data-schluessel="${schluessel}" data-wechsel="direkt" data-wert="${feld}" value="${wert}"${
    aus ? html` disabled` : ''}><option value=""${platzhalter.waehlbar ? '' : html` disabled`}${wert === '' ? html` selected` : ''}>${platzhalter.text}</option>${
    optionen.map((o) => html`<option value="${o.wert}"${o.wert === wert ? html` selected` : ''}>${o.text}</option>`)}</select></label>`;
}

function linienText(l) {
  const titel = text(l.titel) || text(l.name);
  if (l.xx === true) return t('direkt_probelinie', { name: titel });
  const enden = liste(l.enden);
  if (enden.length === 2 && text(enden[0]) && text(enden[1])) {
    return t('direkt_linie_titel', { name: titel, a: enden[0], b: enden[1] });
  }
  return titel;
}

function tagText(tag) {
  const schluessel = 'direkt_tag_' + tag;
  return Object.hasOwn(TEXTE.de, schluessel) ? t(schluessel) : tag;
}

function jahreszeitText(js) {
  const schluessel = 'direkt_js_' + js;
  return Object.hasOwn(TEXTE.de, schluessel) ? t(schluessel) : js;
}

function bitte() {
  return { text: t('direkt_bitte'), waehlbar: false };
}

function automatisch(was) {
  return { text: was ? t('direkt_auto', { w: was }) : t('direkt_auto_kurz'), waehlbar: true };
}

function erweiterteFelder(d, linie) {
  const tage = liste(linie && linie.tage).map(text).filter(Boolean);
  const linienBusse = liste(linie && linie.busse);
  const busse = liste(d.daten.busse).filter((b) => b && linienBusse.includes(b.id));
  const standard = linie ? liste(d.daten.busse).find((b) => b && b.id === linie.standard_bus) : null;
  const aus = !linie || d.startet;
  const tag = auswahl('tag', t('direkt_tag'), automatisch(tage.length ? tagText(tage[0]) : ''),
    tage.map((x) => ({ wert: x, text: tagText(x) })), aus);
  const bus = auswahl('bus', t('direkt_bus'), automatisch(standard ? text(standard.titel) : ''),
    busse.map((b) => ({ wert: text(b.id), text: text(b.titel) })), aus);
  const wetter = auswahl('wetter', t('direkt_wetter'), { text: t('direkt_auto_oo'), waehlbar: true },
    liste(d.daten.wetter).filter((w) => w && text(w.datei)).map((w) =>
      ({ wert: w.datei, text: text(zwei(w.titel)) || w.datei })), d.startet);
  const jahreszeit = auswahl('jahreszeit', t('direkt_jahreszeit'), { text: t('direkt_auto_oo'), waehlbar: true },
    liste(d.daten.jahreszeiten).map(text).filter(Boolean).map((js) => ({ wert: js, text: jahreszeitText(js) })),
    d.startet);
  return html`<div class="direkt-felder direkt-mehr">${tag}${bus}${wetter}${jahreszeit}</div>`;
}

export function direktInnen(f, { zu }) {
  const d = S.direkt;
  const kopf = html`${zu}<h2>${t('direkt_titel')}</h2><p class="klein">${t('direkt_text')}</p>`;
  if (!d) return kopf;
  if (!d.daten) {
    if (d.fehler) {
      return html`${kopf}<p class="fehler" role="alert">${d.fehler}</p><div class="knoepfe"><button type="button" class="knopf" data-tun="zu">${t('pruef_schliessen')}</button></div>`;
    }
    return html`${kopf}<div class="warten"><i class="kreisel"></i><p>${t('direkt_laedt')}</p></div>`;
  }
  const linie = direktLinie(d);
  const linien = auswahl('linie', t('direkt_linie'), bitte(),
    liste(d.daten.linien).filter((l) => l && typeof l.name === 'string').map((l) => ({ wert: l.name, text: linienText(l) })),
    d.startet);
  const touren = auswahl('tour', t('direkt_umlauf'), bitte(), liste(d.touren).map((r) => ({
    wert: String(r.id),
    text: t('direkt_tour', { von: r.von, bis: r.bis, n: r.fahrten, nr: r.nummer }),
  })), !linie || d.touren === null || d.startet);
  const abfahrten = auswahl('abfahrt', t('direkt_uhrzeit'), bitte(), liste(d.abfahrten).map((r) => ({
    wert: String(r.i),
    text: t(r.nacht === true ? 'direkt_ab_nacht' : 'direkt_ab', { zeit: r.zeit, von: r.von || '?', ziel: r.ziel || '?' }),
  })), d.wahl.tour === '' || d.abfahrten === null || d.startet);
  const leer = linie && Array.isArray(d.touren) && d.touren.length === 0
    ? html`<p class="warnung">${t('direkt_leer')}</p>` : '';
  const mehr = html`<button type="button" class="linkknopf direkt-erweitert" data-tun="direkt-erweitert" aria-expanded="${d.erweitert}">${
    t('direkt_erweitert')}${ikon('chevron-down', 'sym-klein')}</button>`;
  const zeile = d.wahl.abfahrt === '' ? null
    : liste(d.abfahrten).find((r) => r && String(r.i) === d.wahl.abfahrt);
  const info = zeile && zeile.start ? html`<p class="klein direkt-info">${t('direkt_start_info', { zeit: zeile.start })}</p>` : '';
  const fehler = d.fehler ? html`<p class="fehler" role="alert">${d.fehler}</p>` : '';
  const los = html`<button type="button" class="knopf knopf-orange" data-tun="direkt-los"${direktBereit(d) ? '' : html` disabled`}>${
    d.startet ? ikon('loader-2', 'sym-dreht') : ikon('player-play')}<span>${t('direkt_los')}</span></button>`;
  return html`${kopf}<div class="direkt-felder">${linien}${touren}${abfahrten}</div>${leer}${mehr}${
    d.erweitert ? erweiterteFelder(d, linie) : ''}${info}${fehler}<div class="knoepfe"><button type="button" class="knopf" data-tun="zu">${
    t('abbrechen')}</button>${los}</div>`;
}

// --- The start -----------------------------------------------------------------------------

export async function direktLos() {
  const d = S.direkt;
  if (!direktBereit(d) || !S.fenster || S.fenster.art !== 'direkt') return;
  d.startet = true;
  d.fehler = null;
  zeichne();
  const wahl = {
    linie: d.wahl.linie,
    tag: direktTag(d),
    tour: Number(d.wahl.tour),
    abfahrt: Number(d.wahl.abfahrt),
    bus: direktBus(d),
    wetter: d.wahl.wetter === '' ? null : d.wahl.wetter,
    jahreszeit: d.wahl.jahreszeit === '' ? null : d.wahl.jahreszeit,
  };
  // The dialog of this opening, not one opened since.
  const nochOffen = () => S.direkt === d && S.fenster && S.fenster.art === 'direkt';
  try {
    const antwort = await rufe('direktstart_starten', { karte: d.karte, wahl });
    d.startet = false;
    if (antwort && antwort.laeuft === true) melde(t('sp_laeuft_schon_oo'));
    else if (!(antwort && antwort.schon === true)) melde(t('direkt_startet'), 'gut');
    if (nochOffen()) S.fenster = null;
  } catch (f) {
    d.startet = false;
    const code = f && typeof f === 'object' ? f.code : undefined;
    if (code === 'omsi_pfad') {
      melde(t('f_omsi_pfad'), 'fehler');
      if (nochOffen()) S.fenster = null;
      S.ansicht = 'einstellungen';
      S.detail = null;
      A.spielStandLaden();
      zeichne();
      return;
    }
    d.fehler = fehlertext(f);
    if (code === 'openomsi_fehlt') A.ooStandLaden();
  }
  A.spielStandLaden();
  zeichne();
}

// --- The add-on ended at once after a direct start -----------------------------------------

export function direktEnde(ende) {
  const code = ende && ende.code !== undefined && ende.code !== null ? String(ende.code) : '';
  S.fenster = { art: 'direkt-rueck', code };
  zeichne();
}

function rueckKoerper(f, { zu }) {
  return html`${zu}<h2>${t('direkt_rueck_titel')}</h2><p>${t('direkt_rueck_text', { code: f.code })}</p><p>${
    t('direkt_rueck_frage')}</p><div class="knoepfe"><button type="button" class="knopf" data-tun="zu">${t('pruef_schliessen')}</button><button type="button" class="knopf knopf-dunkel" data-tun="direkt-normal">${
    ikon('player-play')}<span>${t('direkt_rueck_ja')}</span></button></div>`;
}

export default {
  name: 'direkt',
  tun: {
    'direkt-auf'(wert, karte) {
      const stand = knopfStand(inhalt(karte));
      if (!stand || !stand.frei) return undefined;
      return direktAuf(karte);
    },
    'direkt-los'() {
      return direktLos();
    },
    'direkt-erweitert'() {
      const d = S.direkt;
      if (!d) return;
      d.erweitert = !d.erweitert;
      erweitertMerken(d.erweitert);
      zeichne();
    },
    'direkt-normal'() {
      if (S.fenster && S.fenster.art === 'direkt-rueck') fensterZu();
      return A.ooStarten();
    },
  },
  fenster: { direkt: direktInnen, 'direkt-rueck': rueckKoerper },
  bietet: { direktKnopf, direktWahl, direktEnde },
};
