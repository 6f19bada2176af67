// The update dialog end to end in the real window. The default build: with a content job
// running, the dialog warns, pauses the job and downloads through its own checked route with the
// bar moving; the test hook writes the installer's call instead of starting it and the launcher
// keeps running. The build with the tests' key: the signed route runs the stand-in installer. Screenshots go to build/e2e.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import {
  BUILD, bildSpeichern, demoAnmelden, element, klicken, rufe, setupMitSignatur, sitzung, spielFrei, studioServer, tempOrdner,
  text,
} from './hilfe.mjs';

// Records in the page every step and percent that the dialog shows from now on.
function beobachten(driver) {
  return driver.executeScript(`
    window.updGesehen = { schritte: [], prozente: [] };
    const merken = () => {
      const g = window.updGesehen;
      const schritt = document.querySelector('#fenster [data-update-schritt]');
      const prozent = document.querySelector('#fenster [data-update-prozent]');
      if (schritt && g.schritte.at(-1) !== schritt.textContent) g.schritte.push(schritt.textContent);
      if (prozent && g.prozente.at(-1) !== prozent.textContent) g.prozente.push(prozent.textContent);
    };
    new MutationObserver(merken).observe(document.getElementById('fenster'),
      { subtree: true, childList: true, characterData: true, attributes: true });`);
}

// The processes of `programm` whose data folder is `daten`.
function launcherProzesse(programm, daten) {
  return readdirSync('/proc').filter((pid) => /^\d+$/.test(pid)).filter((pid) => {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== programm) return false;
      return readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(`LAUNCHER_DATEN=${daten}`);
    } catch {
      return false;
    }
  }).map(Number);
}

describe('the update dialog, route of the own download', () => {
  let ordner;
  let studio;
  let s;

  before(async () => {
    ordner = tempOrdner();
    const spiel = join(ordner, 'OMSI 2');
    mkdirSync(join(spiel, 'maps'), { recursive: true });
    mkdirSync(join(spiel, 'Vehicles'));
    // The content's download stalls, so that its job runs until it is paused.
    studio = await studioServer(['--launcher', '0.3.0', setupMitSignatur(ordner), '--pakete-haengen']);
    s = await sitzung({
      umgebung: {
        LAUNCHER_SERVER: studio.adresse, LAUNCHER_UPDATE_PROTOKOLL: join(ordner, 'protokoll.txt'),
        LAUNCHER_TRESOR: `Tarnwick e2e update dialog ${process.pid}`,
      },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de', omsi_pfad: spiel }) },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('with a job running it warns, pauses the job and downloads with the bar moving', async () => {
    await demoAnmelden(s.driver);
    await element(s.driver, '#kopf .update-punkt');
    await spielFrei();
    assert.deepEqual(await rufe(s.driver, 'installieren', { karte: 101 }), { ok: null });
    await klicken(s.driver, '#haupt .update-banner [data-tun="update-fragen"]');
    await text(s.driver, '#fenster .warnung', 'Gerade läuft eine Installation. Sie wird vorher angehalten und lässt sich nach dem Neustart fortsetzen.');
    await text(s.driver, '#fenster .upd-hinweise', 'Kleine Verbesserungen.');
    await text(s.driver, '#fenster [data-tun="update-los"]', 'Anhalten und installieren');
    await bildSpeichern(s.driver, 'update-dialog-de');
    await beobachten(s.driver);
    await klicken(s.driver, '#fenster [data-tun="update-los"]');
    await text(s.driver, '#fenster [data-update-schritt]', 'Update wird installiert, der Launcher startet gleich neu', 30000);
    await bildSpeichern(s.driver, 'update-fertig-de');
    const g = await s.driver.executeScript('return window.updGesehen');
    assert.deepEqual(g.schritte, ['Installationen werden angehalten', 'Update wird geladen',
      'Update wird installiert, der Launcher startet gleich neu']);
    assert.ok(new Set(g.prozente).size >= 4, `the bar moved: ${g.prozente}`);
    assert.equal(g.prozente.at(-1), '100 %');

    // The hook file holds the installer's two lines, and the launcher keeps running.
    const setup = join(s.ordner, 'daten', 'zwischen', 'Tarnwick Launcher Update', 'Tarnwick-Launcher-Setup-0.3.0.exe');
    assert.equal(readFileSync(join(ordner, 'protokoll.txt'), 'utf8'), `${setup}\n/P /UPDATE /R\n`);
    assert.ok('ok' in await rufe(s.driver, 'start', {}));
    // The job was paused, not lost.
    const bibliothek = await rufe(s.driver, 'bibliothek');
    const eintrag = bibliothek.ok.inhalte.find((i) => i.karte === 101);
    assert.equal(eintrag?.lokal?.auftrag?.zustand, 'angehalten', JSON.stringify(eintrag?.lokal));
  });
});

describe('the update dialog, signed route of the build with the tests\' key', () => {
  const programm = join(BUILD, 'tarnwick-launcher-testschluessel');
  let ordner;
  let studio;
  let s;
  let daten;

  before(async () => {
    ordner = tempOrdner();
    const setup = setupMitSignatur(ordner, join(BUILD, 'testschluessel', 'minisign.key'));
    studio = await studioServer(['--launcher', '0.3.0', setup, `${setup}.minisig`]);
    s = await sitzung({
      programm,
      umgebung: { LAUNCHER_SERVER: studio.adresse, STUDIO_SETUP_PROTOKOLL: join(ordner, 'setup-aufruf.txt') },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'en' }) },
    });
    daten = join(s.ordner, 'daten');
  });
  after(async () => {
    for (const pid of launcherProzesse(programm, daten)) process.kill(pid, 'SIGTERM');
    await s?.beenden().catch(() => {});
    studio?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('the signed route runs the stand-in installer', async () => {
    await klicken(s.driver, '#leiste [data-wert="einstellungen"]');
    await klicken(s.driver, '#haupt [data-schluessel="launcher"] .knopf-orange[data-tun="update-fragen"]');
    await text(s.driver, '#fenster .upd-hinweise', 'Small improvements.');
    await text(s.driver, '#fenster [data-tun="update-los"]', 'Update now');
    await bildSpeichern(s.driver, 'update-dialog-en');
    await klicken(s.driver, '#fenster [data-tun="update-los"]');
    // From here the window may go at any moment: the launcher installs and restarts itself.

    // The stand-in installer records its call; then the launcher starts again by itself.
    const aufruf = join(ordner, 'setup-aufruf.txt');
    for (let i = 0; i < 300 && !existsSync(aufruf); i++) await new Promise((r) => setTimeout(r, 100));
    const zeilen = readFileSync(aufruf, 'utf8').trim().split('\n');
    assert.deepEqual(zeilen.slice(1), ['/P', '/UPDATE']);
  });
});
