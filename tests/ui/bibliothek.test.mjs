// The library: rows of tiles, the detail page, the notice before an installation, jobs that
// move in place, the actions on a job and on installed content, and the file check.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const KONTO = { angemeldet: true, konto: { name: 'Ada', mail: 'ada@example.org' }, offline: false };
const KATALOG = {
  katalog: {
    wurzel: 'http://127.0.0.1:9/',
    produkte: [
      { id: 1, art: 'karte', titel: { de: 'Ostwalde', en: 'Ostwalde' }, cover: 'assets/katalog/1.svg',
        kurz: { de: 'Eine **kleine** Karte.', en: 'A **small** map.' },
        bilder: [{ klein: 'b/1k.png', gross: 'b/1.png' }, { klein: 'b/2k.png', gross: 'b/2.png' }],
        anforderungen: [{ name: 'RAM', minimum: '8 GB', empfohlen: '16 GB' }] },
      { id: 3, art: 'erweiterung', titel: { de: 'Nachtlinien', en: 'Night lines' }, cover: 'assets/katalog/3.svg' },
    ],
  },
};

function eintrag(karte, produkt, schluessel, version, bereich, lokal = {}) {
  return {
    karte, kauf: 5000 + karte, produkt: String(produkt), schluessel, version, versionsname: version,
    titel: { de: schluessel === 'ostwalde' ? 'Ostwalde' : 'Nachtlinien', en: schluessel === 'ostwalde' ? 'Ostwalde' : 'Night lines' },
    bereich, groesse: 1048576 * 3, verfuegbar: true,
    lokal: { installiert: false, version: null, update: false, auftrag: null, beigaben: [], ...lokal },
  };
}

const INHALTE = () => [
  eintrag(101, 1, 'ostwalde', '1.0', 'karte'),
  eintrag(102, 1, 'ostwalde', '1.1', 'karte'),
  eintrag(301, 3, 'nachtlinien', '2.0', 'erweiterung', { installiert: true, version: '2.0', beigaben: ['Handbuch.pdf'] }),
];

function antworten(weiter = {}) {
  return {
    start: startAntwort({ angemeldet: true }, { omsi_pfad: 'C:\\Spiele\\OMSI 2' }),
    konto: KONTO, server_stand: { ok: true }, katalog: KATALOG,
    bibliothek: { inhalte: INHALTE(), offline: false },
    installieren: null, abbrechen: null, verwerfen: null,
    ...weiter,
  };
}

const befehle = (seite, name) => rein(seite.aufrufe.filter((a) => a.befehl === name).map((a) => a.werte));

// Counts the page's draws through the work after each draw.
function zaehleZeichnen(seite) {
  const nach = seite.innen('nachZeichnen');
  const vorher = nach.reihen;
  const zaehler = { n: 0 };
  nach.reihen = () => {
    zaehler.n += 1;
    vorher();
  };
  return zaehler;
}

function stand(karte, werte) {
  return { karte, zustand: 'laeuft', schritt: 'laden', prozent: 0, geladen: 0, gesamt: 0, rate: 0, reparatur: false, fehler: null, ...werte };
}

describe('library', () => {
  test('one tile per product in a row per area, with the catalogue cover and its state', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      assert.equal(seite.S.geladen, true);
      const reihen = seite.$$('#haupt .reihe');
      assert.deepEqual(reihen.map((r) => r.querySelector('h2').textContent), ['Karten', 'Erweiterungen']);
      const kacheln = seite.$$('#haupt .kachel');
      assert.deepEqual(kacheln.map((k) => k.querySelector('.kachel-titel').textContent), ['Ostwalde', 'Nachtlinien']);
      assert.equal(kacheln[0].querySelector('img').getAttribute('src'), seite.S.server_wurzel + 'assets/katalog/1.svg');
      // Not installed: the plus installs the newest version; installed: its mark, no plus.
      assert.equal(kacheln[0].querySelector('.kachel-plus').dataset.karte, '102');
      assert.equal(kacheln[1].querySelector('.kachel-plus'), null);
      assert.equal(kacheln[1].querySelector('.marke-gut').textContent, 'Installiert');
      const neu = seite.$('#haupt > .neu-laden');
      assert.deepEqual([neu.dataset.tun, neu.title, neu.classList.contains('dreht')], ['neu', 'Aktualisieren', false]);
      assert.ok(seite.$$('#haupt .reihe-sprung button').length === 2, 'two areas get jump buttons');
      assert.equal(seite.$('#haupt [data-suche]'), null, 'no search below eight products');
    }));

  test('an empty library shows its empty state, a failed load the error and no empty state', async () => {
    await mitSeite({ antworten: antworten({ bibliothek: { inhalte: [] } }) }, async (seite) => {
      await leeren();
      assert.equal(seite.$('#haupt .leerstand h2').textContent, 'Deine Bibliothek ist noch leer');
      assert.ok(seite.$('#haupt .leerstand [data-tun="ansicht"][data-wert="shop"]'));
    });
    await mitSeite({ antworten: antworten({ bibliothek: () => { throw { code: 'netz', text: '', wert: null }; } }) },
      async (seite) => {
        await leeren();
        assert.equal(seite.$('#haupt .leerstand'), null);
        assert.equal(seite.S.laedt, false);
        assert.deepEqual(seite.$$('#meldungen .meldung.fehler').map((m) => m.textContent),
          [seite.innen('t')('f_netz')]);
      });
  });

  test('the refresh button turns while the library loads, and the answer is kept', () => {
    const antwort = aufgeschoben();
    let n = 0;
    const bibliothek = () => (++n === 1 ? { inhalte: INHALTE() } : antwort.versprechen);
    return mitSeite({ antworten: antworten({ bibliothek }) }, async (seite) => {
      await leeren();
      assert.equal(seite.$('#haupt > .neu-laden.dreht'), null);
      seite.klicke('#haupt > .neu-laden');
      await leeren();
      assert.ok(seite.$('#haupt > .neu-laden.dreht'));
      antwort.erfuellen({ inhalte: [eintrag(301, 3, 'nachtlinien', '2.0', 'erweiterung')], offline: true });
      await leeren();
      assert.equal(seite.$('#haupt > .neu-laden.dreht'), null);
      assert.deepEqual([seite.S.offline, seite.S.inhalte.length], [true, 1]);
      assert.ok(seite.$('#fuss .fuss-text'), 'offline shows the note');
    });
  });

  test('a row that overflows shows its arrows, each disabled at its end', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      const reihe = seite.$('#haupt .reihe');
      const band = reihe.querySelector('.kacheln');
      const lage = (breite, links) => {
        for (const [name, wert] of [['scrollWidth', breite], ['clientWidth', 600], ['scrollLeft', links]]) {
          Object.defineProperty(band, name, { value: wert, configurable: true });
        }
        band.dispatchEvent(new seite.window.Event('scroll'));
        return [reihe.classList.contains('ueberlauf'),
          reihe.querySelector('[data-tun="reihe-zurueck"]').disabled, reihe.querySelector('[data-tun="reihe-vor"]').disabled];
      };
      assert.deepEqual(lage(602, 0), [false, true, true], 'within 2 px is no overflow');
      assert.deepEqual(lage(1200, 2), [true, true, false]);
      assert.deepEqual(lage(1200, 300), [true, false, false]);
      assert.deepEqual(lage(1200, 598), [true, false, true]);
    }));

  test('from eight products the search field filters by every word, without accents', () =>
    mitSeite({ antworten: antworten({ bibliothek: { inhalte: [
      ...Array.from({ length: 7 }, (_, i) => eintrag(500 + i, 9, `k${i}`, '1', 'karte')),
      { ...eintrag(600, 9, 'strasse', '1', 'sonstiges'), titel: { de: 'Straßenbahn Ölpe', en: 'Tram Ölpe' } },
    ] } }) }, async (seite) => {
      await leeren();
      const feld = seite.$('#haupt input[data-suche="bibliothek"]');
      assert.ok(feld);
      feld.value = 'olpe tram';
      feld.dispatchEvent(new seite.window.Event('input', { bubbles: true }));
      assert.deepEqual(seite.$$('#haupt .kachel-titel').map((k) => k.textContent), ['Straßenbahn Ölpe']);
      feld.value = 'nichts da';
      seite.$('#haupt input[data-suche]').dispatchEvent(new seite.window.Event('input', { bubbles: true }));
      assert.equal(seite.$$('#haupt .kachel').length, 0);
      assert.equal(seite.$('#haupt .suche-leer').textContent, 'Nichts gefunden.');
    }));
});

describe('detail page', () => {
  test('a tile opens its product; the version list chooses, the catalogue fills the page', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt .kachel [data-tun="detail"][data-wert="ostwalde"]');
      assert.deepEqual([seite.S.ansicht, seite.S.detail], ['detail', 'ostwalde']);
      assert.equal(seite.$('#haupt > .ansicht').dataset.schluessel, 'detail:ostwalde');
      assert.equal(seite.$('#haupt h1').textContent, 'Ostwalde');
      assert.equal(seite.$('#haupt .held-bild').getAttribute('src'), seite.S.server_wurzel + 'b/1.png');
      assert.equal(seite.$('#haupt .abschnitt strong').textContent, 'kleine');
      assert.equal(seite.$$('#haupt .galerie button').length, 2);
      const liste = seite.$('#haupt select[data-wechsel="version"]');
      assert.equal(liste.value, '102', 'the newest version when none is installed');
      assert.equal(seite.$('#haupt .aktionen [data-tun="installieren"]').dataset.karte, '102');
      liste.value = '101';
      liste.dispatchEvent(new seite.window.Event('change', { bubbles: true }));
      assert.equal(seite.S.wahl.ostwalde, 101);
      assert.equal(seite.$('#haupt .aktionen [data-tun="installieren"]').dataset.karte, '101');
      // The side bar's library entry stays current; back returns to the rows.
      assert.equal(seite.$('#leiste [data-wert="bibliothek"]').getAttribute('aria-current'), 'page');
      seite.klicke('#haupt [data-tun="ansicht"][data-wert="bibliothek"]');
      assert.equal(seite.S.ansicht, 'bibliothek');
    }));

  test('a product that is no longer in the library falls back to the library', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.S.ansicht = 'detail';
      seite.S.detail = 'weg';
      seite.zeichne();
      assert.equal(seite.S.ansicht, 'bibliothek');
      assert.equal(seite.$('#haupt > .ansicht').dataset.schluessel, 'bibliothek');
    }));

  test('the picture viewer steps through the pictures with its arrows and the keys', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt [data-tun="detail"][data-wert="ostwalde"]');
      seite.klicke('#haupt .galerie [data-wert="1"]');
      assert.equal(seite.$('#fenster .bild-kasten img').getAttribute('src'), seite.S.server_wurzel + 'b/2.png');
      seite.klicke('#fenster .bild-pfeil.rechts');
      assert.equal(seite.S.fenster.i, 0);
      seite.taste(seite.document.body, 'ArrowLeft');
      assert.equal(seite.$('#fenster .bild-kasten img').getAttribute('src'), seite.S.server_wurzel + 'b/2.png');
    }));

  test('a wide front image gets the class breit', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt [data-tun="detail"][data-wert="ostwalde"]');
      const bild = seite.$('#haupt .held-bild');
      for (const [b, hoehe, breit] of [[250, 100, true], [240, 100, false]]) {
        Object.defineProperty(bild, 'naturalWidth', { value: b, configurable: true });
        Object.defineProperty(bild, 'naturalHeight', { value: hoehe, configurable: true });
        bild.dispatchEvent(new seite.window.Event('load'));
        assert.equal(bild.classList.contains('breit'), breit, `${b} x ${hoehe}`);
      }
    }));
});

describe('installing and the job', () => {
  test('the notice names the folder; confirming calls installieren', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt .kachel-plus');
      assert.deepEqual(rein(seite.S.fenster), { art: 'hinweis', karte: 102, gezeichnet: true });
      const box = seite.$('#fenster .dialog.breit');
      assert.equal(box.querySelector('h2').textContent, 'Ostwalde 1.1 installieren');
      assert.equal(box.querySelector('.kasten').textContent, 'C:\\Spiele\\OMSI 2');
      assert.ok(box.firstElementChild.matches('button.zu'));
      seite.klicke('#fenster .knopf-dunkel[data-tun="hinweis-ok"][data-karte="102"]');
      await leeren();
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(befehle(seite, 'installieren'), [{ karte: 102 }]);
    }));

  test('progress moves the bar, percent and remaining time in place; state and step redraw', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt [data-tun="detail"][data-wert="ostwalde"]');
      const zeichnungen = zaehleZeichnen(seite);
      seite.ereignis('auftrag', stand(102, { zustand: 'wartet', schritt: 'vorbereiten' }));
      assert.equal(zeichnungen.n, 1);
      assert.equal(seite.$('#haupt .aktionen .schritt').textContent, 'Wartet');
      seite.ereignis('auftrag', stand(102, { prozent: 12.7, geladen: 1048576, gesamt: 3145728, rate: 524288 }));
      assert.equal(zeichnungen.n, 2, 'a new state draws');
      const balken = seite.$('#haupt .aktionen [data-auftrag-balken]');
      assert.equal(seite.$('#haupt .aktionen .schritt').textContent, 'Wird geladen');
      for (let i = 1; i <= 20; i++) {
        seite.ereignis('auftrag', stand(102, { prozent: 12.7 + i * 2, geladen: 1048576 + i * 50000, gesamt: 3145728, rate: 524288 }));
      }
      assert.equal(zeichnungen.n, 2, 'the same state and step never redraws');
      assert.equal(seite.$('#haupt .aktionen [data-auftrag-balken]'), balken);
      assert.equal(balken.style.width, '52%');
      assert.equal(seite.$('#haupt .aktionen [data-auftrag-prozent]').textContent, '52 %');
      assert.equal(seite.$('#haupt .aktionen [data-auftrag-rest]').textContent, 'noch 3 s');
      assert.equal(seite.$('#haupt .aktionen [data-auftrag-menge]').textContent, '2,0 MB von 3,0 MB');
      assert.equal(seite.S.inhalte.find((v) => v.karte === 102).lokal.auftrag.prozent, 52.7);
      // The tile in the rows shows the same job.
      seite.klicke('#haupt [data-tun="ansicht"][data-wert="bibliothek"]');
      assert.equal(seite.$('#haupt .kachel [data-auftrag-prozent]').textContent, '52 %');
      seite.ereignis('auftrag', stand(102, { schritt: 'entpacken', prozent: 80 }));
      assert.equal(seite.$('#haupt .kachel .schritt').textContent, 'Wird entpackt');
      assert.equal(seite.$('#haupt .kachel [data-auftrag-rest]').textContent, '');
      // A content the library does not hold changes nothing.
      const vorher = zeichnungen.n;
      seite.ereignis('auftrag', stand(999, {}));
      assert.equal(zeichnungen.n, vorher);
    }));

  test('pause, continue, and the remaining time in minutes and hours', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt [data-tun="detail"][data-wert="ostwalde"]');
      const rest = (rate) => {
        seite.ereignis('auftrag', stand(102, { geladen: 0, gesamt: 360000000, rate }));
        return seite.$('#haupt [data-auftrag-rest]').textContent;
      };
      assert.deepEqual([rest(1000000), rest(50000), rest(0)], ['noch 6 min', 'noch 2 h 0 min', '']);
      seite.klicke('#haupt [data-tun="anhalten"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'abbrechen'), [{ karte: 102 }]);
      seite.ereignis('auftrag', stand(102, { zustand: 'angehalten', prozent: 30 }));
      assert.ok(seite.$('#haupt .balken.pause'));
      assert.equal(seite.$('#haupt .schritt').textContent, 'Angehalten');
      seite.klicke('#haupt [data-tun="fortsetzen"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'installieren'), [{ karte: 102 }]);
    }));

  test('cancelling entirely pauses the job and discards it once it has stopped', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt [data-tun="detail"][data-wert="ostwalde"]');
      seite.ereignis('auftrag', stand(102, { prozent: 20 }));
      seite.klicke('#haupt [data-tun="abbrechen-ganz"]');
      assert.equal(seite.S.fenster.art, 'frage');
      assert.ok(seite.$('#fenster .knopf-rot'));
      seite.klicke('#fenster [data-tun="frage-ja"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'abbrechen'), [{ karte: 102 }]);
      assert.deepEqual(befehle(seite, 'verwerfen'), []);
      seite.ereignis('auftrag', stand(102, { prozent: 21 }));
      assert.deepEqual(befehle(seite, 'verwerfen'), [], 'not while it still runs');
      seite.ereignis('auftrag', stand(102, { zustand: 'angehalten', prozent: 21 }));
      await leeren();
      assert.deepEqual(befehle(seite, 'verwerfen'), [{ karte: 102 }]);
      // A later pause of the same content is only a pause.
      seite.ereignis('auftrag', stand(102, { zustand: 'laeuft', prozent: 5 }));
      seite.ereignis('auftrag', stand(102, { zustand: 'angehalten', prozent: 5 }));
      await leeren();
      assert.equal(befehle(seite, 'verwerfen').length, 1);
    }));

  test('a discard refused while the stopped job still lets go is asked again', () => {
    let n = 0;
    const verwerfen = () => {
      n += 1;
      if (n < 3) throw { code: 'laeuft_noch', text: '', wert: null };
      return null;
    };
    return mitSeite({ antworten: antworten({ verwerfen }) }, async (seite) => {
      await leeren();
      const uhren = [];
      seite.innen('dienste').spaeter = (handler, ms) => uhren.push({ handler, ms });
      seite.ereignis('auftrag', stand(102, { prozent: 20 }));
      seite.klicke('#haupt .kachel [data-tun="detail"]');
      seite.klicke('#haupt [data-tun="abbrechen-ganz"]');
      seite.klicke('#fenster [data-tun="frage-ja"]');
      seite.ereignis('auftrag', stand(102, { zustand: 'angehalten', prozent: 20 }));
      for (let i = 0; i < 2; i++) {
        await leeren();
        assert.equal(uhren.filter((u) => u.ms === 250).length, i + 1);
        uhren.filter((u) => u.ms === 250).at(-1).handler();
      }
      await leeren();
      assert.equal(n, 3);
      assert.equal(seite.$$('#meldungen .meldung.fehler').length, 0);
    });
  });

  test('a failed job shows its error, offers to try again, and a space failure names the sizes', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      seite.klicke('#haupt [data-tun="detail"][data-wert="ostwalde"]');
      seite.ereignis('auftrag', stand(102, {
        zustand: 'fehler', prozent: 30,
        fehler: { code: 'platz', text: '', wert: { noetig: 3221225472, frei: 1073741824, ordner: 'C:\\Spiele' } },
      }));
      assert.ok(seite.$('#haupt .balken.fehler'));
      assert.equal(seite.$('#haupt .aktionen p.fehler').textContent,
        'Auf dem Laufwerk ist zu wenig Platz: 3,0 GB nötig, 1,0 GB frei (C:\\Spiele).');
      assert.deepEqual(seite.$$('#haupt .aktionen .knoepfe button').map((b) => b.dataset.tun), ['fortsetzen', 'verwerfen']);
    }));

  test('installieren refused for the game folder leads to the settings page', () =>
    mitSeite({ antworten: antworten({ installieren: () => { throw { code: 'omsi_pfad', text: '', wert: null }; } }) },
      async (seite) => {
        await leeren();
        seite.klicke('#haupt .kachel-plus');
        seite.klicke('#fenster [data-tun="hinweis-ok"]');
        await leeren();
        assert.equal(seite.S.ansicht, 'einstellungen');
        assert.equal(seite.$$('#meldungen .meldung.fehler').length, 1);
      }));

  test('the end of a job names it, chooses the installed version and reloads silently', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      await leeren();
      const laden = seite.aufrufe.filter((a) => a.befehl === 'bibliothek').length;
      seite.ereignis('auftrag_fertig', { karte: 101, version: '1.0', reparatur: false });
      await leeren();
      assert.equal(seite.S.wahl.ostwalde, 101);
      assert.deepEqual(seite.$$('#meldungen .meldung.gut').map((m) => m.textContent), ['Ostwalde 1.0 ist installiert.']);
      assert.equal(seite.aufrufe.filter((a) => a.befehl === 'bibliothek').length, laden + 1);
      seite.ereignis('auftrag_fertig', { karte: 102, verworfen: true });
      await leeren();
      assert.equal(seite.$$('#meldungen .meldung.gut').length, 1, 'a discarded job says nothing');
      assert.equal(seite.S.wahl.ostwalde, 101);
    }));
});

describe('installed content', () => {
  const offen = async (seite) => {
    await leeren();
    seite.klicke('#haupt [data-tun="detail"][data-wert="nachtlinien"]');
    seite.klicke('#haupt [data-tun="zahnrad"]');
  };

  test('the gear menu: verify, open the folder, the extra files, uninstall', () =>
    mitSeite({ antworten: antworten({ ordner_oeffnen: null, beigabe_oeffnen: null, deinstallieren: {} }) }, async (seite) => {
      await offen(seite);
      assert.deepEqual(seite.$$('#haupt .klappe [role="menuitem"]').map((b) => b.dataset.tun),
        ['pruefen', 'ordner', 'beigabe', 'deinstallieren']);
      seite.klicke('#haupt .klappe [data-tun="ordner"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'ordner_oeffnen'), [{ karte: 301 }]);
      assert.equal(seite.$('#haupt .klappe'), null);
      seite.klicke('#haupt [data-tun="zahnrad"]');
      seite.klicke('#haupt .klappe [data-tun="beigabe"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'beigabe_oeffnen'), [{ karte: 301, pfad: 'Handbuch.pdf' }]);
      seite.klicke('#haupt [data-tun="zahnrad"]');
      seite.klicke('#haupt .klappe [data-tun="deinstallieren"]');
      seite.klicke('#fenster [data-tun="frage-ja"]');
      await leeren();
      assert.deepEqual(befehle(seite, 'deinstallieren'), [{ karte: 301 }]);
      assert.deepEqual(seite.$$('#meldungen .meldung.gut').map((m) => m.textContent), ['Deinstalliert.']);
    }));

  test('the file check: progress in place, cancel, the result and the repair', () => {
    const ergebnis = aufgeschoben();
    return mitSeite({ antworten: antworten({ pruefen: () => ergebnis.versprechen, pruefen_abbrechen: null, reparieren: null }) },
      async (seite) => {
        await offen(seite);
        seite.klicke('#haupt .klappe [data-tun="pruefen"]');
        const box = seite.$('#fenster .dialog');
        assert.equal(box.querySelector('.zu'), null, 'no close button while it checks');
        assert.equal(seite.innen('tasteZu')(), false, 'Escape does not close it');
        const zeichnungen = zaehleZeichnen(seite);
        seite.ereignis('pruefung', { karte: 301, prozent: 41.9 });
        seite.ereignis('pruefung', { karte: 999, prozent: 90 });
        assert.equal(zeichnungen.n, 0);
        assert.equal(seite.$('#fenster [data-pruefung-prozent]').textContent, '41 %');
        assert.equal(seite.$('#fenster [data-pruefung-balken]').style.width, '41%');
        seite.klicke('#fenster [data-tun="pruefen-abbrechen"]');
        await leeren();
        assert.deepEqual(befehle(seite, 'pruefen_abbrechen'), [{ karte: 301 }]);
        ergebnis.erfuellen({ dateien: 12, fehlend: 1, veraendert: 2 });
        await leeren();
        assert.equal(seite.$('#fenster .warnung').textContent, 'Von 12 Dateien fehlen 1 und 2 sind verändert.');
        assert.ok(seite.$('#fenster .zu'));
        seite.ereignis('pruefung', { karte: 301, prozent: 100 });
        seite.klicke('#fenster .knopf-dunkel[data-tun="reparieren"]');
        await leeren();
        assert.deepEqual(befehle(seite, 'reparieren'), [{ karte: 301 }]);
        assert.equal(seite.S.fenster, null);
        seite.ereignis('auftrag_fertig', { karte: 301, version: '2.0', reparatur: true });
        await leeren();
        assert.deepEqual(seite.$$('#meldungen .meldung.gut').map((m) => m.textContent), ['3 Dateien sind repariert.']);
      });
  });

  test('a check that finds nothing offers no repair; a cancelled check closes without a message', async () => {
    await mitSeite({ antworten: antworten({ pruefen: { dateien: 4, fehlend: 0, veraendert: 0 } }) }, async (seite) => {
      await offen(seite);
      seite.klicke('#haupt .klappe [data-tun="pruefen"]');
      await leeren();
      assert.equal(seite.$('#fenster .gut').textContent, 'Alle 4 Dateien sind in Ordnung.');
      assert.equal(seite.$('#fenster [data-tun="reparieren"]'), null);
    });
    await mitSeite({ antworten: antworten({ pruefen: () => { throw { code: 'abgebrochen', text: '', wert: null }; } }) },
      async (seite) => {
        await offen(seite);
        seite.klicke('#haupt .klappe [data-tun="pruefen"]');
        await leeren();
        assert.equal(seite.S.fenster, null);
        assert.equal(seite.$$('#meldungen .meldung').length, 0);
      });
  });
});
