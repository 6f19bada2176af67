// The front end's program: one closed unit in strict mode. It keeps the whole page state in `S`,
// rebuilds each region of the page as HTML text from it at every change and talks to the core
// only through the shell's page interface. Each subsystem keeps to its own section below.
(function () {
'use strict';

// ---------------------------------------------------------------------------------------------
// The shell's page interface
// ---------------------------------------------------------------------------------------------
// The app shell installs one global object, `huelle`, in the page:
//   huelle.befehl(name, argumente) -> promise of the command's JSON answer; rejects with the
//                                     error record {code, text, wert}
//   huelle.hoeren(name, handler)   -> handler(payload) for every event of that name
//   huelle.fenster()               -> the current window: istMaximiert(), minimieren(),
//                                     maximierenUmschalten(), schliessen(), each a promise
// Elements with the attribute data-fenster-ziehen drag the window when pressed on themselves.

const ZIEHEN = 'data-fenster-ziehen';

function huelle() {
  return globalThis.huelle;
}

// The current window, or null when the shell gives none; window calls then do nothing.
function fensterGriff() {
  const schale = huelle();
  if (!schale || typeof schale.fenster !== 'function') return null;
  try {
    return schale.fenster() || null;
  } catch {
    return null;
  }
}

// Runs one window operation; its failures are silent.
function fensterTun(operation) {
  const griff = fensterGriff();
  if (!griff || typeof griff[operation] !== 'function') return Promise.resolve();
  return Promise.resolve().then(() => griff[operation]()).catch(() => {});
}

// ---------------------------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------------------------

const S = {
  sprache: 'de',
  ansicht: 'bibliothek',
  detail: null,
  start: null,
  konto: null,
  angemeldet: false,
  inhalte: [],
  geladen: false,
  offline: false,
  katalog: {},
  server: null,
  klappe: false,
  zahnrad: false,
  laedt: false,
  fenster: null,
  funde: null,
  update: null,
  eingeklappt: false,
  wahl: {},
  repariert: {},
  kontoZeit: 0,
  admin: {
    reiter: 'konten', meldung: null, fehler: null, liste: null, lq: '', kdetail: null,
    tickets: null, tstatus: '', tq: '', ticket: null, ich: '',
  },
  dunkel: false,
  support: {
    liste: null, grenzen: null, ticket: null, neu: null, dateien: [], fehler: null,
    gelesen: null, gemeldet: {},
  },
  suche: { bibliothek: '', shop: '' },
  shop: {
    preise: null, filter: 'alle', seite: 'liste', detail: null, korb: [], kasse: null,
    kfehler: null, sendet: false, laedt: false, zahlung: null, danke: null,
    bestellungen: null, bestellung: null, nachAnmeldung: false,
  },
  oo: {
    stand: null, phase: null, geladen: 0, gesamt: 0, fehler: null, fertig: null,
    fertigWeg: false, neueste: null, sucht: false,
  },
  ooServer: false,
  spiel: null,
  // The beta area puts its initial state here when its section runs.
  beta: null,
};

// ---------------------------------------------------------------------------------------------
// Basics used by every view
// ---------------------------------------------------------------------------------------------

function $(id) {
  return document.getElementById(id);
}

const HTML_ZEICHEN = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

// Any value as HTML text; null and undefined give the empty text.
function h(wert) {
  if (wert === null || wert === undefined) return '';
  return String(wert).replace(/[&<>"']/g, (z) => HTML_ZEICHEN[z]);
}

// Catalogue text: escaped, with **runs** shown bold.
function fett(text) {
  return h(text).replace(/\*\*([\s\S]+?)\*\*/g, '<strong>$1</strong>');
}

// An inline icon of the icon table; a name missing from it gives an empty icon.
function sym(name, klasse) {
  const inhalt = Object.hasOwn(SYMBOLE, name) ? SYMBOLE[name] : '';
  const klassen = klasse ? 'sym ' + h(klasse) : 'sym';
  return `<svg class="${klassen}" viewBox="0 0 24 24" aria-hidden="true">${inhalt}</svg>`;
}

// Every call of the core goes through here.
function rufe(befehl, werte) {
  return huelle().befehl(befehl, werte === undefined || werte === null ? {} : werte);
}

function inhalt(karte) {
  return S.inhalte.find((eintrag) => eintrag.karte === karte);
}

// Opening tag of a view container; the view closes it itself.
function ansichtAuf(schluessel) {
  return `<div class="ansicht" data-schluessel="${h(schluessel)}">`;
}

// ---------------------------------------------------------------------------------------------
// Texts and the language's forms of numbers, sizes and dates
// ---------------------------------------------------------------------------------------------

function englisch() {
  return S.sprache === 'en';
}

// The text of `name` in the current language, else in German, else the key itself; with
// `werte`, every {platzhalter} is filled literally (missing and null values give nothing).
function t(name, werte) {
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
function zwei(w) {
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

function zahl(n, stellen) {
  return zahlFormat(stellen).format(n);
}

const KIB = 1024;
const MIB = 1048576;
const GIB = 1073741824;

// A byte count in KB, MB or GB (powers of 1024); never less than 1 KB.
function groesse(b) {
  if (b === undefined || b === null) return '';
  if (b >= GIB) return zahl(b / GIB, 1) + ' GB';
  if (b >= MIB) return zahl(b / MIB, b >= 100 * MIB ? 0 : 1) + ' MB';
  return zahl(Math.max(1, Math.round(b / KIB)), 0) + ' KB';
}

// A time in seconds since 1970 as the local date; 0 and missing give nothing.
function datum(sek) {
  if (!sek) return '';
  const schluessel = `datum|${S.sprache}`;
  let format = formate.get(schluessel);
  if (!format) {
    format = new Intl.DateTimeFormat(englisch() ? 'en-GB' : 'de-DE', {
      day: '2-digit', month: '2-digit', year: 'numeric',
    });
    formate.set(schluessel, format);
  }
  return format.format(new Date(sek * 1000));
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------
// For now a region whose text changed is rebuilt from the parsed text; keeping matched
// elements, focus, input and motion across draws comes with the reconciling renderer.

const WEICH = 'cubic-bezier(.2, .7, .2, 1)';
const gezeichnet = new WeakMap();

function ruhig() {
  const frage = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)');
  return Boolean(frage && frage.matches);
}

function anim(element, bilder, dauer, weiter) {
  if (typeof element.animate !== 'function') return null;
  return element.animate(bilder, Object.assign({ duration: dauer, easing: WEICH }, weiter));
}

function abgleichen(element, text) {
  if (gezeichnet.get(element) === text) return;
  gezeichnet.set(element, text);
  const vorlage = document.createElement('template');
  vorlage.innerHTML = text;
  element.replaceChildren(vorlage.content);
}

function hoehe(element) {
  return element ? { element, hoehe: element.getBoundingClientRect().height } : undefined;
}

// Smooths a box's change of height over 200 ms; 3 px or more only, nothing under reduced motion.
function hoeheGlaetten(vorher, element) {
  if (!vorher || !element || !element.isConnected || ruhig()) return;
  const neu = element.getBoundingClientRect().height;
  if (Math.abs(neu - vorher.hoehe) < 3) return;
  const lauf = anim(element, [{ height: vorher.hoehe + 'px' }, { height: neu + 'px' }], 200);
  if (!lauf) return;
  const ueberlauf = element.style.overflow;
  element.style.overflow = 'hidden';
  const ende = () => { element.style.overflow = ueberlauf; };
  lauf.addEventListener('finish', ende);
  lauf.addEventListener('cancel', ende);
}

function zeichne() {
  zeichneSofort();
}

function zeichneSofort() {
  const wurzel = document.documentElement;
  wurzel.lang = S.sprache;
  if (S.dunkel) wurzel.setAttribute('data-rahmen', 'dunkel');
  else wurzel.removeAttribute('data-rahmen');
  zeichneKopf();
  zeichneLeiste();
  zeichneHaupt();
  zeichneFenster();
}

// ---------------------------------------------------------------------------------------------
// Frame: header, side bar, footer and the centre's views
// ---------------------------------------------------------------------------------------------

// The views of the centre; any other value of `S.ansicht` draws the library.
const ANSICHTEN = {
  bibliothek: zeichneBibliothek,
};

function zeichneKopf() {
  abgleichen($('kopf'), sprachwahl() + kontoBereich() + fensterKnoepfe());
}

function sprachwahl() {
  const knopf = (wert, kuerzel, titel) =>
    `<button type="button" data-tun="sprache" data-wert="${wert}" ` +
    `aria-pressed="${S.sprache === wert}" title="${h(t(titel))}">${kuerzel}</button>`;
  return `<div class="sprachwahl" role="group" aria-label="${h(t('sprache'))}">` +
    knopf('de', 'DE', 'deutsch') + knopf('en', 'EN', 'englisch') + '</div>';
}

const GLYPHE_MIN = 'M0 5.5h10';
const GLYPHE_MAX = 'M.5 .5h9v9h-9z';
const GLYPHE_WIEDER = 'M.5 2.5h7v7h-7z M2.5 2.5v-2h7v7h-2';
const GLYPHE_ZU = 'M.5 .5l9 9M9.5 .5l-9 9';

function fensterKnoepfe() {
  const knopf = (klasse, tun, text, pfad) =>
    `<button type="button"${klasse ? ` class="${klasse}"` : ''} data-tun="${tun}" ` +
    `title="${h(t(text))}" aria-label="${h(t(text))}">` +
    `<svg viewBox="0 0 10 10" aria-hidden="true"><path d="${pfad}"/></svg></button>`;
  return '<div class="fenster-knoepfe">' +
    knopf('', 'fenster-min', 'fenster_min', GLYPHE_MIN) +
    (S.maximiert
      ? knopf('', 'fenster-max', 'fenster_wieder', GLYPHE_WIEDER)
      : knopf('', 'fenster-max', 'fenster_max', GLYPHE_MAX)) +
    knopf('schliessen', 'fenster-zu', 'fenster_zu', GLYPHE_ZU) +
    '</div>';
}

function leistenEintraege() {
  return [
    { ansicht: 'bibliothek', symbol: 'disc', text: t('bibliothek'), da: true },
    { ansicht: 'support', symbol: 'lifebuoy', text: t('sup_titel'), da: S.angemeldet,
      zahl: S.angemeldet ? supportNeu() : 0 },
    { ansicht: 'admin', symbol: 'shield-check', text: t('admin'), da: istAdmin() },
    { ansicht: 'discord', symbol: 'brand-discord', text: 'Discord', da: darfDiscord() },
    { ansicht: 'beta', symbol: 'flask', text: 'Beta', da: darfBeta() },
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

function zeichneLeiste() {
  $('app').classList.toggle('eingeklappt', Boolean(S.eingeklappt));

  const umschalter = S.eingeklappt ? 'leiste_aus' : 'leiste_ein';
  let text = `<button type="button" data-tun="leiste" title="${h(t(umschalter))}" ` +
    `aria-label="${h(t(umschalter))}">` +
    sym(S.eingeklappt ? 'layout-sidebar-left-expand' : 'layout-sidebar-left-collapse') +
    '<span></span></button><div class="trenner"></div>';
  for (const eintrag of leistenEintraege()) {
    const marke = eintrag.zahl > 0
      ? `<i class="neu-zahl" aria-label="${h(t('sup_neue_antwort'))}">${h(eintrag.zahl)}</i>` : '';
    text += `<button type="button" data-schluessel="${eintrag.ansicht}" ` +
      `data-wert="${eintrag.ansicht}" data-tun="ansicht" title="${h(eintrag.text)}"` +
      (istAktuell(eintrag.ansicht) ? ' aria-current="page"' : '') + '>' +
      sym(eintrag.symbol) + `<span>${h(eintrag.text)}</span>${marke}</button>`;
  }
  abgleichen($('leiste'), text);

  abgleichen($('fuss'), S.offline
    ? `<div class="fuss-text">${sym('wifi-off')}<span>${h(t('offline'))}</span></div>` : '');
}

let hauptZuletzt = null;

function zeichneHaupt() {
  const zeichner = Object.hasOwn(ANSICHTEN, S.ansicht)
    ? ANSICHTEN[S.ansicht] : ANSICHTEN.bibliothek;
  const text = zeichner();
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
async function maxPruefen() {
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

// ---------------------------------------------------------------------------------------------
// Account in the header
// ---------------------------------------------------------------------------------------------

function istAdmin() {
  return Boolean(S.angemeldet && S.konto && S.konto.admin);
}

function darfDiscord() {
  return Boolean(S.angemeldet && S.konto && S.konto.discord);
}

// The page addresses of the current language: the account's, else the server status's.
function links() {
  const quelle = (S.konto && S.konto.links) || (S.server && S.server.links);
  const eintrag = quelle && quelle[S.sprache];
  return eintrag && typeof eintrag === 'object' ? eintrag : {};
}

function designKnopfText() {
  return t(S.dunkel ? 'design_hell' : 'design_dunkel');
}

function kontoBereich() {
  if (!S.angemeldet) {
    return `<button type="button" class="symbolknopf rahmen-symbol" data-tun="design" ` +
      `title="${h(designKnopfText())}" aria-label="${h(designKnopfText())}">` +
      sym(S.dunkel ? 'sun' : 'moon') + '</button>' +
      `<button type="button" class="knopf rahmen-knopf" data-tun="anmelden">${sym('user')}` +
      `<span>${h(t('anmelden'))}</span></button>`;
  }
  let text = '<div class="konto">' +
    `<button type="button" class="knopf rahmen-knopf" data-tun="klappe" aria-haspopup="menu" ` +
    `aria-expanded="${Boolean(S.klappe)}">${sym('user')}<span>${h(t('mein_konto'))}</span>` +
    sym('chevron-down', 'sym-klein') + '</button>';
  if (S.klappe) {
    text += '<div class="klappe" role="menu">';
    if (S.konto) {
      text += `<div class="klappe-kopf"><strong>${h(S.konto.name || S.konto.vorname)}</strong>` +
        `<span>${h(S.konto.mail)}</span></div>`;
    }
    text += `<button type="button" role="menuitem" data-tun="seite" data-wert="profil">` +
      `${sym('settings')}<span>${h(t('profil'))}</span>` +
      `<span class="rechts" title="${h(t('neuer_tab'))}">${sym('external-link')}</span></button>` +
      `<button type="button" role="menuitem" data-tun="design">${sym(S.dunkel ? 'sun' : 'moon')}` +
      `<span>${h(designKnopfText())}</span></button><hr>` +
      `<button type="button" role="menuitem" data-tun="abmelden">${sym('logout')}` +
      `<span>${h(t('abmelden'))}</span></button></div>`;
  }
  return text + '</div>';
}

// ---------------------------------------------------------------------------------------------
// Support and beta: what the side bar shows of them
// ---------------------------------------------------------------------------------------------

// A ticket row has an unread staff reply once the memory of read replies is loaded.
function ungelesen(zeile) {
  const gelesen = S.support.gelesen;
  if (!gelesen || !zeile.letzte_antwort) return false;
  const gesehen = Object.hasOwn(gelesen, zeile.id) ? gelesen[zeile.id] : 0;
  return zeile.letzte_antwort > (gesehen || 0);
}

function supportNeu() {
  return (S.support.liste || []).filter(ungelesen).length;
}

function darfBeta() {
  return Boolean(S.angemeldet && S.konto && S.konto.beta);
}

// ---------------------------------------------------------------------------------------------
// Library
// ---------------------------------------------------------------------------------------------
// The signed out library; the tiles of a signed in customer come with the library's section.

function zeichneBibliothek() {
  let text = ansichtAuf('bibliothek') + '</div>';
  if (!S.angemeldet) {
    text += '<div class="leerstand"><div>' +
      `<h2>${h(t('abgemeldet_titel'))}</h2><p>${h(t('abgemeldet_text'))}</p>` +
      '<div class="knoepfe"><button type="button" class="knopf knopf-dunkel knopf-gross" ' +
      `data-tun="anmelden">${h(t('anmelden'))}</button></div></div></div>`;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// Dialogs and messages
// ---------------------------------------------------------------------------------------------
// The dialog layer stays empty until the dialog kinds arrive with their features.

function zeichneFenster() {
  abgleichen($('fenster'), '');
}

const MELDUNG_ARTEN = {
  fehler: { symbol: 'alert-triangle', dauer: 9000 },
  gut: { symbol: 'circle-check', dauer: 5000 },
};
const MELDUNG_SCHLICHT = { symbol: 'info-circle', dauer: 5000 };

// Shows a short message at the bottom right: kind "fehler", "gut" or none.
function melde(text, art) {
  const form = Object.hasOwn(MELDUNG_ARTEN, art) ? MELDUNG_ARTEN[art] : MELDUNG_SCHLICHT;
  const meldung = document.createElement('div');
  meldung.className = form === MELDUNG_SCHLICHT ? 'meldung' : 'meldung ' + art;
  meldung.innerHTML = sym(form.symbol) + `<span>${h(text)}</span>`;
  $('meldungen').appendChild(meldung);
  setTimeout(() => meldung.remove(), form.dauer);
}

// Codes whose text the server words in the language of the request.
const SERVER_TEXTE = new Set([
  'falsch', 'gesperrt', 'code', 'gebremst', 'datei_fehlt', 'eingabe', 'schon_vorhanden',
  'nicht_frei', 'konto_gesperrt', 'nicht_anzeigbar', 'erstattet', 'ticket', 'kein_support',
  'bestaetigung',
]);

function fehlertext(f) {
  if (f === undefined || f === null) return t('f_allgemein');
  const record = typeof f === 'object';
  const code = record ? String(f.code) : String(f);
  const vomServer = SERVER_TEXTE.has(code) || code.startsWith('kasse_') || code.startsWith('beta_');
  if (vomServer && record && f.text) return String(f.text);
  if (code === 'platz' && record && f.wert) {
    return t('f_platz', {
      noetig: groesse(f.wert.noetig), frei: groesse(f.wert.frei), ordner: f.wert.ordner,
    });
  }
  if (Object.hasOwn(TEXTE.de, 'f_' + code)) return t('f_' + code);
  return t('f_allgemein');
}

// The standard handler of a failed command. An expired sign in shows its text until the
// account's section takes it over with the sign in dialog.
function fehler(f) {
  const code = f && typeof f === 'object' ? f.code : undefined;
  if (code === 'abgebrochen') return;
  melde(fehlertext(f), 'fehler');
}

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

// Saves a change of the settings; the page takes what the core returns, not what was asked.
async function speichern(aenderung, meldung) {
  const neu = Object.assign({}, S.start.einstellungen, aenderung);
  try {
    const antwort = await rufe('einstellungen_setzen', { neu });
    S.start.einstellungen = antwort.einstellungen;
    S.start.omsi = antwort.omsi;
    S.start.zwischen_ordner = antwort.zwischen_ordner;
    S.sprache = antwort.einstellungen.sprache;
    S.eingeklappt = Boolean(antwort.einstellungen.leiste_eingeklappt);
    S.dunkel = Boolean(antwort.einstellungen.dunkel);
    if (meldung) melde(t('ein_gespeichert'), 'gut');
  } catch (f) {
    fehler(f);
  }
  zeichne();
}

// ---------------------------------------------------------------------------------------------
// User actions and input
// ---------------------------------------------------------------------------------------------

function menuesZu() {
  S.klappe = false;
  S.zahnrad = false;
}

// Opens a page of the link table in the system browser; nothing without an address.
function oeffneSeite(name) {
  const adresse = Object.hasOwn(links(), name) ? links()[name] : null;
  if (!adresse) return;
  rufe('adresse_oeffnen', { adresse }).catch(fehler);
}

const tun = {
  ansicht(wert) {
    S.ansicht = wert;
    if (wert === 'bibliothek') S.detail = null;
    S.zahnrad = false;
    zeichne();
  },
  klappe() {
    S.klappe = !S.klappe;
    zeichne();
  },
  seite(wert) {
    S.klappe = false;
    zeichne();
    oeffneSeite(wert);
  },
  sprache(wert) {
    return speichern({ sprache: wert }, false);
  },
  design(wert) {
    S.klappe = false;
    return speichern({ dunkel: wert === undefined ? !S.dunkel : wert === 'dunkel' }, false);
  },
  leiste() {
    return speichern({ leiste_eingeklappt: !S.eingeklappt }, false);
  },
  'fenster-min'() {
    return fensterTun('minimieren');
  },
  async 'fenster-max'() {
    await fensterTun('maximierenUmschalten');
    await maxPruefen();
  },
  'fenster-zu'() {
    return fensterTun('schliessen');
  },
};

function menueOffen() {
  return Boolean(S.klappe || S.zahnrad);
}

function klick(ereignis) {
  const ziel = ereignis.target instanceof Element ? ereignis.target : null;
  const element = ziel && ziel.closest('[data-tun]');
  if (!element) {
    if (menueOffen() && !(ziel && ziel.closest('.klappe'))) {
      menuesZu();
      zeichne();
    }
    return;
  }
  if (element.disabled || element.matches(':disabled')) return;
  const name = element.getAttribute('data-tun');
  const schliesst = name !== 'klappe' && name !== 'zahnrad' && menueOffen() &&
    !element.closest('.klappe');
  if (schliesst) menuesZu();
  if (!Object.hasOwn(tun, name)) {
    if (schliesst) zeichne();
    return;
  }
  const karte = element.getAttribute('data-karte');
  tun[name](element.hasAttribute('data-wert') ? element.getAttribute('data-wert') : undefined,
    karte === null || karte === '' ? undefined : Number(karte));
}

function taste(ereignis) {
  if (ereignis.altKey && ereignis.code === 'Space') {
    ereignis.preventDefault();
    rufe('fenster_menue', { anMaus: false }).catch(() => {});
    return;
  }
  if (ereignis.key === 'Escape' && menueOffen()) {
    menuesZu();
    zeichne();
  }
}

// The web view's own menu only in fields and selectable texts; on a drag region the window's
// system menu opens at the pointer.
function kontextmenue(ereignis) {
  const ziel = ereignis.target instanceof Element ? ereignis.target : null;
  if (!(ziel && ziel.closest('input, textarea, .waehlbar'))) ereignis.preventDefault();
  if (ziel && ziel.hasAttribute(ZIEHEN)) {
    rufe('fenster_menue', { anMaus: true }).catch(() => {});
  }
}

document.addEventListener('click', klick, true);
document.addEventListener('keydown', taste);
document.addEventListener('submit', (ereignis) => ereignis.preventDefault());
document.addEventListener('contextmenu', kontextmenue);

// ---------------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------------

// A failed start shows the failure at the bottom of the window, and nothing more happens.
function startFehler(wert) {
  // A script error has no JSON form of its own; it is shown like the core's error record.
  const anzeige = Object.prototype.toString.call(wert) === '[object Error]'
    ? { code: 'intern', text: String(wert.message), wert: null }
    : wert;
  const block = document.createElement('pre');
  block.style.cssText = 'position:fixed;left:0;right:0;bottom:0;margin:0;background:#fff;' +
    'padding:12px;z-index:999;white-space:pre-wrap;font:14px/1.4 Consolas,monospace;';
  block.textContent = JSON.stringify(anzeige === undefined ? null : anzeige);
  document.body.appendChild(block);
}

async function beginne() {
  try {
    S.start = await rufe('start');
    const einstellungen = S.start.einstellungen || {};
    S.start.zwischen_standard = einstellungen.zwischen_ordner ? null : S.start.zwischen_ordner;
    S.sprache = einstellungen.sprache || 'de';
    S.eingeklappt = Boolean(einstellungen.leiste_eingeklappt);
    S.dunkel = Boolean(einstellungen.dunkel);
    S.angemeldet = Boolean(S.start.angemeldet);
    S.server_wurzel = S.start.server + '/';
    zeichne();
    maxPruefen();
    window.addEventListener('resize', () => { maxPruefen(); });
  } catch (f) {
    startFehler(f);
  }
}

beginne();
})();
