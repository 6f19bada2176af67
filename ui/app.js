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
// Drawing: the reconciling renderer and motion
// ---------------------------------------------------------------------------------------------
// Every region is rebuilt as HTML text from `S` and reconciled into the live page, so elements,
// typed input, focus, scroll positions and running animations survive each draw. Nodes match by
// their identity (tag, data-schluessel, first class); leaving elements become inert ghosts that
// animate away, new ones enter once per draw. This section knows no view: the views' own work
// after a draw comes in through `nachZeichnen`.

const WEICH = 'cubic-bezier(.2, .7, .2, 1)';
const HEREIN = [{ opacity: 0, transform: 'translateY(8px)' }, { opacity: 1, transform: 'none' }];
const KACHEL = [{ opacity: 0, transform: 'scale(.96)' }, { opacity: 1, transform: 'none' }];

// Leaving kinds by class; the first class of the element found here decides.
const GEISTER = {
  klappe: 'klappe', vorhang: 'vorhang', funde: 'zu', banner: 'zu', angebot: 'zu',
  plus: 'aus', lauf: 'aus', marke: 'aus',
};
// Entering kinds named by a class, tried in this order.
const EINTRITTE = ['ansicht', 'kacheln', 'kachel', 'klappe', 'vorhang', 'blatt', 'leerstand'];
// Classes of boxes that unfold as they enter.
const AUFKLAPPEN = [
  'funde', 'banner', 'angebot', 'status', 'fehler', 'gut', 'fehlertext', 'warnung', 'eintrag',
  'abschnitt', 'hinweis', 'kasten',
];
// A ghost whose animation never ends goes this long after its planned end.
const GEIST_NACHFRIST = 400;
const UEBERBLENDUNG_FRIST = 400;
const FARBWECHSEL_DAUER = 320;
const DREHUNG = 900;

// Work of the views after each draw; their sections fill these in:
//   adminWeb  position of the staff web page (before the motion)
//   reihen    row check of the library, also after a grid of tiles changed size
//   stufen    placement of the staff area's cascade menu
//   held      wide-image check of the detail page's loaded title images
const nachZeichnen = { adminWeb: null, reihen: null, stufen: null, held: null };

const zuletzt = new WeakMap(); // region element -> the text last put into it
let neuDa = [];
let ersteZeichnung = true;
let still = false;
const gezeigt = { sprache: null, dunkel: null };
let ueberblendung = false;
let farbwechselUhr = null;
const kachelOrte = new WeakMap();
const kachelLaeufe = new WeakMap();
let beobachteteGitter = [];
let gitterBeobachter;
const drehungen = new WeakMap();

function ruhig() {
  const abfrage = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)');
  return Boolean(abfrage && abfrage.matches);
}

function anim(element, bilder, dauer, weiter) {
  if (typeof element.animate !== 'function') return null;
  return element.animate(bilder, Object.assign({ duration: dauer, easing: WEICH }, weiter));
}

// Runs `fertig` once when the animation finishes or is cancelled.
function amEnde(lauf, fertig) {
  let einmal = false;
  const ende = () => {
    if (einmal) return;
    einmal = true;
    fertig();
  };
  lauf.addEventListener('finish', ende);
  lauf.addEventListener('cancel', ende);
}

function kennung(knoten) {
  if (knoten.nodeType !== 1) return '#' + knoten.nodeType;
  return knoten.tagName + '|' + (knoten.getAttribute('data-schluessel') || '') + '|' +
    (knoten.classList.length ? knoten.classList[0] : '');
}

function istGeist(knoten) {
  return knoten.nodeType === 1 && knoten.classList.contains('geht');
}

// The node itself or the first one after it that is no ghost.
function ohneGeister(knoten) {
  while (knoten && istGeist(knoten)) knoten = knoten.nextSibling;
  return knoten;
}

function abgleichen(element, text) {
  if (zuletzt.get(element) === text) return;
  zuletzt.set(element, text);
  const vorlage = document.createElement('template');
  vorlage.innerHTML = text;
  kinderAbgleichen(element, Array.from(vorlage.content.childNodes));
}

// Matches the old element's children with the new nodes in order: by position, else by the next
// old node of the same identity; what lies between is removed, what finds no match is inserted.
function kinderAbgleichen(alt, neue) {
  let zeiger = ohneGeister(alt.firstChild);
  for (const neu of neue) {
    let treffer = null;
    if (zeiger && kennung(zeiger) === kennung(neu)) {
      treffer = zeiger;
    } else if (zeiger && neu.nodeType === 1) {
      const gesucht = kennung(neu);
      for (let k = ohneGeister(zeiger.nextSibling); k; k = ohneGeister(k.nextSibling)) {
        if (kennung(k) === gesucht) {
          treffer = k;
          break;
        }
      }
    }
    if (!treffer) {
      alt.insertBefore(neu, zeiger);
      if (neu.nodeType === 1) neuDa.push(neu);
      continue;
    }
    while (zeiger !== treffer) {
      const weiter = ohneGeister(zeiger.nextSibling);
      entfernen(zeiger);
      zeiger = weiter;
    }
    angleichen(treffer, neu);
    zeiger = ohneGeister(treffer.nextSibling);
  }
  while (zeiger) {
    const weiter = ohneGeister(zeiger.nextSibling);
    entfernen(zeiger);
    zeiger = weiter;
  }
}

function angleichen(alt, neu) {
  if (alt.nodeType !== 1) {
    if (alt.nodeValue !== neu.nodeValue) alt.nodeValue = neu.nodeValue;
    return;
  }
  const wahl = alt.tagName === 'SELECT' && alt.getAttribute('value') !== neu.getAttribute('value');
  const text = alt.tagName === 'TEXTAREA' ? alt.textContent : null;
  for (const attribut of Array.from(alt.attributes)) {
    if (!neu.hasAttributeNS(attribut.namespaceURI, attribut.localName)) {
      alt.removeAttributeNS(attribut.namespaceURI, attribut.localName);
      eigenschaft(alt, attribut.name, null);
    }
  }
  for (const attribut of Array.from(neu.attributes)) {
    if (alt.getAttributeNS(attribut.namespaceURI, attribut.localName) !== attribut.value) {
      alt.setAttributeNS(attribut.namespaceURI, attribut.name, attribut.value);
      eigenschaft(alt, attribut.name, attribut.value);
    }
  }
  kinderAbgleichen(alt, Array.from(neu.childNodes));
  // A list's new choice may name an option that came with this draw.
  if (wahl) eigenschaft(alt, 'value', alt.getAttribute('value'));
  // A text area's drawn text is its content: a changed one replaces what the user typed, as a
  // changed value does on an input.
  if (text !== null && alt.textContent !== text) alt.value = alt.textContent;
}

// A changed attribute also reaches the live state of a form control; what the user typed,
// ticked or chose stays while the drawn attribute stays.
function eigenschaft(element, name, wert) {
  const art = element.tagName;
  if (name === 'value' && (art === 'INPUT' || art === 'SELECT')) {
    element.value = wert === null ? '' : wert;
  } else if (name === 'checked' && art === 'INPUT') {
    element.checked = wert !== null;
  } else if (name === 'selected' && art === 'OPTION') {
    element.selected = wert !== null;
  }
}

function geisterArt(knoten) {
  if (knoten.nodeType !== 1 || !knoten.isConnected || still || ruhig()) return null;
  // Without web animations there is nothing to show while leaving.
  if (typeof knoten.animate !== 'function') return null;
  for (const klasse of knoten.classList) {
    if (!Object.hasOwn(GEISTER, klasse)) continue;
    const art = GEISTER[klasse];
    if (art === 'aus' && !(knoten.parentElement && knoten.parentElement.closest('.kachel'))) {
      return null;
    }
    return art;
  }
  return null;
}

function entfernen(knoten) {
  const art = geisterArt(knoten);
  if (!art) {
    knoten.remove();
    return;
  }
  zumGeist(knoten);
  geistAnimieren(knoten, art);
}

// Nothing can reach a ghost any more: no action, lookup, form field, role or pointer.
function zumGeist(element) {
  for (const teil of [element, ...element.querySelectorAll('*')]) {
    for (const attribut of Array.from(teil.attributes)) {
      const name = attribut.name;
      if (name.startsWith('data-') || name === 'id' || name === 'name' || name === 'role') {
        teil.removeAttribute(name);
      }
    }
  }
  element.classList.add('geht');
  element.setAttribute('inert', '');
  element.setAttribute('aria-hidden', 'true');
}

// Pixel values of the box parts that fold away, from the computed style.
const FALTEN = [
  'paddingTop', 'paddingBottom', 'marginTop', 'marginBottom', 'borderTopWidth', 'borderBottomWidth',
];

function faltMasse(element) {
  const stil = getComputedStyle(element);
  const masse = { height: element.getBoundingClientRect().height + 'px' };
  for (const teil of FALTEN) masse[teil] = stil[teil];
  return masse;
}

function zugefaltet() {
  const masse = { height: '0px' };
  for (const teil of FALTEN) masse[teil] = '0px';
  return masse;
}

function geistAnimieren(element, art) {
  const halten = { fill: 'forwards' };
  let lauf;
  let dauer;
  if (art === 'klappe') {
    dauer = 150;
    lauf = anim(element, [{ opacity: 1, transform: 'none' },
      { opacity: 0, transform: 'translateY(-6px) scale(.97)' }], dauer,
    { easing: 'ease-in', ...halten });
  } else if (art === 'vorhang') {
    dauer = 170;
    lauf = anim(element, [{ opacity: 1 }, { opacity: 0 }], dauer, { easing: 'ease-in', ...halten });
    const box = element.querySelector('.dialog');
    if (box) {
      const ziel = box.classList.contains('schublade')
        ? 'translateX(48px)' : 'translateY(8px) scale(.98)';
      anim(box, [{ transform: 'none' }, { transform: ziel }], dauer, { easing: 'ease-in', ...halten });
    }
  } else if (art === 'zu') {
    dauer = 200;
    element.style.overflow = 'hidden';
    lauf = anim(element, [{ ...faltMasse(element), opacity: 1 }, { ...zugefaltet(), opacity: 0 }],
      dauer, halten);
  } else {
    dauer = 150;
    lauf = anim(element, [{ opacity: 1 }, { opacity: 0 }], dauer, { easing: 'ease-in', ...halten });
  }
  const weg = () => element.remove();
  if (lauf) amEnde(lauf, weg);
  setTimeout(weg, dauer + GEIST_NACHFRIST);
}

function eintrittsArt(element) {
  for (const klasse of EINTRITTE) if (element.classList.contains(klasse)) return klasse;
  const eltern = element.parentElement;
  if (element.tagName === 'BUTTON' && eltern && eltern.id === 'leiste') return 'auf';
  if (AUFKLAPPEN.some((klasse) => element.classList.contains(klasse))) {
    const anzeige = getComputedStyle(element).display;
    if (anzeige !== 'inline' && !anzeige.includes('table') && !inReihe(eltern)) return 'auf';
  }
  return 'blende';
}

// A row flex container: unfolding a box inside it would fight the row's own layout.
function inReihe(eltern) {
  if (!eltern) return false;
  const stil = getComputedStyle(eltern);
  return stil.display.includes('flex') && !stil.flexDirection.startsWith('column');
}

// Once per draw: the elements inserted since the last pass enter, all measured before any moves.
function einblenden() {
  const liste = neuDa;
  neuDa = [];
  if (ersteZeichnung || still || ruhig()) {
    ersteZeichnung = false;
    return;
  }
  const menge = new Set(liste);
  const wurzeln = liste.filter((element) => {
    if (!element.isConnected) return false;
    for (let e = element.parentElement; e; e = e.parentElement) if (menge.has(e)) return false;
    return true;
  });
  for (const wurzel of wurzeln) {
    // A menu reopened while its ghost still fades shows once.
    const klasse = wurzel.classList.length ? wurzel.classList[0] : '';
    for (const geschwister of Array.from(wurzel.parentElement.children)) {
      if (istGeist(geschwister) && geschwister.tagName === wurzel.tagName &&
          geschwister.classList[0] === klasse) {
        geschwister.remove();
      }
    }
  }
  const plan = wurzeln.map((element) => {
    let art = eintrittsArt(element);
    let masse = null;
    if (art === 'auf') {
      masse = faltMasse(element);
      if (parseFloat(masse.height) === 0) art = 'blende';
    }
    return { element, art, masse };
  });
  let kachelNummer = 0;
  const kachel = (element) => {
    const verzug = Math.min(kachelNummer++, 8) * 25;
    anim(element, KACHEL, 220, { delay: verzug, fill: 'backwards' });
  };
  for (const { element, art, masse } of plan) {
    if (art === 'ansicht') {
      anim(element, HEREIN, 220);
    } else if (art === 'kacheln') {
      for (const kind of Array.from(element.children)) {
        if (kind.classList.contains('kachel')) kachel(kind);
      }
    } else if (art === 'kachel') {
      kachel(element);
    } else if (art === 'klappe') {
      anim(element, [{ opacity: 0, transform: 'translateY(-6px) scale(.97)' },
        { opacity: 1, transform: 'none' }], 160);
    } else if (art === 'vorhang') {
      anim(element, [{ opacity: 0 }, { opacity: 1 }], 180, { easing: 'ease-out' });
      const box = element.querySelector('.dialog');
      if (box) {
        const von = box.classList.contains('schublade')
          ? 'translateX(48px)' : 'translateY(12px) scale(.97)';
        anim(box, [{ opacity: 0, transform: von }, { opacity: 1, transform: 'none' }], 220);
      }
    } else if (art === 'blatt') {
      for (const kind of Array.from(element.children)) anim(kind, HEREIN, 200);
    } else if (art === 'leerstand') {
      anim(element, [{ opacity: 0 }, { opacity: 1 }], 200);
      const karte = element.firstElementChild;
      if (karte) {
        anim(karte, [{ transform: 'translateY(10px) scale(.98)' }, { transform: 'none' }], 240);
      }
    } else if (art === 'auf') {
      const ueberlauf = element.style.overflow;
      element.style.overflow = 'hidden';
      const lauf = anim(element, [{ ...zugefaltet(), opacity: 0 }, { ...masse, opacity: 1 }], 200);
      if (lauf) amEnde(lauf, () => { element.style.overflow = ueberlauf; });
      else element.style.overflow = ueberlauf;
    } else {
      anim(element, [{ opacity: 0 }, { opacity: 1 }], 180, { easing: 'ease-out' });
    }
  }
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
  amEnde(lauf, () => { element.style.overflow = ueberlauf; });
}

// The translation of a running move, read from the computed transform; null when unreadable.
function verschiebung(element) {
  const text = getComputedStyle(element).transform;
  if (!text || text === 'none') return { x: 0, y: 0 };
  const zahlen = /^matrix(3d)?\(([^)]*)\)$/.exec(text);
  if (!zahlen) return null;
  const werte = zahlen[2].split(',').map(Number);
  const [x, y] = zahlen[1] ? [werte[12], werte[13]] : [werte[4], werte[5]];
  return Number.isFinite(x) && Number.isFinite(y) ? { x, y } : null;
}

// Tiles glide from where they were to where the draw or a change of size put them.
function kachelnFliessen() {
  const gitter = Array.from($('haupt').querySelectorAll('.kacheln'));
  const gleich = gitter.length === beobachteteGitter.length &&
    gitter.every((g, i) => g === beobachteteGitter[i]);
  if (!gleich) {
    beobachteteGitter = gitter;
    if (gitterBeobachter === undefined) {
      gitterBeobachter = typeof ResizeObserver === 'function'
        ? new ResizeObserver(() => {
          kachelnFliessen();
          if (nachZeichnen.reihen) nachZeichnen.reihen();
        })
        : null;
    }
    if (gitterBeobachter) {
      gitterBeobachter.disconnect();
      for (const g of gitter) gitterBeobachter.observe(g);
    }
  }
  const bewegt = !ruhig();
  for (const g of gitter) {
    for (const kachel of Array.from(g.children)) {
      if (!kachel.classList.contains('kachel') || istGeist(kachel)) continue;
      const neu = { x: kachel.offsetLeft, y: kachel.offsetTop };
      const alt = kachelOrte.get(kachel);
      kachelOrte.set(kachel, neu);
      if (!alt || !bewegt || (alt.x === neu.x && alt.y === neu.y)) continue;
      let dx = alt.x - neu.x;
      let dy = alt.y - neu.y;
      const laufend = kachelLaeufe.get(kachel);
      if (laufend && laufend.playState === 'running') {
        const jetzt = verschiebung(kachel);
        if (jetzt) {
          dx += jetzt.x;
          dy += jetzt.y;
        }
        laufend.cancel();
      }
      const lauf = anim(kachel, [{ transform: `translate(${dx}px, ${dy}px)` },
        { transform: 'none' }], 260);
      if (lauf) kachelLaeufe.set(kachel, lauf);
    }
  }
}

// The refresh icon turns while its button carries `dreht` and stops upright after the turn in
// progress once it has lost it.
function neuLadenDrehen() {
  const knopf = $('haupt').querySelector('.neu-laden');
  const symbol = knopf && knopf.querySelector('svg');
  if (!symbol || ruhig()) return;
  const lauf = drehungen.get(symbol);
  const laeuft = lauf && lauf.playState !== 'finished' && lauf.playState !== 'idle';
  if (knopf.classList.contains('dreht')) {
    if (!laeuft) {
      const neu = anim(symbol, [{ transform: 'rotate(0deg)' }, { transform: 'rotate(360deg)' }],
        DREHUNG, { easing: 'linear', iterations: Infinity });
      if (neu) drehungen.set(symbol, neu);
    } else if (lauf.effect.getTiming().iterations !== Infinity) {
      lauf.effect.updateTiming({ iterations: Infinity });
    }
  } else if (laeuft && lauf.effect.getTiming().iterations === Infinity) {
    const zeit = Number(lauf.currentTime) || 0;
    lauf.effect.updateTiming({ iterations: Math.floor(zeit / DREHUNG) + 1 });
  }
}

function zeichne() {
  if (ueberblendung) return;
  const dunkel = Boolean(S.dunkel);
  const thema = gezeigt.sprache !== null && gezeigt.dunkel !== dunkel;
  const wechsel = gezeigt.sprache !== null && (gezeigt.sprache !== S.sprache || thema);
  if (wechsel && !ruhig()) {
    if (typeof document.startViewTransition === 'function' &&
        document.visibilityState !== 'hidden') {
      ueberblendung = true;
      let gelaufen = false;
      const schritt = () => {
        if (gelaufen) return;
        gelaufen = true;
        ueberblendung = false;
        still = true;
        try {
          zeichneSofort();
        } finally {
          still = false;
        }
      };
      // A transition that never calls back still draws.
      setTimeout(schritt, UEBERBLENDUNG_FRIST);
      try {
        document.startViewTransition(schritt);
      } catch {
        schritt();
      }
      return;
    }
    if (thema) {
      const wurzel = document.documentElement;
      wurzel.classList.add('farbwechsel');
      clearTimeout(farbwechselUhr);
      farbwechselUhr = setTimeout(() => wurzel.classList.remove('farbwechsel'), FARBWECHSEL_DAUER);
    }
  }
  zeichneSofort();
}

function zeichneSofort() {
  const wurzel = document.documentElement;
  wurzel.lang = S.sprache;
  if (S.dunkel) wurzel.setAttribute('data-rahmen', 'dunkel');
  else wurzel.removeAttribute('data-rahmen');
  gezeigt.sprache = S.sprache;
  gezeigt.dunkel = Boolean(S.dunkel);
  zeichneKopf();
  zeichneLeiste();
  zeichneHaupt();
  zeichneFenster();
  if (nachZeichnen.adminWeb) nachZeichnen.adminWeb();
  einblenden();
  kachelnFliessen();
  if (nachZeichnen.reihen) nachZeichnen.reihen();
  neuLadenDrehen();
  if (nachZeichnen.stufen) nachZeichnen.stufen();
  if (nachZeichnen.held) nachZeichnen.held();
}

// ---------------------------------------------------------------------------------------------
// Dialogs and messages
// ---------------------------------------------------------------------------------------------
// One dialog at a time, `S.fenster` {art, ...}, in the layer `fenster`. Every kind uses the same
// backdrop and box, so a dialog that replaces another keeps them and only the content changes.
// The question `frage` is this section's own kind; the other kinds' sections put their body
// into `koerper` of their entry: koerper(fenster, {zu, zeilen}) gives the box's inner HTML,
// where `zu` is the close button and `zeilen` the error and success lines.

const immer = () => true;
const nie = () => false;

// Per kind: its box, whether the backdrop (`rand`) and Escape (`taste`) may close it in its
// current state, and its first focus (else the first field or dark button).
const FENSTER_ARTEN = {
  anmelden: {
    box: 'normal', koerper: anmeldenInnen, rand: (f) => !f.browser, taste: (f) => !f.browser,
    fokus: (f, box) => (f.mail ? box.querySelector('input[name="passwort"]') : erstesFeld(box)),
  },
  hinweis: { box: 'breit' },
  frage: { box: 'normal', koerper: frageKoerper },
  update: { box: 'breit', rand: (f) => !f.phase, taste: (f) => !f.phase },
  'oo-frage': { box: 'breit' },
  'oo-upd-frage': { box: 'breit' },
  korb: {
    box: 'schublade',
    fokus: (f, box) => box.querySelector('.knopf-orange') || box.querySelector('.zu'),
  },
  zahlung: { box: 'breit', rand: nie, taste: nie },
  bild: { box: 'bild' },
  'beta-bild': { box: 'bild' },
  suche: {
    box: (f) => (f.ergebnis ? 'breit' : 'normal'),
    rand: (f) => Boolean(f.ergebnis), taste: (f) => Boolean(f.ergebnis),
  },
  direkt: { box: 'direkt' },
  'direkt-rueck': { box: 'normal' },
  pruefen: { box: 'normal', rand: nie, taste: (f) => Boolean(f.ergebnis) },
};

const BOXEN = {
  normal: 'dialog', breit: 'dialog breit', bild: 'dialog breit bild',
  direkt: 'dialog breit direkt', schublade: 'dialog schublade',
};

function fensterArt(f) {
  return f && Object.hasOwn(FENSTER_ARTEN, f.art) ? FENSTER_ARTEN[f.art] : null;
}

function erstesFeld(box) {
  return box.querySelector('input, .knopf-dunkel');
}

// Whether the open dialog may be closed by its backdrop ("rand") or by Escape ("taste").
function fensterDarfZu(weg) {
  const art = fensterArt(S.fenster);
  if (!art) return Boolean(S.fenster);
  return (art[weg] || immer)(S.fenster);
}

function offeneBox() {
  return $('fenster').querySelector(':scope > .vorhang:not(.geht) > .dialog');
}

let fensterZuletzt = null;

function zeichneFenster() {
  const schicht = $('fenster');
  const f = S.fenster;
  const art = fensterArt(f);
  // A kind whose section has not put in its body yet has nothing to show.
  if (!art || !art.koerper) {
    fensterZuletzt = '';
    abgleichen(schicht, '');
    return;
  }
  const zu = `<button type="button" class="zu" data-tun="zu" ` +
    `aria-label="${h(t('pruef_schliessen'))}">${sym('x')}</button>`;
  const zeilen = (f.fehler ? `<p class="fehler" role="alert">${h(f.fehler)}</p>` : '') +
    (f.gut ? `<p class="gut" role="status">${h(f.gut)}</p>` : '');
  const box = typeof art.box === 'function' ? art.box(f) : art.box;
  const text = (box === 'schublade'
    ? '<div class="vorhang rechts" data-vorhang><div class="dialog schublade" role="dialog" ' +
      `aria-modal="true" aria-label="${h(t('korb_titel'))}">`
    : `<div class="vorhang" data-vorhang><div class="${BOXEN[box]}" role="dialog" ` +
      'aria-modal="true">') +
    art.koerper(f, { zu, zeilen }) + '</div></div>';

  const vorher = text === fensterZuletzt ? undefined : hoehe(offeneBox());
  fensterZuletzt = text;
  abgleichen(schicht, text);
  const offen = offeneBox();
  if (vorher && offen === vorher.element) hoeheGlaetten(vorher, offen);
  if (!f.gezeichnet && offen) {
    const ziel = (art.fokus || ((_, b) => erstesFeld(b)))(f, offen);
    if (ziel) ziel.focus();
  }
  f.gezeichnet = true;
}

function fensterZu() {
  S.fenster = S.fenster && S.fenster.zurueck ? S.fenster.zurueck : null;
  zeichne();
}

// A click on the open dialog's backdrop itself; true when it closed the dialog.
function randKlick(ziel) {
  if (!ziel || !ziel.hasAttribute('data-vorhang') || !S.fenster || !fensterDarfZu('rand')) {
    return false;
  }
  fensterZu();
  return true;
}

// Escape; true when it closed the dialog.
function tasteZu() {
  if (!S.fenster || !fensterDarfZu('taste')) return false;
  fensterZu();
  return true;
}

// Opens a question: {titel, text, mehr: [{text, warnung}], ja, rot, dann, zurueck}.
function frage(werte) {
  S.fenster = Object.assign({}, werte, { art: 'frage' });
  zeichne();
}

function frageKoerper(f, { zu }) {
  let text = zu + `<h2>${h(f.titel)}</h2><p>${h(f.text)}</p>`;
  for (const absatz of f.mehr || []) {
    text += `<p${absatz.warnung ? ' class="warnung"' : ''}>${h(absatz.text)}</p>`;
  }
  return text + '<div class="knoepfe">' +
    `<button type="button" class="knopf" data-tun="zu">${h(t('abbrechen'))}</button>` +
    `<button type="button" class="knopf ${f.rot ? 'knopf-rot' : 'knopf-dunkel'}" ` +
    `data-tun="frage-ja">${h(f.ja)}</button></div>`;
}

// Confirming never returns to `zurueck`; what it does may open a dialog of its own.
async function frageJa() {
  const f = S.fenster;
  if (!f || f.art !== 'frage') return;
  S.fenster = null;
  zeichne();
  if (typeof f.dann !== 'function') return;
  try {
    await f.dann();
  } catch (fehlschlag) {
    fehler(fehlschlag);
  }
}

const MELDUNG_ARTEN = {
  fehler: { symbol: 'alert-triangle', dauer: 9000 },
  gut: { symbol: 'circle-check', dauer: 5000 },
};
const MELDUNG_SCHLICHT = { symbol: 'info-circle', dauer: 5000 };
const MELDUNG_WEG = 240;
const MELDUNG_FRIST = 800;

// Shows a short message at the bottom right: kind "fehler", "gut" or none.
function melde(text, art) {
  const form = Object.hasOwn(MELDUNG_ARTEN, art) ? MELDUNG_ARTEN[art] : MELDUNG_SCHLICHT;
  const meldung = document.createElement('div');
  meldung.className = form === MELDUNG_SCHLICHT ? 'meldung' : 'meldung ' + art;
  meldung.innerHTML = sym(form.symbol) + `<span>${h(text)}</span>`;
  $('meldungen').appendChild(meldung);
  setTimeout(() => meldungWeg(meldung), form.dauer);
}

// The message folds away to the right while the others close the gap.
function meldungWeg(meldung) {
  if (!meldung.isConnected) return;
  if (ruhig() || typeof meldung.animate !== 'function') {
    meldung.remove();
    return;
  }
  const stil = getComputedStyle(meldung);
  meldung.classList.add('geht');
  meldung.style.overflow = 'hidden';
  const lauf = meldung.animate([
    { opacity: 1, transform: 'none', height: meldung.getBoundingClientRect().height + 'px',
      marginTop: stil.marginTop, paddingTop: stil.paddingTop, paddingBottom: stil.paddingBottom },
    { opacity: 0, transform: 'translateX(24px)', height: '0px', marginTop: '0px',
      paddingTop: '0px', paddingBottom: '0px' },
  ], { duration: MELDUNG_WEG, easing: 'ease-in', fill: 'forwards' });
  const weg = () => meldung.remove();
  if (lauf) amEnde(lauf, weg);
  setTimeout(weg, MELDUNG_FRIST);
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

// The standard handler of a failed command. An expired sign in opens the sign in dialog through
// the account's `abgelaufen`.
function fehler(f) {
  const code = f && typeof f === 'object' ? f.code : undefined;
  if (code === 'anmeldung') {
    abgelaufen();
    return;
  }
  if (code === 'abgebrochen') return;
  melde(fehlertext(f), 'fehler');
}

// ---------------------------------------------------------------------------------------------
// Frame: header, side bar, footer and the centre's views
// ---------------------------------------------------------------------------------------------

// The views of the centre; any other value of `S.ansicht` draws the library.
const ANSICHTEN = {
  bibliothek: zeichneBibliothek,
  einstellungen: zeichneEinstellungen,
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
// Account: the header's account area, the sign in dialog, account and catalogue loads, expiry
// and sign out
// ---------------------------------------------------------------------------------------------

// The least time since the last account load began before the window's focus reloads it.
const KONTO_FRIST = 60000;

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
  const update = updateDa();
  let text = '<div class="konto">' +
    `<button type="button" class="knopf rahmen-knopf" data-tun="klappe" aria-haspopup="menu" ` +
    `aria-expanded="${Boolean(S.klappe)}">${sym('user')}<span>${h(t('mein_konto'))}</span>` +
    sym('chevron-down', 'sym-klein') +
    (update ? `<i class="update-punkt" title="${h(t('upd_menue', { v: update }))}"></i>` : '') +
    '</button>';
  if (S.klappe) {
    text += '<div class="klappe" role="menu">';
    if (S.konto) {
      text += `<div class="klappe-kopf"><strong>${h(S.konto.name || S.konto.vorname)}</strong>` +
        `<span>${h(S.konto.mail)}</span></div>`;
    }
    if (update) {
      text += '<button type="button" role="menuitem" class="klappe-update" data-tun="update-fragen">' +
        `${sym('download')}<span>${h(t('upd_menue', { v: update }))}</span></button>`;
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

// What the library shows while nobody is signed in.
function abgemeldetBlock() {
  return '<div class="leerstand"><div>' +
    `<h2>${h(t('abgemeldet_titel'))}</h2><p>${h(t('abgemeldet_text'))}</p>` +
    '<div class="knoepfe"><button type="button" class="knopf knopf-dunkel knopf-gross" ' +
    `data-tun="anmelden">${h(t('anmelden'))}</button></div></div></div>`;
}

// A browser sign in way stays open until the server status says false for it.
function anbieterKnopf(weg, innen) {
  const zu = Boolean(S.server && S.server[weg] === false);
  return `<button type="button" class="anbieter-${weg}" data-tun="browser" data-wert="${weg}"` +
    (zu ? ` disabled title="${h(t('an_nicht_frei'))}"` : '') + `>${innen}</button>`;
}

// The body of the dialog "anmelden": the form, or the wait for the system browser.
function anmeldenInnen(f, { zu, zeilen }) {
  if (f.browser) {
    return `<h2>${h(t('an_browser_titel'))}</h2>` +
      `<div class="warten"><i class="kreisel"></i><p>${h(t('an_browser_text'))}</p></div>` +
      '<div class="knoepfe"><button type="button" class="knopf" data-tun="browser-abbrechen">' +
      `${h(t('abbrechen'))}</button></div>`;
  }
  return zu + `<h2>${h(t('an_titel'))}</h2>` +
    (f.hinweis ? `<p class="warnung">${h(f.hinweis)}</p>` : '') +
    '<form data-form="anmelden">' +
    `<label><span>${h(t('an_mail'))}</span><input class="feld" type="email" name="mail" ` +
    `autocomplete="username" required maxlength="190" value="${h(f.mail || '')}"></label>` +
    `<label><span>${h(t('an_passwort'))}</span><input class="feld" type="password" ` +
    'name="passwort" autocomplete="current-password" required></label>' +
    zeilen +
    '<button type="submit" class="knopf knopf-dunkel knopf-breit"' + (f.laeuft ? ' disabled' : '') +
    `>${h(t('an_knopf'))}</button></form>` +
    '<p class="vergessen"><button type="button" class="linkknopf" data-tun="seite" data-wert="passwort">' +
    `${h(t('an_vergessen'))}${sym('external-link', 'sym-klein')}</button></p>` +
    `<div class="oder">${h(t('an_oder'))}</div>` +
    '<div class="anbieter">' +
    anbieterKnopf('steam', '<span class="feld-steam"><img src="assets/steam-symbol.svg" alt=""></span>' +
      `<span class="text">${h(t('an_steam'))}</span>`) +
    anbieterKnopf('google', '<img src="assets/google-g.svg" alt="" width="20" height="20">' +
      `<span>${h(t('an_google'))}</span>`) +
    '</div>' +
    `<p class="klein neu-konto">${h(t('an_neu'))} <button type="button" class="linkknopf" ` +
    `data-tun="seite" data-wert="registrieren">${h(t('an_anlegen'))}` +
    `${sym('external-link', 'sym-klein')}</button></p>`;
}

// Refreshes the account; without `nurKonto` the library follows. Resolves true when the
// library was loaded, so the refresh button knows when it has to stop turning itself.
async function ladeKonto(nurKonto) {
  S.kontoZeit = Date.now();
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
  if ((S.ansicht === 'admin' && !istAdmin()) || (S.ansicht === 'beta' && !darfBeta())) {
    S.ansicht = 'bibliothek';
  }
  zeichne();
  let bibliothek = false;
  if (S.angemeldet && !nurKonto) {
    await ladeBibliothek(true);
    bibliothek = true;
  }
  if (S.angemeldet) ladeSupport(true);
  return bibliothek;
}

async function ladeKatalog() {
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
async function neuLaden() {
  S.laedt = true;
  zeichne();
  rufe('server_stand').then((stand) => {
    S.server = stand;
    zeichne();
    spielStandLaden();
  }, () => {});
  ooStandLaden();
  ladeKatalog();
  if (S.angemeldet && await ladeKonto()) return;
  S.laedt = false;
  zeichne();
}

// What belongs to an account goes when another one signs in, when it signs out or expires.
function kontoStandLeeren() {
  supportLeeren();
  shopKontoLeeren();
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

async function nachAnmeldung(konto) {
  kontoStandLeeren();
  S.konto = konto === undefined ? null : konto;
  S.angemeldet = true;
  S.fenster = null;
  zeichne();
  await ladeBibliothek(false);
  ladeKonto(true);
  if (S.shop.nachAnmeldung) {
    S.shop.nachAnmeldung = false;
    S.ansicht = 'shop';
    S.shop.seite = 'kasse';
    ladeKasse();
  }
}

// The core has already forgotten the sign in; the page follows and asks for a new one.
function abgelaufen() {
  kontoStandLeeren();
  abgemeldetZeigen();
  S.fenster = { art: 'anmelden', hinweis: t('an_abgelaufen') };
  zeichne();
}

async function anmeldenAbsenden(daten) {
  const mail = String(daten.get('mail') ?? '');
  const passwort = String(daten.get('passwort') ?? '');
  S.fenster = { art: 'anmelden', mail, laeuft: true, gezeichnet: true };
  zeichne();
  let konto;
  try {
    konto = await rufe('anmelden', { mail, passwort });
  } catch (f) {
    S.fenster = { art: 'anmelden', mail, fehler: fehlertext(f) };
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
    S.fenster = { art: 'anmelden', fehler: f && f.code === 'abgebrochen' ? '' : fehlertext(f) };
    zeichne();
    return;
  }
  await nachAnmeldung(konto);
}

async function abmelden() {
  S.klappe = false;
  zeichne();
  try {
    await rufe('abmelden');
  } catch {
    // The local sign out happens all the same.
  }
  kontoStandLeeren();
  clearTimeout(zahlUhr);
  zahlUhr = null;
  rufe('kasse_fenster', { aktion: 'zu' }).catch(() => {});
  abgemeldetZeigen();
  zeichne();
}

// The window came back to the front: a signed in account older than a minute is refreshed.
function kontoBeiFokus() {
  if (S.angemeldet && Date.now() - S.kontoZeit > KONTO_FRIST) ladeKonto(true);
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
  if (!S.angemeldet) text += abgemeldetBlock();
  return text;
}

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

// Saves run one after the other, each on the settings that the one before it confirmed, so a
// quick second change never takes back the first. A toggle passes a function, which reads the
// state only when its save runs: two quick clicks toggle twice.
let speicherLauf = Promise.resolve();

function speichern(aenderung, meldung) {
  const lauf = speicherLauf.then(() =>
    speichernJetzt(typeof aenderung === 'function' ? aenderung() : aenderung, meldung));
  speicherLauf = lauf.catch(() => {});
  return lauf;
}

// Saves a change of the settings; the page takes what the core returns, not what was asked.
async function speichernJetzt(aenderung, meldung) {
  const neu = Object.assign({}, S.start.einstellungen, aenderung);
  const sprache = S.sprache;
  let gespeichert = false;
  try {
    const antwort = await rufe('einstellungen_setzen', { neu });
    S.start.einstellungen = antwort.einstellungen;
    S.start.omsi = antwort.omsi;
    S.start.zwischen_ordner = antwort.zwischen_ordner;
    S.sprache = antwort.einstellungen.sprache;
    S.eingeklappt = Boolean(antwort.einstellungen.leiste_eingeklappt);
    S.dunkel = Boolean(antwort.einstellungen.dunkel);
    gespeichert = true;
    if (meldung) melde(t('ein_gespeichert'), 'gut');
  } catch (f) {
    fehler(f);
  }
  zeichne();
  if (gespeichert && Object.hasOwn(aenderung, 'omsi_pfad')) felderAngleichen();
  if (S.sprache !== sprache) shopSpracheNeu();
  // Another OMSI 2 folder can have another openOMSI beside it; that load also asks for the
  // start buttons.
  if (Object.hasOwn(aenderung, 'omsi_pfad')) ooStandLaden();
  else spielStandLaden();
}

// After a save from the page's fields they show what the core stored, also where the drawn
// value stayed the same (a path the core trimmed back to the stored one, a refused language).
function felderAngleichen() {
  for (const id of ['omsi-pfad', 'zwischen-pfad']) {
    const feld = $(id);
    if (feld) feld.value = feld.getAttribute('value') ?? '';
  }
  const behalten = $('behalten');
  if (behalten) behalten.checked = behalten.hasAttribute('checked');
  const wahl = $('sprache-wahl');
  if (wahl) wahl.value = S.sprache;
}

// The page's fields as a partial settings record; a field missing from the page gives the
// current setting.
function einstellungenAusFeldern() {
  const jetzt = S.start.einstellungen || {};
  const omsi = $('omsi-pfad');
  const zwischen = $('zwischen-pfad');
  const behalten = $('behalten');
  const wahl = $('sprache-wahl');
  let zwischenOrdner = jetzt.zwischen_ordner;
  if (zwischen) {
    const text = zwischen.value.trim();
    const standard = S.start.zwischen_standard === null || S.start.zwischen_standard === undefined
      ? '' : S.start.zwischen_standard;
    zwischenOrdner = text === '' || text === standard ? null : text;
  }
  return {
    omsi_pfad: omsi ? omsi.value.trim() || null : jetzt.omsi_pfad,
    zwischen_ordner: zwischenOrdner,
    paket_behalten: behalten ? behalten.checked : jetzt.paket_behalten,
    sprache: wahl ? wahl.value : S.sprache,
  };
}

// The folder picker, opened at the folder in the field; a failure counts as no choice.
async function ordnerWaehlen(feldId, schluessel) {
  const feld = $(feldId);
  const beginn = feld && feld.value !== '' ? feld.value : null;
  let pfad;
  try {
    pfad = await rufe('ordner_waehlen', { beginn });
  } catch {
    return;
  }
  if (typeof pfad !== 'string' || pfad === '') return;
  await speichern(Object.assign(einstellungenAusFeldern(), { [schluessel]: pfad }), false);
}

function statusZeile(gut, text) {
  return gut
    ? `<p class="status gut">${sym('circle-check')}<span>${h(text)}</span></p>`
    : `<p class="status schlecht">${sym('alert-triangle')}<span>${h(text)}</span></p>`;
}

function omsiAbschnitt() {
  const omsi = S.start.omsi || {};
  let text = '<div class="abschnitt" data-schluessel="omsi">' +
    `<h2>${h(t('ein_omsi'))}</h2><p class="hinweis">${h(t('ein_omsi_text'))}</p>` +
    '<div class="feldzeile"><input id="omsi-pfad" class="feld" type="text" spellcheck="false" ' +
    `autocomplete="off" aria-label="${h(t('ein_omsi'))}" value="${h(omsi.pfad || '')}">` +
    `<button type="button" class="knopf" data-tun="omsi-waehlen">${sym('folder-open')}` +
    `<span>${h(t('ein_durchsuchen'))}</span></button>` +
    `<button type="button" class="knopf" data-tun="omsi-suchen">${sym('search')}` +
    `<span>${h(t('ein_suchen'))}</span></button></div>`;
  if (!omsi.pfad) text += statusZeile(false, t('ein_leer'));
  else text += statusZeile(Boolean(omsi.gueltig), t(omsi.gueltig ? 'ein_gueltig' : 'ein_ungueltig'));
  if (S.funde && S.funde.length) {
    text += '<div class="funde">';
    for (const fund of S.funde) {
      text += `<div class="fund" data-schluessel="${h(fund.pfad)}">` +
        `<code class="waehlbar">${h(fund.pfad)}</code>` +
        `<button type="button" class="knopf" data-tun="fund" data-wert="${h(fund.pfad)}">` +
        `${h(t('ein_uebernehmen'))}</button></div>`;
    }
    text += '</div>';
  } else if (S.funde) {
    text += statusZeile(false, t('ein_keine_funde'));
  }
  return text + '</div>';
}

function zwischenAbschnitt() {
  const einstellungen = S.start.einstellungen || {};
  const ordner = einstellungen.zwischen_ordner || S.start.zwischen_ordner || '';
  return '<div class="abschnitt" data-schluessel="zwischen">' +
    `<h2>${h(t('ein_zwischen'))}</h2><p class="hinweis">${h(t('ein_zwischen_text'))}</p>` +
    '<div class="feldzeile"><input id="zwischen-pfad" class="feld" type="text" spellcheck="false" ' +
    `autocomplete="off" aria-label="${h(t('ein_zwischen'))}" value="${h(ordner)}">` +
    `<button type="button" class="knopf" data-tun="zwischen-waehlen">${sym('folder-open')}` +
    `<span>${h(t('ein_durchsuchen'))}</span></button>` +
    `<button type="button" class="knopf" data-tun="zwischen-standard">` +
    `<span>${h(t('ein_standard'))}</span></button></div>` +
    '<label class="haken"><input type="checkbox" id="behalten"' +
    (einstellungen.paket_behalten ? ' checked' : '') + `><span>${h(t('ein_behalten'))}</span></label>` +
    '</div>';
}

function spracheAbschnitt() {
  const wahl = (wert, name) =>
    `<option value="${wert}"${S.sprache === wert ? ' selected' : ''}>${name}</option>`;
  return '<div class="abschnitt" data-schluessel="sprache">' +
    `<h2>${h(t('ein_sprache'))}</h2>` +
    `<select id="sprache-wahl" class="feld" aria-label="${h(t('ein_sprache'))}">` +
    wahl('de', 'Deutsch') + wahl('en', 'English') + '</select></div>';
}

function designAbschnitt() {
  const knopf = (wert, symbol, text, an) =>
    `<button type="button" data-tun="design" data-wert="${wert}" aria-pressed="${an}">` +
    `${sym(symbol)}<span>${h(t(text))}</span></button>`;
  return '<div class="abschnitt" data-schluessel="design">' +
    `<h2>${h(t('design'))}</h2>` +
    `<div class="filterleiste" role="group" aria-label="${h(t('design'))}">` +
    knopf('hell', 'sun', 'design_hell_kurz', !S.dunkel) +
    knopf('dunkel', 'moon', 'design_dunkel_kurz', Boolean(S.dunkel)) + '</div></div>';
}

function zeichneEinstellungen() {
  return ansichtAuf('einstellungen') +
    `<h1 class="titelzeile">${h(t('einstellungen'))}</h1><div class="blatt">` +
    omsiAbschnitt() +
    (S.angemeldet ? vorhandeneAbschnitt() : '') +
    ooAbschnitt() +
    zwischenAbschnitt() +
    spracheAbschnitt() +
    designAbschnitt() +
    '<div class="abschnitt" data-schluessel="speichern">' +
    `<button type="button" class="knopf knopf-dunkel" data-tun="speichern">` +
    `${h(t('ein_speichern'))}</button></div>` +
    launcherAbschnitt() +
    '</div></div>';
}

// The settings actions of the action table.
const EINSTELLUNGEN_TUN = {
  sprache(wert) {
    return speichern({ sprache: wert }, false);
  },
  design(wert) {
    if (S.klappe) {
      S.klappe = false;
      zeichne();
    }
    return speichern(wert === undefined
      ? () => ({ dunkel: !S.dunkel })
      : { dunkel: wert === 'dunkel' }, false);
  },
  async leiste() {
    await speichern(() => ({ leiste_eingeklappt: !S.eingeklappt }), false);
    adminWebNachfuehren(ruhig() ? 0 : 400);
  },
  'omsi-waehlen'() {
    return ordnerWaehlen('omsi-pfad', 'omsi_pfad');
  },
  'zwischen-waehlen'() {
    return ordnerWaehlen('zwischen-pfad', 'zwischen_ordner');
  },
  'zwischen-standard'() {
    return speichern(Object.assign(einstellungenAusFeldern(), { zwischen_ordner: null }), false);
  },
  async 'omsi-suchen'() {
    let funde;
    try {
      funde = await rufe('omsi_suchen');
    } catch {
      funde = [];
    }
    S.funde = Array.isArray(funde) ? funde.filter((f) => f && typeof f.pfad === 'string') : [];
    zeichne();
  },
  fund(wert) {
    S.funde = null;
    return speichern(Object.assign(einstellungenAusFeldern(), { omsi_pfad: wert }), true);
  },
  speichern() {
    return speichern(einstellungenAusFeldern(), true);
  },
};

// ---------------------------------------------------------------------------------------------
// User actions and input
// ---------------------------------------------------------------------------------------------
// Every control names its action in data-tun and every form its name in data-form; the
// listeners below, registered once on the document, serve every element drawn now or later.

function menuesZu() {
  S.klappe = false;
  S.zahnrad = false;
}

function menueOffen() {
  return Boolean(S.klappe || S.zahnrad);
}

function stufenOffen() {
  return Boolean(S.admin && S.admin.stufen && S.admin.stufen.offen !== null &&
    S.admin.stufen.offen !== undefined);
}

// Opens a page of the link table in the system browser; nothing without an address.
function oeffneSeite(name) {
  const tabelle = links();
  const adresse = Object.hasOwn(tabelle, name) ? tabelle[name] : null;
  if (!adresse) return;
  rufe('adresse_oeffnen', { adresse }).catch(fehler);
}

// Runs a job command for one content number; its result is dropped.
async function starte(befehl, karte, werte) {
  try {
    await rufe(befehl, Object.assign({ karte }, werte));
  } catch (f) {
    fehler(f);
  }
}

const tun = Object.assign({
  ansicht(wert) {
    if (wert === 'shop') {
      shopAuf();
      return;
    }
    S.ansicht = wert;
    if (wert === 'bibliothek') S.detail = null;
    S.zahnrad = false;
    zeichne();
    if (wert === 'support') {
      S.support.ticket = null;
      S.support.neu = null;
      S.support.fehler = null;
      ladeSupport();
    } else if (wert === 'admin') {
      adminOeffnen();
    } else if (wert === 'discord') {
      // The staff web page's flag must be fresh.
      ladeKonto(true);
    } else if (wert === 'beta') {
      betaOeffnen();
    }
  },
  klappe() {
    S.klappe = !S.klappe;
    zeichne();
  },
  zu() {
    fensterZu();
  },
  'frage-ja'() {
    return frageJa();
  },
  seite(wert) {
    S.klappe = false;
    zeichne();
    oeffneSeite(wert);
  },
  adresse(wert) {
    rufe('adresse_oeffnen', { adresse: wert }).catch(fehler);
  },
  neu() {
    return neuLaden();
  },
  dokument(wert) {
    S.zahnrad = false;
    zeichne();
    rufe('dokument_oeffnen', { pfad: wert }).catch(fehler);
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
}, EINSTELLUNGEN_TUN);

// The forms that the page handles, by their data-form name.
const formulare = {
  anmelden: (daten) => anmeldenAbsenden(daten),
};

function elementZiel(ereignis) {
  const ziel = ereignis.target;
  if (ziel instanceof Element) return ziel;
  return ziel && ziel.parentElement ? ziel.parentElement : null;
}

function klick(ereignis) {
  const ziel = elementZiel(ereignis);
  // The innermost action wins: the plus on a tile installs instead of opening the tile.
  const element = ziel && ziel.closest('[data-tun]');
  if (!element) {
    if (randKlick(ziel)) return;
    if (menueOffen() && !ziel?.closest('.klappe')) {
      menuesZu();
      zeichne();
    } else if (stufenOffen() && !ziel?.closest('.stufen')) {
      S.admin.stufen.offen = null;
      stufenZu(false);
    }
    return;
  }
  if (stufenOffen() && !element.closest('.stufen')) S.admin.stufen.offen = null;
  if (element.disabled || element.matches(':disabled')) return;
  const name = element.getAttribute('data-tun');
  if (name !== 'klappe' && name !== 'zahnrad' && menueOffen() && !element.closest('.klappe')) {
    // The handler's redraw shows the menus closed.
    menuesZu();
  }
  if (!Object.hasOwn(tun, name)) return;
  const karte = element.getAttribute('data-karte');
  tun[name](element.hasAttribute('data-wert') ? element.getAttribute('data-wert') : undefined,
    karte === null || karte === '' ? undefined : Number(karte));
}

function taste(ereignis) {
  const ziel = elementZiel(ereignis);
  if (S.ansicht === 'admin' && ziel && ziel.closest('.stufen') && stufenTaste(ereignis)) return;
  if (ereignis.altKey && ereignis.code === 'Space') {
    ereignis.preventDefault();
    rufe('fenster_menue', { anMaus: false }).catch(() => {});
    return;
  }
  if (ereignis.key === 'Escape') {
    if (!tasteZu() && menueOffen()) {
      menuesZu();
      zeichne();
    }
    return;
  }
  // Spans with an action serve as buttons.
  if ((ereignis.key === 'Enter' || ereignis.key === ' ') && ziel && ziel.tagName === 'SPAN' &&
      ziel.hasAttribute('data-tun')) {
    ereignis.preventDefault();
    ziel.click();
    return;
  }
  if (S.fenster && S.fenster.art === 'bild' &&
      (ereignis.key === 'ArrowRight' || ereignis.key === 'ArrowLeft')) {
    const n = bildListe().length;
    if (n === 0) return;
    const i = Number(S.fenster.i) || 0;
    tun.bild(String(ereignis.key === 'ArrowRight' ? (i + 1) % n : (i + n - 1) % n));
  }
}

// Every form is kept from submitting; the page's own ones go to their handlers.
function absenden(ereignis) {
  ereignis.preventDefault();
  const form = ereignis.target;
  if (!(form instanceof HTMLFormElement)) return;
  const name = form.getAttribute('data-form');
  if (name === null || !Object.hasOwn(formulare, name)) return;
  formulare[name](new FormData(form), form);
}

function eingabe(ereignis) {
  const feld = ereignis.target;
  if (!(feld instanceof Element) || !feld.hasAttribute('data-suche')) return;
  S.suche[feld.getAttribute('data-suche')] = feld.value;
  zeichne();
}

function wechsel(ereignis) {
  const liste = ereignis.target;
  if (!(liste instanceof Element)) return;
  const art = liste.getAttribute('data-wechsel');
  if (art === 'version') {
    S.wahl[liste.getAttribute('data-wert')] = Number(liste.value);
    zeichne();
  } else if (art === 'direkt') {
    direktWahl(liste.getAttribute('data-wert'), String(liste.value));
  }
}

// The web view's own menu only in fields and selectable texts; on a drag region the window's
// system menu opens at the pointer.
function kontextmenue(ereignis) {
  const ziel = elementZiel(ereignis);
  if (!(ziel && ziel.closest('input, textarea, .waehlbar'))) ereignis.preventDefault();
  if (ziel && ziel === ereignis.target && ziel.hasAttribute(ZIEHEN)) {
    rufe('fenster_menue', { anMaus: true }).catch(() => {});
  }
}

// ---------------------------------------------------------------------------------------------
// Where the later subsystems join in
// ---------------------------------------------------------------------------------------------
// The frame calls these at the places where each subsystem takes part: loads, event handlers,
// sections of the settings page. Each block is replaced by that subsystem's own section,
// which keeps the names; until then a call does nothing and draws nothing.

// Library and installation jobs.
function ladeBibliothek() { return Promise.resolve(); }
function auftragMeldung() {}
function auftragFertig() {}
function pruefungFortschritt() {}
function bildListe() { return []; }

// Game integration: the start buttons, the end of a started OMSI 2 and the search for
// existing installations.
function spielStandLaden() { return Promise.resolve(); }
function omsiEnde() {}
function sucheFortschritt() {}
function vorhandeneAbschnitt() { return ''; }

// openOMSI.
function ooStandLaden() { return Promise.resolve(); }
function ooNeuesteStill() {}
function ooFortschritt() {}
function ooEnde() {}
function ooAbschnitt() { return ''; }

// Direct start.
function direktEnde() {}
function direktWahl() {}

// Shop and checkout.
let zahlUhr = null;
function korbLaden() { return []; }
function shopAuf() {}
function shopSpracheNeu() {}
function shopKontoLeeren() {}
function ladeKasse() {}
function kasseZurueck() {}
function kasseExtern() {}
function kasseFenster() {}

// Support, beta reports and the staff area.
function ladeSupport() {}
function supportLeeren() {}
function gelesenLoeschen() {}
function adminOeffnen() {}
function betaOeffnen() {}
function adminWebAbgleich() {}
function adminWebNachfuehren() {}
function stufenZu() {}
function stufenTaste() { return false; }

// Self-update.
function updateSuchen() {}
function updateDa() { return null; }
function updateFortschritt() {}
function launcherAbschnitt() { return ''; }

// ---------------------------------------------------------------------------------------------
// Start-up, data loading and the core's events
// ---------------------------------------------------------------------------------------------

// The silent launcher update check and the add-on's release check.
const UPDATE_ALLE = 14400000;
// The poll of the two start buttons' state.
const SPIEL_ALLE = 2500;

// Local storage may fail (a full or refused store); the page then stores nothing and says
// nothing.
function speicherWeg(schluessel) {
  try {
    window.localStorage.removeItem(schluessel);
  } catch {
    // nothing to report
  }
}

function kernHoeren(name, handler) {
  huelle().hoeren(name, handler);
}

// Registered at once when the script runs, before any command is called. The listeners of
// the later subsystems come first, in this order: the library's "load" in the capture phase
// (the detail page's hero image), the staff area's "mouseover", "focusin" and "focusout",
// the library's "scroll" in the capture phase and "wheel", the beta report's "submit",
// "input", "paste", "dragover", "drop" and the window's "focus"; each subsystem adds its
// lines here.
function hoererAnmelden() {
  document.addEventListener('click', klick, true);
  document.addEventListener('change', wechsel);
  document.addEventListener('keydown', taste);
  document.addEventListener('submit', absenden);
  document.addEventListener('input', eingabe);
  document.addEventListener('contextmenu', kontextmenue);
  window.addEventListener('focus', kontoBeiFokus);
}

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
    S.shop.korb = korbLaden();
    gelesenLoeschen(S.angemeldet);
    zeichne();
    maxPruefen();
    window.addEventListener('resize', () => {
      maxPruefen();
      adminWebAbgleich();
    });

    // The last state seen per content number: a job's stream of progress asks for the start
    // buttons only when its state changes.
    const zustaende = new Map();
    kernHoeren('auftrag', (stand) => {
      const auftrag = stand || {};
      if (!zustaende.has(auftrag.karte) || zustaende.get(auftrag.karte) !== auftrag.zustand) {
        zustaende.set(auftrag.karte, auftrag.zustand);
        spielStandLaden();
      }
      auftragMeldung(auftrag);
    });
    kernHoeren('auftrag_fertig', (ende) => {
      const fertig = ende || {};
      zustaende.delete(fertig.karte);
      spielStandLaden();
      auftragFertig(fertig);
    });
    kernHoeren('kasse_zurueck', (rueck) => kasseZurueck(rueck || {}));
    kernHoeren('kasse_extern', (extern) => kasseExtern(extern || {}));
    kernHoeren('kasse_fenster', (fenster) => kasseFenster(fenster || {}));
    kernHoeren('update', (stand) => updateFortschritt(stand || {}));

    updateSuchen(true);
    setInterval(() => updateSuchen(true), UPDATE_ALLE);

    kernHoeren('suche', (stand) => sucheFortschritt(stand || {}));
    kernHoeren('pruefung', (stand) => pruefungFortschritt(stand || {}));
    kernHoeren('openomsi', (stand) => ooFortschritt(stand || {}));
    kernHoeren('openomsi_ende', (ende) => {
      const e = ende || {};
      if (e.direkt === true) direktEnde(e);
      else ooEnde(e);
      spielStandLaden();
    });
    kernHoeren('omsi_ende', (ende) => {
      omsiEnde(ende || {});
      spielStandLaden();
    });

    spielStandLaden();
    setInterval(() => {
      if (!document.hidden) spielStandLaden();
    }, SPIEL_ALLE);
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden) spielStandLaden();
    });

    speicherWeg('openomsi_hinweis_weg');
    ooStandLaden();
    rufe('server_stand').then((stand) => {
      S.server = stand;
      S.ooServer = true;
      zeichne();
      ooNeuesteStill();
      spielStandLaden();
    }, () => {
      S.ooServer = true;
      zeichne();
      ooNeuesteStill();
    });
    setInterval(() => ooNeuesteStill(), UPDATE_ALLE);
    ladeKatalog();
    if (S.angemeldet) ladeKonto();
  } catch (f) {
    startFehler(f);
  }
}

hoererAnmelden();
beginne();
})();
