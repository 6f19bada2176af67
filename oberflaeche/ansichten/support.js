// Support tickets: the list, one ticket with its history and the reply form, the form of a new
// ticket, the chosen attachments, and the memory of the staff replies the user has seen (kept
// in local storage), from which the side bar's badge and the messages of new replies come.
import { S } from '../zustand.js';
import { $, ansichtAuf, html, ikon, roh } from '../grundlagen.js';
import { groesse, t, zeitpunkt } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, fehlertext, melde } from '../dialoge.js';
import { rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

const GELESEN = 'support_gelesen';
const GELESEN_ALT = 'support_gelesen_';

// The limits while the server names none, key by key.
export const GRENZEN = { dateien: 5, datei: 10485760, arten: 'PDF, JPG, PNG, TXT', betreff: 150, text: 5000 };

// Counts the accounts seen: an answer that arrives after a sign-out or another sign-in belongs
// to the account before and is dropped.
let konten = 0;

function leererStand() {
  return {
    liste: null, grenzen: null, ticket: null, neu: null, dateien: [], fehler: null,
    gelesen: null, gemeldet: {},
  };
}

// The memory holds ticket id -> reply id; keys come from the server, so no key can reach a
// prototype.
function gedaechtnis(werte) {
  return Object.assign(Object.create(null), werte);
}

function speicher() {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function gelesenLaden() {
  try {
    const text = speicher().getItem(GELESEN);
    if (text === null) return null;
    const wert = JSON.parse(text);
    return wert && typeof wert === 'object' && !Array.isArray(wert) ? gedaechtnis(wert) : null;
  } catch {
    return null;
  }
}

// A store that refuses leaves the memory for this run only.
export function gelesenSpeichern() {
  try {
    speicher().setItem(GELESEN, JSON.stringify(S.support.gelesen || {}));
  } catch {
    // nothing to report
  }
}

export function gelesenLoeschen(nurAlte) {
  try {
    const ablage = speicher();
    const alte = [];
    for (let i = 0; i < ablage.length; i++) {
      const schluessel = ablage.key(i);
      if (schluessel !== null && schluessel.startsWith(GELESEN_ALT)) alte.push(schluessel);
    }
    for (const schluessel of alte) ablage.removeItem(schluessel);
    if (!nurAlte) ablage.removeItem(GELESEN);
  } catch {
    // nothing to report
  }
}

function gesehen(id) {
  const gelesen = S.support.gelesen;
  return gelesen && Object.hasOwn(gelesen, id) ? Number(gelesen[id]) || 0 : 0;
}

export function ungelesen(zeile) {
  if (!S.support.gelesen || !zeile || !zeile.letzte_antwort) return false;
  return zeile.letzte_antwort > gesehen(zeile.id);
}

export function supportNeu() {
  return (S.support.liste || []).filter(ungelesen).length;
}

export function supportLeeren() {
  konten++;
  Object.assign(S.support, leererStand());
  delete S.support.sendet;
  gelesenLoeschen(false);
  A.betaLeeren();
}

function offenesTicket() {
  const antwort = S.support.ticket;
  return antwort && antwort.ticket ? antwort.ticket : null;
}

function zeigtTicket(id) {
  const ticket = offenesTicket();
  return S.ansicht === 'support' && ticket !== null && ticket.id === id && !S.support.neu;
}

function nachOben() {
  const ansicht = $('haupt')?.querySelector(':scope > .ansicht');
  if (ansicht) ansicht.scrollTop = 0;
}

export async function ladeSupport(still) {
  if (!S.angemeldet) return;
  const konto = konten;
  let antwort;
  try {
    antwort = await rufe('support', { weg: null });
  } catch (f) {
    if (konto !== konten) return;
    if (!still) fehler(f);
    zeichne();
    return;
  }
  if (konto !== konten || !S.angemeldet) return;
  const s = S.support;
  antwort = antwort && typeof antwort === 'object' ? antwort : {};
  s.liste = Array.isArray(antwort.tickets) ? antwort.tickets.filter((z) => z && typeof z === 'object') : [];
  if (antwort.grenzen && typeof antwort.grenzen === 'object') s.grenzen = antwort.grenzen;
  if (s.gelesen === null) {
    s.gelesen = gelesenLaden();
    if (s.gelesen === null) {
      // After a sign-in whatever exists counts as read.
      s.gelesen = gedaechtnis(Object.fromEntries(s.liste.map((z) => [z.id, z.letzte_antwort || 0])));
      gelesenSpeichern();
    }
  }
  for (const zeile of s.liste) {
    if (!ungelesen(zeile) || zeigtTicket(zeile.id)) continue;
    if (Object.hasOwn(s.gemeldet, zeile.id) && s.gemeldet[zeile.id] === zeile.letzte_antwort) continue;
    s.gemeldet[zeile.id] = zeile.letzte_antwort;
    if (still) melde(t('sup_neue_meldung', { nummer: zeile.nummer }));
  }
  zeichne();
}

export async function supportTicket(id) {
  const konto = konten;
  let antwort;
  try {
    antwort = await rufe('support', { weg: String(Number(id)) });
  } catch (f) {
    if (konto === konten) fehler(f);
    return;
  }
  if (konto === konten) supportAnzeigen(antwort);
}

export function supportAnzeigen(antwort) {
  const s = S.support;
  s.ticket = antwort && typeof antwort === 'object' ? antwort : {};
  s.neu = null;
  s.dateien = [];
  s.fehler = null;
  const ticket = offenesTicket();
  if (ticket) {
    const eintraege = Array.isArray(s.ticket.eintraege) ? s.ticket.eintraege : [];
    const neueste = eintraege.reduce((max, e) =>
      e && e.art === 'antwort' && Number(e.id) > max ? Number(e.id) : max, 0);
    if (s.gelesen === null) s.gelesen = gelesenLaden() || gedaechtnis({});
    if (neueste > gesehen(ticket.id)) {
      s.gelesen[ticket.id] = neueste;
      gelesenSpeichern();
    }
    const zeile = (s.liste || []).find((z) => z.id === ticket.id);
    if (zeile) {
      zeile.status = ticket.status;
      zeile.status_name = ticket.status_name;
    }
  }
  zeichne();
  nachOben();
}

// A limit of the server, else its default; a count or length must be a positive number.
function grenze(name) {
  const wert = S.support.grenzen ? S.support.grenzen[name] : undefined;
  if (name === 'arten') return typeof wert === 'string' && wert !== '' ? wert : GRENZEN.arten;
  return typeof wert === 'number' && Number.isFinite(wert) && wert > 0 ? wert : GRENZEN[name];
}

// The typed new ticket, so a redraw keeps it.
function neuAusFormular() {
  const form = document.querySelector('form[data-form="sup-neu"]');
  if (!form) return;
  const daten = new FormData(form);
  S.support.neu = {
    betreff: String(daten.get('betreff') ?? ''),
    text: String(daten.get('text') ?? ''),
    inhalt: String(daten.get('inhalt') ?? ''),
  };
}

async function dateienWaehlen() {
  const n = grenze('dateien');
  if (S.support.neu) neuAusFormular();
  const konto = konten;
  let wahl;
  try {
    wahl = await rufe('support_dateien_waehlen');
  } catch (f) {
    if (konto === konten) fehler(f);
    return;
  }
  if (konto !== konten) return;
  const texte = [];
  for (const datei of Array.isArray(wahl) ? wahl : []) {
    if (!datei || typeof datei !== 'object') continue;
    if (!datei.ok) {
      const art = datei.fehler === 'typ' ? 'sup_datei_typ' : datei.fehler === 'leer' ? 'sup_datei_leer' : 'sup_datei_gross';
      texte.push(t(art, { name: datei.name }));
    } else if (S.support.dateien.length >= n) {
      texte.push(t('sup_zu_viele', { n }));
    } else {
      S.support.dateien.push(datei);
    }
  }
  S.support.fehler = texte.length ? [...new Set(texte)].join(' ') : null;
  zeichne();
}

async function senden(daten, form, neu) {
  const s = S.support;
  // A second submit while the first is under way sends nothing.
  if (s.sendet) return;
  const text = String(daten.get('text') ?? '');
  const werte = { text, dateien: s.dateien.map((d) => d.kennung) };
  if (neu) {
    const betreff = String(daten.get('betreff') ?? '');
    const inhalt = String(daten.get('inhalt') ?? '');
    werte.betreff = betreff;
    werte.inhalt = inhalt === '' ? null : Number(inhalt);
    s.neu = { betreff, text, inhalt };
  } else {
    const ticket = offenesTicket();
    if (!ticket) return;
    werte.ticket = ticket.id;
  }
  s.sendet = true;
  s.fehler = null;
  zeichne();
  const konto = konten;
  let antwort;
  try {
    antwort = await rufe('support_senden', werte);
  } catch (f) {
    if (konto !== konten) return;
    s.sendet = false;
    if (f && f.code === 'anmeldung') {
      A.abgelaufen();
      return;
    }
    s.fehler = fehlertext(f);
    zeichne();
    return;
  }
  if (konto !== konten) return;
  s.sendet = false;
  melde(t(neu ? 'sup_gesendet' : 'sup_antwort_gesendet'), 'gut');
  const id = antwort && antwort.ticket ? antwort.ticket.id : undefined;
  if (!(s.liste || []).some((z) => z.id === id)) ladeSupport(true);
  supportAnzeigen(antwort);
  if (form.isConnected) form.reset();
}

function pille(ticket) {
  const farbe = ticket.status === 'offen' ? 'rot' : ticket.status === 'bearbeitung' ? 'blau' : 'gruen';
  return html`<span class="pille ${farbe}">${ticket.status_name || ticket.status}</span>`;
}

function kopf(zurueck) {
  const knopf = zurueck
    ? html`<button type="button" class="knopf" data-tun="sup-liste">${ikon('arrow-left')}<span>${t('sup_zur_liste')}</span></button>`
    : html`<button type="button" class="knopf knopf-orange" data-tun="sup-neu">${ikon('plus')}<span>${t('sup_neu')}</span></button>`;
  return html`<div class="kopfzeile sup-kopf"><h1 class="titelzeile">${t('sup_titel')}</h1>${knopf}</div>`;
}

function fehlerZeile() {
  return S.support.fehler
    ? html`<p class="sup-fehler" role="alert">${ikon('alert-triangle')}<span>${S.support.fehler}</span></p>` : '';
}

function anhangFeld() {
  const hinweis = S.support.grenzen
    ? { n: S.support.grenzen.dateien, groesse: groesse(S.support.grenzen.datei), arten: S.support.grenzen.arten }
    : { n: GRENZEN.dateien, groesse: groesse(GRENZEN.datei), arten: GRENZEN.arten };
  const dateien = S.support.dateien.map((d) => html`<span class="sup-datei" data-schluessel="${d.kennung}">${
    ikon('paperclip', 'sym-klein')}<span>${d.name} (${groesse(d.groesse)})</span><button type="button" class="symbolknopf mini" data-tun="sup-datei-weg" data-wert="${d.kennung}" title="${t('sup_entfernen')}" aria-label="${t('sup_entfernen')}: ${d.name}">${ikon('x', 'sym-klein')}</button></span>`);
  return html`<div class="sup-anhaenge"><span class="sup-label">${t('sup_anhaenge')}</span><div class="sup-dateien">
    <button type="button" class="knopf" data-tun="sup-dateien">${ikon('paperclip')}<span>${t('sup_dateien')}</span></button>${dateien}</div>
    <p class="hinweis">${t('sup_dateien_hinweis', hinweis)}</p></div>`;
}

function inhaltWahl(gewaehlt) {
  const optionen = [];
  for (const produkt of A.produkte() || []) {
    for (const version of produkt.versionen || []) {
      if (!version || version.nur_lokal === true) continue;
      const wert = String(version.karte);
      optionen.push(html`<option value="${wert}"${wert === gewaehlt ? html` selected` : ''}>${A.titel(produkt)}, ${A.vname(version)}</option>`);
    }
  }
  return html`<select class="feld" name="inhalt"><option value="">${t('sup_inhalt_keiner')}</option>${optionen}</select>`;
}

function zeichneNeu() {
  const neu = S.support.neu;
  return html`${kopf(true)}<div class="blatt sup-blatt"><div class="abschnitt"><h2>${t('sup_form_titel')}</h2>${fehlerZeile()}
    <form class="sup-form" data-form="sup-neu">
    <label><span>${t('sup_betreff')}</span><input class="feld" name="betreff" required maxlength="${grenze('betreff')}" autocomplete="off" value="${neu.betreff}"></label>
    <label><span>${t('sup_inhalt')}</span>${inhaltWahl(String(neu.inhalt ?? ''))}</label>
    <label><span>${t('sup_text')}</span><textarea class="feld" name="text" rows="7" required maxlength="${grenze('text')}">${neu.text}</textarea></label>
    ${anhangFeld()}<p class="hinweis">${t('sup_privat')}</p>
    <div class="knoepfe"><button type="submit" class="knopf knopf-dunkel"${S.support.sendet ? html` disabled` : ''}>${ikon('send')}<span>${t('sup_senden_neu')}</span></button>
    <button type="button" class="knopf" data-tun="sup-liste">${t('abbrechen')}</button></div></form></div></div>`;
}

function eintragZeile(eintrag) {
  const kunde = eintrag.art === 'kunde';
  const anhaenge = (Array.isArray(eintrag.anhaenge) ? eintrag.anhaenge : []).map((a) =>
    html`<button type="button" class="knopf sup-anhang" data-tun="sup-anhang" data-wert="${a.kennung}">${ikon('paperclip', 'sym-klein')}<span>${a.name} (${groesse(a.groesse)})</span></button>`);
  return html`<div class="sup-eintrag ${kunde ? 'kunde' : 'team'}" data-schluessel="${eintrag.id}">
    <div class="sup-eintrag-kopf"><strong>${t(kunde ? 'sup_du' : 'sup_wir')}</strong><span>${zeitpunkt(eintrag.zeit)}</span></div>
    <div class="sup-eintrag-text waehlbar">${eintrag.text}</div>${anhaenge.length ? html`<div class="sup-eintrag-anhaenge">${anhaenge}</div>` : ''}</div>`;
}

function zeichneTicket() {
  const antwort = S.support.ticket;
  const ticket = offenesTicket() || {};
  const eintraege = (Array.isArray(antwort.eintraege) ? antwort.eintraege : []).filter((e) => e && typeof e === 'object');
  const unten = ticket.status === 'erledigt'
    ? html`<div class="kasten sup-erledigt"><p><strong>${t('sup_erledigt')}</strong></p><p>${t('sup_erledigt_text')}</p>
      <button type="button" class="knopf knopf-dunkel" data-tun="sup-neu">${ikon('plus')}<span>${t('sup_neues')}</span></button></div>`
    : html`<form class="sup-form" data-form="sup-antwort">${fehlerZeile()}
      <label><span>${t('sup_nachricht')}</span><textarea class="feld" name="text" rows="4" required maxlength="${grenze('text')}"></textarea></label>
      ${anhangFeld()}<div class="knoepfe"><button type="submit" class="knopf knopf-dunkel"${S.support.sendet ? html` disabled` : ''}>${ikon('send')}<span>${t('sup_senden')}</span></button></div></form>`;
  return html`${kopf(true)}<div class="blatt sup-blatt"><div class="abschnitt" data-schluessel="ticket-${ticket.id}">
    <h2 class="sup-ticket-titel"><span>${ticket.nummer} ${ticket.betreff}</span>${pille(ticket)}</h2>
    <p class="hinweis">${t('sup_eroeffnet', { zeit: zeitpunkt(ticket.angelegt) })}</p>
    <div class="sup-verlauf">${eintraege.map(eintragZeile)}</div></div><div class="abschnitt">${unten}</div></div>`;
}

function ticketZeile(zeile) {
  const neu = ungelesen(zeile);
  const von = zeile.letzte_art ? html` · ${t(zeile.letzte_art === 'antwort' ? 'sup_von_uns' : 'sup_von_dir')}` : '';
  return html`<button type="button" class="sup-zeile${neu ? ' ungelesen' : ''}" data-schluessel="${zeile.id}" data-tun="sup-ticket" data-wert="${zeile.id}">
    <span class="sup-zeile-kopf"><strong>${zeile.betreff}</strong>${neu ? html`<span class="pille orange">${t('sup_neue_antwort')}</span>` : ''}${pille(zeile)}</span>
    <span class="sup-zeile-fuss">${zeile.nummer} · ${t('sup_geaendert', { zeit: zeitpunkt(zeile.zuletzt) })}${von}</span></button>`;
}

function zeichneListe() {
  const liste = S.support.liste;
  if (liste === null) return html`${kopf(false)}<div class="blatt sup-blatt"><p class="sup-warten">…</p></div>`;
  if (liste.length === 0) {
    return html`<div class="kopfzeile sup-kopf"><h1 class="titelzeile">${t('sup_titel')}</h1></div>
      <div class="leerstand"><div><h2>${t('sup_leer_titel')}</h2><p>${t('sup_leer_text')}</p>
      <div class="knoepfe"><button type="button" class="knopf knopf-orange" data-tun="sup-neu">${ikon('plus')}<span>${t('sup_neu')}</span></button></div></div></div>`;
  }
  const anzahl = liste.length === 1 ? t('sup_anzahl_eins') : t('sup_anzahl', { n: liste.length });
  return html`${kopf(false)}<div class="blatt sup-blatt"><p class="hinweis sup-anzahl">${anzahl}</p>
    <div class="sup-liste">${liste.map(ticketZeile)}</div></div>`;
}

export function zeichneSupport() {
  let inhalt;
  if (S.support.neu) inhalt = zeichneNeu();
  else if (S.support.ticket) inhalt = zeichneTicket();
  else inhalt = zeichneListe();
  return html`${roh(ansichtAuf('support'))}${inhalt}</div>`;
}

export default {
  name: 'support',
  ansichten: { support: zeichneSupport },
  tun: {
    'sup-liste'() {
      Object.assign(S.support, { ticket: null, neu: null, dateien: [], fehler: null });
      zeichne();
      return ladeSupport(false);
    },
    'sup-neu'() {
      Object.assign(S.support, {
        ticket: null, neu: { betreff: '', text: '', inhalt: '' }, dateien: [], fehler: null,
      });
      S.ansicht = 'support';
      zeichne();
      nachOben();
    },
    'sup-ticket'(wert) {
      return supportTicket(wert);
    },
    'sup-anhang'(wert) {
      return rufe('support_anhang', { kennung: wert }).catch(fehler);
    },
    'sup-datei-weg'(wert) {
      S.support.dateien = S.support.dateien.filter((d) => d.kennung !== wert);
      zeichne();
    },
    'sup-dateien'() {
      return dateienWaehlen();
    },
  },
  formulare: {
    'sup-neu': (daten, form) => senden(daten, form, true),
    'sup-antwort': (daten, form) => senden(daten, form, false),
  },
  bietet: { gelesenLoeschen, ladeSupport, supportLeeren, supportNeu },
};
