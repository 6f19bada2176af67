// The direct start end to end: the real window against the stand-in studio's demo map, whose
// package brings its timetable, buses and weather; a helper stands in for the active openOMSI
// and writes down the arguments it was started with. The dialog opens on the installed map, the
// user chooses line, tour and time (and, unfolded, day, bus, weather and season) and starts;
// the chosen trip is in the helper's argument list. A helper that ends at once with code 3
// brings the dialog that offers the ordinary start, whose button starts openOMSI as usual.
// Screenshots go to build/e2e.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import webdriver from 'selenium-webdriver';
import { Select } from 'selenium-webdriver/lib/select.js';
import {
  bildSpeichern, demoAnmelden, element, klicken, rufe, sitzung, spielFrei, studioServer, tempOrdner, text, warte, weg,
} from './hilfe.mjs';

// Writes its arguments, one a line, then ends with the code in "code" beside it (none: 0).
const HELFER = '#!/bin/sh\n{ for a in "$@"; do printf \'%s\\n\' "$a"; done; } > aufruf.neu\n' +
  'mv aufruf.neu aufruf\n[ -e code ] && exit "$(cat code)"\nexit 0\n';

const TEXTE = {
  de: {
    knopf: 'Direkt losfahren', linie: 'Stadtlinie 1, Bahnhof bis Markt', startet: 'openOMSI startet die Fahrt. Das Laden der Karte kann einige Minuten dauern.',
    rueck: 'openOMSI hat die Fahrt nicht gestartet',
  },
  en: {
    knopf: 'Drive now', linie: 'Stadtlinie 1, Bahnhof to Markt', startet: 'openOMSI is starting the trip. Loading the map can take a few minutes.',
    rueck: 'openOMSI did not start the trip',
  },
};

// The options of one of the dialog's lists, once it can be used: [value, text].
async function optionen(driver, feld) {
  const css = `#fenster select[data-wert="${feld}"]`;
  await driver.wait(async () => {
    const liste = await element(driver, css);
    return (await liste.isEnabled()) && (await liste.findElements(webdriver.By.css('option'))).length > 1;
  }, 10000, `${feld} never offered a choice`).catch(async (f) => {
    await bildSpeichern(driver, `direkt-fehler-${feld}`);
    throw f;
  });
  return driver.executeScript(`return [...document.querySelectorAll(arguments[0] + ' option')].map((o) => [o.value, o.textContent]);`, css);
}

// Chooses in one of the dialog's lists as the user does.
async function waehlen(driver, feld, wert) {
  await optionen(driver, feld);
  await new Select(await element(driver, `#fenster select[data-wert="${feld}"]`)).selectByValue(wert);
  await driver.wait(async () => (await driver.executeScript(
    'return document.querySelector(arguments[0]).value', `#fenster select[data-wert="${feld}"]`)) === wert, 5000);
}

// Presses "Losfahren" until the start is under way: the core refuses while any OMSI 2 runs on
// the machine, and other end-to-end tests run stand-ins of it now and then.
async function losfahren(driver, unterwegs) {
  for (let versuch = 0; ; versuch++) {
    await spielFrei();
    await klicken(driver, '#fenster [data-tun="direkt-los"]:not(:disabled)');
    let fehler = null;
    await driver.wait(async () => {
      if (await unterwegs()) return true;
      const zeilen = await driver.findElements(webdriver.By.css('#fenster p.fehler'));
      fehler = zeilen.length ? await zeilen[0].getText() : null;
      return Boolean(fehler);
    }, 30000, 'the start never answered');
    if (!fehler) return;
    if (versuch === 3) throw new Error(`the start failed: ${fehler}`);
  }
}

function aufruf(ordner) {
  return existsSync(join(ordner, 'aufruf')) ? readFileSync(join(ordner, 'aufruf'), 'utf8').split('\n').slice(0, -1) : null;
}

// The value after a switch in an argument list, or null.
function nach(liste, schalter) {
  const i = liste.indexOf(schalter);
  return i < 0 ? null : liste[i + 1];
}

for (const sprache of ['de', 'en']) {
  describe(`direct start (${sprache})`, () => {
    const t = TEXTE[sprache];
    let ordner;
    let omsi;
    let oo;
    let studio;
    let s;

    before(async () => {
      ordner = tempOrdner();
      omsi = join(ordner, 'OMSI 2');
      mkdirSync(join(omsi, 'maps'), { recursive: true });
      mkdirSync(join(omsi, 'Vehicles'));
      oo = join(ordner, 'openOMSI');
      mkdirSync(oo);
      writeFileSync(join(oo, 'openomsi.exe'), HELFER);
      chmodSync(join(oo, 'openomsi.exe'), 0o755);
      writeFileSync(join(oo, '.openomsi-files'), 'openomsi.exe\n');
      mkdirSync(join(ordner, 'heim'));
      studio = await studioServer();
      s = await sitzung({
        umgebung: {
          LAUNCHER_SERVER: studio.adresse,
          LAUNCHER_TRESOR: `Tarnwick e2e direkt ${sprache} ${process.pid}`,
          LAUNCHER_OPENOMSI_REGISTRY: '-',
          LAUNCHER_OPENOMSI_ZIEL: join(ordner, 'kein-openOMSI'),
          LAUNCHER_OPENOMSI_HOME: join(ordner, 'heim'),
          LAUNCHER_OPENOMSI_DATEN: join(ordner, 'heim', '.openomsi'),
        },
        dateien: { 'einstellungen.json': JSON.stringify({ sprache, omsi_pfad: omsi, openomsi_pfad: oo }) },
      });
      await demoAnmelden(s.driver);
      // The map installed the quick way; the library's own tests install through the page.
      await spielFrei();
      assert.deepEqual(await rufe(s.driver, 'installieren', { karte: 102 }), { ok: null });
      await klicken(s.driver, '#haupt [data-tun="detail"][data-wert="ostwalde"]');
      await element(s.driver, '#haupt .aktionen .marke-gut', 60000);
      assert.ok(existsSync(join(omsi, 'maps', 'Ostwalde', 'TTData', '1.ttl')));
    });
    after(async () => {
      await s?.beenden();
      studio?.beenden();
      if (ordner) rmSync(ordner, { recursive: true, force: true });
    });

    test('choose line, tour and time, and, unfolded, day, bus, weather and season; the trip starts', async () => {
      const knopf = '#haupt .aktionen [data-tun="direkt-auf"]';
      await text(s.driver, knopf, t.knopf, 15000);
      await spielFrei();
      await s.driver.wait(async () => (await (await element(s.driver, knopf)).isEnabled()), 15000, 'the button never became usable');
      await bildSpeichern(s.driver, `direkt-knopf-${sprache}`);
      await klicken(s.driver, knopf);
      await element(s.driver, '#fenster .dialog.direkt');

      const linien = await optionen(s.driver, 'linie');
      assert.deepEqual(linien.map((o) => o[0]), ['', '1', '7', 'xx1']);
      assert.equal(linien[1][1], t.linie);
      await waehlen(s.driver, 'linie', '1');
      // Tours of line 1 on school days, in time order.
      const touren = await optionen(s.driver, 'tour');
      assert.deepEqual(touren.map((o) => o[0]), ['', '0', '1', '2']);
      await waehlen(s.driver, 'tour', '1');
      const abfahrten = await optionen(s.driver, 'abfahrt');
      assert.deepEqual(abfahrten.map((o) => o[0]), ['', '0', '1', '2']);
      await waehlen(s.driver, 'abfahrt', '1');
      await bildSpeichern(s.driver, `direkt-${sprache}`);

      if (sprache === 'de') {
        // Unfolded: Sunday has no tour 102 (school days only), so the tours are asked again.
        await klicken(s.driver, '#fenster [data-tun="direkt-erweitert"]');
        await waehlen(s.driver, 'tag', 'sonntag');
        assert.deepEqual((await optionen(s.driver, 'tour')).map((o) => o[0]), ['', '0', '2']);
        await waehlen(s.driver, 'tour', '2');
        await waehlen(s.driver, 'abfahrt', '2');
        await waehlen(s.driver, 'bus', 'gelenk');
        await waehlen(s.driver, 'wetter', 'Weather/Ostwalde_Nebel.owt');
        await waehlen(s.driver, 'jahreszeit', 'winter');
        await bildSpeichern(s.driver, 'direkt-erweitert-de');
      }

      await losfahren(s.driver, () => s.driver.executeScript(
        'return document.querySelector("#meldungen .meldung.gut:last-child")?.textContent === arguments[0]', t.startet));
      await weg(s.driver, '#fenster .dialog');
      await s.driver.wait(() => aufruf(oo) !== null, 20000, 'the helper was never started');
      const liste = aufruf(oo);
      assert.equal(nach(liste, '--map'), 'maps/Ostwalde/global.cfg');
      assert.equal(nach(liste, '--line'), '1');
      if (sprache === 'de') {
        // Tour 103 on a Sunday (2024-03-10, the first one from the map's start date), its third
        // run at 00:05 after midnight: on the next day, the bus placed two minutes before.
        assert.equal(nach(liste, '--tour'), '103');
        assert.equal(nach(liste, '--trip'), '00:05');
        assert.equal(nach(liste, '--date'), '2024-03-11');
        assert.equal(nach(liste, '--time'), '00:03:00');
        assert.equal(nach(liste, '--bus'), 'Vehicles/Demo_Citaro/Citaro_G.bus');
        assert.equal(nach(liste, '--weather'), 'Weather/Ostwalde_Nebel.owt');
        assert.equal(nach(liste, '--season'), 'winter');
      } else {
        // Without the extended fields: school days, the line's standard bus, automatic weather
        // and season.
        assert.equal(nach(liste, '--tour'), '102');
        assert.equal(nach(liste, '--trip'), '07:25');
        assert.equal(nach(liste, '--date'), '2024-03-04');
        // Two minutes and 35 metres (5 s) before the first stop.
        assert.equal(nach(liste, '--time'), '07:22:55');
        assert.equal(nach(liste, '--bus'), 'Vehicles/Demo_Citaro/Citaro.bus');
        assert.equal(nach(liste, '--weather'), null);
        assert.equal(nach(liste, '--season'), null);
      }
      assert.ok(liste.includes('--autostart'));
      await bildSpeichern(s.driver, `direkt-gestartet-${sprache}`);
    });

    test('an add-on that ends at once offers the ordinary start, which starts it as usual', async () => {
      rmSync(join(oo, 'aufruf'), { force: true });
      writeFileSync(join(oo, 'code'), '3');
      // The start rule lets a new start of the add-on through 4 s after the last.
      await warte(4200);
      await klicken(s.driver, '#haupt .aktionen [data-tun="direkt-auf"]');
      await waehlen(s.driver, 'linie', '7');
      await waehlen(s.driver, 'tour', '0');
      await waehlen(s.driver, 'abfahrt', '0');
      await losfahren(s.driver, async () => (await s.driver.executeScript(
        'return document.querySelector("#fenster h2")?.textContent')) === t.rueck);
      assert.match(await (await element(s.driver, '#fenster p')).getText(), /\b3\b/);
      assert.equal(nach(aufruf(oo), '--line'), '7');
      await bildSpeichern(s.driver, `direkt-rueck-${sprache}`);

      rmSync(join(oo, 'code'));
      rmSync(join(oo, 'aufruf'));
      await warte(4200);
      await spielFrei();
      await klicken(s.driver, '#fenster [data-tun="direkt-normal"]');
      await weg(s.driver, '#fenster .dialog');
      await s.driver.wait(() => aufruf(oo) !== null, 20000, 'openOMSI was never started the ordinary way');
      assert.equal(nach(aufruf(oo), '--map'), null);
    });
  });
}
