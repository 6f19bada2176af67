// Beta reports: the form of a new report with the game's screenshots, pasted, dropped and picked
// images, and the tester's past reports with their images, edits and deletion. Images cross the
// channel as bytes and are shown through "blob:" addresses; the page knows only kennungen.
import { S } from '../zustand.js';
import { $, ansichtAuf, html, ikon, roh } from '../grundlagen.js';
import { datum, groesse, t, zeitpunkt } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehlertext, frage, melde } from '../dialoge.js';
import { ANSICHTEN } from '../rahmen.js';
import { dienste, rufe } from '../schnittstelle.js';
import { HOERER_SCHRITTE } from '../start.js';
import { A } from '../anschluesse.js';

const STANDARD_GRENZE = 10485760;
const AUSZUG = 220;
const ZIEHEN_FRIST = 220;

export function darfBeta() {
  return Boolean(S.angemeldet && S.konto && S.konto.beta);
}

// Every state gets a number of its own, and so every new form: its key makes the renderer
// build it afresh.
let betaNr = 0;

export function betaFormNeu(id = null, linie = 0, text = '') {
  return { id, linie, text, bild: null, fehler: null, sendet: false };
}

export function betaLeer() {
  return {
    reiter: 'neu', stand: null, form: betaFormNeu(), nr: ++betaNr, shots: null, gesendet: null,
    liste: null, seite: 1, meldung: null, zieht: false, geladen: false,
  };
}

S.beta = betaLeer();

// The image cache: key -> "blob:" address, or the marks "laedt" and "fehler". All loads run
// one after the other through `betaKette`, in the order asked.
export const betaUrls = new Map();
let betaKette = Promise.resolve();

function adresseMachen(blob) {
  return URL.createObjectURL(blob);
}

function adresseFrei(adresse) {
  if (typeof adresse === 'string' && adresse.startsWith('blob:')) URL.revokeObjectURL(adresse);
}

export function betaVergiss(anfang) {
  for (const [schluessel, wert] of [...betaUrls]) {
    if (!schluessel.startsWith(anfang)) continue;
    adresseFrei(wert);
    betaUrls.delete(schluessel);
  }
}

export function betaLeeren() {
  betaVergiss('');
  if (S.beta && S.beta.form && S.beta.form.bild) adresseFrei(S.beta.form.bild.url);
  S.beta = betaLeer();
}

function bytes(wert) {
  if (wert instanceof Uint8Array) return wert;
  if (wert instanceof ArrayBuffer) return new Uint8Array(wert);
  if (ArrayBuffer.isView(wert)) return new Uint8Array(wert.buffer, wert.byteOffset, wert.byteLength);
  throw new Error('no bytes');
}

// The image type by its first bytes; the name never counts.
export function betaArt(roh) {
  const b = roh.subarray(0, 12);
  const ist = (werte, ab = 0) => werte.every((w, i) => b[ab + i] === w);
  const text = (wort) => [...wort].map((z) => z.charCodeAt(0));
  if (b.length >= 8 && ist([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'image/png';
  if (b.length >= 3 && ist([0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (b.length >= 12 && ist(text('RIFF')) && ist(text('WEBP'), 8)) return 'image/webp';
  if (b.length >= 2 && ist(text('BM'))) return 'image/bmp';
  return null;
}

const SENDBAR = new Set(['image/png', 'image/jpeg', 'image/webp']);

// Decodes the image and draws it at `breite` (never larger; 0 keeps the size) as a JPEG.
export async function betaMalen(blob, breite, guete) {
  const adresse = adresseMachen(blob);
  try {
    const bild = new Image();
    bild.src = adresse;
    await bild.decode();
    const faktor = breite ? Math.min(1, breite / bild.naturalWidth) : 1;
    const leinwand = document.createElement('canvas');
    leinwand.width = Math.max(1, Math.round(bild.naturalWidth * faktor));
    leinwand.height = Math.max(1, Math.round(bild.naturalHeight * faktor));
    leinwand.getContext('2d').drawImage(bild, 0, 0, leinwand.width, leinwand.height);
    return await new Promise((fertig, fehlschlag) => leinwand.toBlob(
      (jpeg) => (jpeg ? fertig(jpeg) : fehlschlag(new Error('no JPEG'))), 'image/jpeg', guete));
  } finally {
    adresseFrei(adresse);
  }
}

// The address of a cached image; an unknown key starts its load. A failed key stays failed
// until it is forgotten.
export function betaBild(schluessel, lader, breite) {
  if (betaUrls.has(schluessel)) {
    const wert = betaUrls.get(schluessel);
    return wert === 'laedt' || wert === 'fehler' ? null : wert;
  }
  betaUrls.set(schluessel, 'laedt');
  betaKette = betaKette.then(async () => {
    if (betaUrls.get(schluessel) !== 'laedt') return;
    try {
      const daten = bytes(await lader());
      const art = betaArt(daten);
      if (!art) throw new Error('no image');
      let blob = new Blob([daten], { type: art });
      if (breite) blob = await betaMalen(blob, breite, 0.82);
      if (betaUrls.get(schluessel) === 'laedt') betaUrls.set(schluessel, adresseMachen(blob));
    } catch (f) {
      if (betaUrls.get(schluessel) === 'laedt') betaUrls.set(schluessel, 'fehler');
      if (f && f.code === 'anmeldung') A.abgelaufen();
    }
    if (S.ansicht === 'beta') zeichne();
  });
  return null;
}

function offeneMeldung() {
  return S.beta.meldung && S.beta.meldung.meldung ? S.beta.meldung.meldung : null;
}

export function betaGrenze() {
  const aus = (antwort) => (antwort && antwort.grenzen && typeof antwort.grenzen.bild === 'number'
    && antwort.grenzen.bild > 0 ? antwort.grenzen.bild : null);
  return aus(S.beta.meldung) ?? aus(S.beta.stand) ?? STANDARD_GRENZE;
}

function betaMb() {
  return Math.max(1, Math.floor(betaGrenze() / 1048576));
}

// The text of a failure, after what it sets off; null when nothing is to be shown.
export function betaFehler(f) {
  const code = f && typeof f === 'object' ? f.code : undefined;
  if (code === 'anmeldung') {
    A.abgelaufen();
    return null;
  }
  if (code === 'beta_kein_beta') A.ladeKonto(true);
  if (code === 'beta_bild_gross' && !(f && f.text)) return t('f_beta_bild_gross', { mb: betaMb() });
  return fehlertext(f);
}

function fehlerMelden(f) {
  const text = betaFehler(f);
  if (text) melde(text, 'fehler');
}

function formFehler(text) {
  S.beta.form.fehler = text;
  zeichne();
}

function nachOben() {
  const ansicht = $('haupt')?.querySelector(':scope > .ansicht');
  if (ansicht) ansicht.scrollTop = 0;
}

// The typed fields into the state, so that a redraw keeps them.
function felderNehmen() {
  const form = document.querySelector('form[data-form="beta"]');
  if (!form) return;
  const daten = new FormData(form);
  S.beta.form.linie = Number(daten.get('linie')) || 0;
  S.beta.form.text = String(daten.get('text') ?? '');
}

export async function betaStandLaden() {
  const beta = S.beta;
  let antwort;
  try {
    antwort = await rufe('beta_stand');
  } catch (f) {
    if (S.beta !== beta) return;
    if (S.ansicht === 'beta') fehlerMelden(f);
    beta.geladen = true;
    zeichne();
    return;
  }
  if (S.beta !== beta) return;
  beta.stand = antwort && typeof antwort === 'object' ? antwort : {};
  const form = beta.form;
  if (form.id === null) {
    const linie = Number(beta.stand.linie) || 0;
    if (linie && (!form.linie || (!form.text && !form.bild))) form.linie = linie;
    const linien = Array.isArray(beta.stand.linien) ? beta.stand.linien : [];
    if (!linien.some((l) => l && l.id === form.linie)) form.linie = linie;
  }
  beta.geladen = true;
  zeichne();
}

export async function betaShotsLaden() {
  const beta = S.beta;
  let liste;
  try {
    liste = await rufe('beta_screenshots');
  } catch {
    liste = [];
  }
  if (S.beta !== beta) return;
  beta.shots = Array.isArray(liste) ? liste.filter((a) => a && typeof a.kennung === 'string') : [];
  zeichne();
}

export async function betaListeLaden(seite) {
  const beta = S.beta;
  let antwort;
  try {
    antwort = await rufe('beta_meldungen', { seite: seite || beta.seite || 1 });
  } catch (f) {
    if (S.beta === beta) fehlerMelden(f);
    return;
  }
  if (S.beta !== beta) return;
  beta.liste = antwort && typeof antwort === 'object' ? antwort : {};
  if (Number(beta.liste.seite) > 0) beta.seite = Number(beta.liste.seite);
  if (beta.stand && typeof beta.liste.gesamt === 'number') beta.stand.meldungen = beta.liste.gesamt;
  zeichne();
}

export function betaZeigen(antwort) {
  const beta = S.beta;
  betaVergiss('gross:');
  if (beta.form.bild) adresseFrei(beta.form.bild.url);
  beta.meldung = antwort;
  beta.reiter = 'liste';
  const m = offeneMeldung() || {};
  beta.form = betaFormNeu(m.id ?? null, Number(m.linie) || 0, typeof m.text === 'string' ? m.text : '');
  beta.nr = ++betaNr;
  zeichne();
  nachOben();
}

export async function betaMeldungLaden(id) {
  const beta = S.beta;
  let antwort;
  try {
    antwort = await rufe('beta_meldung', { id: Number(id) });
  } catch (f) {
    if (S.beta !== beta) return;
    fehlerMelden(f);
    if (f && f.code === 'beta_unbekannt') betaListeLaden();
    return;
  }
  if (S.beta !== beta) return;
  betaZeigen(antwort && typeof antwort === 'object' ? antwort : {});
  if (beta.shots === null) betaShotsLaden();
}

// The chosen image: its kennung, name, size and an address of its bytes.
export function betaBildSetzen({ kennung, name, groesse: anzahl, daten, art, shot }) {
  felderNehmen();
  const form = S.beta.form;
  if (form.bild) adresseFrei(form.bild.url);
  form.bild = { kennung, name, groesse: anzahl, url: adresseMachen(new Blob([daten], { type: art })), shot: shot ?? null };
  form.fehler = null;
  zeichne();
}

// Only the newest of several quick takes becomes the chosen image.
let nehmen = 0;

export async function betaDatenNehmen(blob, name, shot) {
  const beta = S.beta;
  const nr = ++nehmen;
  let daten;
  try {
    daten = new Uint8Array(await blob.arrayBuffer());
    let art = betaArt(daten);
    if (!art) {
      if (S.beta === beta && nr === nehmen) formFehler(t('f_beta_bild_typ'));
      return;
    }
    if (!SENDBAR.has(art)) {
      daten = new Uint8Array(await (await betaMalen(new Blob([daten], { type: art }), 0, 0.92)).arrayBuffer());
      art = 'image/jpeg';
    }
    if (daten.length > betaGrenze()) {
      if (S.beta === beta && nr === nehmen) formFehler(t('f_beta_bild_gross', { mb: betaMb() }));
      return;
    }
    const antwort = await rufe('beta_bild_ablegen', daten);
    if (S.beta !== beta || nr !== nehmen) return;
    betaBildSetzen({ kennung: antwort.kennung, name, groesse: daten.length, daten, art, shot });
  } catch (f) {
    if (S.beta !== beta || nr !== nehmen) return;
    formFehler(f && typeof f === 'object' && f.code ? betaFehler(f) : t('f_beta_bild_typ'));
  }
}

export async function betaShotNehmen(kennung) {
  const beta = S.beta;
  const shot = (beta.shots || []).find((a) => a.kennung === kennung);
  if (!shot) return;
  felderNehmen();
  const nr = ++nehmen;
  let daten;
  try {
    daten = bytes(await rufe('beta_bild_lesen', { kennung, klein: false }));
  } catch (f) {
    if (S.beta !== beta) return;
    if (nr === nehmen) formFehler(betaFehler(f));
    betaShotsLaden();
    return;
  }
  if (S.beta !== beta || nr !== nehmen) return;
  const art = betaArt(daten);
  if (!art) {
    formFehler(t('f_beta_bild_typ'));
  } else if (!SENDBAR.has(art)) {
    await betaDatenNehmen(new Blob([daten], { type: art }), shot.name, kennung);
  } else if (daten.length > betaGrenze()) {
    formFehler(t('f_beta_bild_gross', { mb: betaMb() }));
  } else {
    betaBildSetzen({ kennung, name: shot.name, groesse: daten.length, daten, art, shot: kennung });
  }
}

export async function betaDateiWaehlen() {
  felderNehmen();
  const beta = S.beta;
  const nr = ++nehmen;
  let wahl;
  let daten;
  try {
    wahl = await rufe('beta_bild_waehlen');
    if (wahl === null || wahl === undefined || S.beta !== beta || nr !== nehmen) return;
    if (wahl.groesse > betaGrenze()) {
      formFehler(t('f_beta_bild_gross', { mb: betaMb() }));
      return;
    }
    daten = bytes(await rufe('beta_bild_lesen', { kennung: wahl.kennung, klein: false }));
  } catch (f) {
    if (S.beta === beta && nr === nehmen) formFehler(betaFehler(f));
    return;
  }
  if (S.beta !== beta || nr !== nehmen) return;
  betaBildSetzen({
    kennung: wahl.kennung, name: wahl.name, groesse: wahl.groesse, daten, art: betaArt(daten) || 'image/png', shot: null,
  });
}

async function senden(daten) {
  const beta = S.beta;
  const form = beta.form;
  if (form.sendet) return;
  form.linie = Number(daten.get('linie')) || 0;
  form.text = String(daten.get('text') ?? '');
  if (form.id === null && !form.bild) {
    formFehler(t('f_beta_bild_fehlt'));
    return;
  }
  form.sendet = true;
  form.fehler = null;
  zeichne();
  let antwort;
  try {
    antwort = await rufe('beta_senden', {
      id: form.id, linie: form.linie, text: form.text, bild: form.bild ? form.bild.kennung : null,
    });
  } catch (f) {
    if (S.beta !== beta) return;
    form.sendet = false;
    const text = betaFehler(f);
    if (text) form.fehler = text;
    if (f && f.code === 'beta_kein_test') betaStandLaden();
    zeichne();
    return;
  }
  if (S.beta !== beta) return;
  if (form.bild) adresseFrei(form.bild.url);
  form.bild = null;
  form.sendet = false;
  if (form.id !== null) {
    melde(t('beta_gespeichert'), 'gut');
    betaVergiss(`klein:${form.id}:`);
    if (antwort && antwort.meldung) betaZeigen(antwort);
    else betaMeldungLaden(form.id);
    return;
  }
  beta.gesendet = antwort && antwort.id !== undefined ? antwort.id : null;
  beta.liste = null;
  if (beta.stand) {
    beta.stand.linie = form.linie;
    beta.stand.meldungen = (Number(beta.stand.meldungen) || 0) + 1;
  }
  beta.form = betaFormNeu(null, form.linie, '');
  beta.nr = ++betaNr;
  zeichne();
  nachOben();
}

async function loeschen(m) {
  const beta = S.beta;
  try {
    await rufe('beta_loeschen', { id: m.id });
  } catch (f) {
    if (S.beta === beta) fehlerMelden(f);
    return;
  }
  melde(t('beta_geloescht', { nr: m.id }), 'gut');
  if (S.beta !== beta) return;
  beta.meldung = null;
  betaVergiss(`gross:${m.id}:`);
  betaVergiss(`klein:${m.id}:`);
  if (beta.form.bild) adresseFrei(beta.form.bild.url);
  beta.form = betaFormNeu(null, beta.stand ? Number(beta.stand.linie) || 0 : 0, '');
  beta.nr = ++betaNr;
  if (beta.gesendet === m.id) beta.gesendet = null;
  zeichne();
  betaListeLaden();
}

// Closes an opened report: its full images go, a new form takes the line of `stand`.
function meldungZu() {
  const beta = S.beta;
  if (!beta.meldung) return;
  beta.meldung = null;
  betaVergiss('gross:');
  if (beta.form.bild) adresseFrei(beta.form.bild.url);
  beta.form = betaFormNeu(null, beta.stand ? Number(beta.stand.linie) || 0 : 0, '');
  beta.nr = ++betaNr;
}

function reiter(wert) {
  felderNehmen();
  meldungZu();
  S.beta.reiter = wert === 'liste' ? 'liste' : 'neu';
  zeichne();
  if (S.beta.reiter === 'liste') {
    betaListeLaden();
  } else {
    betaStandLaden();
    betaShotsLaden();
  }
}

export function betaOeffnen() {
  A.ladeKonto(true);
  betaStandLaden();
  betaShotsLaden();
  if (S.beta.reiter === 'liste' && !S.beta.meldung) betaListeLaden();
}

// Drawing -----------------------------------------------------------------------------------

function pille(text, farbe) {
  return html`<span class="pille ${farbe}">${text}</span>`;
}

// The time of a screenshot: of today its time of day, else its date.
function betaZeit(sek) {
  if (!sek) return '';
  const d = new Date(sek * 1000);
  const heute = new Date(dienste.jetzt());
  if (d.toDateString() !== heute.toDateString()) return datum(sek);
  const zwei = (n) => String(n).padStart(2, '0');
  return `${zwei(d.getHours())}:${zwei(d.getMinutes())}`;
}

function auszug(text) {
  const eine = String(text ?? '').replace(/\s+/g, ' ').trim();
  return eine.length > AUSZUG ? eine.slice(0, AUSZUG) + ' …' : eine;
}

function streifen() {
  const shots = S.beta.shots;
  if (!shots || shots.length === 0) return '';
  const gewaehlt = S.beta.form.bild ? S.beta.form.bild.shot : null;
  const kacheln = shots.map((a) => {
    const url = betaBild(`shot:${a.kennung}`, () => rufe('beta_bild_lesen', { kennung: a.kennung, klein: true }), 360);
    return html`<button type="button" class="beta-shot${url ? '' : ' platzhalter'}" data-schluessel="${a.kennung}" data-tun="beta-shot" data-wert="${a.kennung}" aria-pressed="${a.kennung === gewaehlt}" title="${a.name}">${
      url ? html`<img src="${url}" alt="">` : ''}<span class="beta-shot-fuss"><span>${a.quelle === 'steam' ? 'Steam' : 'OMSI 2'}</span><span>${betaZeit(a.zeit)}</span></span></button>`;
  });
  return html`<div class="beta-letzte"><span class="beta-label">${t('beta_letzte')}</span><div class="beta-streifen">${kacheln}</div></div>`;
}

function bildFeld(form) {
  const regel = html`<p class="hinweis">${t('beta_regel', { mb: betaMb() })}</p>`;
  const titel = html`<span class="beta-label">${t(form.id === null ? 'beta_screenshot' : 'beta_ersetzen')}</span>`;
  if (form.bild) {
    return html`<div class="beta-bildfeld">${titel}<div class="beta-gewaehlt"><img src="${form.bild.url}" alt="">
      <div><strong>${form.bild.name || t('beta_screenshot')}</strong><span>${groesse(form.bild.groesse)}</span>
      <button type="button" class="knopf" data-tun="beta-bild-weg">${ikon('trash')}<span>${t('beta_entfernen')}</span></button></div></div>${regel}</div>`;
  }
  return html`<div class="beta-bildfeld">${titel}<div class="beta-ablage${S.beta.zieht ? ' zieht' : ''}">${ikon('photo-plus', 'sym-gross')}
    <span>${t('beta_ablage')}</span><button type="button" class="knopf" data-tun="beta-datei">${ikon('folder-open')}<span>${t('beta_datei')}</span></button></div>${regel}</div>`;
}

export function betaFormular(karte, linien) {
  const form = S.beta.form;
  const grenzen = S.beta.stand && S.beta.stand.grenzen;
  const laenge = grenzen && typeof grenzen.text === 'number' && grenzen.text > 0 ? grenzen.text : 5000;
  const optionen = (Array.isArray(linien) ? linien : []).filter((l) => l && typeof l === 'object').map((l) =>
    html`<option value="${l.id}"${l.id === form.linie ? html` selected` : ''}>${l.text}</option>`);
  const knopf = form.sendet
    ? html`<button type="submit" class="knopf knopf-dunkel" disabled>${t('beta_sendet')}</button>`
    : html`<button type="submit" class="knopf knopf-dunkel">${ikon(form.id === null ? 'send' : 'check')}<span>${t(form.id === null ? 'beta_senden' : 'beta_speichern')}</span></button>`;
  return html`<form class="beta-form" data-form="beta" data-schluessel="f${S.beta.nr}">
    <div class="beta-zeile"><div class="beta-feld"><span class="beta-label">${t('beta_karte')}</span><strong>${karte}</strong></div>
    <label class="beta-feld"><span class="beta-label">${t('beta_linie')}</span><select class="feld" name="linie" required><option value="">${t('beta_bitte')}</option>${optionen}</select></label></div>
    <label class="beta-feld"><span class="beta-label">${t('beta_text')}</span><textarea class="feld" name="text" rows="4" required maxlength="${laenge}">${form.text}</textarea></label>
    ${bildFeld(form)}${streifen()}
    ${form.fehler ? html`<p class="sup-fehler" role="alert">${ikon('alert-triangle')}<span>${form.fehler}</span></p>` : ''}
    <div class="knoepfe">${knopf}</div></form>`;
}

function kopf() {
  const b = S.beta;
  const anzahl = b.liste && typeof b.liste.gesamt === 'number' ? b.liste.gesamt : b.stand ? Number(b.stand.meldungen) || 0 : 0;
  const tab = (wert, symbol, text, zahl) => html`<button type="button" data-tun="beta-reiter" data-wert="${wert}" aria-pressed="${b.reiter === wert}">${
    ikon(symbol)}<span>${text}</span>${zahl > 0 ? html`<i class="beta-zahl">${zahl}</i>` : ''}</button>`;
  return html`<div class="kopfzeile beta-kopf"><h1 class="titelzeile">Beta</h1><div class="filterleiste" role="group">${
    tab('neu', 'plus', t('beta_neu'), 0)}${tab('liste', 'list', t('beta_liste'), anzahl)}</div></div>`;
}

function gesendetZeile() {
  const nr = S.beta.gesendet;
  if (nr === null || nr === undefined) return '';
  return html`<div class="beta-gesendet" role="status">${ikon('circle-check')}<span>${t('beta_gesendet', { nr })}</span>
    <button type="button" class="knopf" data-tun="beta-meldung" data-wert="${nr}">${ikon('pencil')}<span>${t('beta_bearbeiten')}</span></button></div>`;
}

function leer(titel, knopf) {
  return html`<div class="leerstand"><div>${gesendetZeile()}<h2>${titel}</h2>${knopf || ''}</div></div>`;
}

function zeichneNeu() {
  const b = S.beta;
  if (!b.geladen) return html`<div class="blatt beta-blatt"><p class="sup-warten">…</p></div>`;
  const stand = b.stand || {};
  if (!stand.karte) return leer(t('beta_kein_test'));
  const linien = Array.isArray(stand.linien) ? stand.linien : [];
  if (linien.length === 0) return leer(t('beta_keine_linien'));
  return html`<div class="blatt beta-blatt"><div class="abschnitt"><h2>${t('beta_neu')}</h2>${gesendetZeile()}${
    betaFormular(stand.karte.name, linien)}</div></div>`;
}

function kleinesBild(m) {
  const url = betaBild(`klein:${m.id}:${m.v}`, () => rufe('beta_meldung_bild', { id: m.id, klein: true }));
  return html`<span class="beta-klein${url ? '' : ' platzhalter'}">${url ? html`<img src="${url}" alt="">` : ''}</span>`;
}

function zeichneListe() {
  const liste = S.beta.liste;
  if (!liste) return html`<div class="blatt beta-blatt"><p class="sup-warten">…</p></div>`;
  const meldungen = (Array.isArray(liste.meldungen) ? liste.meldungen : []).filter((m) => m && typeof m === 'object');
  if (meldungen.length === 0) {
    return leer(t('beta_leer_titel'),
      html`<div class="knoepfe"><button type="button" class="knopf knopf-orange" data-tun="beta-reiter" data-wert="neu">${ikon('plus')}<span>${t('beta_neu')}</span></button></div>`);
  }
  const zeilen = meldungen.map((m) => html`<button type="button" class="beta-reihe" data-schluessel="${m.id}" data-tun="beta-meldung" data-wert="${m.id}">${kleinesBild(m)}
    <span class="beta-reihe-text"><span class="beta-reihe-kopf"><strong>${t('beta_nr', { nr: m.id })} · ${m.kennung}</strong>${m.erledigt ? pille(t('beta_erledigt'), 'gruen') : ''}</span>
    <span class="beta-reihe-daten">${m.karte} · ${zeitpunkt(m.erstellt)}${m.geaendert ? html` · ${t('beta_geaendert')}` : ''}</span>
    <span class="beta-auszug">${auszug(m.text)}</span></span></button>`);
  const seite = Number(liste.seite) || 1;
  const seiten = Number(liste.seiten) || 1;
  const blaettern = seiten > 1
    ? html`<div class="beta-seiten"><button type="button" class="knopf" data-tun="beta-seite" data-wert="${seite - 1}"${seite <= 1 ? html` disabled` : ''}>${t('beta_neuere')}</button>
      <span>${t('beta_seite', { a: seite, b: seiten })}</span>
      <button type="button" class="knopf" data-tun="beta-seite" data-wert="${seite + 1}"${seite >= seiten ? html` disabled` : ''}>${t('beta_aeltere')}</button></div>` : '';
  return html`<div class="blatt beta-blatt"><div class="beta-liste">${zeilen}</div>${blaettern}</div>`;
}

function zeichneMeldung() {
  const antwort = S.beta.meldung;
  const m = offeneMeldung() || {};
  const verhaeltnis = (Number(m.breite) > 0 ? Number(m.breite) : 16) / Math.max(1, Number(m.hoehe) || 9);
  const v = verhaeltnis.toFixed(4);
  const url = betaBild(`gross:${m.id}:${m.v}`, () => rufe('beta_meldung_bild', { id: m.id, klein: false }));
  const daten = [m.karte, m.kennung, t('beta_gesendet_am', { zeit: zeitpunkt(m.erstellt) })];
  if (m.geaendert) daten.push(t('beta_geaendert_am', { zeit: zeitpunkt(m.geaendert) }));
  if (m.stand) daten.push(m.stand);
  return html`<div class="blatt beta-blatt"><div class="abschnitt">
    <button type="button" class="knopf" data-tun="beta-zur-liste">${ikon('arrow-left')}<span>${t('beta_zur_liste')}</span></button>
    <h2 class="beta-titel"><span>${t('beta_meldung_nr', { nr: m.id })}</span>${m.erledigt ? pille(t('beta_erledigt'), 'gruen') : ''}</h2>
    <p class="hinweis">${daten.filter(Boolean).join(' · ')}</p>
    <button type="button" class="beta-gross${url ? '' : ' platzhalter'}" data-tun="beta-bild-gross" title="${t('beta_vergroessern')}" style="aspect-ratio: ${v}; width: min(1100px, 100%, calc(46vh * ${v}))">${
      url ? html`<img src="${url}" alt="${t('beta_bild_alt', { nr: m.id })}">` : ''}</button></div>
    <div class="abschnitt"><h2>${t('beta_bearbeiten')}</h2>${betaFormular(m.karte, antwort.linien)}</div>
    <div class="abschnitt"><button type="button" class="knopf knopf-rot" data-tun="beta-loeschen">${ikon('trash')}<span>${t('beta_loeschen')}</span></button></div></div>`;
}

export function zeichneBeta() {
  if (!darfBeta()) {
    S.ansicht = 'bibliothek';
    return ANSICHTEN.bibliothek ? ANSICHTEN.bibliothek() : '';
  }
  const b = S.beta;
  let inhalt;
  if (b.reiter === 'liste') inhalt = b.meldung ? zeichneMeldung() : zeichneListe();
  else inhalt = zeichneNeu();
  return html`${roh(ansichtAuf('beta'))}${kopf()}${inhalt}</div>`;
}

function betaBildKoerper(f, { zu }) {
  const m = offeneMeldung() || {};
  const url = betaUrls.get(`gross:${m.id}:${m.v}`);
  return html`${zu}<img src="${typeof url === 'string' && url.startsWith('blob:') ? url : ''}" alt="${t('beta_bild_alt', { nr: m.id })}">
    <div class="unterschrift"><span>${t('beta_meldung_nr', { nr: m.id })} · ${m.kennung}</span><small>${m.breite} × ${m.hoehe}</small></div>`;
}

// Listeners ---------------------------------------------------------------------------------

function betaFormDa() {
  return S.ansicht === 'beta' && !S.fenster && Boolean(document.querySelector('form[data-form="beta"]'));
}

const BILDNAME = /\.(png|jpe?g|webp|bmp)$/i;

function istBild(datei) {
  return Boolean(datei) && ((typeof datei.type === 'string' && datei.type.startsWith('image/')) ||
    BILDNAME.test(String(datei.name || '')));
}

function dateienVon(uebergabe) {
  return uebergabe && uebergabe.files ? Array.from(uebergabe.files) : [];
}

function mitDateien(uebergabe) {
  return Boolean(uebergabe) && Array.from(uebergabe.types || []).includes('Files');
}

function einfuegen(ereignis) {
  if (!betaFormDa()) return;
  const datei = dateienVon(ereignis.clipboardData).find(istBild);
  if (!datei) return;
  ereignis.preventDefault();
  const name = datei.name && datei.name !== 'image.png' ? datei.name : t('beta_eingefuegt');
  betaDatenNehmen(datei, name, null);
}

let ziehUhr = null;

function ziehen(ereignis) {
  if (!mitDateien(ereignis.dataTransfer)) return;
  ereignis.preventDefault();
  if (!betaFormDa()) return;
  if (!S.beta.zieht) {
    S.beta.zieht = true;
    zeichne();
  }
  if (ziehUhr !== null) dienste.nichtMehr(ziehUhr);
  ziehUhr = dienste.spaeter(() => {
    ziehUhr = null;
    S.beta.zieht = false;
    zeichne();
  }, ZIEHEN_FRIST);
}

function fallen(ereignis) {
  const dateien = dateienVon(ereignis.dataTransfer);
  if (dateien.length === 0 && !mitDateien(ereignis.dataTransfer)) return;
  // The window never opens a dropped file.
  ereignis.preventDefault();
  if (!betaFormDa()) return;
  if (ziehUhr !== null) dienste.nichtMehr(ziehUhr);
  ziehUhr = null;
  S.beta.zieht = false;
  const datei = dateien.find(istBild);
  if (datei) betaDatenNehmen(datei, datei.name, null);
  else formFehler(t('f_beta_bild_typ'));
}

function tippen(ereignis) {
  const ziel = ereignis.target;
  if (ziel instanceof Element && ziel.closest('form[data-form="beta"]')) felderNehmen();
}

function fokus() {
  if (S.ansicht !== 'beta' || !darfBeta()) return;
  if (S.beta.reiter === 'liste' && !S.beta.meldung) return;
  betaShotsLaden();
}

export default {
  name: 'beta',
  ansichten: { beta: zeichneBeta },
  tun: {
    'beta-reiter': reiter,
    'beta-zur-liste'() {
      reiter('liste');
    },
    'beta-meldung'(wert) {
      S.beta.gesendet = null;
      return betaMeldungLaden(wert);
    },
    'beta-seite'(wert) {
      return betaListeLaden(Math.max(1, Number(wert) || 1));
    },
    'beta-datei'() {
      return betaDateiWaehlen();
    },
    'beta-shot'(wert) {
      return betaShotNehmen(wert);
    },
    'beta-bild-weg'() {
      felderNehmen();
      const form = S.beta.form;
      if (form.bild) adresseFrei(form.bild.url);
      form.bild = null;
      form.fehler = null;
      zeichne();
    },
    'beta-bild-gross'() {
      const m = offeneMeldung();
      const url = m ? betaUrls.get(`gross:${m.id}:${m.v}`) : null;
      if (typeof url !== 'string' || !url.startsWith('blob:')) return;
      S.fenster = { art: 'beta-bild' };
      zeichne();
    },
    'beta-loeschen'() {
      felderNehmen();
      const m = offeneMeldung();
      if (!m) return;
      frage({
        titel: t('beta_loeschen_titel', { nr: m.id }), text: t('beta_loeschen_text'),
        ja: t('beta_loeschen_ja'), rot: true, dann: () => loeschen(m),
      });
    },
  },
  formulare: { beta: (daten) => senden(daten) },
  fenster: { 'beta-bild': betaBildKoerper },
  bietet: { betaLeeren, betaOeffnen, darfBeta },
  hoerer: [
    { schritt: HOERER_SCHRITTE.beta, ziel: 'document', typ: 'input', handler: tippen },
    { schritt: HOERER_SCHRITTE.beta, ziel: 'document', typ: 'paste', handler: einfuegen },
    { schritt: HOERER_SCHRITTE.beta, ziel: 'document', typ: 'dragover', handler: ziehen },
    { schritt: HOERER_SCHRITTE.beta, ziel: 'document', typ: 'drop', handler: fallen },
    { schritt: HOERER_SCHRITTE.beta, ziel: 'window', typ: 'focus', handler: fokus },
  ],
};
