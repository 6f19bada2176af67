// The reconciling renderer and motion. Every region is rebuilt as HTML text from `S` and
// reconciled into the live page, so elements, typed input, focus, scroll positions and running
// animations survive each draw. Nodes match by their identity (tag, data-schluessel, first
// class); leaving elements become inert ghosts that animate away, new ones enter once per draw.
// This module knows no view: the regions come in through `bereiche`, the views' own work after
// a draw through `nachZeichnen`.
import { S } from './zustand.js';
import { $ } from './grundlagen.js';
import { dienste } from './schnittstelle.js';

export const WEICH = 'cubic-bezier(.2, .7, .2, 1)';
export const HEREIN = [{ opacity: 0, transform: 'translateY(8px)' }, { opacity: 1, transform: 'none' }];
export const KACHEL = [{ opacity: 0, transform: 'scale(.96)' }, { opacity: 1, transform: 'none' }];

// Leaving kinds by class; the first class of the element found here decides.
export const GEISTER = {
  klappe: 'klappe', vorhang: 'vorhang', funde: 'zu', banner: 'zu', angebot: 'zu',
  plus: 'aus', lauf: 'aus', marke: 'aus',
};
// Entering kinds named by a class, tried in this order.
export const EINTRITTE = ['ansicht', 'kacheln', 'kachel', 'klappe', 'vorhang', 'blatt', 'leerstand'];
// Classes of boxes that unfold as they enter.
export const AUFKLAPPEN = [
  'funde', 'banner', 'angebot', 'status', 'fehler', 'gut', 'fehlertext', 'warnung', 'eintrag',
  'abschnitt', 'hinweis', 'kasten',
];
// A ghost whose animation never ends goes this long after its planned end.
const GEIST_NACHFRIST = 400;
const UEBERBLENDUNG_FRIST = 400;
const FARBWECHSEL_DAUER = 320;
const DREHUNG = 900;

// Work of the views after each draw; a view fills in what it brings (its `nachZeichnen`):
//   adminWeb  position of the staff web page (before the motion)
//   reihen    row check of the library, also after a grid of tiles changed size
//   stufen    placement of the staff area's cascade menu
//   held      wide-image check of the detail page's loaded title images
export const nachZeichnen = { adminWeb: null, reihen: null, stufen: null, held: null };

// The regions in the order in which they are drawn: header, side bar with the footer, centre,
// dialog layer. The start-up puts in the frame's and the dialog layer's drawers.
export const bereiche = [];

const zuletzt = new WeakMap(); // region element -> the text last put into it
let neuDa = [];
let ersteZeichnung = true;
export let still = false;
const gezeigt = { sprache: null, dunkel: null };
export let ueberblendung = false;
let farbwechselUhr = null;
const kachelOrte = new WeakMap();
const kachelLaeufe = new WeakMap();
let beobachteteGitter = [];
let gitterBeobachter;
const drehungen = new WeakMap();

export function ruhig() {
  const abfrage = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)');
  return Boolean(abfrage && abfrage.matches);
}

export function anim(element, bilder, dauer, weiter) {
  if (typeof element.animate !== 'function') return null;
  return element.animate(bilder, Object.assign({ duration: dauer, easing: WEICH }, weiter));
}

// Runs `fertig` once when the animation finishes or is cancelled.
export function amEnde(lauf, fertig) {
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

export function istGeist(knoten) {
  return knoten.nodeType === 1 && knoten.classList.contains('geht');
}

// The node itself or the first one after it that is no ghost.
function ohneGeister(knoten) {
  while (knoten && istGeist(knoten)) knoten = knoten.nextSibling;
  return knoten;
}

export function abgleichen(element, markup) {
  const text = String(markup);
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
  dienste.spaeter(weg, dauer + GEIST_NACHFRIST);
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
export function einblenden() {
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

export function hoehe(element) {
  return element ? { element, hoehe: element.getBoundingClientRect().height } : undefined;
}

// Smooths a box's change of height over 200 ms; 3 px or more only, nothing under reduced motion.
export function hoeheGlaetten(vorher, element) {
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
export function kachelnFliessen() {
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
export function neuLadenDrehen() {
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

export function zeichne() {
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
      dienste.spaeter(schritt, UEBERBLENDUNG_FRIST);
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
      dienste.nichtMehr(farbwechselUhr);
      farbwechselUhr = dienste.spaeter(() => wurzel.classList.remove('farbwechsel'), FARBWECHSEL_DAUER);
    }
  }
  zeichneSofort();
}

export function zeichneSofort() {
  const wurzel = document.documentElement;
  wurzel.lang = S.sprache;
  if (S.dunkel) wurzel.setAttribute('data-rahmen', 'dunkel');
  else wurzel.removeAttribute('data-rahmen');
  gezeigt.sprache = S.sprache;
  gezeigt.dunkel = Boolean(S.dunkel);
  for (const zeichner of bereiche) zeichner();
  if (nachZeichnen.adminWeb) nachZeichnen.adminWeb();
  einblenden();
  kachelnFliessen();
  if (nachZeichnen.reihen) nachZeichnen.reihen();
  neuLadenDrehen();
  if (nachZeichnen.stufen) nachZeichnen.stufen();
  if (nachZeichnen.held) nachZeichnen.held();
}
