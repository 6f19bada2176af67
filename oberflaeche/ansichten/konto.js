// The account in the page: the header's account area, the sign in dialog, account and
// catalogue loads, expiry and sign out.
import { S } from '../zustand.js';
import { html, ikon } from '../grundlagen.js';
import { t } from '../texte.js';
import { zeichne } from '../zeichnen.js';
import { fehler, fehlertext, melde } from '../dialoge.js';
import { HOERER_SCHRITTE } from '../start.js';
import { dienste, rufe } from '../schnittstelle.js';
import { A } from '../anschluesse.js';

// The least time since the last account load began before the window's focus reloads it.
const KONTO_FRIST = 60000;

export function istAdmin() {
  return Boolean(S.angemeldet && S.konto && S.konto.admin);
}

export function darfDiscord() {
  return Boolean(S.angemeldet && S.konto && S.konto.discord);
}

// The page addresses of the current language: the account's, else the server status's.
export function links() {
  const quelle = (S.konto && S.konto.links) || (S.server && S.server.links);
  const eintrag = quelle && quelle[S.sprache];
  return eintrag && typeof eintrag === 'object' ? eintrag : {};
}

function designKnopfText() {
  return t(S.dunkel ? 'design_hell' : 'design_dunkel');
}

// The header's account area: the account menu, or the theme and sign in buttons.
export function kontoBereich() {
  if (!S.angemeldet) {
    return html`<button type="button" class="symbolknopf rahmen-symbol" data-tun="design" title="${designKnopfText()}" aria-label="${designKnopfText()}">${ikon(S.dunkel ? 'sun' : 'moon')}</button>
      <button type="button" class="knopf rahmen-knopf" data-tun="anmelden">${ikon('user')}<span>${t('anmelden')}</span></button>`;
  }
  const update = A.updateDa();
  const punkt = update ? html`<i class="update-punkt" title="${t('upd_menue', { v: update })}"></i>` : '';
  const knopf = html`<button type="button" class="knopf rahmen-knopf" data-tun="klappe" aria-haspopup="menu" aria-expanded="${Boolean(S.klappe)}">${
    ikon('user')}<span>${t('mein_konto')}</span>${ikon('chevron-down', 'sym-klein')}${punkt}</button>`;
  if (!S.klappe) return html`<div class="konto">${knopf}</div>`;
  const kopf = S.konto
    ? html`<div class="klappe-kopf"><strong>${S.konto.name || S.konto.vorname}</strong><span>${S.konto.mail}</span></div>`
    : '';
  const neu = update
    ? html`<button type="button" role="menuitem" class="klappe-update" data-tun="update-fragen">${ikon('download')}<span>${t('upd_menue', { v: update })}</span></button>`
    : '';
  return html`<div class="konto">${knopf}<div class="klappe" role="menu">${kopf}${neu}
    <button type="button" role="menuitem" data-tun="seite" data-wert="profil">${ikon('settings')}<span>${t('profil')}</span><span class="rechts" title="${t('neuer_tab')}">${ikon('external-link')}</span></button>
    <button type="button" role="menuitem" data-tun="design">${ikon(S.dunkel ? 'sun' : 'moon')}<span>${designKnopfText()}</span></button><hr>
    <button type="button" role="menuitem" data-tun="abmelden">${ikon('logout')}<span>${t('abmelden')}</span></button></div></div>`;
}

// What the library shows while nobody is signed in.
export function abgemeldetBlock() {
  return html`<div class="leerstand"><div><h2>${t('abgemeldet_titel')}</h2><p>${t('abgemeldet_text')}</p>
    <div class="knoepfe"><button type="button" class="knopf knopf-dunkel knopf-gross" data-tun="anmelden">${t('anmelden')}</button></div></div></div>`;
}

// A browser sign in way stays open until the server status says false for it.
function anbieterKnopf(weg, innen) {
  const zu = Boolean(S.server && S.server[weg] === false);
  return html`<button type="button" class="anbieter-${weg}" data-tun="browser" data-wert="${weg}"${
    zu ? html` disabled title="${t('an_nicht_frei')}"` : ''}>${innen}</button>`;
}

// The body of the dialog "anmelden": the form, or the wait for the system browser.
export function anmeldenInnen(f, { zu, zeilen }) {
  if (f.browser) {
    return html`<h2>${t('an_browser_titel')}</h2><div class="warten"><i class="kreisel"></i><p>${t('an_browser_text')}</p></div>
      <div class="knoepfe"><button type="button" class="knopf" data-tun="browser-abbrechen">${t('abbrechen')}</button></div>`;
  }
  return html`${zu}<h2>${t('an_titel')}</h2>${f.hinweis ? html`<p class="warnung">${f.hinweis}</p>` : ''}
    <form data-form="anmelden"><label><span>${t('an_mail')}</span><input class="feld" type="email" name="mail" autocomplete="username" required maxlength="190" value="${f.mail || ''}"></label>
    <label><span>${t('an_passwort')}</span><input class="feld" type="password" name="passwort" autocomplete="current-password" required></label>
    ${zeilen}<button type="submit" class="knopf knopf-dunkel knopf-breit"${f.laeuft ? html` disabled` : ''}>${t('an_knopf')}</button></form>
    <p class="vergessen"><button type="button" class="linkknopf" data-tun="seite" data-wert="passwort">${t('an_vergessen')}${ikon('external-link', 'sym-klein')}</button></p>
    <div class="oder">${t('an_oder')}</div><div class="anbieter">${
      anbieterKnopf('steam', html`<span class="feld-steam"><img src="assets/steam-symbol.svg" alt=""></span><span class="text">${t('an_steam')}</span>`)}${
      anbieterKnopf('google', html`<img src="assets/google-g.svg" alt="" width="20" height="20"><span>${t('an_google')}</span>`)}</div>
    <p class="klein neu-konto">${t('an_neu')} <button type="button" class="linkknopf" data-tun="seite" data-wert="registrieren">${t('an_anlegen')}${ikon('external-link', 'sym-klein')}</button></p>`;
}

// Refreshes the account; without `nurKonto` the library follows. Resolves true when the
// library was loaded, so the refresh button knows when it has to stop turning itself.
export async function ladeKonto(nurKonto) {
  S.kontoZeit = dienste.jetzt();
  let antwort;
  try {
    antwort = await rufe('konto');
  } catch (f) {
    fehler(f);
    return false;
  }
  antwort = antwort && typeof antwort === 'object' ? antwort : {};
  S.angemeldet = Boolean(antwort.angemeldet);
  S.konto = antwort.konto === undefined ? null : antwort.konto;
  // Only a fresh library load clears the note: it speaks of the library that is shown.
  if (antwort.offline === true) S.offline = true;
  if (antwort.abgelaufen === true) {
    abgelaufen();
    return false;
  }
  if ((S.ansicht === 'admin' && !istAdmin()) || (S.ansicht === 'beta' && !A.darfBeta())) {
    S.ansicht = 'bibliothek';
  }
  zeichne();
  let bibliothek = false;
  if (S.angemeldet && !nurKonto) {
    await A.ladeBibliothek(true);
    bibliothek = true;
  }
  if (S.angemeldet) A.ladeSupport(true);
  return bibliothek;
}

export async function ladeKatalog() {
  try {
    const antwort = await rufe('katalog');
    const katalog = antwort && typeof antwort === 'object' ? antwort.katalog : null;
    const produkte = katalog && Array.isArray(katalog.produkte) ? katalog.produkte : [];
    // Own data properties only, whatever ids the server sends.
    S.katalog = Object.fromEntries(produkte
      .filter((p) => p && typeof p === 'object')
      .map((p) => [p.id, p]));
    const server = String(S.start.server);
    // Against the loopback test server the images always come from that server.
    S.server_wurzel = katalog && typeof katalog.wurzel === 'string' && katalog.wurzel &&
      !server.startsWith('http://127.0.0.1') ? katalog.wurzel : server + '/';
    S.katalogFehlt = false;
  } catch {
    S.katalogFehlt = true;
  }
  zeichne();
}

// The refresh button of the library.
export async function neuLaden() {
  S.laedt = true;
  zeichne();
  rufe('server_stand').then((stand) => {
    S.server = stand;
    zeichne();
    A.spielStandLaden();
  }, () => {});
  A.ooStandLaden();
  ladeKatalog();
  if (S.angemeldet && await ladeKonto()) return;
  S.laedt = false;
  zeichne();
}

// What belongs to an account goes when another one signs in, when it signs out or expires.
function kontoStandLeeren() {
  A.supportLeeren();
  A.shopKontoLeeren();
}

function abgemeldetZeigen() {
  S.angemeldet = false;
  S.konto = null;
  S.klappe = false;
  S.inhalte = [];
  S.geladen = false;
  S.ansicht = 'bibliothek';
  S.detail = null;
}

export async function nachAnmeldung(konto) {
  kontoStandLeeren();
  S.konto = konto === undefined ? null : konto;
  S.angemeldet = true;
  S.fenster = null;
  zeichne();
  await A.ladeBibliothek(false);
  ladeKonto(true);
  if (S.shop.nachAnmeldung) {
    S.shop.nachAnmeldung = false;
    S.ansicht = 'shop';
    S.shop.seite = 'kasse';
    A.ladeKasse();
  }
}

// The core has already forgotten the sign in; the page follows and asks for a new one.
export function abgelaufen() {
  kontoStandLeeren();
  abgemeldetZeigen();
  S.fenster = { art: 'anmelden', hinweis: t('an_abgelaufen') };
  zeichne();
}

// Codes that the core itself gives a failed sign in; every other code comes from the server,
// whose own wording of the refusal the dialog shows.
const KERN_CODES = new Set([
  'abgebrochen', 'anmeldung', 'browser', 'browser_zeit', 'daten', 'datei', 'intern', 'netz',
  'server', 'tresor',
]);

function anmeldeFehlertext(f) {
  if (f && typeof f === 'object' && typeof f.text === 'string' && f.text !== '' &&
      !KERN_CODES.has(String(f.code))) {
    return f.text;
  }
  return fehlertext(f);
}

export async function anmeldenAbsenden(daten) {
  const mail = String(daten.get('mail') ?? '');
  const passwort = String(daten.get('passwort') ?? '');
  S.fenster = { art: 'anmelden', mail, laeuft: true, gezeichnet: true };
  zeichne();
  let konto;
  try {
    konto = await rufe('anmelden', { mail, passwort });
  } catch (f) {
    S.fenster = { art: 'anmelden', mail, fehler: anmeldeFehlertext(f) };
    zeichne();
    const feld = document.querySelector('#fenster [data-form="anmelden"] [name="passwort"]');
    if (feld) {
      feld.value = '';
      feld.focus();
    }
    return;
  }
  await nachAnmeldung(konto);
}

async function browserAnmelden(weg) {
  const warten = { art: 'anmelden', browser: weg };
  S.fenster = warten;
  zeichne();
  let konto;
  try {
    konto = await rufe('anmelden_browser', { weg });
  } catch (f) {
    // A newer sign in that replaced this wait keeps its own dialog.
    if (S.fenster !== warten) return;
    S.fenster = { art: 'anmelden', fehler: f && f.code === 'abgebrochen' ? '' : anmeldeFehlertext(f) };
    zeichne();
    return;
  }
  await nachAnmeldung(konto);
}

async function abmelden() {
  S.klappe = false;
  zeichne();
  let fehlschlag = null;
  try {
    await rufe('abmelden');
  } catch (f) {
    // The local sign out happens all the same; the user hears that a stored sign in remains.
    fehlschlag = f === undefined || f === null ? {} : f;
  }
  kontoStandLeeren();
  A.kasseUhrStoppen();
  rufe('kasse_fenster', { aktion: 'zu' }).catch(() => {});
  abgemeldetZeigen();
  zeichne();
  if (fehlschlag) {
    melde(fehlschlag.code === 'tresor' ? t('abmelden_tresor') : fehlertext(fehlschlag), 'fehler');
  }
}

// The window came back to the front: a signed in account older than a minute is refreshed.
function kontoBeiFokus() {
  if (S.angemeldet && dienste.jetzt() - S.kontoZeit > KONTO_FRIST) ladeKonto(true);
}

export default {
  name: 'konto',
  tun: {
    anmelden() {
      S.fenster = { art: 'anmelden' };
      zeichne();
    },
    browser(wert) {
      return browserAnmelden(wert);
    },
    'browser-abbrechen'() {
      // The waiting sign in then ends with "abgebrochen" and returns to the form.
      rufe('anmelden_abbrechen').catch(() => {});
    },
    abmelden() {
      return abmelden();
    },
  },
  formulare: {
    anmelden: (daten) => anmeldenAbsenden(daten),
  },
  fenster: { anmelden: anmeldenInnen },
  bietet: {
    abgelaufen, abgemeldetBlock, darfDiscord, istAdmin, kontoBereich, ladeKatalog, ladeKonto, links,
    neuLaden,
  },
  hoerer: [{ schritt: HOERER_SCHRITTE.konto, ziel: 'window', typ: 'focus', handler: kontoBeiFokus }],
};
