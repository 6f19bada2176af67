// A stand-in for the shell's page interface, for looking at the page in a plain browser.
// The address's query sets the start reply and the window:
//   sprache=en  dunkel=1  eingeklappt=1  angemeldet=1  maximiert=1
//   klick=SELECTOR[,SELECTOR...]  clicks these elements one after another once the page is drawn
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
  window.huelle = {
    befehl(befehl, werte) {
      const antwort = antworten[befehl];
      if (!antwort) return Promise.reject({ code: 'intern', text: 'no stand-in for ' + befehl, wert: null });
      return Promise.resolve(antwort(werte));
    },
    hoeren() { return () => {}; },
    fenster: () => fenster,
  };
  const klicks = (frage.get('klick') || '').split(',').filter(Boolean);
  if (klicks.length) {
    window.addEventListener('load', () => {
      let i = 0;
      const weiter = () => {
        if (i >= klicks.length) return;
        const element = document.querySelector(klicks[i++]);
        if (element) element.click();
        setTimeout(weiter, 100);
      };
      setTimeout(weiter, 100);
    });
  }
})();
