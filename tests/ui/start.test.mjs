// The page's start-up: the order of its listeners and loads, a failing start, the timers under
// a fake clock, the account reload on focus and the routing of the core's events.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const KONTO = { angemeldet: true, konto: { name: 'Ada', mail: 'ada@example.org' }, offline: false };

// Records, in one line, the listeners that app.js registers on the document and the window,
// its event subscriptions and its commands.
function ablaufAufzeichnen(ablauf) {
  return (window, ersatz) => {
    for (const [name, ziel] of [['document', window.document], ['window', window]]) {
      const echt = ziel.addEventListener.bind(ziel);
      ziel.addEventListener = (typ, handler, optionen) => {
        const fangen = optionen === true || Boolean(optionen && optionen.capture);
        // jsdom and the loader register listeners of their own.
        if (/\/app\.js\b/.test(new Error().stack)) ablauf.push(`${name}:${typ}${fangen ? ':capture' : ''}`);
        return echt(typ, handler, optionen);
      };
    }
    const { befehl, hoeren } = ersatz.huelle;
    ersatz.huelle.befehl = (name, werte) => {
      ablauf.push(`befehl:${name}`);
      return befehl(name, werte);
    };
    ersatz.huelle.hoeren = (name, handler) => {
      ablauf.push(`hoeren:${name}`);
      return hoeren(name, handler);
    };
  };
}

describe('start-up order', () => {
  test('dispatchers first, then the start reply, the events, the timers and the loads', async () => {
    const ablauf = [];
    await mitSeite({
      vorher: ablaufAufzeichnen(ablauf),
      antworten: {
        start: startAntwort({ angemeldet: true }),
        server_stand: { ok: true }, katalog: { katalog: { produkte: [] } }, konto: KONTO,
        bibliothek: { inhalte: [] },
        openomsi_stand: { liste: [], aktiv: null, ziel: '/oo', laedt: false, banner_weg: false },
      },
    }, async (seite) => {
      await leeren();
      assert.deepEqual(ablauf, [
        // The library's picture loads, the staff area's menus, the rows, the beta view, then the
        // frame's dispatchers.
        'document:load:capture', 'document:focusout', 'document:scroll:capture',
        'document:input', 'document:paste', 'document:dragover', 'document:drop', 'window:focus',
        'document:click:capture', 'document:change', 'document:keydown', 'document:submit',
        'document:input', 'document:contextmenu', 'window:focus',
        'befehl:start',
        'window:resize',
        'hoeren:auftrag', 'hoeren:auftrag_fertig', 'hoeren:kasse_zurueck', 'hoeren:kasse_extern',
        'hoeren:kasse_fenster', 'hoeren:update', 'befehl:update_pruefen',
        'hoeren:suche', 'hoeren:pruefung', 'hoeren:openomsi', 'hoeren:openomsi_ende', 'hoeren:omsi_ende',
        'befehl:spiel_stand',
        'document:visibilitychange',
        'befehl:openomsi_stand', 'befehl:server_stand', 'befehl:katalog', 'befehl:konto',
        // after the add-on's state, and again after the server status
        'befehl:spiel_stand', 'befehl:spiel_stand', 'befehl:bibliothek',
        'befehl:support',
      ]);
      assert.deepEqual(seite.fensterAufrufe, ['istMaximiert']);
      assert.equal(seite.S.konto.name, 'Ada');
    });
  });

  test('the start-up calls each subsystem where it joins, in the order of its steps', async () => {
    const start = aufgeschoben();
    await mitSeite({
      antworten: { start: () => start.versprechen, server_stand: { ok: true, steam: false } },
      vorher(window) {
        window.localStorage.setItem('openomsi_hinweis_weg', '1');
        window.localStorage.setItem('direkt_erweitert', '1');
      },
    }, async (seite) => {
      const folge = [];
      for (const name of ['korbLaden', 'gelesenLoeschen', 'updateSuchen', 'spielStandLaden',
        'ooStandLaden', 'ooNeuesteStill']) {
        seite.ersetze(name, (...argumente) => {
          folge.push([name, ...argumente]);
          return name === 'korbLaden' ? ['7'] : undefined;
        });
      }
      start.erfuellen(startAntwort({ angemeldet: false }));
      await leeren();
      assert.deepEqual(rein(folge), [
        ['korbLaden'], ['gelesenLoeschen', false], ['updateSuchen', true], ['spielStandLaden'],
        ['ooStandLaden'],
        // after the server status
        ['ooNeuesteStill'], ['spielStandLaden'],
      ]);
      assert.deepEqual(rein(seite.S.shop.korb), ['7']);
      assert.equal(seite.S.server.steam, false);
      assert.equal(seite.S.ooServer, true);
      assert.equal(seite.window.localStorage.getItem('openomsi_hinweis_weg'), null);
      assert.equal(seite.window.localStorage.getItem('direkt_erweitert'), '1');
    });
  });

  test('a failed server status still lets the release check run, without a message', async () => {
    const start = aufgeschoben();
    await mitSeite({ antworten: { start: () => start.versprechen } }, async (seite) => {
      const still = seite.ersetze('ooNeuesteStill');
      const spiel = seite.ersetze('spielStandLaden');
      seite.ersetze('ooStandLaden');
      start.erfuellen(startAntwort());
      await leeren();
      assert.equal(seite.S.ooServer, true);
      assert.equal(seite.S.server, null);
      assert.equal(still.length, 1);
      assert.equal(spiel.length, 1, 'only the poll at start');
      assert.equal(seite.$$('#meldungen .meldung').length, 0);
    });
  });

  test('a local storage that fails keeps nothing from starting', () =>
    mitSeite({
      vorher(window) {
        Object.defineProperty(window, 'localStorage', { get() { throw new Error('refused'); } });
      },
    }, async (seite) => {
      await leeren();
      assert.equal(seite.$$('body > pre').length, 0);
      assert.ok(seite.$('#leiste').childElementCount > 0);
      assert.ok(seite.hoerer.length > 0);
    }));
});

describe('unreadable files of the data folder', () => {
  test('the first start reply\'s list is named once, in the language of the settings', async () => {
    const FAELLE = [
      [{ unlesbar: ['einstellungen.json', 'konto.json'] }, 'de',
        ['Diese Dateien im Datenordner ließen sich nicht lesen: einstellungen.json, konto.json. Der Launcher hat sie unverändert unter neuem Namen aufbewahrt und nutzt stattdessen die Standardwerte.']],
      [{ unlesbar: ['einstellungen.json'] }, 'en',
        ['These files in the data folder could not be read: einstellungen.json. The launcher kept them unchanged under a new name and uses the defaults instead.']],
      [{ unlesbar: [] }, 'de', []],
      [{}, 'de', []],
      [{ unlesbar: 'einstellungen.json' }, 'de', []],
    ];
    for (const [feld, sprache, meldungen] of FAELLE) {
      await mitSeite({ antworten: { start: startAntwort(feld, { sprache }) } }, async (seite) => {
        assert.deepEqual(seite.$$('#meldungen .meldung.fehler').map((m) => m.textContent), meldungen,
          JSON.stringify(feld));
      });
    }
  });
});

describe('a failing start', () => {
  test('listens to nothing, starts no timer and loads nothing', async (t) => {
    const start = aufgeschoben();
    await mitSeite({ antworten: { start: () => start.versprechen } }, async (seite) => {
      t.mock.timers.enable({ apis: ['setTimeout'] });
      start.ablehnen({ code: 'intern', text: 'kaputt', wert: null });
      await leeren();
      t.mock.timers.tick(5 * 14400000);
      await leeren();
      assert.deepEqual(seite.aufrufe.map((a) => a.befehl), ['start']);
      assert.deepEqual(seite.hoerer, []);
      assert.deepEqual(JSON.parse(seite.$('body > pre').textContent), { code: 'intern', text: 'kaputt', wert: null });
    });
  });

  test('a step that throws stops the steps after it and shows the error', async () => {
    const start = aufgeschoben();
    await mitSeite({ antworten: { start: () => start.versprechen } }, async (seite) => {
      seite.ersetze('gelesenLoeschen', () => { throw new Error('kaputt'); });
      start.erfuellen(startAntwort());
      await leeren();
      assert.deepEqual(JSON.parse(seite.$('body > pre').textContent), { code: 'intern', text: 'kaputt', wert: null });
      assert.equal(seite.$('#leiste').childElementCount, 0, 'the first draw comes after that step');
      assert.deepEqual(seite.hoerer, []);
      assert.deepEqual(seite.aufrufe.map((a) => a.befehl), ['start']);
    });
  });
});

describe('timers', () => {
  // Loads the page with its start reply held back, so the clock is fake before any timer.
  async function mitUhr(t, pruefen) {
    const start = aufgeschoben();
    await mitSeite({ antworten: { start: () => start.versprechen } }, async (seite) => {
      t.mock.timers.enable({ apis: ['setTimeout'] });
      const zaehler = {
        spiel: seite.ersetze('spielStandLaden'),
        update: seite.ersetze('updateSuchen'),
        neueste: seite.ersetze('ooNeuesteStill'),
        stand: seite.ersetze('ooStandLaden'),
      };
      start.erfuellen(startAntwort());
      await leeren();
      await pruefen(seite, zaehler, async (ms) => {
        t.mock.timers.tick(ms);
        await leeren();
      });
    });
  }

  test('the start buttons are polled every 2500 ms while the document is visible', (t) =>
    mitUhr(t, async (seite, { spiel }, warte) => {
      assert.equal(spiel.length, 1, 'once at start');
      await warte(2499);
      assert.equal(spiel.length, 1);
      await warte(1);
      assert.equal(spiel.length, 2);

      let versteckt = true;
      Object.defineProperty(seite.document, 'hidden', { configurable: true, get: () => versteckt });
      await warte(3 * 2500);
      seite.document.dispatchEvent(new seite.window.Event('visibilitychange'));
      assert.equal(spiel.length, 2, 'nothing is sent while hidden');

      versteckt = false;
      seite.document.dispatchEvent(new seite.window.Event('visibilitychange'));
      assert.equal(spiel.length, 3, 'one at once when it becomes visible');
      await warte(2500);
      assert.equal(spiel.length, 4);
    }));

  test('the update check runs at start and every 4 h, the release check every 4 h after start', (t) =>
    mitUhr(t, async (seite, { update, neueste }, warte) => {
      assert.deepEqual(rein(update), [[true]]);
      assert.equal(neueste.length, 1, 'after the server status');
      await warte(14400000 - 1);
      assert.equal(update.length, 1);
      assert.equal(neueste.length, 1);
      await warte(1);
      assert.deepEqual(rein(update), [[true], [true]]);
      assert.equal(neueste.length, 2);
      await warte(14400000);
      assert.equal(update.length, 3);
      assert.equal(neueste.length, 3);
    }));
});

describe('account reload on focus', () => {
  test('only while signed in and more than 60 s after the last account load began', () => {
    let jetzt = 1_700_000_000_000;
    return mitSeite({
      vorher(window) { window.Date.now = () => jetzt; },
      antworten: { start: startAntwort({ angemeldet: true }), konto: KONTO },
    }, async (seite) => {
      await leeren();
      const bibliothek = seite.ersetze('ladeBibliothek', () => Promise.resolve());
      const support = seite.ersetze('ladeSupport');
      const kontoRufe = () => seite.aufrufe.filter((a) => a.befehl === 'konto').length;
      assert.equal(kontoRufe(), 1, 'the full load at start');
      assert.equal(seite.S.kontoZeit, jetzt);
      const fokus = () => seite.window.dispatchEvent(new seite.window.Event('focus'));

      jetzt += 59000;
      fokus();
      await leeren();
      assert.equal(kontoRufe(), 1);

      jetzt += 2000;
      fokus();
      fokus();
      await leeren();
      assert.equal(kontoRufe(), 2, 'the load marks its start before it waits');
      assert.equal(bibliothek.length, 0, 'the account only, not the library');
      assert.deepEqual(rein(support), [[true]]);

      seite.S.angemeldet = false;
      jetzt += 120000;
      fokus();
      await leeren();
      assert.equal(kontoRufe(), 2);
    });
  });
});

describe('core events', () => {
  async function mitEreignissen(pruefen) {
    await mitSeite({}, async (seite) => {
      await leeren();
      const spiel = seite.ersetze('spielStandLaden');
      await pruefen(seite, spiel);
    });
  }

  test('each of the eleven events is listened to exactly once', () =>
    mitEreignissen((seite) => {
      assert.deepEqual(seite.hoerer.map((e) => e.name).sort(), [
        'auftrag', 'auftrag_fertig', 'kasse_extern', 'kasse_fenster', 'kasse_zurueck', 'omsi_ende',
        'openomsi', 'openomsi_ende', 'pruefung', 'suche', 'update',
      ]);
    }));

  test('a stream of job states asks for the start buttons only when a state changes', () =>
    mitEreignissen((seite, spiel) => {
      const meldungen = seite.ersetze('auftragMeldung');
      const fertig = seite.ersetze('auftragFertig');
      for (const prozent of [1, 2, 3]) seite.ereignis('auftrag', { karte: 1, zustand: 'laeuft', prozent });
      assert.equal(spiel.length, 1);
      assert.deepEqual(meldungen.map(([stand]) => stand.prozent), [1, 2, 3]);
      seite.ereignis('auftrag', { karte: 2, zustand: 'laeuft', prozent: 0 });
      seite.ereignis('auftrag', { karte: 1, zustand: 'angehalten', prozent: 3 });
      seite.ereignis('auftrag', { karte: 1, zustand: 'angehalten', prozent: 3 });
      assert.equal(spiel.length, 3);

      seite.ereignis('auftrag_fertig', { karte: 1, version: '1.1', reparatur: false });
      assert.equal(spiel.length, 4);
      assert.deepEqual(rein(fertig), [[{ karte: 1, version: '1.1', reparatur: false }]]);
      seite.ereignis('auftrag', { karte: 1, zustand: 'angehalten' });
      assert.equal(spiel.length, 5, 'a finished job is forgotten');
      seite.ereignis('auftrag', { karte: 2, zustand: 'laeuft' });
      assert.equal(spiel.length, 5);

      seite.ereignis('auftrag', null);
      assert.deepEqual(rein(meldungen.at(-1)), [{}]);
    }));

  test('the end of openOMSI goes to the direct start or to the add-on, then to the start buttons', () =>
    mitEreignissen((seite, spiel) => {
      const direkt = seite.ersetze('direktEnde');
      const oo = seite.ersetze('ooEnde');
      seite.ereignis('openomsi_ende', { code: 3, direkt: true });
      assert.deepEqual(rein(direkt), [[{ code: 3, direkt: true }]]);
      assert.equal(oo.length, 0);
      assert.equal(seite.$$('#meldungen .meldung').length, 0);
      assert.equal(spiel.length, 1);
      seite.ereignis('openomsi_ende', { code: 4 });
      assert.deepEqual(rein(oo), [[{ code: 4 }]]);
      assert.equal(direkt.length, 1);
      assert.equal(spiel.length, 2);

      const omsi = seite.ersetze('omsiEnde');
      seite.ereignis('omsi_ende', { code: 1 });
      assert.deepEqual(rein(omsi), [[{ code: 1 }]]);
      assert.equal(spiel.length, 3);
    }));

  test('progress and payment events reach their features with the payload', () =>
    mitEreignissen((seite, spiel) => {
      const wege = [
        ['update', 'updateFortschritt', { geladen: 5, gesamt: null }],
        ['suche', 'sucheFortschritt', { prozent: 40 }],
        ['pruefung', 'pruefungFortschritt', { karte: 2, prozent: 70 }],
        ['openomsi', 'ooFortschritt', { phase: 'laden', geladen: 1, gesamt: 9 }],
        ['kasse_zurueck', 'kasseZurueck', { sitzung: 's', abbruch: false }],
        ['kasse_extern', 'kasseExtern', {}],
        ['kasse_fenster', 'kasseFenster', { zu: true }],
      ];
      for (const [ereignis, funktion, payload] of wege) {
        const aufrufe = seite.ersetze(funktion);
        seite.ereignis(ereignis, payload);
        seite.ereignis(ereignis, undefined);
        assert.deepEqual(rein(aufrufe), [[payload], [{}]], ereignis);
      }
      assert.equal(spiel.length, 0, 'progress never asks for the start buttons');
    }));
});
