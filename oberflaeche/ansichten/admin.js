// The staff area (accounts and support tickets, drawn from the staff relay's replies), the
// place of the staff web page that the core lays over the centre, and the mechanism of the
// staff area's cascading menus.
import { S } from '../zustand.js';
import { $, ansichtAuf, html, ikon, roh } from '../grundlagen.js';
import { datum, groesse, t, zeitpunkt } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, fehlertext, melde } from '../dialoge.js';
import { dienste, rufe } from '../schnittstelle.js';
import { tun as aktionen } from '../eingabe.js';
import { HOERER_SCHRITTE } from '../start.js';
import { ANSICHTEN } from '../rahmen.js';
import { A } from '../anschluesse.js';

// The server shows at most this many rows of a list.
const GRENZE = 100;

// The rights are the account's (`istAdmin`, `darfDiscord`); the support tab and the ticket
// buttons need its flag `support` as well.
function darfSupport() {
  return Boolean(A.istAdmin() && S.konto.support);
}

const liste = (wert) => (Array.isArray(wert) ? wert : []);

// The one way to the server's staff interface; null when the request failed (the failure is
// then shown where it belongs).
export async function adminRuf(weg, felder) {
  S.admin.fehler = null;
  try {
    return await rufe('admin', felder === undefined ? { weg } : { weg, felder });
  } catch (f) {
    const code = f && typeof f === 'object' ? f.code : undefined;
    if (code === 'anmeldung') {
      A.abgelaufen();
    } else if (code === 'kein_admin') {
      if (S.konto) S.konto.admin = false;
      S.ansicht = 'bibliothek';
      zeichne();
      melde(fehlertext(f), 'fehler');
    } else {
      S.admin.fehler = fehlertext(f);
      zeichne();
    }
    return null;
  }
}

function nachOben() {
  const ansicht = $('haupt') && $('haupt').querySelector(':scope > .ansicht');
  if (ansicht) ansicht.scrollTop = 0;
}

async function kontenLaden() {
  const antwort = await adminRuf('kontenliste?q=' + encodeURIComponent(S.admin.lq));
  if (antwort === null) return;
  S.admin.liste = liste(antwort.konten);
  zeichne();
}

export async function adminTickets() {
  const antwort = await adminRuf('tickets?status=' + encodeURIComponent(S.admin.tstatus) +
    '&q=' + encodeURIComponent(S.admin.tq));
  if (antwort === null) return;
  S.admin.tickets = liste(antwort.tickets);
  S.admin.ich = typeof antwort.ich === 'string' ? antwort.ich : '';
  zeichne();
}

function reiterLaden() {
  return S.admin.reiter === 'support' ? adminTickets() : kontenLaden();
}

export async function adminKonto(id) {
  const antwort = await adminRuf('konten/' + Number(id));
  if (antwort === null) return;
  S.admin.kdetail = antwort;
  S.admin.reiter = 'konten';
  zeichne();
  nachOben();
}

export async function adminTicket(id) {
  const antwort = await adminRuf('tickets/' + Number(id));
  if (antwort === null) return;
  ticketZeigen(antwort);
}

function ticketZeigen(antwort) {
  S.admin.ticket = antwort;
  if (typeof antwort.ich === 'string') S.admin.ich = antwort.ich;
  S.admin.reiter = 'support';
  zeichne();
  nachOben();
}

// Entering the staff area reloads the list of its current tab; tab, searches and lists stay.
export function adminOeffnen() {
  if (S.admin.reiter === 'support' && !darfSupport()) S.admin.reiter = 'konten';
  zeichne();
  return reiterLaden();
}

// Drawing -------------------------------------------------------------------------------------

function statuszeilen() {
  return html`${S.admin.fehler
    ? html`<div class="status schlecht" role="alert" data-schluessel="adm-fehler">${ikon('alert-triangle')}<span>${S.admin.fehler}</span></div>` : ''}${
    S.admin.meldung
      ? html`<div class="status gut" data-schluessel="adm-meldung">${ikon('circle-check')}<span>${S.admin.meldung}</span></div>` : ''}`;
}

function pille(farbe, text) {
  return html`<span class="pille ${farbe}">${text}</span>`;
}

function kontoPille(status) {
  return pille(status === 'aktiv' ? 'gruen' : 'rot', t('adm_k_' + status));
}

function ticketPille(status) {
  const farbe = status === 'offen' ? 'rot' : status === 'bearbeitung' ? 'blau' : 'gruen';
  return pille(farbe, t('adm_t_' + status));
}

function wege(arten) {
  const namen = liste(arten).map((art) => t('adm_weg_' + art));
  return namen.length ? namen.join(', ') : t('adm_weg_keine');
}

const laedt = () => html`<p class="adm-laedt">…</p>`;

function tabelle(koepfe, zeilen) {
  return html`<div class="adm-tabelle"><table><thead><tr>${koepfe.map((kopf) => html`<th>${t(kopf)}</th>`)}</tr></thead><tbody>${zeilen}</tbody></table></div>`;
}

function kontenListe() {
  const a = S.admin;
  const kopf = html`<h2>${t('adm_konten')}</h2>
    <form class="feldzeile adm-suche" data-form="adm-konten">
    <input class="feld" name="q" value="${a.lq}" placeholder="${t('adm_konto_suche')}" aria-label="${t('adm_konto_suche')}">
    <button type="submit" class="knopf knopf-dunkel">${ikon('search')}<span>${t('adm_suchen')}</span></button></form>${statuszeilen()}`;
  if (a.liste === null) return html`${kopf}${laedt()}`;
  if (!a.liste.length) return html`${kopf}<p class="hinweis">${t('adm_konto_keine')}</p>`;
  const zeilen = a.liste.map((k) => {
    // A blocked or deleted account is shown but cannot be opened.
    const offen = k.status === 'aktiv';
    return html`<tr data-schluessel="k${k.id}"${offen ? html` class="adm-zeile" data-tun="adm-konto" data-wert="${k.id}" tabindex="0"` : html` class="adm-zeile-aus"`}>
      <td><strong>${k.name || t('adm_ohne_namen')}</strong></td><td>${k.mail}</td><td>${wege(k.anmeldung)}</td>
      <td>${datum(k.angelegt)}</td><td>${k.letzte_anmeldung ? zeitpunkt(k.letzte_anmeldung) : t('adm_nie')}</td>
      <td>${k.inhalte}</td><td>${kontoPille(k.status)}</td></tr>`;
  });
  return html`${kopf}${tabelle(['adm_s_name', 'an_mail', 'adm_s_anmeldung', 'adm_s_registriert',
    'adm_s_aktiv', 'adm_s_inhalte', 'adm_s_status'], zeilen)}${
    a.liste.length >= GRENZE ? html`<p class="hinweis adm-grenze">${t('adm_grenze', { n: GRENZE })}</p>` : ''}`;
}

function fakten(paare) {
  return html`<dl class="adm-fakten">${paare.map(([name, wert]) => html`<dt>${t(name)}</dt><dd>${wert}</dd>`)}</dl>`;
}

function kontoDetail() {
  const d = S.admin.kdetail;
  const k = d.konto || {};
  const mail = k.mail_bestaetigt === false ? `${k.mail} (${t('adm_unbestaetigt')})` : k.mail;
  const inhalte = liste(d.inhalte);
  const launcher = liste(d.launcher);
  const tickets = liste(d.tickets);
  return html`<button type="button" class="knopf adm-zurueck" data-tun="adm-konto-zu">${ikon('arrow-left')}<span>${t('adm_zur_liste')}</span></button>
    <h2 class="adm-titel">${k.name || k.mail}${kontoPille(k.status)}</h2>${statuszeilen()}
    ${fakten([['an_mail', mail], ['adm_s_anmeldung', wege(k.anmeldung)],
      ['adm_s_registriert', datum(k.angelegt)],
      ['adm_s_aktiv', k.letzte_anmeldung ? zeitpunkt(k.letzte_anmeldung) : t('adm_nie')],
      ['ein_sprache', k.sprache === 'en' ? 'English' : 'Deutsch'], ['adm_nummer', k.id]])}
    <div class="abschnitt" data-schluessel="inhalte"><h3>${t('adm_inhalte')}</h3>${inhalte.length
      ? tabelle(['adm_s_inhalt', 'adm_s_version', 'adm_s_eingeloest', 'adm_s_bestellung'],
        inhalte.map((i) => html`<tr><td>${i.name}</td><td>${i.version}</td><td>${datum(i.eingeloest_am)}</td><td>${i.bestellnummer}</td></tr>`))
      : html`<p class="hinweis">${t('adm_hat_nichts')}</p>`}</div>
    <div class="abschnitt" data-schluessel="launcher"><h3>${t('adm_launcher')}</h3>${launcher.length
      ? launcher.map((l) => html`<div class="adm-eintrag" data-schluessel="l${l.id}"><div><strong>${l.name}</strong>
        <span>${t('adm_launcher_zeile', { weg: t('adm_weg_' + l.weg), seit: datum(l.erstellt), zuletzt: zeitpunkt(l.zuletzt) })}</span></div>
        <button type="button" class="knopf knopf-rot" data-tun="adm-launcher-ab" data-wert="${l.id}">${t('abmelden')}</button></div>`)
      : html`<p class="hinweis">${t('adm_launcher_keine')}</p>`}</div>
    ${tickets.length ? html`<div class="abschnitt" data-schluessel="tickets"><h3>Tickets</h3>${tickets.map((tk) =>
      html`<div class="adm-eintrag" data-schluessel="t${tk.id}"><div><strong>${tk.nummer} ${tk.betreff}</strong>
      <span>${t('adm_t_' + tk.status)}, ${zeitpunkt(tk.geaendert)}</span></div>${darfSupport()
        ? html`<button type="button" class="knopf" data-tun="adm-ticket" data-wert="${tk.id}">${t('adm_oeffnen')}</button>` : ''}</div>`)}</div>` : ''}
    ${verlauf(liste(d.verlauf))}`;
}

function verlauf(eintraege) {
  const zeilen = eintraege.map((v) => html`<tr><td>${zeitpunkt(v.zeit)}</td><td>${v.wer}</td><td>${v.art}</td><td>${
    [v.feld, v.neu, v.grund].filter((w) => w !== undefined && w !== null && w !== '').join(', ')}</td></tr>`);
  return html`<div class="abschnitt" data-schluessel="verlauf"><h3>${t('adm_verlauf')}</h3>${
    tabelle(['adm_s_zeit', 'adm_s_wer', 'adm_s_vorgang', 'adm_s_wert'], zeilen)}</div>`;
}

export function adminKonten() {
  return S.admin.kdetail ? kontoDetail() : kontenListe();
}

const FILTER = [['', 'adm_alle'], ['offen', 'adm_t_offen'], ['bearbeitung', 'adm_t_bearbeitung'],
  ['erledigt', 'adm_t_erledigt'], ['meine', 'adm_t_meine']];

function ticketListe() {
  const a = S.admin;
  const kopf = html`<h2>${t('adm_support')}</h2>
    <div class="adm-filter" role="group">${FILTER.map(([wert, text]) =>
      html`<button type="button" class="knopf" data-tun="adm-tstatus" data-wert="${wert}" aria-pressed="${a.tstatus === wert}">${t(text)}</button>`)}</div>
    <form class="feldzeile adm-suche" data-form="adm-tsuche">
    <input class="feld" name="q" value="${a.tq}" placeholder="${t('adm_t_suche')}" aria-label="${t('adm_t_suche')}">
    <button type="submit" class="knopf knopf-dunkel">${ikon('search')}<span>${t('adm_suchen')}</span></button></form>${statuszeilen()}`;
  const als = a.ich ? html`<p class="hinweis adm-als">${t('adm_t_als', { name: a.ich })}</p>` : '';
  if (a.tickets === null) return html`${kopf}${laedt()}`;
  if (!a.tickets.length) return html`${kopf}<p class="hinweis">${t('adm_keine_codes')}</p>${als}`;
  const zeilen = a.tickets.map((tk) => html`<tr class="adm-zeile" data-schluessel="t${tk.id}" data-tun="adm-ticket" data-wert="${tk.id}" tabindex="0">
    <td><strong>${tk.nummer}</strong></td><td>${tk.betreff}</td><td>${tk.konto}</td><td>${ticketPille(tk.status)}</td>
    <td>${tk.inhaber || t('adm_t_niemand')}</td><td>${zeitpunkt(tk.geaendert)}</td></tr>`);
  return html`${kopf}${tabelle(['adm_nummer', 'adm_t_betreff', 'adm_ziel', 'adm_s_status',
    'adm_t_inhaber', 'adm_t_geaendert'], zeilen)}${
    a.tickets.length >= GRENZE ? html`<p class="hinweis adm-grenze">${t('adm_grenze', { n: GRENZE })}</p>` : ''}${als}`;
}

function sprachwahl(ticket) {
  const en = ticket.sprache === 'en';
  return html`<label class="adm-sprache"><span>${t('adm_t_sprache')}</span><select class="feld" name="sprache" aria-label="${t('adm_t_sprache')}">
    <option value="de"${en ? '' : html` selected`}>${t('adm_t_sprache_de')}</option>
    <option value="en"${en ? html` selected` : ''}>${t('adm_t_sprache_en')}</option></select></label>`;
}

// The ticket's action row, in its fixed order; each entry is 'sprachwahl' or an action's value
// with its text key.
export function ticketAktionen(ticket) {
  const teile = [];
  const gewaehlt = Boolean(ticket.sprache_gewaehlt);
  if (!ticket.inhaber) teile.push('sprachwahl', ['uebernehmen', 'adm_t_uebernehmen']);
  if (ticket.darf) {
    if (!teile.includes('sprachwahl')) teile.push('sprachwahl');
    teile.push(['sprache', gewaehlt ? 'adm_t_sprache_aendern' : 'adm_t_sprache_festlegen']);
    if (gewaehlt) {
      teile.push(['freigeben', 'adm_t_freigeben']);
      teile.push(ticket.status === 'erledigt'
        ? ['status:bearbeitung', 'adm_t_wieder'] : ['status:erledigt', 'adm_t_schliessen']);
    }
  }
  teile.push(['konto', 'adm_t_zum_konto']);
  return teile;
}

function aktionsZeile(ticket) {
  return html`<div class="adm-aktionen feldzeile">${ticketAktionen(ticket).map((teil) => {
    if (teil === 'sprachwahl') return sprachwahl(ticket);
    const [wert, text] = teil;
    if (wert === 'konto') {
      return html`<button type="button" class="knopf" data-tun="adm-konto" data-wert="${ticket.konto_id}">${t(text)}</button>`;
    }
    return html`<button type="button" class="knopf${wert === 'uebernehmen' ? ' knopf-dunkel' : ''}" data-tun="adm-t-aktion" data-wert="${wert}">${t(text)}</button>`;
  })}</div>`;
}

function eintragKopf(e, ticket) {
  if (e.art === 'kunde') return ticket.konto;
  if (e.art === 'system') return t('adm_t_vorgang');
  return e.art === 'notiz' ? `${e.wer}, ${t('adm_t_notiz')}` : e.wer;
}

function antwortTeil(ticket) {
  if (ticket.inhaber && !ticket.sprache_gewaehlt) {
    return html`<div class="status schlecht" role="alert">${ikon('alert-triangle')}<span>${t('adm_t_sprache_zuerst')}</span></div>`;
  }
  if (ticket.meins && ticket.status !== 'erledigt') {
    return html`<form class="adm-antwort" data-form="adm-antwort">
      <textarea class="feld" name="text" rows="5" maxlength="5000" required aria-label="${t('adm_t_text')}" placeholder="${t('adm_t_text')}"></textarea>
      <div class="feldzeile"><button type="submit" class="knopf knopf-dunkel" name="aktion" value="antworten">${ikon('message')}<span>${t('adm_t_antworten')}</span></button>
      <button type="submit" class="knopf" name="aktion" value="notiz">${t('adm_t_notiz_speichern')}</button>
      <span class="hinweis">${t('adm_t_mail_hinweis')}</span></div></form>`;
  }
  return html`<p class="hinweis">${t(ticket.status === 'erledigt' ? 'adm_t_zu' : 'adm_t_erst_uebernehmen')}</p>`;
}

function ticketDetail() {
  const d = S.admin.ticket;
  const tk = d.ticket || {};
  const sprache = t(tk.sprache === 'en' ? 'adm_t_sprache_en' : 'adm_t_sprache_de') +
    (tk.sprache_gewaehlt ? '' : ', ' + t('adm_t_sprache_offen'));
  const eintraege = liste(d.eintraege).map((e, i) => html`<div class="adm-beitrag adm-art-${e.art}" data-schluessel="e${i}">
    <div class="adm-beitrag-kopf"><strong>${eintragKopf(e, tk)}</strong><span>${zeitpunkt(e.zeit)}</span></div>
    <div class="adm-text waehlbar">${e.text}</div>${liste(e.anhaenge).map((an) =>
      html`<button type="button" class="knopf adm-anhang" data-tun="adm-anhang" data-wert="${an.kennung}" title="${t('adm_oeffnen')}">${ikon('paperclip')}<span>${an.name} ${groesse(an.groesse)}</span></button>`)}</div>`);
  return html`<button type="button" class="knopf adm-zurueck" data-tun="adm-ticket-zu">${ikon('arrow-left')}<span>${t('adm_zur_liste')}</span></button>
    <h2 class="adm-titel">${tk.nummer} ${tk.betreff}${ticketPille(tk.status)}</h2>${statuszeilen()}
    ${fakten([['adm_ziel', tk.mail ? `${tk.konto}, ${tk.mail}` : tk.konto],
      ['adm_t_inhaber', tk.inhaber || t('adm_t_niemand')], ['adm_t_sprache', sprache],
      ['adm_t_geaendert', zeitpunkt(tk.geaendert)]])}
    ${aktionsZeile(tk)}
    <div class="abschnitt" data-schluessel="verlauf"><h3>${t('adm_verlauf')}</h3>${eintraege}</div>
    <div class="abschnitt" data-schluessel="antwort">${antwortTeil(tk)}</div>`;
}

export function adminSupport() {
  return S.admin.ticket ? ticketDetail() : ticketListe();
}

function blattSchluessel() {
  const a = S.admin;
  if (a.reiter === 'konten' && a.kdetail) return 'konten:k' + ((a.kdetail.konto || {}).id ?? '');
  if (a.reiter === 'support' && a.ticket) return 'support:t' + ((a.ticket.ticket || {}).nummer ?? '');
  return a.reiter + ':liste';
}

export function zeichneAdmin() {
  if (!A.istAdmin()) {
    // The right went with an account refresh.
    S.ansicht = 'bibliothek';
    return ANSICHTEN.bibliothek ? ANSICHTEN.bibliothek() : '';
  }
  if (S.admin.reiter === 'support' && !darfSupport()) S.admin.reiter = 'konten';
  const reiter = (name, text, symbol) => html`<button type="button" role="tab" class="adm-reiter" data-tun="adm-reiter" data-wert="${name}" aria-pressed="${S.admin.reiter === name}" aria-selected="${S.admin.reiter === name}">${ikon(symbol)}<span>${t(text)}</span></button>`;
  return html`${roh(ansichtAuf('admin'))}<div class="adm-kopf kopfzeile"><h1 class="titelzeile">${t('admin')}</h1>
    <div class="adm-reiterleiste" role="tablist">${reiter('konten', 'adm_konten', 'users')}${
      darfSupport() ? reiter('support', 'adm_support', 'message') : ''}</div></div>
    <div class="blatt adm-blatt" data-schluessel="${blattSchluessel()}">${
      S.admin.reiter === 'support' ? adminSupport() : adminKonten()}</div></div>`;
}

// The staff web page -------------------------------------------------------------------------

export function zeichneDiscord() {
  return html`${roh(ansichtAuf('discord'))}<div class="adm-platzhalter"><span class="kreisel"></span></div></div>`;
}

let adminWebZuletzt = '';
let adminWebOffen = false;
let adminWebUhr = null;

function menueOffen() {
  return Boolean(S.klappe || S.zahnrad || (S.admin.stufen && S.admin.stufen.offen != null));
}

export function adminWebAbgleich() {
  const wurzel = document.documentElement;
  if (!A.darfDiscord()) {
    if (adminWebOffen) {
      adminWebOffen = false;
      adminWebZuletzt = '';
      rufe('admin_web_schliessen').catch(() => {});
    }
    wurzel.classList.remove('admin-web-offen');
    if (S.ansicht === 'discord') {
      S.ansicht = 'bibliothek';
      dienste.spaeter(zeichne, 0);
    }
    return;
  }
  const sichtbar = S.ansicht === 'discord' && !S.fenster && !menueOffen();
  wurzel.classList.toggle('admin-web-offen', sichtbar);
  let bereich = null;
  if (sichtbar) {
    const kasten = $('haupt').getBoundingClientRect();
    bereich = { x: Math.round(kasten.left), y: Math.round(kasten.top),
      b: Math.round(kasten.width), h: Math.round(kasten.height) };
  }
  const text = JSON.stringify({ sichtbar, bereich });
  if (text === adminWebZuletzt) return;
  if (!sichtbar && !adminWebOffen) return;
  adminWebZuletzt = text;
  if (sichtbar) adminWebOffen = true;
  rufe('admin_web', { sichtbar, bereich }).catch((f) => {
    // The next draw tries again.
    if (adminWebZuletzt === text) adminWebZuletzt = '';
    if (sichtbar) fehler(f);
  });
}

// Keeps the staff web page on the centre while it changes size (the side bar moving).
export function adminWebNachfuehren(ms) {
  if (!adminWebOffen) return;
  if (adminWebUhr !== null) cancelAnimationFrame(adminWebUhr);
  adminWebUhr = null;
  const ende = dienste.jetzt() + ms;
  const schritt = () => {
    adminWebUhr = null;
    adminWebAbgleich();
    if (dienste.jetzt() < ende) adminWebUhr = requestAnimationFrame(schritt);
  };
  schritt();
}

// Cascading menus ----------------------------------------------------------------------------
// A menu is an element of class `stufen` with `data-stufen` (its id) holding its button
// (data-tun "stufen", data-wert the id) and, while open, its list (class `stufen-liste`) of
// items (data-tun "stufen-wahl", data-wert "action|value" of the action the item runs).

function stufen() {
  if (!S.admin.stufen) S.admin.stufen = { offen: null };
  return S.admin.stufen;
}

function menueElement(id) {
  return Array.from(document.querySelectorAll('.stufen[data-stufen]'))
    .find((element) => element.getAttribute('data-stufen') === id) || null;
}

export function stufenZu(fokus) {
  const id = stufen().offen;
  stufen().offen = null;
  zeichne();
  if (fokus && id !== null) {
    const knopf = menueElement(id) && menueElement(id).querySelector('[data-tun="stufen"]');
    if (knopf) knopf.focus();
  }
}

function eintraege(menue) {
  return Array.from(menue.querySelectorAll('.stufen-liste [data-tun="stufen-wahl"]'))
    .filter((element) => !element.disabled);
}

export function stufenTaste(ereignis) {
  const menue = ereignis.target instanceof Element ? ereignis.target.closest('.stufen') : null;
  if (!menue) return false;
  const id = menue.getAttribute('data-stufen');
  const offen = stufen().offen === id;
  const liste = eintraege(menue);
  const i = liste.indexOf(ereignis.target);
  const fokus = (n) => {
    if (liste.length) liste[(n + liste.length) % liste.length].focus();
  };
  switch (ereignis.key) {
    case 'Escape':
      if (!offen) return false;
      ereignis.preventDefault();
      stufenZu(true);
      return true;
    case 'ArrowDown':
    case 'ArrowUp': {
      ereignis.preventDefault();
      const vor = ereignis.key === 'ArrowDown';
      if (!offen) {
        stufen().offen = id;
        zeichne();
        const neu = eintraege(menueElement(id) || menue);
        if (neu.length) neu[vor ? 0 : neu.length - 1].focus();
        return true;
      }
      fokus(i < 0 ? (vor ? 0 : -1) : i + (vor ? 1 : -1));
      return true;
    }
    case 'Home':
    case 'End':
      if (!offen) return false;
      ereignis.preventDefault();
      fokus(ereignis.key === 'Home' ? 0 : -1);
      return true;
    case 'Tab':
      // Leaving the menu by Tab closes it; the focus moves on as usual.
      if (offen) {
        stufen().offen = null;
        zeichne();
      }
      return false;
    default:
      return false;
  }
}

// After each draw: `aria-expanded` of every menu button, and the open list inside the window.
export function stufenNachziehen() {
  const offen = stufen().offen;
  for (const menue of document.querySelectorAll('.stufen[data-stufen]')) {
    const id = menue.getAttribute('data-stufen');
    const knopf = menue.querySelector('[data-tun="stufen"]');
    if (knopf) knopf.setAttribute('aria-expanded', String(id === offen));
    const liste = menue.querySelector('.stufen-liste');
    if (!liste) continue;
    liste.style.transform = '';
    if (id !== offen) continue;
    const kasten = liste.getBoundingClientRect();
    const breite = document.documentElement.clientWidth || window.innerWidth;
    const hoehe = document.documentElement.clientHeight || window.innerHeight;
    const dx = kasten.right > breite ? Math.max(breite - kasten.right, -kasten.left) : 0;
    const dy = kasten.bottom > hoehe ? Math.max(hoehe - kasten.bottom, -kasten.top) : 0;
    if (dx || dy) liste.style.transform = `translate(${Math.round(dx)}px, ${Math.round(dy)}px)`;
  }
}

// Focus leaving an open menu closes it without moving the focus back.
function fokusWeg(ereignis) {
  const id = stufen().offen;
  if (id === null || !(ereignis.target instanceof Element)) return;
  const menue = ereignis.target.closest('.stufen');
  if (!menue || menue.getAttribute('data-stufen') !== id) return;
  const neu = ereignis.relatedTarget;
  if (neu instanceof Element && menue.contains(neu)) return;
  if (neu === null || neu === undefined) return; // a click on empty space: the click decides
  stufenZu(false);
}

// Actions and forms --------------------------------------------------------------------------

const adminTun = {
  'adm-reiter'(wert) {
    if (wert !== 'konten' && wert !== 'support') return;
    if (wert === 'support' && !darfSupport()) return;
    Object.assign(S.admin, { reiter: wert, meldung: null, fehler: null, kdetail: null, ticket: null });
    zeichne();
    reiterLaden();
  },
  'adm-konto'(wert) {
    return adminKonto(wert);
  },
  'adm-konto-zu'() {
    S.admin.kdetail = null;
    zeichne();
    if (S.admin.liste === null) kontenLaden();
  },
  async 'adm-launcher-ab'(wert) {
    const d = S.admin.kdetail;
    if (!d || !d.konto) return;
    const id = d.konto.id;
    const antwort = await adminRuf('konten/' + Number(id) + '/launcher_ab', { geraet: String(wert) });
    if (antwort !== null) await adminKonto(id);
  },
  'adm-tstatus'(wert) {
    S.admin.tstatus = wert || '';
    zeichne();
    return adminTickets();
  },
  'adm-ticket'(wert) {
    return adminTicket(wert);
  },
  'adm-ticket-zu'() {
    S.admin.ticket = null;
    zeichne();
    return adminTickets();
  },
  async 'adm-t-aktion'(wert) {
    const d = S.admin.ticket;
    if (!d || !d.ticket) return;
    const teile = String(wert).split(':');
    const felder = { aktion: teile[0] };
    if (teile.length > 1) felder.status = teile.slice(1).join(':');
    if (felder.aktion === 'uebernehmen' || felder.aktion === 'sprache') {
      const wahl = $('haupt').querySelector('.adm-aktionen select[name="sprache"]');
      felder.sprache = wahl ? wahl.value : 'de';
    }
    const antwort = await adminRuf('tickets/' + Number(d.ticket.id) + '/aktion', felder);
    if (antwort !== null) ticketZeigen(antwort);
  },
  async 'adm-anhang'(wert) {
    try {
      await rufe('admin_anhang', { kennung: wert });
    } catch (f) {
      if (f && f.code === 'anmeldung') A.abgelaufen();
      else melde(fehlertext(f), 'fehler');
    }
  },
  stufen(wert) {
    stufen().offen = stufen().offen === wert ? null : wert;
    zeichne();
  },
  'stufen-wahl'(wert) {
    const text = String(wert ?? '');
    const strich = text.indexOf('|');
    const name = strich < 0 ? text : text.slice(0, strich);
    stufenZu(true);
    if (Object.hasOwn(aktionen, name)) aktionen[name](strich < 0 ? undefined : text.slice(strich + 1));
  },
};

function suche(feld) {
  return String(feld.get('q') ?? '').trim();
}

const adminFormulare = {
  'adm-konten'(daten) {
    S.admin.lq = suche(daten);
    return kontenLaden();
  },
  // The list form of the accounts tab under its other name.
  'adm-liste'(daten) {
    S.admin.lq = suche(daten);
    return kontenLaden();
  },
  'adm-tsuche'(daten) {
    S.admin.tq = suche(daten);
    return adminTickets();
  },
  async 'adm-antwort'(daten, form, knopf) {
    const d = S.admin.ticket;
    if (!d || !d.ticket) return;
    // The pressed button names the action; the form data leave it out.
    const aktion = knopf && knopf.value === 'notiz' ? 'notiz' : 'antworten';
    const antwort = await adminRuf('tickets/' + Number(d.ticket.id) + '/aktion',
      { aktion, text: String(daten.get('text') ?? '') });
    if (antwort === null) return;
    form.reset();
    ticketZeigen(antwort);
  },
};

export default {
  name: 'admin',
  ansichten: { admin: zeichneAdmin, discord: zeichneDiscord },
  tun: adminTun,
  formulare: adminFormulare,
  bietet: { adminOeffnen, adminWebAbgleich, adminWebNachfuehren, stufenTaste, stufenZu },
  hoerer: [{ schritt: HOERER_SCHRITTE.stufen, ziel: 'document', typ: 'focusout', handler: fokusWeg }],
  nachZeichnen: { adminWeb: adminWebAbgleich, stufen: stufenNachziehen },
};
