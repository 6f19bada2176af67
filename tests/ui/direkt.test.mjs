// The direct start: its button on the detail page, the dialog's lists from the core with late
// answers dropped, the choice and what the start sends, the start's answers and errors, the
// remembered extended fields, and the dialog after an early end of the add-on.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const DATEN = {
  linien: [
    { name: '1', titel: 'Stadtlinie 1', xx: false, enden: ['Bahnhof', 'Markt'],
      tage: ['schule', 'ferien', 'samstag', 'sonntag'], busse: ['citaro', 'gelenk'], standard_bus: 'citaro' },
    { name: '7', titel: 'Linie 7', xx: false, enden: [], tage: ['samstag', 'sonntag'],
      busse: ['gelenk', 'solo'], standard_bus: 'solo' },
    { name: 'xx1', titel: 'xx1', xx: true, enden: ['Hof', ''], tage: ['schule'], busse: [], standard_bus: null },
  ],
  busse: [{ id: 'citaro', titel: 'Citaro' }, { id: 'gelenk', titel: 'Citaro G' }, { id: 'solo', titel: 'Solo' }],
  wetter: [
    { datei: 'Weather/klar.owt', titel: { de: 'Klar', en: 'Clear' } },
    { datei: 'Weather/nebel.owt', titel: { de: '', en: '' } },
  ],
  jahreszeiten: ['spring', 'summer', 'autumn', 'winter'],
};

const TOUREN = [
  { id: 2, nummer: '12', von: '05:10', bis: '09:40', fahrten: 6, datum: '2024-01-08' },
  { id: 0, nummer: '10', von: '22:30', bis: '01:15', fahrten: 4, datum: '2024-01-08' },
];
const ABFAHRTEN = [
  { i: 1, zeit: '05:10', nacht: false, von: 'Bahnhof', ziel: 'Markt', start: '05:08', datum: '2024-01-08' },
  { i: 3, zeit: '00:15', nacht: true, von: '', ziel: '', start: null, datum: null },
];

function eintrag(karte, version, lokal, weiter = {}) {
  return {
    karte, kauf: 5000 + karte, produkt: '1', schluessel: 'ostwalde', version, versionsname: version,
    titel: { de: 'Ostwalde', en: 'Ostwalde' }, bereich: 'karte', groesse: 1024, verfuegbar: true,
    direktstart: { karte: 'maps/Ostwalde/global.cfg' },
    lokal: { installiert: false, version: null, update: false, auftrag: null, beigaben: [], ...lokal },
    ...weiter,
  };
}

function ooStand(zustand = 'bereit', grund = null) {
  return {
    omsi: { knopf: { zustand: 'bereit', grund: null }, weg: { art: 'exe', exe: '/s/Omsi.exe', ordner: '/s' } },
    openomsi: { knopf: { zustand, grund }, version: '1.2.0' },
  };
}

function antworten(weiter = {}) {
  return {
    start: startAntwort({ angemeldet: true }, { omsi_pfad: '/spiele/OMSI 2' }),
    konto: { angemeldet: true, konto: { name: 'Ada', mail: 'ada@example.org' }, offline: false },
    server_stand: { ok: true },
    katalog: { katalog: { wurzel: 'http://127.0.0.1:9/', produkte: [] } },
    bibliothek: { inhalte: [eintrag(101, '1.0', {}), eintrag(102, '1.1', { installiert: true, version: '1.1' })] },
    spiel_stand: ooStand(),
    direktstart_daten: DATEN,
    direktstart_touren: TOUREN,
    direktstart_abfahrten: ABFAHRTEN,
    ...weiter,
  };
}

const befehle = (seite, name) => rein(seite.aufrufe.filter((a) => a.befehl === name).map((a) => a.werte));
const meldungen = (seite) => seite.$$('#meldungen .meldung').map((m) => [m.className, m.textContent]);
const knopf = (seite) => seite.$('#haupt [data-tun="direkt-auf"]');

// The add-on's side as the page knows it: an active installation and the server's switch.
function addon(seite, werte = {}) {
  const o = { aktiv: { ordner: '/oo', version: '1.2.0', quelle: 'gewaehlt' }, schalter: {}, ...werte };
  seite.ersetze('ooAktiv', () => o.aktiv);
  seite.ersetze('ooSchalter', () => o.schalter);
  seite.ersetze('ooStartFrei', () => o.schalter.start !== false);
  return o;
}

function zeigeDetail(seite, karte = 102) {
  seite.S.ansicht = 'detail';
  seite.S.detail = 'ostwalde';
  seite.S.wahl.ostwalde = karte;
  seite.zeichne();
}

async function oeffnen(seite) {
  zeigeDetail(seite);
  seite.klicke('#haupt [data-tun="direkt-auf"]');
  await leeren();
}

// Chooses in one of the dialog's lists as the user does.
async function waehle(seite, feld, wert) {
  const liste = seite.$(`#fenster select[data-wert="${feld}"]`);
  assert.ok(liste, `no list ${feld}`);
  liste.value = wert;
  assert.equal(liste.value, wert, `${feld} offers no ${wert}`);
  liste.dispatchEvent(new seite.window.Event('change', { bubbles: true }));
  await leeren();
}

const optionen = (seite, feld) => seite.$$(`#fenster select[data-wert="${feld}"] option`).map((o) => [o.value, o.textContent, o.disabled]);
const aus = (seite, feld) => seite.$(`#fenster select[data-wert="${feld}"]`).disabled;
const losKnopf = (seite) => seite.$('#fenster [data-tun="direkt-los"]');

async function bisBereit(seite, linie = '1') {
  await oeffnen(seite);
  await waehle(seite, 'linie', linie);
  await waehle(seite, 'tour', '2');
  await waehle(seite, 'abfahrt', '1');
}

describe('direct start', () => {
  test('the button shows for an installed version with a description while the add-on may start', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      const o = addon(seite);
      zeigeDetail(seite);
      assert.equal(knopf(seite).textContent, 'Direkt losfahren');
      assert.equal(knopf(seite).title, 'Mit openOMSI direkt in eine Fahrt starten');
      assert.equal(knopf(seite).dataset.karte, '102');
      assert.ok(knopf(seite).classList.contains('knopf-orange') && knopf(seite).classList.contains('knopf-gross'));
      assert.ok(knopf(seite).querySelector('svg.sym'));
      // After the installed mark, before the gear.
      const reihe = [...seite.$('#haupt .aktionen .knoepfe').children].map((e) => e.className);
      assert.deepEqual(reihe.slice(0, 3).map((k) => k.split(' ')[0]), ['marke', 'knopf', 'klappe-ort']);

      const faelle = [
        ['no active add-on', () => { o.aktiv = null; }],
        ['the switch forbids the add-on', () => { o.schalter = { start: false }; }],
        ['the switch forbids the direct start', () => { o.schalter = { direkt: false }; }],
        ['the version shown is not the installed one', () => { seite.S.wahl.ostwalde = 101; }],
        ['the entry has no description', () => { seite.S.inhalte[1].direktstart = null; }],
      ];
      for (const [fall, aendern] of faelle) {
        const vorher = { aktiv: o.aktiv, schalter: o.schalter, direktstart: seite.S.inhalte[1].direktstart };
        aendern();
        seite.zeichne();
        assert.equal(knopf(seite), null, fall);
        Object.assign(o, { aktiv: vorher.aktiv, schalter: vorher.schalter });
        seite.S.inhalte[1].direktstart = vorher.direktstart;
        seite.S.wahl.ostwalde = 102;
      }
      seite.zeichne();
      assert.ok(knopf(seite));
    }));

  test('the button waits while the add-on installs and while its own button is grey for three reasons', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      addon(seite);
      zeigeDetail(seite);
      const faelle = [
        [{ phase: 'laden' }, ooStand(), true, 'Mit openOMSI direkt in eine Fahrt starten'],
        [{}, ooStand('grau', 'oo_gesperrt'), true, 'Diese openOMSI Version ist gesperrt'],
        [{}, ooStand('grau', 'omsi_laeuft'), true, 'OMSI 2 läuft'],
        [{}, ooStand('grau', 'installation'), true, 'Eine Installation läuft'],
        // Other reasons of the add-on's button leave the direct start to its own checks.
        [{}, ooStand('grau', 'oo_laeuft'), false, 'Mit openOMSI direkt in eine Fahrt starten'],
        [{}, ooStand('laeuft'), false, 'Mit openOMSI direkt in eine Fahrt starten'],
      ];
      for (const [oo, spiel, grau, titel] of faelle) {
        seite.S.oo.phase = oo.phase || null;
        seite.S.spiel = spiel;
        seite.zeichne();
        assert.equal(knopf(seite).disabled, grau, JSON.stringify(spiel.openomsi));
        assert.equal(knopf(seite).title, titel);
      }
      seite.S.spiel = ooStand('grau', 'installation');
      seite.zeichne();
      seite.klicke('#haupt [data-tun="direkt-auf"]');
      await leeren();
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(befehle(seite, 'direktstart_daten'), []);
    }));

  test('the dialog loads the lists, then offers lines, tours and departures in turn', () => {
    const daten = aufgeschoben();
    return mitSeite({ antworten: antworten({ direktstart_daten: () => daten.versprechen }) }, async (seite) => {
      addon(seite);
      await oeffnen(seite);
      assert.equal(seite.S.fenster.art, 'direkt');
      assert.ok(seite.$('#fenster .dialog').classList.contains('direkt'));
      assert.equal(seite.$('#fenster h2').textContent, 'Direkt losfahren');
      assert.equal(seite.$('#fenster .warten').textContent, 'Fahrplan wird gelesen …');
      assert.deepEqual(befehle(seite, 'direktstart_daten'), [{ karte: 102 }]);
      daten.erfuellen(DATEN);
      await leeren();

      assert.deepEqual(optionen(seite, 'linie'), [
        ['', 'Bitte wählen', true], ['1', 'Stadtlinie 1, Bahnhof bis Markt', false], ['7', 'Linie 7', false],
        ['xx1', 'xx1 (Probelinie)', false],
      ]);
      assert.ok(aus(seite, 'tour') && aus(seite, 'abfahrt'));
      assert.ok(losKnopf(seite).disabled);

      await waehle(seite, 'linie', '1');
      assert.deepEqual(befehle(seite, 'direktstart_touren'), [{ karte: 102, linie: '1', tag: 'schule' }]);
      assert.deepEqual(optionen(seite, 'tour'), [
        ['', 'Bitte wählen', true], ['2', 'Umlauf 12, 05:10 bis 09:40 Uhr, 6 Fahrten', false],
        ['0', 'Umlauf 10, 22:30 bis 01:15 Uhr, 4 Fahrten', false],
      ]);
      assert.ok(!aus(seite, 'tour') && aus(seite, 'abfahrt'));

      await waehle(seite, 'tour', '2');
      assert.deepEqual(befehle(seite, 'direktstart_abfahrten'), [{ karte: 102, linie: '1', tag: 'schule', tour: 2 }]);
      assert.deepEqual(optionen(seite, 'abfahrt'), [
        ['', 'Bitte wählen', true], ['1', '05:10 Uhr ab Bahnhof, nach Markt', false],
        ['3', '00:15 Uhr (nach Mitternacht) ab ?, nach ?', false],
      ]);
      assert.equal(seite.$$('#fenster p.klein').length, 1);
      await waehle(seite, 'abfahrt', '1');
      assert.equal(seite.$$('#fenster p.klein').at(-1).textContent, 'Start 05:08 Uhr, danach weiter im Umlauf.');
      assert.ok(!losKnopf(seite).disabled);
      // A departure without a start time shows no start line.
      await waehle(seite, 'abfahrt', '3');
      assert.equal(seite.$$('#fenster p.klein').length, 1);

      // A new tour clears the departure and asks again.
      await waehle(seite, 'tour', '0');
      assert.equal(seite.S.direkt.wahl.abfahrt, '');
      assert.equal(befehle(seite, 'direktstart_abfahrten').length, 2);
      assert.ok(losKnopf(seite).disabled);
    });
  });

  test('late answers are dropped: the line changed twice, the dialog opened again', () => {
    const touren = [];
    const abfahrten = [];
    const daten = [];
    const spaeter = (liste) => () => {
      const a = aufgeschoben();
      liste.push(a);
      return a.versprechen;
    };
    return mitSeite({
      antworten: antworten({
        direktstart_daten: spaeter(daten), direktstart_touren: spaeter(touren), direktstart_abfahrten: spaeter(abfahrten),
      }),
    }, async (seite) => {
      addon(seite);
      await oeffnen(seite);
      daten[0].erfuellen(DATEN);
      await leeren();
      await waehle(seite, 'linie', '1');
      await waehle(seite, 'linie', '7');
      assert.deepEqual(befehle(seite, 'direktstart_touren').map((w) => [w.linie, w.tag]), [['1', 'schule'], ['7', 'samstag']]);
      // Line 7's tours come first, then line 1's, late: line 7 keeps its own.
      touren[1].erfuellen([{ id: 5, nummer: '70', von: '08:00', bis: '09:00', fahrten: 2 }]);
      await leeren();
      touren[0].erfuellen(TOUREN);
      await leeren();
      assert.deepEqual(optionen(seite, 'tour').map((o) => o[0]), ['', '5']);

      // A tour's departures that arrive after the line changed and the same tour number was
      // chosen on the new line belong to the old line.
      await waehle(seite, 'tour', '5');
      await waehle(seite, 'linie', '1');
      touren[2].erfuellen([{ id: 5, nummer: '15', von: '06:00', bis: '07:00', fahrten: 1 }]);
      await leeren();
      await waehle(seite, 'tour', '5');
      abfahrten[0].erfuellen([{ i: 9, zeit: '08:00', nacht: false, von: 'Alt', ziel: 'Alt', start: '07:59' }]);
      await leeren();
      assert.equal(seite.S.direkt.abfahrten, null);
      abfahrten[1].erfuellen(ABFAHRTEN);
      await leeren();
      assert.deepEqual(optionen(seite, 'abfahrt').map((o) => o[0]), ['', '1', '3']);

      // Opened again twice: the answers of the openings before, late, change nothing.
      const nochmal = async () => {
        seite.klicke('#fenster [data-tun="zu"]');
        await leeren();
        seite.klicke('#haupt [data-tun="direkt-auf"]');
        await leeren();
      };
      await nochmal();
      await nochmal();
      await nochmal();
      assert.equal(daten.length, 4);
      daten[1].erfuellen(DATEN);
      daten[2].ablehnen({ code: 'direkt_fahrplan', text: '', wert: null });
      await leeren();
      assert.equal(seite.S.direkt.daten, null);
      assert.equal(seite.S.direkt.fehler, null);
      assert.equal(seite.S.direkt.wahl.linie, '');
      assert.ok(seite.$('#fenster .warten'));
      daten[3].ablehnen({ code: 'direkt_fahrplan', text: '', wert: null });
      await leeren();
      assert.equal(seite.$('#fenster p.fehler').textContent,
        'Der Fahrplan der Karte ließ sich nicht lesen. Prüfe die Dateien über das Zahnrad.');
      assert.equal(seite.$('#fenster select'), null);
      seite.klicke('#fenster .knoepfe [data-tun="zu"]');
      assert.equal(seite.S.fenster, null);
    });
  });

  test('a new line keeps the chosen day type and bus only when it offers them', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      addon(seite);
      await oeffnen(seite);
      seite.klicke('#fenster [data-tun="direkt-erweitert"]');
      await waehle(seite, 'linie', '1');
      assert.deepEqual(optionen(seite, 'tag'), [
        ['', 'Automatisch (Montag bis Freitag, Schulzeit)', false], ['schule', 'Montag bis Freitag, Schulzeit', false],
        ['ferien', 'Montag bis Freitag, Ferien', false], ['samstag', 'Samstag', false], ['sonntag', 'Sonntag und Feiertag', false],
      ]);
      assert.deepEqual(optionen(seite, 'bus'), [['', 'Automatisch (Citaro)', false], ['citaro', 'Citaro', false], ['gelenk', 'Citaro G', false]]);
      assert.deepEqual(optionen(seite, 'wetter'), [
        ['', 'Automatisch (wie openOMSI)', false], ['Weather/klar.owt', 'Klar', false], ['Weather/nebel.owt', 'Weather/nebel.owt', false],
      ]);
      assert.deepEqual(optionen(seite, 'jahreszeit').map((o) => o[1]),
        ['Automatisch (wie openOMSI)', 'Frühling', 'Sommer', 'Herbst', 'Winter']);

      const faelle = [
        // [line before, day type, bus, new line, day type kept, bus kept]
        ['1', 'samstag', 'gelenk', '7', 'samstag', 'gelenk'],
        ['1', 'schule', 'citaro', '7', '', ''],
        ['7', 'sonntag', 'solo', '1', 'sonntag', ''],
        ['1', 'ferien', 'gelenk', 'xx1', '', ''],
        ['1', 'samstag', 'gelenk', '', '', ''],
      ];
      for (const [vorher, tag, bus, neu, tagDanach, busDanach] of faelle) {
        await waehle(seite, 'linie', vorher);
        await waehle(seite, 'tag', tag);
        await waehle(seite, 'bus', bus);
        await waehle(seite, 'tour', '2');
        const d = seite.S.direkt;
        seite.innen('direktWahl')('linie', neu);
        await leeren();
        assert.deepEqual([d.wahl.tag, d.wahl.bus, d.wahl.tour, d.wahl.abfahrt], [tagDanach, busDanach, '', ''], `${vorher} to ${neu}`);
      }
      // A day type of its own asks for the tours of that day.
      await waehle(seite, 'linie', '1');
      await waehle(seite, 'tag', 'sonntag');
      assert.deepEqual(befehle(seite, 'direktstart_touren').at(-1), { karte: 102, linie: '1', tag: 'sonntag' });
      assert.equal(seite.S.direkt.touren.length, 2);
      // Without a line there is nothing to ask; the extended lists of a line wait for one.
      const n = befehle(seite, 'direktstart_touren').length;
      await waehle(seite, 'linie', '');
      assert.equal(befehle(seite, 'direktstart_touren').length, n);
      assert.ok(aus(seite, 'tag') && aus(seite, 'bus') && !aus(seite, 'wetter'));
    }));

  test('the start sends the line\'s first day type and standard bus, numbers, and null for automatic', () =>
    mitSeite({ antworten: antworten({ direktstart_starten: { pid: 4711, version: '1.2.0', datum: '2024-01-08', zeit: '05:08:00' } }) },
      async (seite) => {
        addon(seite);
        await bisBereit(seite);
        seite.klicke('#fenster [data-tun="direkt-los"]');
        await leeren();
        assert.deepEqual(befehle(seite, 'direktstart_starten'), [{
          karte: 102,
          wahl: { linie: '1', tag: 'schule', tour: 2, abfahrt: 1, bus: 'citaro', wetter: null, jahreszeit: null },
        }]);
        assert.deepEqual(meldungen(seite),
          [['meldung gut', 'openOMSI startet die Fahrt. Das Laden der Karte kann einige Minuten dauern.']]);
        assert.equal(seite.S.fenster, null);

        // Unfolded and chosen: the choice as made.
        await bisBereit(seite, '7');
        seite.klicke('#fenster [data-tun="direkt-erweitert"]');
        await waehle(seite, 'tag', 'sonntag');
        await waehle(seite, 'tour', '0');
        await waehle(seite, 'abfahrt', '3');
        await waehle(seite, 'bus', 'gelenk');
        await waehle(seite, 'wetter', 'Weather/klar.owt');
        await waehle(seite, 'jahreszeit', 'winter');
        seite.klicke('#fenster [data-tun="direkt-los"]');
        await leeren();
        assert.deepEqual(befehle(seite, 'direktstart_starten')[1].wahl,
          { linie: '7', tag: 'sonntag', tour: 0, abfahrt: 3, bus: 'gelenk', wetter: 'Weather/klar.owt', jahreszeit: 'winter' });
      }));

  test('"laeuft", "schon" and the wait while starting', () => {
    const antwort = { laeuft: true, version: '1.2.0' };
    const starten = [];
    return mitSeite({
      antworten: antworten({
        direktstart_starten: () => {
          const a = aufgeschoben();
          starten.push(a);
          return a.versprechen;
        },
      }),
    }, async (seite) => {
      addon(seite);
      const buttons = seite.ersetze('spielStandLaden', () => Promise.resolve());
      await bisBereit(seite);
      seite.klicke('#fenster [data-tun="direkt-los"]');
      await leeren();
      // While starting: every field and the button wait, the button turns its icon.
      assert.ok(['linie', 'tour', 'abfahrt'].every((f) => aus(seite, f)));
      assert.ok(losKnopf(seite).disabled);
      assert.ok(losKnopf(seite).querySelector('svg.sym-dreht'));
      seite.klicke('#fenster [data-tun="direkt-los"]');
      seite.innen('tun')['direkt-los']();
      await leeren();
      assert.equal(starten.length, 1);
      starten[0].erfuellen(antwort);
      await leeren();
      assert.deepEqual(meldungen(seite), [['meldung', 'openOMSI läuft schon.']]);
      assert.equal(seite.S.fenster, null);
      assert.ok(buttons.length >= 1);

      await bisBereit(seite);
      seite.klicke('#fenster [data-tun="direkt-los"]');
      await leeren();
      starten[1].erfuellen({ schon: true, version: '1.2.0' });
      await leeren();
      assert.equal(meldungen(seite).length, 1);
      assert.equal(seite.S.fenster, null);

      // A start answered after its dialog was closed and another opened leaves that one open.
      await bisBereit(seite);
      seite.klicke('#fenster [data-tun="direkt-los"]');
      await leeren();
      seite.klicke('#fenster [data-tun="zu"]');
      await oeffnen(seite);
      starten[2].erfuellen({ pid: 1, version: null, datum: '2024-01-08', zeit: '05:08:00' });
      await leeren();
      assert.equal(seite.S.fenster.art, 'direkt');
      assert.equal(meldungen(seite).at(-1)[0], 'meldung gut');
    });
  });

  test('a wrong game folder leads to the settings page; other errors stay in the dialog, which stays usable', () => {
    let fehler = { code: 'omsi_pfad', text: '', wert: null };
    return mitSeite({ antworten: antworten({ direktstart_starten: () => { throw fehler; } }) }, async (seite) => {
      addon(seite);
      const buttons = seite.ersetze('spielStandLaden', () => Promise.resolve());
      const ooStand = seite.ersetze('ooStandLaden', () => Promise.resolve());
      await bisBereit(seite);
      seite.klicke('#fenster [data-tun="direkt-los"]');
      await leeren();
      assert.equal(seite.S.fenster, null);
      assert.equal(seite.S.ansicht, 'einstellungen');
      assert.deepEqual(meldungen(seite),
        [['meldung fehler', 'Der OMSI 2 Ordner fehlt oder stimmt nicht. Bitte trage ihn in den Einstellungen ein.']]);
      assert.equal(buttons.length, 1);

      const faelle = [
        ['direkt_auswahl', 'Diese Auswahl gibt es nicht mehr. Bitte wähle neu.', 0],
        ['direkt_bus', 'Dieser Bus ist nicht installiert.', 0],
        ['direkt_aus', 'Der Direktstart ist gerade abgeschaltet. Starte openOMSI wie gewohnt.', 0],
        ['openomsi_fehlt', null, 1],
        ['etwas_neues', 'Das hat leider nicht geklappt.', 0],
      ];
      for (const [code, text, ooNeu] of faelle) {
        fehler = { code, text: 'detail', wert: null };
        const ooVorher = ooStand.length;
        await bisBereit(seite);
        seite.klicke('#fenster [data-tun="direkt-los"]');
        await leeren();
        assert.equal(seite.S.fenster.art, 'direkt', code);
        const zeile = seite.$('#fenster p.fehler');
        assert.equal(zeile.textContent, text === null ? seite.innen('fehlertext')(fehler) : text, code);
        assert.ok(!losKnopf(seite).disabled, code);
        assert.ok(!aus(seite, 'linie'));
        assert.equal(ooStand.length - ooVorher, ooNeu, code);
        // A new choice clears the error.
        await waehle(seite, 'abfahrt', '3');
        assert.equal(seite.$('#fenster p.fehler'), null);
        seite.klicke('#fenster [data-tun="zu"]');
      }
      assert.equal(meldungen(seite).length, 1);
    });
  });

  test('an error of the lists shows in the dialog; a line without tours on its day says so', () => {
    let touren = [];
    return mitSeite({
      antworten: antworten({
        direktstart_touren: () => touren,
        direktstart_abfahrten: () => { throw { code: 'direkt_auswahl', text: '', wert: null }; },
      }),
    }, async (seite) => {
      addon(seite);
      await oeffnen(seite);
      await waehle(seite, 'linie', '7');
      assert.equal(seite.$('#fenster .warnung').textContent,
        'An diesem Tag fährt die Linie nicht. Wähle unter Erweitert einen anderen Tag.');
      assert.deepEqual(optionen(seite, 'tour'), [['', 'Bitte wählen', true]]);
      touren = TOUREN;
      await waehle(seite, 'linie', '1');
      assert.equal(seite.$('#fenster .warnung'), null);
      await waehle(seite, 'tour', '2');
      assert.equal(seite.$('#fenster p.fehler').textContent, 'Diese Auswahl gibt es nicht mehr. Bitte wähle neu.');
      assert.ok(!aus(seite, 'tour'));
    });
  });

  test('the extended fields are remembered in local storage, and only for the window when it fails', async () => {
    await mitSeite({ antworten: antworten() }, async (seite) => {
      addon(seite);
      await oeffnen(seite);
      const mehr = () => seite.$('#fenster [data-tun="direkt-erweitert"]');
      assert.equal(mehr().getAttribute('aria-expanded'), 'false');
      assert.equal(seite.$('#fenster select[data-wert="tag"]'), null);
      seite.klicke('#fenster [data-tun="direkt-erweitert"]');
      assert.equal(mehr().getAttribute('aria-expanded'), 'true');
      assert.ok(seite.$('#fenster select[data-wert="jahreszeit"]'));
      assert.equal(seite.window.localStorage.getItem('direkt_erweitert'), '1');
      seite.klicke('#fenster [data-tun="zu"]');
      await oeffnen(seite);
      assert.equal(seite.S.direkt.erweitert, true);
      seite.klicke('#fenster [data-tun="direkt-erweitert"]');
      assert.equal(seite.window.localStorage.getItem('direkt_erweitert'), '0');
      seite.window.localStorage.setItem('direkt_erweitert', 'ja');
      seite.klicke('#fenster [data-tun="zu"]');
      await oeffnen(seite);
      assert.equal(seite.S.direkt.erweitert, false);
    });
    await mitSeite({
      antworten: antworten(),
      vorher(window) {
        window.Storage.prototype.getItem = () => { throw new Error('refused'); };
        window.Storage.prototype.setItem = () => { throw new Error('full'); };
      },
    }, async (seite) => {
      addon(seite);
      await oeffnen(seite);
      assert.equal(seite.S.direkt.erweitert, false);
      seite.klicke('#fenster [data-tun="direkt-erweitert"]');
      assert.equal(seite.S.direkt.erweitert, true);
      assert.ok(seite.$('#fenster select[data-wert="tag"]'));
      seite.klicke('#fenster [data-tun="direkt-erweitert"]');
      assert.equal(seite.$('#fenster select[data-wert="tag"]'), null);
    });
  });

  test('an early end after a direct start offers the ordinary start, replacing any dialog', () =>
    mitSeite({ antworten: antworten() }, async (seite) => {
      addon(seite);
      const ooStarten = seite.ersetze('ooStarten', () => Promise.resolve());
      const ooEnde = seite.ersetze('ooEnde');
      const buttons = seite.ersetze('spielStandLaden', () => Promise.resolve());
      await oeffnen(seite);
      seite.ereignis('openomsi_ende', { code: 3, direkt: true });
      await leeren();
      assert.equal(seite.S.fenster.art, 'direkt-rueck');
      assert.equal(seite.$('#fenster h2').textContent, 'openOMSI hat die Fahrt nicht gestartet');
      assert.deepEqual(seite.$$('#fenster p').map((p) => p.textContent), [
        'openOMSI wurde mit Fehlercode 3 beendet. Vielleicht kennt diese Fassung von openOMSI den Direktstart nicht.',
        'Du kannst openOMSI wie gewohnt starten und die Fahrt dort wählen.',
      ]);
      assert.equal(seite.window.document.activeElement.dataset.tun, 'direkt-normal');
      assert.deepEqual(meldungen(seite), []);
      assert.equal(buttons.length, 1);
      seite.klicke('#fenster [data-tun="direkt-normal"]');
      await leeren();
      assert.equal(seite.S.fenster, null);
      assert.equal(ooStarten.length, 1);

      seite.ereignis('openomsi_ende', { code: 1, direkt: true });
      seite.klicke('#fenster .knoepfe [data-tun="zu"]');
      assert.equal(seite.S.fenster, null);
      assert.equal(ooStarten.length, 1);
      // Without `direkt` it is the add-on's own end.
      seite.ereignis('openomsi_ende', { code: 2 });
      assert.equal(seite.S.fenster, null);
      assert.deepEqual(rein(ooEnde), [[{ code: 2 }]]);
    }));

  test('English texts', () =>
    mitSeite({ antworten: antworten({ start: startAntwort({ angemeldet: true }, { sprache: 'en' }) }) }, async (seite) => {
      addon(seite);
      zeigeDetail(seite);
      assert.equal(knopf(seite).textContent, 'Drive now');
      await bisBereit(seite);
      seite.klicke('#fenster [data-tun="direkt-erweitert"]');
      assert.deepEqual(optionen(seite, 'linie')[1], ['1', 'Stadtlinie 1, Bahnhof to Markt', false]);
      assert.deepEqual(optionen(seite, 'tour')[1], ['2', 'Duty 12, 05:10 to 09:40, 6 trips', false]);
      assert.deepEqual(optionen(seite, 'abfahrt')[2], ['3', '00:15 (after midnight) from ?, to ?', false]);
      assert.deepEqual(optionen(seite, 'wetter')[1], ['Weather/klar.owt', 'Clear', false]);
      assert.equal(optionen(seite, 'tag')[0][1], 'Automatic (Monday to Friday, school days)');
      assert.equal(losKnopf(seite).textContent, 'Drive');
    }));
});
