// The library: the account's contents in rows of tiles, the detail page of one product with its
// versions and jobs, the notice before an installation, the picture viewer and the file check.
// A job's progress arrives several times a second: the bar, the percent and the remaining time
// move in place, and only a new state or step redraws.
import { S } from '../zustand.js';
import { ansichtAuf, balkenSetzen, bildAdresse, fortschrittSetzen, fett, html, ikon, inhalt, roh } from '../grundlagen.js';
import { groesse, t, zwei } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, fehlertext, frage, melde } from '../dialoge.js';
import { starte } from '../eingabe.js';
import { HOERER_SCHRITTE } from '../start.js';
import { dienste, rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// From this many products on, a row page offers its search field.
export const SUCHE_AB = 8;
const BEREICHE = ['karte', 'erweiterung', 'sonstiges'];
// A front title image wider than this (width / height) fills the hero's width.
const BREIT_AB = 2.4;
// Rows whose band is within this many pixels of an end count as at that end.
const RAND_PX = 2;

// The jobs that the user asked to cancel entirely: they are discarded once they stop.
const ganzWeg = new Set();
// A stopped job reports its state before its task has let go of it; until then a discard is
// refused with "laeuft_noch", and it is asked again after a moment, a few times.
const VERWERFEN_WIEDER = 250;
const VERWERFEN_VERSUCHE = 20;

// --- Products and their versions ---------------------------------------------------------

function katalogEintrag(v) {
  const id = v && v.produkt;
  return id !== undefined && id !== null && Object.hasOwn(S.katalog, id) ? S.katalog[id] : null;
}

// The library grouped into products by their key, in the order of their first version.
export function produkte() {
  const liste = [];
  const nachSchluessel = new Map();
  for (const v of Array.isArray(S.inhalte) ? S.inhalte : []) {
    if (!v || typeof v !== 'object' || typeof v.karte !== 'number') continue;
    const schluessel = v.schluessel ? String(v.schluessel) : `karte-${v.karte}`;
    let p = nachSchluessel.get(schluessel);
    if (!p) {
      p = { schluessel, versionen: [], titel: v.titel, bereich: v.bereich, katalog: katalogEintrag(v) };
      nachSchluessel.set(schluessel, p);
      liste.push(p);
    }
    p.versionen.push(v);
  }
  return liste;
}

export function titel(p) {
  return zwei(p.titel) || zwei(p.katalog && p.katalog.titel) || '';
}

export function vname(v) {
  return String(zwei(v.versionsname) || v.version || '');
}

function lokal(v) {
  return v && v.lokal && typeof v.lokal === 'object' ? v.lokal : {};
}

function auftragVon(v) {
  const a = lokal(v).auftrag;
  return a && typeof a === 'object' ? a : null;
}

// The version the detail page shows: the chosen one, else the installed one, else the one with
// a job, else the newest (the library lists the oldest first).
export function gewaehlt(p) {
  const wahl = Object.hasOwn(S.wahl, p.schluessel) ? S.wahl[p.schluessel] : undefined;
  return p.versionen.find((v) => v.karte === wahl) ||
    p.versionen.find((v) => lokal(v).installiert) ||
    p.versionen.find((v) => auftragVon(v)) ||
    p.versionen[p.versionen.length - 1];
}

function produktVon(schluessel) {
  return produkte().find((p) => p.schluessel === schluessel) || null;
}

function cover(p) {
  const v = p.versionen[0];
  return bildAdresse((p.katalog && p.katalog.cover) || v.cover || v.bild);
}

function bereichVon(p) {
  const b = p.bereich || (p.katalog && p.katalog.art);
  return BEREICHE.includes(b) ? b : 'sonstiges';
}

// --- Search and rows -----------------------------------------------------------------------

function ohneAkzente(text) {
  return String(text).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

function beide(w) {
  if (w && typeof w === 'object') return [w.de, w.en].filter((x) => typeof x === 'string');
  return typeof w === 'string' ? [w] : [];
}

export function suchText(p) {
  const k = p.katalog || {};
  const teile = [p.titel, k.titel, k.rubrik, k.kategorie, k.kurz, k.unterzeile].flatMap(beide);
  const b = bereichVon(p);
  teile.push(TEXTE.de['f_' + b] || '', TEXTE.en['f_' + b] || '');
  return ohneAkzente(teile.join(' '));
}

function passt(p, suche) {
  const woerter = ohneAkzente(suche || '').split(/\s+/).filter(Boolean);
  if (!woerter.length) return true;
  const text = suchText(p);
  return woerter.every((w) => text.includes(w));
}

// One row per area with products, jump buttons when more than one area shows, and from
// `SUCHE_AB` products on a search field bound to `S.suche[art]`.
export function reihenSeite(art, liste, kachel, suche) {
  const feld = liste.length >= SUCHE_AB
    ? html`<div class="suche">${ikon('search')}<input class="feld" type="search" data-suche="${art}" value="${suche || ''}" placeholder="${t('suche_platzhalter')}" aria-label="${t('suche_platzhalter')}"></div>`
    : '';
  const gefiltert = liste.filter((p) => passt(p, suche));
  const reihen = BEREICHE.map((b) => ({ b, produkte: gefiltert.filter((p) => bereichVon(p) === b) }))
    .filter((r) => r.produkte.length);
  const sprung = reihen.length > 1
    ? html`<div class="filterleiste klein reihe-sprung">${reihen.map((r) =>
      html`<button type="button" data-tun="reihe-springen" data-wert="${art}-${r.b}">${t('f_' + r.b)}</button>`)}</div>`
    : '';
  const leer = !gefiltert.length && liste.length
    ? html`<p class="suche-leer">${t('suche_nichts')}</p>` : '';
  return html`<div class="kopfzeile">${feld}${sprung}</div>${leer}${reihen.map((r) => html`
    <section class="reihe" id="${art}-${r.b}" data-schluessel="reihe-${r.b}"><h2 class="titelzeile">${t('f_' + r.b)}</h2>
    <div class="reihe-band">
    <button type="button" class="reihe-pfeil zurueck-pfeil" data-tun="reihe-zurueck" data-wert="${art}-${r.b}" aria-label="${t('reihe_zurueck')}">${ikon('arrow-left')}</button>
    <div class="kacheln">${r.produkte.map(kachel)}</div>
    <button type="button" class="reihe-pfeil vor-pfeil" data-tun="reihe-vor" data-wert="${art}-${r.b}" aria-label="${t('reihe_vor')}">${ikon('arrow-right')}</button>
    </div></section>`)}`;
}

// --- Job progress --------------------------------------------------------------------------

function restText(a) {
  if (!a || a.zustand !== 'laeuft' || a.schritt !== 'laden') return '';
  const rate = Number(a.rate);
  const offen = Number(a.gesamt) - Number(a.geladen);
  if (!(rate > 0) || !(offen > 0)) return '';
  const sek = Math.ceil(offen / rate);
  if (sek < 60) return t('rest_sekunden', { n: sek });
  if (sek < 3600) return t('rest_minuten', { n: Math.ceil(sek / 60) });
  return t('rest_stunden', { n: Math.floor(sek / 3600), m: Math.floor((sek % 3600) / 60) });
}

function ganzeProzent(a) {
  const p = Number(a && a.prozent);
  return Number.isFinite(p) ? Math.max(0, Math.min(100, Math.floor(p))) : 0;
}

function geladenText(a) {
  if (!a || a.schritt !== 'laden' || !(Number(a.gesamt) > 0)) return '';
  return t('von', { a: groesse(Number(a.geladen) || 0), b: groesse(Number(a.gesamt)) });
}

function schrittText(a) {
  if (a.zustand === 'wartet') return t('schritt_wartet');
  if (a.zustand === 'angehalten') return t('angehalten');
  if (a.zustand === 'fehler') return t('fehlgeschlagen');
  return t('schritt_' + (a.schritt || 'vorbereiten'));
}

// The bar of a job with its texts; `data-auftrag` marks what moves in place.
function fortschritt(a) {
  const art = a.zustand === 'fehler' ? ' fehler' : a.zustand === 'angehalten' ? ' pause' : '';
  const p = ganzeProzent(a);
  return html`<div class="fortschritt" data-auftrag="${a.karte}">
    <div class="fortschritt-zeile"><span class="schritt">${a.reparatur ? html`${t('schritt_reparatur')} · ` : ''}${schrittText(a)}</span>
    <span class="prozent" data-auftrag-prozent>${p} %</span></div>
    <div class="balken hell${art}" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${p}"><i style="width:${p}%" data-auftrag-balken></i></div>
    <div class="fortschritt-zeile klein"><span data-auftrag-menge>${geladenText(a)}</span><span data-auftrag-rest>${restText(a)}</span></div></div>`;
}

function inPlatz(a) {
  for (const feld of document.querySelectorAll(`[data-auftrag="${Number(a.karte)}"]`)) {
    const p = ganzeProzent(a);
    fortschrittSetzen(feld, '[data-auftrag-balken]', p, {
      '[data-auftrag-prozent]': `${p} %`,
      '[data-auftrag-menge]': geladenText(a),
      '[data-auftrag-rest]': restText(a),
    });
  }
}

export function auftragMeldung(stand) {
  const v = inhalt(stand.karte);
  if (!v) return;
  const vorher = auftragVon(v);
  if (!v.lokal || typeof v.lokal !== 'object') v.lokal = {};
  v.lokal.auftrag = stand;
  if (ganzWeg.has(stand.karte) && (stand.zustand === 'angehalten' || stand.zustand === 'fehler')) {
    ganzWeg.delete(stand.karte);
    verwerfenGanz(stand.karte, VERWERFEN_VERSUCHE);
  }
  if (!vorher || vorher.zustand !== stand.zustand || vorher.schritt !== stand.schritt ||
      Boolean(vorher.reparatur) !== Boolean(stand.reparatur)) {
    zeichne();
  } else {
    inPlatz(stand);
  }
}

async function verwerfenGanz(karte, versuche) {
  try {
    await rufe('verwerfen', { karte });
  } catch (f) {
    if (f && f.code === 'laeuft_noch' && versuche > 1) {
      dienste.spaeter(() => verwerfenGanz(karte, versuche - 1), VERWERFEN_WIEDER);
      return;
    }
    fehler(f);
  }
}

export async function auftragFertig(ende) {
  ganzWeg.delete(ende.karte);
  const v = inhalt(ende.karte);
  if (v && ende.verworfen !== true) {
    if (ende.reparatur) {
      const n = Object.hasOwn(S.repariert, ende.karte) ? S.repariert[ende.karte] : null;
      melde(n ? t('fertig_repariert_n', { n }) : t('fertig_repariert'), 'gut');
    } else {
      melde(t('fertig_installiert', { titel: zwei(v.titel) || '', version: vname(v) }), 'gut');
      if (v.schluessel) S.wahl[v.schluessel] = v.karte;
    }
  }
  delete S.repariert[ende.karte];
  await ladeBibliothek(true);
}

// --- Loading -------------------------------------------------------------------------------

export async function ladeBibliothek(still) {
  if (!S.angemeldet) return;
  S.laedt = true;
  if (!still) zeichne();
  try {
    const antwort = await rufe('bibliothek');
    const a = antwort && typeof antwort === 'object' ? antwort : {};
    S.inhalte = Array.isArray(a.inhalte) ? a.inhalte : [];
    S.offline = Boolean(a.offline);
    S.geladen = true;
  } catch (f) {
    fehler(f);
  }
  S.laedt = false;
  zeichne();
}

// --- Drawing -------------------------------------------------------------------------------

function neuKnopf() {
  return html`<button type="button" class="neu-laden${S.laedt ? ' dreht' : ''}" data-tun="neu" title="${t('aktualisieren')}" aria-label="${t('aktualisieren')}">${ikon('refresh')}</button>`;
}

function kachelStand(p) {
  const v = gewaehlt(p);
  const a = auftragVon(v);
  if (a) return fortschritt(a);
  const l = lokal(v);
  if (l.installiert) {
    return l.update
      ? html`<span class="marke marke-update">${t('update_da')}</span>`
      : html`<span class="marke marke-gut">${ikon('check', 'sym-klein')}${t('installiert')}</span>`;
  }
  return '';
}

function kachel(p) {
  const v = gewaehlt(p);
  const frei = !lokal(v).installiert && !auftragVon(v);
  const bild = cover(p);
  return html`<article class="kachel" data-schluessel="kachel-${p.schluessel}">
    <button type="button" class="kachel-auf" data-tun="detail" data-wert="${p.schluessel}" aria-label="${titel(p)}">
    <span class="kachel-bild">${bild ? html`<img src="${bild}" alt="" loading="lazy">` : ''}</span>
    <span class="kachel-titel">${titel(p)}</span></button>
    <div class="kachel-fuss">${kachelStand(p)}</div>
    ${frei ? html`<button type="button" class="kachel-plus" data-tun="installieren" data-karte="${v.karte}" title="${t('installieren')}" aria-label="${t('installieren')}">${ikon('plus')}</button>` : ''}
    </article>`;
}

export function zeichneBibliothek() {
  // The banners stand in the scrolling container, above the rows.
  const banner = html`${roh(A.updateBanner())}${roh(A.ooBanner())}`;
  if (!S.angemeldet) {
    return html`${neuKnopf()}${roh(ansichtAuf('bibliothek'))}${banner}</div>${roh(A.abgemeldetBlock())}`;
  }
  const liste = produkte();
  if (!liste.length) {
    const leer = S.geladen
      ? html`<div class="leerstand"><div><h2>${t('leer')}</h2><p>${t('leer_shop')}</p>
        <div class="knoepfe"><button type="button" class="knopf knopf-dunkel knopf-gross" data-tun="ansicht" data-wert="shop">${ikon('building-store')}<span>${t('shop_titel')}</span></button></div></div></div>`
      : '';
    return html`${neuKnopf()}${roh(ansichtAuf('bibliothek'))}${banner}</div>${leer}`;
  }
  return html`${neuKnopf()}${roh(ansichtAuf('bibliothek'))}${banner}${reihenSeite('bibliothek', liste, kachel, S.suche.bibliothek)}</div>`;
}

// A picture shown whole, with a blurred copy of itself behind it.
export function heldBild(adresse) {
  if (!adresse) return '';
  return html`<div class="held"><img class="held-grund" src="${adresse}" alt="" aria-hidden="true"><img class="held-bild" src="${adresse}" alt=""></div>`;
}

function versionWahl(p, v) {
  if (p.versionen.length < 2) return html`<span class="version">${t('version', { v: vname(v) })}</span>`;
  return html`<label class="version"><span>${t('version', { v: '' })}</span><select class="feld" data-wechsel="version" data-wert="${p.schluessel}">${
    p.versionen.map((x) => html`<option value="${x.karte}"${x.karte === v.karte ? html` selected` : ''}>${vname(x)}${
      lokal(x).installiert ? html` (${t('installiert')})` : ''}</option>`)}</select></label>`;
}

function zahnradMenue(v) {
  const l = lokal(v);
  const knopf = html`<button type="button" class="symbolknopf zahnrad" data-tun="zahnrad" title="${t('zahnrad')}" aria-label="${t('zahnrad')}" aria-haspopup="menu" aria-expanded="${Boolean(S.zahnrad)}">${ikon('settings')}</button>`;
  if (!S.zahnrad) return html`<div class="klappe-ort">${knopf}</div>`;
  const beigaben = Array.isArray(l.beigaben) ? l.beigaben.filter((b) => typeof b === 'string') : [];
  return html`<div class="klappe-ort">${knopf}<div class="klappe" role="menu">
    <button type="button" role="menuitem" data-tun="pruefen" data-karte="${v.karte}">${ikon('file-check')}<span>${t('dateien_pruefen')}</span></button>
    <button type="button" role="menuitem" data-tun="ordner" data-karte="${v.karte}">${ikon('folder-open')}<span>${t('ordner_oeffnen')}</span></button>
    ${beigaben.map((b) => html`<button type="button" role="menuitem" data-tun="beigabe" data-karte="${v.karte}" data-wert="${b}">${ikon('external-link')}<span>${b}</span></button>`)}
    <hr><button type="button" role="menuitem" data-tun="deinstallieren" data-karte="${v.karte}">${ikon('trash')}<span>${t('deinstallieren')}</span></button></div></div>`;
}

// What the detail page offers for the chosen version: its job, its installed state or the
// installation.
function aktionen(v) {
  const a = auftragVon(v);
  const l = lokal(v);
  const knopf = (tun, symbol, text, klasse) =>
    html`<button type="button" class="knopf ${klasse || ''}" data-tun="${tun}" data-karte="${v.karte}">${ikon(symbol)}<span>${text}</span></button>`;
  if (a) {
    let knoepfe;
    if (a.zustand === 'angehalten') {
      knoepfe = [knopf('fortsetzen', 'player-play', t('fortsetzen'), 'knopf-dunkel'), knopf('verwerfen', 'trash', t('verwerfen'))];
    } else if (a.zustand === 'fehler') {
      knoepfe = [knopf('fortsetzen', 'refresh', t('nochmal'), 'knopf-dunkel'), knopf('verwerfen', 'trash', t('verwerfen'))];
    } else {
      knoepfe = [knopf('anhalten', 'player-pause', t('anhalten')), knopf('abbrechen-ganz', 'x', t('abbrechen'))];
    }
    const grund = a.zustand === 'fehler' && a.fehler ? html`<p class="fehler" role="alert">${fehlertext(a.fehler)}</p>` : '';
    return html`<div class="aktionen">${fortschritt(a)}${grund}<div class="knoepfe">${knoepfe}</div></div>`;
  }
  if (l.installiert) {
    const update = l.update ? knopf('installieren', 'download', t('aktualisieren_inhalt'), 'knopf-dunkel') : '';
    return html`<div class="aktionen"><div class="knoepfe"><span class="marke marke-gut">${ikon('check', 'sym-klein')}${
      t('installiert')}${l.version ? html` · ${l.version}` : ''}</span>${update}${roh(A.direktKnopf(v))}${zahnradMenue(v)}</div></div>`;
  }
  if (v.verfuegbar === false) return html`<div class="aktionen"><p class="hinweis">${t('nur_lokal')}</p></div>`;
  return html`<div class="aktionen"><div class="knoepfe">${knopf('installieren', 'download', t('installieren'), 'knopf-dunkel knopf-gross')}${
    v.groesse ? html`<span class="leise">${groesse(v.groesse)}</span>` : ''}</div></div>`;
}

function bilder(p) {
  const k = p.katalog;
  return k && Array.isArray(k.bilder) ? k.bilder.filter((b) => b && typeof b === 'object') : [];
}

// The facts and requirements of a catalogue entry.
export function technik(k) {
  if (!k) return '';
  const daten = Array.isArray(k.daten) ? k.daten : [];
  const anf = Array.isArray(k.anforderungen) ? k.anforderungen : [];
  const fakten = daten.length
    ? html`<dl class="fakten">${daten.map((d) => html`<dt>${zwei(d.name)}</dt><dd>${zwei(d.wert)}</dd>`)}</dl>` : '';
  const tabelle = anf.length
    ? html`<table class="anforderungen"><thead><tr><th></th><th>${t('minimum')}</th><th>${t('empfohlen')}</th></tr></thead><tbody>${
      anf.map((r) => html`<tr><th>${zwei(r.name)}</th><td>${zwei(r.minimum)}</td><td>${zwei(r.empfohlen)}</td></tr>`)}</tbody></table>`
    : '';
  if (!fakten && !tabelle) return '';
  return html`<section class="abschnitt">${fakten}${tabelle}${
    k.anforderungenHinweis ? html`<p class="hinweis">${zwei(k.anforderungenHinweis)}</p>` : ''}</section>`;
}

// The picture grid, from two pictures on.
export function galerie(liste) {
  if (liste.length < 2) return '';
  return html`<section class="abschnitt"><h2>${t('bilder')}</h2><div class="galerie">${liste.map((b, i) =>
    html`<button type="button" data-tun="bild" data-wert="${i}"><img src="${bildAdresse(b.klein || b.gross)}" alt="${zwei(b.alt)}" loading="lazy"></button>`)}</div></section>`;
}

function liste(werte) {
  const eintraege = (Array.isArray(werte) ? werte : []).map(zwei).filter(Boolean);
  return eintraege.length ? html`<ul>${eintraege.map((e) => html`<li>${roh(fett(e))}</li>`)}</ul>` : '';
}

export function zeichneDetail() {
  const p = S.detail === null || S.detail === undefined ? null : produktVon(String(S.detail));
  if (!S.angemeldet || !p) {
    S.ansicht = 'bibliothek';
    return zeichneBibliothek();
  }
  const v = gewaehlt(p);
  const k = p.katalog || {};
  const held = bildAdresse((bilder(p)[0] && bilder(p)[0].gross) || k.cover || v.cover || v.bild);
  const features = liste(k.features);
  const blick = liste(k.aufEinenBlick);
  const teile = (Array.isArray(k.teile) ? k.teile : []).map((teil) =>
    html`<h3>${zwei(teil.titel)}</h3><p>${roh(fett(zwei(teil.text)))}</p>`);
  const seite = typeof k.seite === 'string' && /^https?:\/\//.test(k.seite)
    ? html`<button type="button" class="linkknopf" data-tun="adresse" data-wert="${k.seite}">${t('produktseite')}${ikon('external-link', 'sym-klein')}</button>`
    : '';
  return html`${roh(ansichtAuf('detail:' + p.schluessel))}
    <div class="detail-zurueck"><button type="button" class="knopf zurueck" data-tun="ansicht" data-wert="bibliothek">${ikon('arrow-left')}<span>${t('zurueck')}</span></button></div>
    <div class="detail">${roh(heldBild(held))}<div class="blatt">
    <div class="detail-kopf"><h1>${titel(p)}</h1>${versionWahl(p, v)}</div>
    ${aktionen(v)}
    ${k.kurz ? html`<section class="abschnitt"><p>${roh(fett(zwei(k.kurz)))}</p>${seite}</section>` : ''}
    ${teile.length ? html`<section class="abschnitt"><h2>${t('ueber')}</h2>${teile}</section>` : ''}
    ${blick ? html`<section class="abschnitt"><h2>${t('auf_einen_blick')}</h2>${blick}</section>` : ''}
    ${features ? html`<section class="abschnitt"><h2>${t('features')}</h2>${features}</section>` : ''}
    ${k.installation ? html`<section class="abschnitt"><h2>${t('nach_installation')}</h2><p>${roh(fett(zwei(k.installation)))}</p></section>` : ''}
    ${roh(technik(p.katalog))}${roh(galerie(bilder(p)))}
    </div></div></div>`;
}

// --- After each draw -----------------------------------------------------------------------

export function reihenPruefen() {
  for (const reihe of document.querySelectorAll('#haupt .reihe')) {
    const band = reihe.querySelector('.kacheln');
    if (!band) continue;
    const ueber = band.scrollWidth - band.clientWidth > RAND_PX;
    reihe.classList.toggle('ueberlauf', ueber);
    const zurueck = reihe.querySelector('[data-tun="reihe-zurueck"]');
    const vor = reihe.querySelector('[data-tun="reihe-vor"]');
    if (zurueck) zurueck.disabled = !ueber || band.scrollLeft <= RAND_PX;
    if (vor) vor.disabled = !ueber || band.scrollLeft + band.clientWidth >= band.scrollWidth - RAND_PX;
  }
}

export function heldBreit(bild) {
  if (!bild || !bild.naturalHeight) return;
  bild.classList.toggle('breit', bild.naturalWidth / bild.naturalHeight > BREIT_AB);
}

function heldePruefen() {
  for (const bild of document.querySelectorAll('#haupt .held-bild')) {
    if (bild.complete) heldBreit(bild);
  }
}

function bildGeladen(ereignis) {
  const ziel = ereignis.target;
  if (ziel instanceof Element && ziel.classList.contains('held-bild')) heldBreit(ziel);
}

function reiheBewegt(ereignis) {
  const ziel = ereignis.target;
  if (ziel instanceof Element && ziel.classList.contains('kacheln')) reihenPruefen();
}

// --- Dialogs -------------------------------------------------------------------------------

function hinweisKoerper(f, { zu }) {
  const v = inhalt(f.karte);
  const ordner = S.start && S.start.einstellungen ? S.start.einstellungen.omsi_pfad : null;
  const name = v ? `${zwei(v.titel) || ''} ${vname(v)}`.trim() : '';
  return html`${zu}<h2>${t('hinweis_titel', { titel: name })}</h2><p>${t('hinweis_text')}</p>
    ${ordner ? html`<p class="kasten waehlbar">${ordner}</p>` : html`<p class="warnung">${t('hinweis_kein_ordner')}</p>`}
    <div class="knoepfe"><button type="button" class="knopf" data-tun="zu">${t('abbrechen')}</button>
    <button type="button" class="knopf knopf-dunkel" data-tun="hinweis-ok" data-karte="${f.karte}">${t('installieren')}</button></div>`;
}

export function bildListe() {
  if (S.ansicht === 'shop') return A.shopBilder();
  const p = S.detail === null || S.detail === undefined ? null : produktVon(String(S.detail));
  return p ? bilder(p) : [];
}

function bildKoerper(f, { zu }) {
  const liste = bildListe();
  const n = liste.length;
  const i = Math.max(0, Math.min(n - 1, Number(f.i) || 0));
  const b = liste[i];
  const pfeile = n > 1
    ? html`<button type="button" class="symbolknopf bild-pfeil links" data-tun="bild" data-wert="${(i + n - 1) % n}" aria-label="${t('bild_zurueck')}">${ikon('arrow-left')}</button>
      <button type="button" class="symbolknopf bild-pfeil rechts" data-tun="bild" data-wert="${(i + 1) % n}" aria-label="${t('bild_vor')}">${ikon('arrow-right')}</button>`
    : '';
  return html`${zu}<div class="bild-kasten">${b ? html`<img src="${bildAdresse(b.gross || b.klein)}" alt="${zwei(b.alt)}">` : ''}</div>${pfeile}`;
}

function pruefenKoerper(f, { zu }) {
  const v = inhalt(f.karte);
  const name = v ? `${zwei(v.titel) || ''} ${vname(v)}`.trim() : '';
  if (!f.ergebnis) {
    const p = Math.floor(Number(f.prozent) || 0);
    return html`<h2>${t('pruef_titel', { titel: name })}</h2><p>${t('pruef_laeuft')}</p>
      <div class="fortschritt" data-pruefung><div class="fortschritt-zeile"><span></span><span class="prozent" data-pruefung-prozent>${p} %</span></div>
      <div class="balken hell" role="progressbar" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${p}"><i style="width:${p}%" data-pruefung-balken></i></div></div>
      <div class="knoepfe"><button type="button" class="knopf" data-tun="pruefen-abbrechen" data-karte="${f.karte}">${t('abbrechen')}</button></div>`;
  }
  const e = f.ergebnis;
  const kaputt = (Number(e.fehlend) || 0) + (Number(e.veraendert) || 0);
  const text = kaputt
    ? t('pruef_kaputt', { dateien: Number(e.dateien) || 0, fehlend: Number(e.fehlend) || 0, veraendert: Number(e.veraendert) || 0 })
    : t('pruef_gut', { dateien: Number(e.dateien) || 0 });
  return html`${zu}<h2>${t('pruef_titel', { titel: name })}</h2><p class="${kaputt ? 'warnung' : 'gut'}">${text}</p>
    <div class="knoepfe"><button type="button" class="knopf" data-tun="zu">${t('pruef_schliessen')}</button>${
      kaputt ? html`<button type="button" class="knopf knopf-dunkel" data-tun="reparieren" data-karte="${f.karte}" data-wert="${kaputt}">${t('pruef_reparieren')}</button>` : ''}</div>`;
}

export function pruefungFortschritt(stand) {
  const f = S.fenster;
  if (!f || f.art !== 'pruefen' || f.ergebnis || stand.karte !== f.karte) return;
  const p = Math.max(0, Math.min(100, Math.floor(Number(stand.prozent) || 0)));
  f.prozent = p;
  const kasten = document.querySelector('#fenster [data-pruefung]');
  if (kasten) balkenSetzen(kasten, p);
}

// --- Actions -------------------------------------------------------------------------------

// A job command whose failure may send the user to the settings page.
async function auftragRufen(befehl, karte) {
  try {
    await rufe(befehl, { karte });
  } catch (f) {
    if (f && f.code === 'omsi_pfad') {
      S.fenster = null;
      S.ansicht = 'einstellungen';
      zeichne();
    }
    fehler(f);
  }
}

function reiheScrollen(wert, richtung) {
  const band = document.querySelector(`#${CSS.escape(String(wert))} .kacheln`);
  if (band) band.scrollBy({ left: richtung * Math.max(200, band.clientWidth * 0.8), behavior: 'smooth' });
}

export default {
  name: 'bibliothek',
  ansichten: { bibliothek: zeichneBibliothek, detail: zeichneDetail },
  tun: {
    detail(wert) {
      S.ansicht = 'detail';
      S.detail = wert;
      S.zahnrad = false;
      zeichne();
    },
    zahnrad() {
      S.zahnrad = !S.zahnrad;
      zeichne();
    },
    bild(wert) {
      const i = Number(wert) || 0;
      S.fenster = S.fenster && S.fenster.art === 'bild'
        ? Object.assign(S.fenster, { i }) : { art: 'bild', i };
      zeichne();
    },
    installieren(wert, karte) {
      S.zahnrad = false;
      S.fenster = { art: 'hinweis', karte };
      zeichne();
    },
    'hinweis-ok'(wert, karte) {
      S.fenster = null;
      zeichne();
      return auftragRufen('installieren', karte);
    },
    fortsetzen(wert, karte) {
      return auftragRufen('installieren', karte);
    },
    anhalten(wert, karte) {
      return starte('abbrechen', karte);
    },
    'abbrechen-ganz'(wert, karte) {
      frage({
        titel: t('abbrechen_titel'), text: t('verwerfen_text'), ja: t('abbrechen_ja'), rot: true,
        dann: () => {
          ganzWeg.add(karte);
          return starte('abbrechen', karte);
        },
      });
    },
    verwerfen(wert, karte) {
      frage({
        titel: t('verwerfen_titel'), text: t('verwerfen_text'), ja: t('verwerfen'), rot: true,
        dann: () => starte('verwerfen', karte),
      });
    },
    deinstallieren(wert, karte) {
      S.zahnrad = false;
      const v = inhalt(karte);
      frage({
        titel: t('deinst_titel'), text: t('deinst_text', { titel: v ? zwei(v.titel) : '' }),
        ja: t('deinstallieren'), rot: true,
        dann: async () => {
          try {
            await rufe('deinstallieren', { karte });
            melde(t('deinst_fertig'), 'gut');
          } catch (f) {
            fehler(f);
          }
          await ladeBibliothek(true);
        },
      });
    },
    async pruefen(wert, karte) {
      S.zahnrad = false;
      const f = { art: 'pruefen', karte, prozent: 0 };
      S.fenster = f;
      zeichne();
      try {
        const ergebnis = await rufe('pruefen', { karte });
        if (S.fenster === f) {
          f.ergebnis = ergebnis && typeof ergebnis === 'object' ? ergebnis : { dateien: 0, fehlend: 0, veraendert: 0 };
          zeichne();
        }
      } catch (fehlschlag) {
        if (S.fenster === f) {
          S.fenster = null;
          zeichne();
        }
        fehler(fehlschlag);
      }
    },
    'pruefen-abbrechen'(wert, karte) {
      rufe('pruefen_abbrechen', { karte }).catch(fehler);
    },
    reparieren(wert, karte) {
      S.repariert[karte] = Number(wert) || 0;
      S.fenster = null;
      zeichne();
      return auftragRufen('reparieren', karte);
    },
    ordner(wert, karte) {
      S.zahnrad = false;
      zeichne();
      rufe('ordner_oeffnen', { karte }).catch(fehler);
    },
    beigabe(wert, karte) {
      S.zahnrad = false;
      zeichne();
      rufe('beigabe_oeffnen', { karte, pfad: String(wert) }).catch(fehler);
    },
    'reihe-zurueck'(wert) {
      reiheScrollen(wert, -1);
    },
    'reihe-vor'(wert) {
      reiheScrollen(wert, 1);
    },
    'reihe-springen'(wert) {
      const reihe = document.getElementById(String(wert));
      if (reihe) reihe.scrollIntoView({ behavior: 'smooth', block: 'start' });
    },
  },
  fenster: { hinweis: hinweisKoerper, bild: bildKoerper, pruefen: pruefenKoerper },
  bietet: {
    ladeBibliothek, auftragMeldung, auftragFertig, bildListe, pruefungFortschritt,
    reihenSeite, produkte, titel, vname, heldBild, technik, galerie,
  },
  hoerer: [
    { schritt: HOERER_SCHRITTE.bildGeladen, ziel: 'document', typ: 'load', handler: bildGeladen, fangen: true },
    { schritt: HOERER_SCHRITTE.reihen, ziel: 'document', typ: 'scroll', handler: reiheBewegt, fangen: true },
  ],
  nachZeichnen: { reihen: reihenPruefen, held: heldePruefen },
};
