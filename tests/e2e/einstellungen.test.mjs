// The settings page end to end: language, theme, the intermediate folder and the OMSI 2 folder
// (through the real folder dialog) are changed in the real window, land in
// "einstellungen.json" and hold after a restart. Screenshots of the page go to build/e2e.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, element, klicken, sitzung, tempOrdner, text } from './hilfe.mjs';

describe('the settings page', () => {
  let ordner;
  let daten;
  let s;
  const datei = () => JSON.parse(readFileSync(join(daten, 'einstellungen.json'), 'utf8'));
  const starten = () => sitzung({ umgebung: { LAUNCHER_DATEN: daten } });
  const seiteAuf = async () => {
    await klicken(s.driver, '#leiste [data-wert="einstellungen"]');
    return element(s.driver, '#haupt [data-schluessel="einstellungen"] #zwischen-pfad');
  };
  const rollen = (oben) => s.driver.executeScript(
    'document.querySelector("#haupt > .ansicht").scrollTop = arguments[0]', oben);
  const lang = () => s.driver.executeScript('return document.documentElement.lang');
  const rahmen = () => s.driver.executeScript('return document.documentElement.getAttribute("data-rahmen")');

  before(async () => {
    ordner = tempOrdner();
    daten = join(ordner, 'daten');
    // A folder that passes the game folder check.
    mkdirSync(join(ordner, 'OMSI 2', 'maps'), { recursive: true });
    mkdirSync(join(ordner, 'OMSI 2', 'Vehicles'));
    // German whatever the machine's language is.
    mkdirSync(daten);
    writeFileSync(join(daten, 'einstellungen.json'), '{"sprache": "de"}');
    s = await starten();
  });
  after(async () => {
    await s?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('shows the page in German', async () => {
    await seiteAuf();
    await text(s.driver, '#haupt .titelzeile', 'Einstellungen');
    await text(s.driver, '[data-schluessel="omsi"] .status', 'Noch kein Ordner gewählt');
    await bildSpeichern(s.driver, 'einstellungen-de-hell');
  });

  test('the OMSI 2 folder chosen in the folder dialog is saved with the typed intermediate folder', async () => {
    const zwischen = join(ordner, 'Zwischen ä');
    const feld = await element(s.driver, '#zwischen-pfad');
    await feld.clear();
    await feld.sendKeys(zwischen);
    await klicken(s.driver, '[data-tun="omsi-waehlen"]');
    // Answers the dialog that the click opened, as a user would.
    const gesehen = await s.driver.executeAsyncScript(
      `const [wahl, fertig] = arguments;
       window.huelle.befehl('test_ordnerdialog', { wahl }).then(fertig, (e) => fertig({ fehler: e }));`,
      join(ordner, 'OMSI 2'));
    assert.equal(gesehen.fehler, undefined, JSON.stringify(gesehen));
    await text(s.driver, '[data-schluessel="omsi"] .status.gut', 'OMSI 2 gefunden');
    assert.equal(datei().omsi_pfad, join(ordner, 'OMSI 2'));
    assert.equal(datei().zwischen_ordner, zwischen);
    assert.ok(statSync(zwischen).isDirectory(), 'the core created the folder');
  });

  test('language and theme switch at once and are stored', async () => {
    await klicken(s.driver, '[data-tun="design"][data-wert="dunkel"]');
    await s.driver.wait(async () => (await rahmen()) === 'dunkel', 5000);
    assert.equal(datei().dunkel, true);
    await klicken(s.driver, '.sprachwahl [data-wert="en"]');
    await s.driver.wait(async () => (await lang()) === 'en', 5000);
    assert.equal(datei().sprache, 'en');
    await text(s.driver, '#haupt .titelzeile', 'Settings');
    await rollen(0);
    await bildSpeichern(s.driver, 'einstellungen-en-dunkel');
    await rollen(1e6);
    await bildSpeichern(s.driver, 'einstellungen-en-dunkel-unten');
  });

  test('after a restart the page comes up with what was stored', async () => {
    await s.beenden();
    s = null;
    s = await starten();
    const feld = await seiteAuf();
    assert.equal(await lang(), 'en');
    assert.equal(await rahmen(), 'dunkel');
    assert.equal(await feld.getAttribute('value'), join(ordner, 'Zwischen ä'));
    assert.equal(await (await element(s.driver, '#omsi-pfad')).getAttribute('value'), join(ordner, 'OMSI 2'));
    await text(s.driver, '[data-schluessel="omsi"] .status', 'OMSI 2 found');

    // Back to German and light, with the page's own buttons and list.
    await klicken(s.driver, '[data-tun="design"][data-wert="hell"]');
    await s.driver.wait(async () => (await rahmen()) === null, 5000);
    await s.driver.executeScript('document.getElementById("sprache-wahl").value = "de"');
    await klicken(s.driver, '[data-tun="speichern"]');
    await s.driver.wait(async () => (await lang()) === 'de', 5000);
    await text(s.driver, '#meldungen .meldung.gut', 'Gespeichert.');
    assert.deepEqual([datei().sprache, datei().dunkel], ['de', false]);
    await rollen(1e6);
    await bildSpeichern(s.driver, 'einstellungen-de-gespeichert-unten');
  });
});

describe('an unreadable settings file', () => {
  test('is kept aside byte for byte, the launcher starts on the defaults and the page says so once', async () => {
    const kaputt = '\uFEFF{"sprache": "en", "dunkel": true}';
    const s = await sitzung({ dateien: { 'einstellungen.json': kaputt } });
    try {
      await element(s.driver, '#leiste [data-wert="einstellungen"]');
      // The defaults: the language of the system, the light frame.
      const sprache = await s.driver.executeScript('return document.documentElement.lang');
      await text(s.driver, '#meldungen .meldung.fehler span', sprache === 'de'
        ? 'Diese Dateien im Datenordner ließen sich nicht lesen: einstellungen.json. Der Launcher hat sie ' +
          'unverändert unter neuem Namen aufbewahrt und nutzt stattdessen die Standardwerte.'
        : 'These files in the data folder could not be read: einstellungen.json. The launcher kept them ' +
          'unchanged under a new name and uses the defaults instead.');
      assert.equal((await s.driver.findElements({ css: '#meldungen .meldung' })).length, 1);
      assert.equal(await s.driver.executeScript('return document.documentElement.hasAttribute("data-rahmen")'), false);
      const beiseite = readdirSync(join(s.ordner, 'daten')).filter((n) => n.startsWith('einstellungen.') && n !== 'einstellungen.json');
      assert.equal(beiseite.length, 1, beiseite.join());
      assert.equal(readFileSync(join(s.ordner, 'daten', beiseite[0]), 'utf8'), kaputt);
    } finally {
      await s.beenden();
    }
  });
});
