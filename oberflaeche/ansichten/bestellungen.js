// The customer's orders in the shop view: the list, one order's page and the thank-you page
// after a payment. Everything shown is the server's, in the user's language; the page lays it
// out, sends the confirmation mail again and opens the order's documents.
import { S } from '../zustand.js';
import { ansichtAuf, bildAdresse, html, ikon, roh } from '../grundlagen.js';
import { t } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, melde } from '../dialoge.js';
import { dienste, rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// The thank-you page asks again while an order's action waits for its release, at most this
// long after the page opened.
const DANKE_TAKT = 2500;
const DANKE_HOECHSTENS = 180_000;
const STAND_FARBEN = { offen: 'orange', erledigt: 'gruen', bearbeitung: 'blau', aus: 'rot' };

let dankeUhr = null;

function text(wert) {
  return typeof wert === 'string' ? wert : '';
}

function nachOben() {
  const behaelter = document.querySelector('#haupt > .ansicht');
  if (behaelter) behaelter.scrollTop = 0;
}

// A failed order request: "anmeldung" ends the sign in, anything else is shown.
function gescheitert(f) {
  if (f && f.code === 'anmeldung') A.abgelaufen();
  else melde(A.kfehler(f), 'fehler');
}

// --- Loading -------------------------------------------------------------------------------

export async function ladeBestellungen() {
  let liste;
  try {
    const antwort = await rufe('kasse', { weg: 'bestellungen' });
    liste = antwort && Array.isArray(antwort.bestellungen) ? antwort.bestellungen : [];
  } catch (f) {
    if (f && f.code === 'anmeldung') {
      A.abgelaufen();
      return;
    }
    liste = [];
    fehler(f);
  }
  S.shop.bestellungen = liste.filter((b) => b && typeof b === 'object');
  zeichne();
}

export async function zeigeBestellung(id) {
  let antwort;
  try {
    antwort = await rufe('kasse', { weg: 'bestellung/' + Math.trunc(Number(id)) });
  } catch (f) {
    gescheitert(f);
    return;
  }
  const bestellung = antwort && antwort.bestellung;
  if (!bestellung || typeof bestellung !== 'object') {
    melde(A.kfehler(null), 'fehler');
    return;
  }
  S.shop.bestellung = bestellung;
  S.shop.seite = 'bestellung';
  S.ansicht = 'shop';
  zeichne();
  nachOben();
}

// A fresh copy of an order replaces it on the thank-you page and on its own page.
export function bestellungAktualisieren(bestellung) {
  const d = S.shop.danke;
  if (d && Array.isArray(d.bestellungen)) {
    d.bestellungen = d.bestellungen.map((b) => (b && b.id === bestellung.id ? bestellung : b));
  }
  if (S.shop.bestellung && S.shop.bestellung.id === bestellung.id) S.shop.bestellung = bestellung;
}

async function bestaetigungSenden(id) {
  let antwort;
  try {
    antwort = await rufe('kasse', { weg: `bestellung/${Math.trunc(Number(id))}/bestaetigung`, felder: {} });
  } catch (f) {
    gescheitert(f);
    return;
  }
  const a = antwort && typeof antwort === 'object' ? antwort : {};
  if (text(a.text)) melde(a.text, 'gut');
  if (a.bestellung && typeof a.bestellung === 'object') bestellungAktualisieren(a.bestellung);
  zeichne();
}

// The value is the document's art and number joined by ":"; a number that is no whole number
// above 0 goes as null. The error of a document is only shown, also "anmeldung".
async function dokumentOeffnen(wert, kauf) {
  const teile = String(wert ?? '');
  const stelle = teile.indexOf(':');
  const art = stelle < 0 ? teile : teile.slice(0, stelle);
  const zahl = stelle < 0 ? Number.NaN : Number(teile.slice(stelle + 1));
  const nr = Number.isInteger(zahl) && zahl > 0 ? zahl : null;
  try {
    await rufe('kasse_pdf', { kauf, art, nr });
  } catch (f) {
    melde(A.kfehler(f), 'fehler');
  }
}

function wartetAufFreigabe(d) {
  return Array.isArray(d.bestellungen) && d.bestellungen.some((b) =>
    b && b.aktion && typeof b.aktion === 'object' && b.aktion.art === 'offen' && !b.aktion.frei);
}

export function dankeWarten() {
  if (dankeUhr !== null) dienste.nichtMehr(dankeUhr);
  dankeUhr = null;
  const d = S.shop.danke;
  if (!d || !wartetAufFreigabe(d) || dienste.jetzt() - d.beginn > DANKE_HOECHSTENS) return;
  dankeUhr = dienste.spaeter(async () => {
    dankeUhr = null;
    if (S.shop.danke !== d) return;
    try {
      const antwort = await rufe('kasse', { weg: 'sitzung/' + d.sitzung });
      if (S.shop.danke === d && antwort && antwort.bezahlt === true) {
        if (Array.isArray(antwort.bestellungen)) d.bestellungen = antwort.bestellungen;
        zeichne();
      }
    } catch {
      // asked again at the next step
    }
    if (S.shop.danke === d) dankeWarten();
  }, DANKE_TAKT);
}

// After a change of language the server words the shown page anew.
export async function shopSpracheNeu() {
  if (S.ansicht !== 'shop' || !S.angemeldet) return;
  const seite = S.shop.seite;
  if (seite === 'kasse') {
    if (!S.shop.zahlung) A.ladeKasse();
  } else if (seite === 'bestellungen') {
    ladeBestellungen();
  } else if (seite === 'bestellung' && S.shop.bestellung) {
    zeigeBestellung(S.shop.bestellung.id);
  } else if (seite === 'danke' && S.shop.danke) {
    const d = S.shop.danke;
    try {
      const antwort = await rufe('kasse', { weg: 'sitzung/' + d.sitzung });
      if (S.shop.danke === d && antwort && antwort.bezahlt === true) {
        Object.assign(d, antwort, { sitzung: d.sitzung, beginn: d.beginn });
        if (!Array.isArray(d.bestellungen)) d.bestellungen = [];
        zeichne();
      }
    } catch {
      // the page keeps its wording
    }
  }
}

// --- Drawing -------------------------------------------------------------------------------

function kopf(titel, tun, knopfText, symbol) {
  return html`<div class="shop-kopf"><h1 class="titelzeile">${titel}</h1><div class="knoepfe">
    <button type="button" class="knopf" data-tun="${tun}">${ikon(symbol)}<span>${knopfText}</span></button></div></div>`;
}

function fakt(name, wert, breit) {
  return html`<div class="${breit ? 'best-fakt breit' : 'best-fakt'}"><dt>${name}</dt><dd>${wert}</dd></div>`;
}

export function bestellungKasten(b) {
  const id = b.id;
  const best = b.bestaetigung && typeof b.bestaetigung === 'object' ? b.bestaetigung : null;
  const unterlagen = (Array.isArray(b.unterlagen) ? b.unterlagen : []).filter((u) => u && typeof u === 'object');
  const posten = b.posten && typeof b.posten === 'object' ? b.posten : {};
  const weitere = (Array.isArray(b.weitere) ? b.weitere : []).filter((w) => w && typeof w === 'object');
  const aktion = b.aktion && typeof b.aktion === 'object' ? b.aktion : {};
  const fakten = [fakt(t('best_nummer'), html`<strong class="waehlbar">${text(b.nummer)}</strong>`), fakt(t('best_datum'), text(b.datum))];
  if (text(b.betrag)) fakten.push(fakt(t('best_betrag'), b.betrag));
  if (text(b.zahlart)) fakten.push(fakt(t('best_zahlart'), b.zahlart));
  if (best) {
    const an = text(best.an);
    fakten.push(fakt(t('best_bestaetigung'), html`<span>${best.gesendet ? t('best_gesendet', { an }) : t('best_geht', { an })}</span>${
      text(best.erneut) ? html` <button type="button" class="knopf knopf-klein" data-tun="kasse-bestaetigung" data-wert="${id}">${t('best_erneut', { mail: best.erneut })}</button>` : ''}`, true));
  }
  if (unterlagen.length) {
    fakten.push(fakt(t('best_unterlagen'), html`<span class="best-unterlagen">${unterlagen.map((u) =>
      html`<button type="button" class="knopf knopf-klein" data-tun="kasse-pdf" data-wert="${text(u.art)}:${u.nr ?? ''}" data-karte="${id}" title="${t('best_pdf')}">${ikon('file-invoice')}<span>${text(u.name)}</span></button>`)}</span>`, true));
  }
  const bild = bildAdresse(posten.bild);
  const links = weitere.map((w, i) => html`${i ? ', ' : ''}<button type="button" class="linkknopf" data-tun="kasse-bestellung" data-wert="${w.id}">${text(w.produkt)}</button>`);
  return html`<section class="blatt bestellung" data-schluessel="b${id}">
    ${best && text(best.ruecklaeufer_text) ? html`<p class="warnung">${best.ruecklaeufer_text}</p>` : ''}
    <dl class="best-fakten">${fakten}</dl>
    <div class="best-posten"><span class="korb-bild">${bild ? html`<img src="${bild}" alt="">` : ''}</span>
    <div class="kasse-posten-text"><strong>${text(posten.name)}</strong>${text(posten.zeile) ? html`<span class="leise">${posten.zeile}</span>` : ''}</div>
    ${text(posten.preis) ? html`<span class="preis"><strong>${posten.preis}</strong> <small>${text(posten.inkl)}</small></span>` : ''}</div>
    ${text(aktion.text) ? html`<p class="best-aktion">${aktion.text}</p>` : ''}
    ${links.length ? html`<p class="best-weitere">${t('best_weitere')} ${links}</p>` : ''}
    </section>`;
}

function listenSeite() {
  const liste = S.shop.bestellungen;
  let inhalt;
  if (liste === null || liste === undefined) {
    inhalt = html`<div class="blatt" data-schluessel="best-laedt"><p>…</p></div>`;
  } else if (!liste.length) {
    inhalt = html`<div class="blatt" data-schluessel="best-leer"><p>${t('best_keine')}</p></div>`;
  } else {
    const zeilen = liste.map((b) => {
      const stand = Array.isArray(b.stand) ? b.stand : [];
      const farbe = Object.hasOwn(STAND_FARBEN, stand[1]) ? STAND_FARBEN[stand[1]] : 'neutral';
      return html`<tr data-tun="kasse-bestellung" data-wert="${b.id}">
        <td><button type="button" class="linkknopf best-nr" data-tun="kasse-bestellung" data-wert="${b.id}">${text(b.nummer)}</button></td>
        <td>${text(b.produkt)}</td><td>${text(b.datum)}</td><td>${text(b.betrag)}</td>
        <td><span class="pille ${farbe}">${text(stand[0])}</span></td></tr>`;
    });
    inhalt = html`<div class="blatt" data-schluessel="best-liste"><table class="best-tabelle"><thead><tr>
      <th>${t('best_nummer')}</th><th>${t('best_inhalt')}</th><th>${t('best_datum')}</th><th>${t('best_betrag')}</th><th>${t('best_stand')}</th>
      </tr></thead><tbody>${zeilen}</tbody></table></div>`;
  }
  return html`${roh(ansichtAuf('shop:bestellungen'))}${kopf(t('shop_bestellungen'), 'shop-liste', t('shop_zurueck'), 'arrow-left')}${inhalt}</div>`;
}

function bestellungSeite() {
  const b = S.shop.bestellung;
  return html`${roh(ansichtAuf('shop:bestellung'))}${kopf(t('best_titel', { nr: text(b.nummer) }), 'shop-bestellungen', t('best_zur_liste'), 'receipt')}
    <div class="best-kaesten" data-schluessel="bestellung-${b.id}">${bestellungKasten(b)}</div></div>`;
}

function dankeSeite() {
  const d = S.shop.danke;
  const bestellungen = (Array.isArray(d.bestellungen) ? d.bestellungen : []).filter((b) => b && typeof b === 'object');
  return html`${roh(ansichtAuf('shop:danke'))}${kopf(text(d.titel), 'shop-bestellungen', t('shop_bestellungen'), 'receipt')}
    <div class="blatt danke" data-schluessel="danke"><p>${text(d.satz)} <strong class="waehlbar">${text(d.mail)}</strong>.</p>${
      text(d.summe) ? html`<p>${t('best_gesamt')} <strong>${d.summe}</strong> <small>${text(d.inkl) || t('shop_inkl')}</small></p>` : ''}</div>
    <div class="best-kaesten">${bestellungen.map(bestellungKasten)}</div></div>`;
}

export function bestellSeite() {
  const s = S.shop.seite;
  if (s === 'danke') return dankeSeite();
  if (s === 'bestellung') return bestellungSeite();
  return listenSeite();
}

export default {
  name: 'bestellungen',
  tun: {
    'shop-bestellungen'() {
      S.ansicht = 'shop';
      S.shop.seite = 'bestellungen';
      S.shop.bestellungen = null;
      zeichne();
      return ladeBestellungen();
    },
    'kasse-bestellung'(wert) {
      return zeigeBestellung(wert);
    },
    'kasse-bestaetigung'(wert) {
      return bestaetigungSenden(wert);
    },
    'kasse-pdf'(wert, karte) {
      return dokumentOeffnen(wert, karte);
    },
  },
  bietet: { bestellSeite, dankeWarten, shopSpracheNeu },
};
