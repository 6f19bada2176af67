// The settings page: its sections, the saves from its fields and buttons, the folder picker,
// the automatic search and what the page shows after each answer of the core.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, einstellungen, leeren, mitSeite as mitSeiteGeladen, rein, startAntwort } from './hilfe.mjs';

const STANDARD = '/daten/downloads';

// The core's answer as einstellungen_setzen gives it: the record as stored, the folder check
// and the effective intermediate folder.
function kern(werte, omsiGueltig = (pfad) => pfad === '/spiele/omsi') {
  const neu = { ...werte.neu };
  if (neu.omsi_pfad) neu.omsi_pfad = neu.omsi_pfad.replace(/\/+$/, '') || null;
  if (neu.sprache !== 'de' && neu.sprache !== 'en') neu.sprache = 'de';
  return {
    einstellungen: neu,
    omsi: { pfad: neu.omsi_pfad ?? null, gueltig: Boolean(neu.omsi_pfad && omsiGueltig(neu.omsi_pfad)) },
    zwischen_ordner: neu.zwischen_ordner || STANDARD,
  };
}

// Opens the settings page of a page whose core stores every save.
function mitSeite(optionen, pruefen) {
  return mitSeiteGeladen({ ...optionen, antworten: { einstellungen_setzen: kern, ...optionen.antworten } },
    async (seite) => {
      seite.klicke('#leiste [data-wert="einstellungen"]');
      await pruefen(seite);
    });
}

function gespeichert(seite) {
  return seite.aufrufe.filter((a) => a.befehl === 'einstellungen_setzen').map((a) => rein(a.werte.neu));
}

function tippen(seite, id, text) {
  seite.$(id).value = text;
}

function status(seite) {
  const zeile = seite.$('[data-schluessel="omsi"] .status');
  return [zeile.className, zeile.textContent];
}

function meldungen(seite) {
  return seite.$$('#meldungen .meldung').map((m) => [m.className, m.textContent]);
}

describe('the page', () => {
  test('shows the sections in order with the stored values', () =>
    mitSeite({
      antworten: {
        start: startAntwort({ omsi: { pfad: '/spiele/omsi', gueltig: true } },
          { omsi_pfad: '/spiele/omsi', paket_behalten: true, dunkel: true }),
      },
    }, (seite) => {
      const ansicht = seite.$('#haupt > .ansicht');
      assert.equal(ansicht.dataset.schluessel, 'einstellungen');
      assert.equal(ansicht.querySelector('.titelzeile').textContent, 'Einstellungen');
      assert.deepEqual(seite.$$('.blatt > .abschnitt').map((a) => a.dataset.schluessel),
        ['omsi', 'openomsi', 'zwischen', 'sprache', 'design', 'speichern', 'launcher']);
      assert.equal(seite.$('#omsi-pfad').value, '/spiele/omsi');
      assert.equal(seite.$('#omsi-pfad').getAttribute('spellcheck'), 'false');
      assert.equal(seite.$('#zwischen-pfad').getAttribute('autocomplete'), 'off');
      assert.deepEqual(status(seite), ['status gut', 'OMSI 2 gefunden']);
      assert.equal(seite.$('#zwischen-pfad').value, STANDARD, 'the default folder while none is set');
      assert.equal(seite.$('#behalten').checked, true);
      assert.equal(seite.$('#sprache-wahl').value, 'de');
      assert.deepEqual(seite.$$('#sprache-wahl option').map((o) => o.textContent), ['Deutsch', 'English']);
      assert.deepEqual(seite.$$('.filterleiste button').map((b) => b.getAttribute('aria-pressed')), ['false', 'true']);
      assert.ok(seite.$('[data-schluessel="speichern"] .knopf.knopf-dunkel[data-tun="speichern"]'));
    }));

  test('the folder status: none set, not a game folder', () =>
    mitSeite({
      antworten: { start: startAntwort({ omsi: { pfad: '/leer', gueltig: false } }, { omsi_pfad: '/leer' }) },
    }, async (seite) => {
      assert.deepEqual(status(seite), ['status schlecht', 'In diesem Ordner liegt kein OMSI 2']);
      tippen(seite, '#omsi-pfad', '   ');
      seite.klicke('[data-tun="speichern"]');
      await leeren();
      assert.equal(gespeichert(seite)[0].omsi_pfad, null, 'an empty field stores no folder');
      assert.deepEqual(status(seite), ['status schlecht', 'Noch kein Ordner gewählt']);
      assert.equal(seite.$('#omsi-pfad').value, '');
    }));
});

describe('saving', () => {
  test('the fields go to the core whole, and the page shows what the core stored', () =>
    mitSeite({}, async (seite) => {
      const oo = seite.ersetze('ooStandLaden');
      const spiel = seite.ersetze('spielStandLaden');
      tippen(seite, '#omsi-pfad', '  /spiele/omsi///  ');
      tippen(seite, '#zwischen-pfad', `  ${STANDARD}  `);
      seite.$('#behalten').checked = true;
      seite.klicke('[data-tun="speichern"]');
      await leeren();
      assert.deepEqual(gespeichert(seite), [einstellungen({
        omsi_pfad: '/spiele/omsi///', zwischen_ordner: null, paket_behalten: true,
      })]);
      assert.equal(seite.$('#omsi-pfad').value, '/spiele/omsi', 'the folder as the core stored it');
      assert.equal(seite.$('#zwischen-pfad').value, STANDARD);
      assert.deepEqual(status(seite), ['status gut', 'OMSI 2 gefunden']);
      assert.deepEqual(meldungen(seite), [['meldung gut', 'Gespeichert.']]);
      assert.deepEqual([oo.length, spiel.length], [1, 0], 'another folder may hold another openOMSI');
    }));

  test('an own intermediate folder is stored, the default button takes it back', () =>
    mitSeite({}, async (seite) => {
      tippen(seite, '#zwischen-pfad', ' /eigen/ ');
      seite.klicke('[data-tun="speichern"]');
      await leeren();
      assert.equal(gespeichert(seite)[0].zwischen_ordner, '/eigen/');
      assert.equal(seite.$('#zwischen-pfad').value, '/eigen/');
      seite.klicke('[data-tun="zwischen-standard"]');
      await leeren();
      assert.equal(gespeichert(seite)[1].zwischen_ordner, null);
      assert.equal(seite.$('#zwischen-pfad').value, STANDARD);
      assert.equal(meldungen(seite).length, 1, 'the default button saves without a message');
    }));

  test('a failed save keeps the settings and what was typed, and says why', () =>
    mitSeite({
      antworten: { einstellungen_setzen: () => { throw { code: 'zwischen_ordner', text: 'EEXIST', wert: null }; } },
    }, async (seite) => {
      const vorher = rein(seite.S.start.einstellungen);
      tippen(seite, '#zwischen-pfad', '/datei/drunter');
      seite.klicke('[data-tun="speichern"]');
      await leeren();
      assert.deepEqual(rein(seite.S.start.einstellungen), vorher);
      assert.equal(seite.$('#zwischen-pfad').value, '/datei/drunter');
      assert.deepEqual(meldungen(seite), [['meldung fehler', 'Der Zwischenordner lässt sich nicht anlegen.']]);
    }));

  test('a language chosen in the list counts only when saved; the core\'s answer decides', () =>
    mitSeite({}, async (seite) => {
      const shop = seite.ersetze('shopSpracheNeu');
      seite.$('#sprache-wahl').value = 'en';
      seite.klicke('#leiste [data-wert="bibliothek"]');
      seite.klicke('#leiste [data-wert="einstellungen"]');
      assert.equal(seite.$('#sprache-wahl').value, 'de');
      assert.equal(gespeichert(seite).length, 0);

      seite.$('#sprache-wahl').value = 'en';
      seite.klicke('[data-tun="speichern"]');
      await leeren();
      assert.equal(seite.S.sprache, 'en');
      assert.equal(seite.$('.titelzeile').textContent, 'Settings');
      assert.deepEqual(meldungen(seite), [['meldung gut', 'Saved.']]);
      assert.equal(shop.length, 1);
    }));

  test('a language that the core does not take stays the old one, also in the list', () =>
    mitSeite({
      antworten: { einstellungen_setzen: (werte) => kern({ neu: { ...werte.neu, sprache: 'de' } }) },
    }, async (seite) => {
      const shop = seite.ersetze('shopSpracheNeu');
      seite.$('#sprache-wahl').value = 'en';
      seite.klicke('[data-tun="speichern"]');
      await leeren();
      assert.equal(gespeichert(seite)[0].sprache, 'en');
      assert.equal(seite.S.sprache, 'de');
      assert.equal(seite.$('#sprache-wahl').value, 'de');
      assert.equal(shop.length, 0, 'no language change, no shop reload');
    }));

  test('the theme buttons save at once, without a message', () =>
    mitSeite({}, async (seite) => {
      const spiel = seite.ersetze('spielStandLaden');
      seite.klicke('.filterleiste [data-wert="dunkel"]');
      await leeren();
      assert.equal(seite.S.dunkel, true);
      assert.deepEqual(seite.$$('.filterleiste button').map((b) => b.getAttribute('aria-pressed')), ['false', 'true']);
      seite.klicke('.kopf [data-tun="design"]');
      await leeren();
      assert.deepEqual(seite.$$('.filterleiste button').map((b) => b.getAttribute('aria-pressed')), ['true', 'false']);
      assert.deepEqual(gespeichert(seite).map((e) => e.dunkel), [true, false]);
      assert.deepEqual(meldungen(seite), []);
      assert.equal(spiel.length, 2, 'a save without a folder asks for the start buttons');
    }));

  test('saves go one after the other, and two quick toggles toggle twice', () => {
    const antworten = [];
    return mitSeite({
      antworten: {
        einstellungen_setzen: (werte) => {
          const offen = aufgeschoben();
          antworten.push(offen);
          return offen.versprechen.then(() => kern(werte));
        },
      },
    }, async (seite) => {
      seite.klicke('.kopf [data-tun="design"]');
      seite.klicke('.kopf [data-tun="design"]');
      seite.klicke('#leiste [data-tun="leiste"]');
      await leeren();
      assert.equal(antworten.length, 1, 'the second save waits for the first answer');
      antworten[0].erfuellen();
      await leeren();
      antworten[1].erfuellen();
      await leeren();
      antworten[2].erfuellen();
      await leeren();
      assert.deepEqual(gespeichert(seite).map((e) => [e.dunkel, e.leiste_eingeklappt]),
        [[true, false], [false, false], [false, true]]);
      assert.equal(seite.S.dunkel, false);
      assert.equal(seite.S.eingeklappt, true);
    });
  });
});

describe('folder picker and search', () => {
  test('the picker opens at the typed folder; a chosen one is saved with the other typed fields', () => {
    const gewaehlt = [];
    let antwort = null;
    return mitSeite({
      antworten: {
        ordner_waehlen: (werte) => {
          gewaehlt.push(werte.beginn);
          if (antwort instanceof Error) throw { code: 'intern', text: 'weg', wert: null };
          return antwort;
        },
      },
    }, async (seite) => {
      seite.klicke('[data-tun="omsi-waehlen"]');
      await leeren();
      assert.deepEqual(gewaehlt, [null], 'an empty field gives no start folder');
      assert.equal(gespeichert(seite).length, 0, 'a cancelled picker changes nothing');

      antwort = new Error();
      tippen(seite, '#omsi-pfad', '/irgendwo');
      seite.klicke('[data-tun="omsi-waehlen"]');
      await leeren();
      assert.equal(gespeichert(seite).length, 0, 'a failed picker counts as no choice');
      assert.deepEqual(meldungen(seite), []);

      antwort = '/spiele/omsi';
      tippen(seite, '#zwischen-pfad', '/neu/zwischen');
      seite.klicke('[data-tun="omsi-waehlen"] span');
      await leeren();
      assert.deepEqual(gewaehlt, [null, '/irgendwo', '/irgendwo']);
      assert.deepEqual(gespeichert(seite), [einstellungen({ omsi_pfad: '/spiele/omsi', zwischen_ordner: '/neu/zwischen' })]);
      assert.equal(seite.$('#omsi-pfad').value, '/spiele/omsi');
      assert.deepEqual(meldungen(seite), []);

      antwort = '/gewaehlt/zwischen';
      seite.klicke('[data-tun="zwischen-waehlen"]');
      await leeren();
      assert.equal(gewaehlt.at(-1), '/neu/zwischen');
      assert.equal(gespeichert(seite).at(-1).zwischen_ordner, '/gewaehlt/zwischen');
      assert.equal(seite.$('#zwischen-pfad').value, '/gewaehlt/zwischen');
    });
  });

  test('the automatic search lists its finds; taking one saves it and removes the list', () => {
    let funde = [{ pfad: '/spiele/omsi', quelle: 'steam' }, { pfad: '/d/<OMSI> "2"', quelle: 'laufwerk' }];
    return mitSeite({
      antworten: {
        omsi_suchen: () => {
          if (funde instanceof Error) throw { code: 'intern', text: '', wert: null };
          return funde;
        },
      },
    }, async (seite) => {
      seite.klicke('[data-tun="omsi-suchen"]');
      await leeren();
      const zeilen = seite.$$('.funde > *');
      assert.equal(zeilen.length, 2);
      assert.deepEqual(zeilen.map((z) => z.querySelector('code.waehlbar').textContent), ['/spiele/omsi', '/d/<OMSI> "2"']);
      assert.equal(zeilen[1].querySelector('[data-tun="fund"]').dataset.wert, '/d/<OMSI> "2"');

      tippen(seite, '#zwischen-pfad', '/getippt');
      seite.klicke('.funde [data-wert="/spiele/omsi"]');
      await leeren();
      assert.deepEqual(gespeichert(seite), [einstellungen({ omsi_pfad: '/spiele/omsi', zwischen_ordner: '/getippt' })]);
      assert.equal(seite.$('.funde'), null);
      assert.equal(seite.S.funde, null);
      assert.deepEqual(meldungen(seite), [['meldung gut', 'Gespeichert.']]);

      funde = [];
      seite.klicke('[data-tun="omsi-suchen"]');
      await leeren();
      assert.equal(seite.$$('[data-schluessel="omsi"] .status')[1].textContent, seite.innen('t')('ein_keine_funde'));

      funde = new Error();
      seite.S.funde = null;
      seite.klicke('[data-tun="omsi-suchen"]');
      await leeren();
      assert.deepEqual(rein(seite.S.funde), [], 'a failed search shows like one without finds');
    });
  });
});
