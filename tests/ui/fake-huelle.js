// A stand-in for the shell's page interface, for looking at the page in a plain browser.
// The address's query sets the start reply and the window:
//   sprache=en  dunkel=1  eingeklappt=1  angemeldet=1  maximiert=1
//   klick=SELECTOR[,SELECTOR...]  clicks these elements one after another once the page is drawn
//   zeige=frage|frage-rot|frage-zu  then opens a question (dark or red) with a message of each
//               kind above it, or opens and cancels one, with the page's own handlers,
//               which the page hands to the stand-in (`einblick`)
(function () {
  'use strict';
  const frage = new URLSearchParams(location.search);
  const an = (name) => frage.get(name) === '1';
  let einstellungen = {
    omsi_pfad: null, zwischen_ordner: null, sprache: frage.get('sprache') || 'de',
    paket_behalten: false, leiste_eingeklappt: an('eingeklappt'), dunkel: an('dunkel'),
    openomsi_pfad: null,
  };
  let maximiert = an('maximiert');
  const antworten = {
    start: () => ({
      angemeldet: an('angemeldet'), einstellungen, omsi: { gueltig: false, pfad: null },
      server: 'http://127.0.0.1:9', update_bereit: false, version: '0.2.16',
      zwischen_ordner: '/tmp/tarnwick/downloads',
    }),
    einstellungen_setzen: (werte) => {
      einstellungen = werte.neu;
      return { einstellungen, omsi: { gueltig: false, pfad: null }, zwischen_ordner: '/tmp/tarnwick/downloads' };
    },
  };
  const fenster = {
    istMaximiert: () => Promise.resolve(maximiert),
    minimieren: () => Promise.resolve(),
    maximierenUmschalten: () => { maximiert = !maximiert; return Promise.resolve(); },
    schliessen: () => Promise.resolve(),
  };
  let seite = null;
  window.huelle = {
    einblick(module) {
      seite = {
        S: module.zustand.S, frage: module.dialoge.frage, melde: module.dialoge.melde,
        fehler: module.dialoge.fehler, t: module.texte.t,
      };
    },
    befehl(befehl, werte) {
      const antwort = antworten[befehl];
      if (!antwort) return Promise.reject({ code: 'intern', text: 'no stand-in for ' + befehl, wert: null });
      return Promise.resolve(antwort(werte));
    },
    hoeren() { return () => {}; },
    fenster: () => fenster,
  };
  // What the page shows when a question is open and messages arrive meanwhile; with "frage-zu"
  // the question is cancelled again at once, and nothing of it may stay behind.
  function zeigen(was) {
    if (!seite) return;
    const en = seite.S.sprache === 'en';
    seite.frage({
      titel: en ? 'Uninstall this map?' : 'Karte deinstallieren?',
      text: en ? 'All files of Musterstadt are removed from your OMSI 2 folder.'
        : 'Alle Dateien von Musterstadt werden aus deinem OMSI 2 Ordner entfernt.',
      mehr: [{ text: 'Steinbach, Musterstadt Süd' },
        { text: en ? 'Replaced files come back from the backup.'
          : 'Ersetzte Dateien kommen aus der Sicherung zurück.', warnung: true }],
      ja: en ? 'Uninstall' : 'Deinstallieren',
      rot: was === 'frage-rot',
    });
    if (was === 'frage-zu') {
      setTimeout(() => document.querySelector('#fenster .knoepfe [data-tun="zu"]').click(), 100);
      return;
    }
    seite.fehler({ code: 'netz', text: '', wert: null });
    seite.melde(seite.t('ein_gespeichert'), 'gut');
    seite.melde('Musterstadt 2.1');
  }
  const klicks = (frage.get('klick') || '').split(',').filter(Boolean);
  const zeige = frage.get('zeige');
  if (klicks.length || zeige) {
    window.addEventListener('load', () => {
      let i = 0;
      const weiter = () => {
        if (i >= klicks.length) {
          if (zeige) zeigen(zeige);
          return;
        }
        const element = document.querySelector(klicks[i++]);
        if (element) element.click();
        setTimeout(weiter, 100);
      };
      setTimeout(weiter, 100);
    });
  }
})();
