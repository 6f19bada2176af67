// Start-up, data loading and the core's events. `starten` assembles the listed views into the
// page (their drawing, actions, forms, dialog kinds, joins, listeners and after-draw work),
// registers the listeners and runs `beginne`, the start-up routine; neither knows any view by
// name.
import { S } from './zustand.js';
import { dienste, kernHoeren, rufe } from './schnittstelle.js';
import { A } from './anschluesse.js';
import { bereiche, nachZeichnen, zeichne } from './zeichnen.js';
import { FENSTER_ARTEN, melde, zeichneFenster } from './dialoge.js';
import { t } from './texte.js';
import { ANSICHTEN, maxPruefen, zeichneHaupt, zeichneKopf, zeichneLeiste } from './rahmen.js';
import { absenden, eingabe, formulare, kontextmenue, klick, taste, tun, wechsel } from './eingabe.js';

// The silent launcher update check and the add-on's release check.
export const UPDATE_ALLE = 14400000;
// The poll of the two start buttons' state.
export const SPIEL_ALLE = 2500;

// The steps at which the page's listeners are registered, in this order: the library's "load"
// in the capture phase (the detail page's hero image), the staff area's "mouseover", "focusin"
// and "focusout", the library's "scroll" in the capture phase and "wheel", the beta report's
// "submit", "input", "paste", "dragover", "drop" and the window's "focus", the frame's input
// dispatch, the account's window "focus". A view lists its own with one of these steps.
export const HOERER_SCHRITTE = {
  bildGeladen: 1, stufen: 2, reihen: 3, beta: 4, eingabe: 5, konto: 6,
};

const RAHMEN_HOERER = [
  { schritt: HOERER_SCHRITTE.eingabe, ziel: 'document', typ: 'click', handler: klick, fangen: true },
  { schritt: HOERER_SCHRITTE.eingabe, ziel: 'document', typ: 'change', handler: wechsel },
  { schritt: HOERER_SCHRITTE.eingabe, ziel: 'document', typ: 'keydown', handler: taste },
  { schritt: HOERER_SCHRITTE.eingabe, ziel: 'document', typ: 'submit', handler: absenden },
  { schritt: HOERER_SCHRITTE.eingabe, ziel: 'document', typ: 'input', handler: eingabe },
  { schritt: HOERER_SCHRITTE.eingabe, ziel: 'document', typ: 'contextmenu', handler: kontextmenue },
];

// Lays `neu` into `tabelle`; a name that two parts of the page bring is a fault of the listing.
function hinzu(tabelle, neu, was, von) {
  for (const [name, wert] of Object.entries(neu || {})) {
    if (Object.hasOwn(tabelle, name)) {
      throw new Error(`${von}: ${was} "${name}" is already taken`);
    }
    tabelle[name] = wert;
  }
}

// Puts the listed views into the page. Each view is an object with a `name` and any of:
//   ansichten    {ansicht: drawing of the centre}
//   tun          {action: handler(wert, karte)}
//   formulare    {form name: handler(form data, form)}
//   fenster      {art: body(fenster, {zu, zeilen})} or {art: {koerper, box, rand, taste, fokus}}
//   bietet       {join: function}, the joins of anschluesse.js that the view fills
//   hoerer       [{schritt, ziel: 'document' | 'window', typ, handler, fangen}]
//   nachZeichnen {adminWeb | reihen | stufen | held: function}
// and returns the page's listeners in the order of their steps.
export function zusammensetzen(ansichten) {
  const namen = new Set();
  const gebotenVon = {};
  const hoerer = [...RAHMEN_HOERER];
  for (const ansicht of ansichten) {
    const von = ansicht.name;
    if (!von || namen.has(von)) throw new Error(`a view without a name of its own: ${von}`);
    namen.add(von);
    hinzu(ANSICHTEN, ansicht.ansichten, 'view', von);
    hinzu(tun, ansicht.tun, 'action', von);
    hinzu(formulare, ansicht.formulare, 'form', von);
    for (const [art, eintrag] of Object.entries(ansicht.fenster || {})) {
      const teile = typeof eintrag === 'function' ? { koerper: eintrag } : eintrag;
      const bisher = Object.hasOwn(FENSTER_ARTEN, art) ? FENSTER_ARTEN[art] : null;
      if (bisher && bisher.koerper) throw new Error(`${von}: dialog "${art}" is already taken`);
      if (!bisher && !teile.box) throw new Error(`${von}: dialog "${art}" needs its box`);
      FENSTER_ARTEN[art] = Object.assign({}, bisher, teile);
    }
    for (const [name, wert] of Object.entries(ansicht.bietet || {})) {
      if (!Object.hasOwn(A, name)) throw new Error(`${von}: "${name}" is no join`);
      if (Object.hasOwn(gebotenVon, name)) {
        throw new Error(`${von}: join "${name}" is offered by ${gebotenVon[name]} already`);
      }
      gebotenVon[name] = von;
      A[name] = wert;
    }
    for (const [name, wert] of Object.entries(ansicht.nachZeichnen || {})) {
      if (!Object.hasOwn(nachZeichnen, name) || nachZeichnen[name]) {
        throw new Error(`${von}: "${name}" is no free work after a draw`);
      }
      nachZeichnen[name] = wert;
    }
    hoerer.push(...(ansicht.hoerer || []));
  }
  // A stable sort: within one step the frame's come first, then the views' in listed order.
  return hoerer.sort((a, b) => a.schritt - b.schritt);
}

// Local storage may fail (a full or refused store); the page then stores nothing and says
// nothing.
function speicherWeg(schluessel) {
  try {
    window.localStorage.removeItem(schluessel);
  } catch {
    // nothing to report
  }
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

// The core's first start reply of a run names the files of the data folder that it could not
// read and moved aside; the user hears of them once.
function unlesbarMelden(dateien) {
  const namen = Array.isArray(dateien) ? dateien.filter((d) => typeof d === 'string' && d) : [];
  if (namen.length) melde(t('daten_unlesbar', { dateien: namen.join(', ') }), 'fehler');
}

export async function beginne() {
  try {
    S.start = await rufe('start');
    const einstellungen = S.start.einstellungen || {};
    S.start.zwischen_standard = einstellungen.zwischen_ordner ? null : S.start.zwischen_ordner;
    S.sprache = einstellungen.sprache || 'de';
    S.eingeklappt = Boolean(einstellungen.leiste_eingeklappt);
    S.dunkel = Boolean(einstellungen.dunkel);
    S.angemeldet = Boolean(S.start.angemeldet);
    S.server_wurzel = S.start.server + '/';
    S.shop.korb = A.korbLaden();
    A.gelesenLoeschen(S.angemeldet);
    zeichne();
    unlesbarMelden(S.start.unlesbar);
    maxPruefen();
    window.addEventListener('resize', () => {
      maxPruefen();
      A.adminWebAbgleich();
    });

    // The last state seen per content number: a job's stream of progress asks for the start
    // buttons only when its state changes.
    const zustaende = new Map();
    kernHoeren('auftrag', (stand) => {
      const auftrag = stand || {};
      if (!zustaende.has(auftrag.karte) || zustaende.get(auftrag.karte) !== auftrag.zustand) {
        zustaende.set(auftrag.karte, auftrag.zustand);
        A.spielStandLaden();
      }
      A.auftragMeldung(auftrag);
    });
    kernHoeren('auftrag_fertig', (ende) => {
      const fertig = ende || {};
      zustaende.delete(fertig.karte);
      A.spielStandLaden();
      A.auftragFertig(fertig);
    });
    kernHoeren('kasse_zurueck', (rueck) => A.kasseZurueck(rueck || {}));
    kernHoeren('kasse_extern', (extern) => A.kasseExtern(extern || {}));
    kernHoeren('kasse_fenster', (fenster) => A.kasseFenster(fenster || {}));
    kernHoeren('update', (stand) => A.updateFortschritt(stand || {}));

    A.updateSuchen(true);
    dienste.immerWieder(() => A.updateSuchen(true), UPDATE_ALLE);

    kernHoeren('suche', (stand) => A.sucheFortschritt(stand || {}));
    kernHoeren('pruefung', (stand) => A.pruefungFortschritt(stand || {}));
    kernHoeren('openomsi', (stand) => A.ooFortschritt(stand || {}));
    kernHoeren('openomsi_ende', (ende) => {
      const e = ende || {};
      if (e.direkt === true) A.direktEnde(e);
      else A.ooEnde(e);
      A.spielStandLaden();
    });
    kernHoeren('omsi_ende', (ende) => {
      A.omsiEnde(ende || {});
      A.spielStandLaden();
    });

    A.spielStandLaden();
    dienste.immerWieder(() => {
      if (!document.hidden) A.spielStandLaden();
    }, SPIEL_ALLE);
    document.addEventListener('visibilitychange', () => {
      if (!document.hidden) A.spielStandLaden();
    });

    speicherWeg('openomsi_hinweis_weg');
    A.ooStandLaden();
    rufe('server_stand').then((stand) => {
      S.server = stand;
      S.ooServer = true;
      zeichne();
      A.ooNeuesteStill();
      A.spielStandLaden();
    }, () => {
      S.ooServer = true;
      zeichne();
      A.ooNeuesteStill();
    });
    dienste.immerWieder(() => A.ooNeuesteStill(), UPDATE_ALLE);
    A.ladeKatalog();
    if (S.angemeldet) A.ladeKonto();
  } catch (f) {
    startFehler(f);
  }
}

// Assembles the page from the listed views, registers its listeners at once, before any
// command is called, and starts it. When the page interface asks for it (the stand-ins of the
// front end's tests do; the shell does not), it first gets the page's modules, so a test can
// reach the state and the joins of the very page that runs.
export function starten(ansichten, module) {
  bereiche.push(zeichneKopf, zeichneLeiste, zeichneHaupt, zeichneFenster);
  let hoerer;
  try {
    hoerer = zusammensetzen(ansichten);
  } catch (f) {
    startFehler(f);
    return Promise.resolve();
  }
  for (const { ziel, typ, handler, fangen } of hoerer) {
    (ziel === 'window' ? window : document).addEventListener(typ, handler, Boolean(fangen));
  }
  const schale = dienste.huelle();
  if (schale && typeof schale.einblick === 'function') schale.einblick(module);
  return beginne();
}
