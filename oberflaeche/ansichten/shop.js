// The shop: the catalogue's products with their prices in the library's rows of tiles, the
// product page, and the cart, a list of product ids kept on this computer in local storage.
// The checkout and the orders draw their own pages of this view (joins `kasseSeite` and
// `bestellSeite`).
import { S } from '../zustand.js';
import { ansichtAuf, bildAdresse, fett, html, ikon, roh } from '../grundlagen.js';
import { englisch, t, zwei } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

const KORB_SCHLUESSEL = 'shop_korb';
const BEREICHE = ['karte', 'erweiterung'];
const MONATE = {
  de: ['Januar', 'Februar', 'März', 'April', 'Mai', 'Juni', 'Juli', 'August', 'September',
    'Oktober', 'November', 'Dezember'],
  en: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September',
    'October', 'November', 'December'],
};

// The last price load failed for want of a connection: with an empty catalogue, the shop
// then says that it needs one.
let preiseOhneNetz = false;

// --- Prices and preorders ------------------------------------------------------------------

function preisEintrag(id) {
  const preise = S.shop.preise;
  if (!preise || typeof preise !== 'object') return null;
  const schluessel = String(id);
  const eintrag = Object.hasOwn(preise, schluessel) ? preise[schluessel] : null;
  return eintrag && typeof eintrag === 'object' ? eintrag : null;
}

// The price in cents, or null: only a positive whole amount in euros counts.
export function preisVon(id) {
  const e = preisEintrag(id);
  if (!e || e.waehrung !== 'EUR' || !Number.isInteger(e.cent) || e.cent <= 0) return null;
  return e.cent;
}

export function betragText(cent) {
  const n = Math.round(Number(cent) || 0);
  const euro = Math.floor(Math.abs(n) / 100);
  const rest = String(Math.abs(n) % 100).padStart(2, '0');
  const zeichen = n < 0 ? '-' : '';
  return englisch() ? `${zeichen}€${euro}.${rest}` : `${zeichen}${euro},${rest} €`;
}

// The release date of a preorder, or null. A price record decides over the catalogue.
export function vorbestellung(p) {
  if (!p || p.status === 'erhaeltlich') return null;
  const e = preisEintrag(p.id);
  if (e) return e.kaufbar === true && typeof e.vorbestellung === 'string' ? e.vorbestellung : null;
  return p.status === 'vorbestellung' && p.erscheint ? p.erscheint : null;
}

export function kaufbar(p) {
  return Boolean(p) && (p.status === 'erhaeltlich' || vorbestellung(p) !== null);
}

export function terminText(iso, kurz) {
  const text = iso === undefined || iso === null ? '' : String(iso);
  const teile = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  const monat = teile ? Number(teile[2]) : 0;
  if (!teile || monat < 1 || monat > 12) return text;
  const [, jahr, mm, tt] = teile;
  if (englisch()) return `${Number(tt)} ${MONATE.en[monat - 1]} ${jahr}`;
  if (kurz) return `${tt}.${mm}.${jahr}`;
  return `${Number(tt)}. ${MONATE.de[monat - 1]} ${jahr}`;
}

// --- The cart ------------------------------------------------------------------------------

export function korbLaden() {
  try {
    const text = window.localStorage.getItem(KORB_SCHLUESSEL);
    if (text === null) return [];
    const wert = JSON.parse(text);
    return Array.isArray(wert) ? wert.filter((id) => typeof id === 'string') : [];
  } catch {
    return [];
  }
}

// A store that refuses the write leaves the cart for this run only.
export function korbSpeichern(liste) {
  S.shop.korb = liste;
  try {
    window.localStorage.setItem(KORB_SCHLUESSEL, JSON.stringify(liste));
  } catch {
    // kept in memory
  }
}

function produkt(id) {
  const schluessel = String(id);
  return Object.hasOwn(S.katalog, schluessel) ? S.katalog[schluessel] : null;
}

// The stored ids that the catalogue knows and that can be bought, in stored order; the others
// stay stored and come back when their product does.
export function korb() {
  const gesehen = new Set();
  return (Array.isArray(S.shop.korb) ? S.shop.korb : []).filter((id) => {
    if (gesehen.has(id) || !kaufbar(produkt(id))) return false;
    gesehen.add(id);
    return true;
  });
}

function imKorb(id) {
  return korb().includes(String(id));
}

export function imBesitz(id) {
  return Boolean(S.angemeldet) && Array.isArray(S.inhalte) &&
    S.inhalte.some((v) => v && v.produkt !== undefined && v.produkt !== null && String(v.produkt) === String(id));
}

// --- Loading -------------------------------------------------------------------------------

export async function ladePreise() {
  try {
    const antwort = await rufe('shop_preise');
    const preise = antwort && typeof antwort === 'object' ? antwort.preise : null;
    S.shop.preise = preise && typeof preise === 'object' && !Array.isArray(preise) ? preise : {};
    preiseOhneNetz = false;
  } catch (f) {
    preiseOhneNetz = Boolean(f && f.code === 'netz');
  }
  zeichne();
}

export function shopAuf() {
  S.ansicht = 'shop';
  S.detail = null;
  S.zahnrad = false;
  S.shop.seite = 'liste';
  S.shop.detail = null;
  S.shop.kfehler = null;
  zeichne();
  if (S.shop.preise === null) ladePreise();
  if (!Object.keys(S.katalog).length) A.ladeKatalog();
}

async function neuLaden() {
  S.shop.laedt = true;
  zeichne();
  await Promise.all([A.ladeKatalog(), ladePreise()]);
  S.shop.laedt = false;
  zeichne();
}

// --- Pieces --------------------------------------------------------------------------------

function bilder(p) {
  return Array.isArray(p.bilder) ? p.bilder.filter((b) => b && typeof b === 'object') : [];
}

function bereich(p) {
  return BEREICHE.includes(p.art) ? p.art : 'sonstiges';
}

// The price as the tiles and the cart show it.
function preisZeile(id) {
  const cent = preisVon(id);
  return cent === null
    ? html`<span class="preis-folgt">${t('shop_preis_folgt')}</span>`
    : html`<span class="preis"><strong>${betragText(cent)}</strong> <small>${t('shop_inkl')}</small></span>`;
}

function kachelBild(p) {
  if (p.cover) return html`<img src="${bildAdresse(p.cover)}" alt="" loading="lazy">`;
  const erstes = bilder(p)[0];
  if (erstes && erstes.klein) {
    const adresse = bildAdresse(erstes.klein);
    return html`<img class="unscharf" src="${adresse}" alt="" aria-hidden="true"><img class="vorn" src="${adresse}" alt="" loading="lazy">`;
  }
  return html`<span class="bild-text">${zwei(p.titel)}</span>`;
}

function kachel(eintrag) {
  const p = eintrag.katalog;
  const id = String(p.id);
  const marke = vorbestellung(p) !== null ? t('shop_vorbestellung') : !kaufbar(p) ? t('shop_demnaechst') : '';
  const zeile = imBesitz(id)
    ? html`<span class="marke marke-gut">${ikon('check', 'sym-klein')}${t('shop_bibliothek')}</span>`
    : html`${preisZeile(id)}${imKorb(id) ? html`<span class="im-korb" role="img" aria-label="${t('shop_im_korb')}" title="${t('shop_im_korb')}">${ikon('shopping-cart', 'sym-klein')}</span>` : ''}`;
  return html`<article class="kachel shop-kachel" data-schluessel="s:${id}">
    <button type="button" class="kachel-auf" data-tun="shop-detail" data-wert="${id}" aria-label="${zwei(p.titel)}">
    <span class="kachel-bild">${kachelBild(p)}</span>
    <span class="kachel-titel">${zwei(p.titel)}</span></button>
    ${marke ? html`<span class="shop-marke">${marke}</span>` : ''}
    <div class="kachel-fuss shop-zeile">${zeile}</div>
    </article>`;
}

function korbKnopf() {
  const n = korb().length;
  const name = n === 0 ? t('korb_knopf_leer') : n === 1 ? t('korb_knopf_eins') : t('korb_knopf', { n });
  return html`<button type="button" class="knopf korb-knopf" data-tun="korb-auf" aria-label="${name}">${ikon('shopping-cart')}<span>${t('korb_titel')}</span>${
    n ? html`<i class="korb-zahl" aria-hidden="true">${n}</i>` : ''}</button>`;
}

function shopKopf() {
  const bestellungen = S.angemeldet
    ? html`<button type="button" class="knopf" data-tun="shop-bestellungen">${ikon('receipt')}<span>${t('shop_bestellungen')}</span></button>`
    : '';
  return html`<div class="shop-kopf"><h1 class="titelzeile">${t('shop_titel')}</h1><div class="knoepfe">${bestellungen}${korbKnopf()}</div></div>`;
}

// --- Pages ---------------------------------------------------------------------------------

function liste() {
  const neu = html`<button type="button" class="neu-laden${S.shop.laedt ? ' dreht' : ''}" data-tun="shop-neu" title="${t('shop_neu')}" aria-label="${t('shop_neu')}">${ikon('refresh')}</button>`;
  const produkte = Object.values(S.katalog).filter((p) => p && typeof p === 'object' && p.id !== undefined && p.id !== null);
  let inhalt;
  if (!produkte.length) {
    // The catalogue never fails (it falls back to the stored copy or nothing), so an empty
    // one while the server is out of reach also means that the shop needs a connection.
    const offline = S.katalogFehlt || preiseOhneNetz || S.offline;
    inhalt = html`<div class="leerstand"><div><p>${offline ? t('shop_offline') : t('shop_leer')}</p>
      <div class="knoepfe"><button type="button" class="knopf knopf-dunkel" data-tun="shop-neu">${t('aktualisieren')}</button></div></div></div>`;
  } else {
    const eintraege = produkte.map((p) => ({ schluessel: String(p.id), titel: p.titel, bereich: bereich(p), katalog: p }));
    inhalt = roh(A.reihenSeite('shop', eintraege, kachel, S.suche.shop));
  }
  return html`${neu}${roh(ansichtAuf('shop'))}${shopKopf()}${inhalt}</div>`;
}

function punkte(werte) {
  const eintraege = (Array.isArray(werte) ? werte : []).map(zwei).filter(Boolean);
  return eintraege.length ? html`<ul>${eintraege.map((e) => html`<li>${roh(fett(e))}</li>`)}</ul>` : '';
}

function kaufLeiste(p) {
  const id = String(p.id);
  const cent = preisVon(id);
  const preis = cent === null
    ? html`<span class="preis-gross folgt">${t('shop_preis_folgt')}</span>`
    : html`<span class="preis-gross"><strong>${betragText(cent)}</strong> <small>${t('shop_inkl')}</small></span>`;
  const besitz = imBesitz(id);
  const termin = vorbestellung(p);
  let knopf;
  if (!kaufbar(p)) {
    knopf = html`<button type="button" class="knopf" disabled>${t('shop_demnaechst')}</button>`;
  } else if (imKorb(id)) {
    knopf = html`<span class="knopf still">${ikon('check')}<span>${t('shop_im_korb')}</span></span>
      <button type="button" class="knopf" data-tun="korb-auf">${ikon('shopping-cart')}<span>${t('shop_korb_ansehen')}</span></button>`;
  } else {
    knopf = html`<button type="button" class="knopf ${besitz ? '' : 'knopf-orange knopf-gross'}" data-tun="shop-in-korb" data-wert="${id}">${ikon('shopping-cart-plus')}<span>${
      termin !== null ? t('shop_vorbestellen') : t('shop_in_korb')}</span></button>`;
  }
  const seite = typeof p.seite === 'string' && /^https?:\/\//.test(p.seite)
    ? html`<button type="button" class="linkknopf produktseite" data-tun="adresse" data-wert="${p.seite}">${t('produktseite')}${ikon('external-link', 'sym-klein')}</button>`
    : '';
  return html`<div class="aktionen kauf"><div class="knoepfe">${preis}${knopf}${seite}</div>
    ${termin !== null ? html`<p class="erscheint">${ikon('clock', 'sym-klein')}${t('shop_erscheint', { datum: terminText(termin, false) })}</p>` : ''}
    ${besitz ? html`<div class="knoepfe"><span class="marke marke-gut">${ikon('check', 'sym-klein')}${t('shop_bibliothek')}</span>
      <button type="button" class="knopf" data-tun="shop-zur-bibliothek" data-wert="${id}">${t('shop_zur_bibliothek')}</button></div>` : ''}</div>`;
}

function produktSeite(p) {
  const erstes = bilder(p)[0];
  const held = bildAdresse((erstes && (erstes.gross || erstes.klein)) || p.cover);
  const einstieg = zwei(p.einstieg) || zwei(p.kurz);
  const teile = (Array.isArray(p.teile) ? p.teile : []).filter((x) => x && typeof x === 'object').map((teil) =>
    html`<h3>${zwei(teil.titel)}</h3><p>${roh(fett(zwei(teil.text)))}</p>`);
  const features = punkte(p.features);
  const blick = punkte(p.aufEinenBlick);
  const installation = zwei(p.installation);
  const seite = (features || installation || blick)
    ? html`<aside class="shop-seite">${installation ? html`<section class="abschnitt"><h2>${t('nach_installation')}</h2><div class="kasten">${roh(fett(installation))}</div></section>` : ''}${
      blick ? html`<section class="abschnitt"><h2>${t('auf_einen_blick')}</h2>${blick}</section>` : ''}</aside>`
    : '';
  return html`${roh(ansichtAuf('shopdetail:' + String(p.id)))}
    <div class="detail-zurueck"><button type="button" class="knopf zurueck" data-tun="shop-liste">${ikon('arrow-left')}<span>${t('shop_zurueck')}</span></button></div>
    <div class="detail shop-detail">${roh(A.heldBild(held))}<div class="blatt">
    <div class="detail-kopf"><div>${p.rubrik ? html`<p class="rubrik">${zwei(p.rubrik)}</p>` : ''}<h1>${zwei(p.titel)}</h1></div></div>
    ${kaufLeiste(p)}
    <div class="shop-spalten"><div class="shop-text">
    <section class="abschnitt"><h2>${t('ueber')}</h2>${einstieg ? html`<p>${roh(fett(einstieg))}</p>` : ''}${teile}</section>
    ${features ? html`<section class="abschnitt"><h2>${t('features')}</h2>${features}</section>` : ''}
    </div>${seite}</div>
    ${roh(A.technik(p))}${roh(A.galerie(bilder(p)))}
    </div></div></div>`;
}

export function zeichneShop() {
  const s = S.shop;
  if (s.seite === 'detail') {
    const p = s.detail === null || s.detail === undefined ? null : produkt(s.detail);
    if (p) return produktSeite(p);
  } else if (s.seite === 'kasse') {
    return A.kasseSeite();
  } else if ((s.seite === 'danke' && s.danke) || s.seite === 'bestellungen' ||
             (s.seite === 'bestellung' && s.bestellung)) {
    return A.bestellSeite();
  }
  s.seite = 'liste';
  return liste();
}

// The pictures of the product page, for the picture viewer.
export function shopBilder() {
  const p = S.shop.detail === null || S.shop.detail === undefined ? null : produkt(S.shop.detail);
  return p ? bilder(p) : [];
}

// --- The cart drawer -----------------------------------------------------------------------

function korbZeile(id) {
  const p = produkt(id);
  const erstes = bilder(p)[0];
  const termin = vorbestellung(p);
  return html`<li class="korb-zeile" data-schluessel="k:${id}">
    <span class="korb-bild">${erstes && erstes.klein ? html`<img src="${bildAdresse(erstes.klein)}" alt="">` : ''}</span>
    <div class="korb-text"><strong>${zwei(p.titel)}</strong>${p.rubrik ? html`<span class="leise">${zwei(p.rubrik)}</span>` : ''}${
      termin !== null ? html`<span class="leise">${t('shop_erscheint_kurz', { datum: terminText(termin, true) })}</span>` : ''}
    <span class="korb-preis">${preisZeile(id)}</span></div>
    <button type="button" class="linkknopf" data-tun="korb-weg" data-wert="${id}">${t('korb_entfernen')}</button></li>`;
}

export function korbInnen() {
  const ids = korb();
  const kopf = html`<div class="korb-kopf"><button type="button" class="zu" data-tun="zu" aria-label="${t('korb_schliessen')}">${ikon('x')}</button><h2>${t('korb_titel')}</h2></div>`;
  if (!ids.length) {
    return html`${kopf}<div class="korb-leer"><p>${t('korb_leer')}</p>
      <button type="button" class="knopf knopf-dunkel" data-tun="korb-zum-shop">${t('korb_zum_shop')}</button></div>`;
  }
  const preise = ids.map(preisVon);
  const summe = preise.every((c) => c !== null)
    ? html`<span class="preis"><strong>${betragText(preise.reduce((a, b) => a + b, 0))}</strong> <small>${t('shop_inkl')}</small></span>`
    : html`<span class="preis-folgt">${t('shop_preis_folgt')}</span>`;
  return html`${kopf}<ul class="korb-liste">${ids.map(korbZeile)}</ul>
    <div class="korb-fuss"><div class="korb-summe"><span>${t('korb_summe')}</span>${summe}</div>
    <button type="button" class="knopf knopf-orange knopf-gross knopf-breit" data-tun="korb-kasse">${t('korb_kasse')}</button></div>`;
}

function korbAuf() {
  S.fenster = { art: 'korb' };
  zeichne();
}

function nachOben() {
  const behaelter = document.querySelector('#haupt > .ansicht');
  if (behaelter) behaelter.scrollTop = 0;
}

export default {
  name: 'shop',
  ansichten: { shop: zeichneShop },
  tun: {
    'shop-detail'(wert) {
      S.ansicht = 'shop';
      S.shop.seite = 'detail';
      S.shop.detail = String(wert);
      zeichne();
      nachOben();
    },
    'shop-liste'() {
      S.ansicht = 'shop';
      S.shop.seite = 'liste';
      S.shop.kfehler = null;
      zeichne();
    },
    // Named among the shop's actions, placed by nothing yet: it sets the list's search.
    'shop-filter'(wert) {
      S.suche.shop = wert === undefined ? '' : String(wert);
      zeichne();
    },
    'shop-neu'() {
      return neuLaden();
    },
    'shop-in-korb'(wert) {
      const id = String(wert);
      korbSpeichern([...S.shop.korb.filter((x) => x !== id), id]);
      korbAuf();
    },
    'korb-auf'() {
      korbAuf();
    },
    'korb-weg'(wert) {
      const id = String(wert);
      korbSpeichern(S.shop.korb.filter((x) => x !== id));
      zeichne();
    },
    'korb-zum-shop'() {
      S.fenster = null;
      S.ansicht = 'shop';
      S.shop.seite = 'liste';
      zeichne();
    },
    'korb-kasse'() {
      S.fenster = null;
      if (!S.angemeldet) {
        S.shop.nachAnmeldung = true;
        S.fenster = { art: 'anmelden', hinweis: t('kasse_anmelden') };
        zeichne();
        return;
      }
      S.ansicht = 'shop';
      S.shop.seite = 'kasse';
      zeichne();
      A.ladeKasse();
    },
    'shop-zur-bibliothek'(wert) {
      const id = String(wert);
      const p = A.produkte().find((x) => x.versionen.some((v) => v && v.produkt !== undefined && v.produkt !== null && String(v.produkt) === id));
      S.shop.detail = null;
      S.zahnrad = false;
      if (p) {
        S.ansicht = 'detail';
        S.detail = p.schluessel;
      } else {
        S.ansicht = 'bibliothek';
        S.detail = null;
      }
      zeichne();
    },
  },
  fenster: { korb: korbInnen },
  bietet: { korbLaden, korbSpeichern, korb, shopAuf, shopBilder },
};
