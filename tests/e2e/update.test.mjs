// The self-update end to end through the page interface: the default build (no key built in)
// takes the route of its own checked download and, with the test hook, writes the installer's
// call instead of starting it; the build with the tests' own key checks the signed feed.
import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BUILD, rufe, setupMitSignatur, sitzung, studioServer, tempOrdner } from './hilfe.mjs';

// The page's "update" events, recorded from now on.
async function ereignisseAufzeichnen(driver) {
  await driver.executeScript(`
    window.__updateSchritte = [];
    window.huelle.hoeren('update', (wert) => window.__updateSchritte.push(wert));`);
}

describe('update, route of the own download', () => {
  let ordner;
  let studio;
  let s;
  before(async () => {
    ordner = tempOrdner();
    studio = await studioServer(['--launcher', '0.3.0', setupMitSignatur(ordner)]);
    s = await sitzung({
      umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_UPDATE_PROTOKOLL: join(ordner, 'protokoll.txt') },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('no key built in: the server record names the update', async () => {
    assert.equal((await rufe(s.driver, 'start', {})).ok.update_bereit, false);
    assert.deepEqual(await rufe(s.driver, 'update_pruefen', {}), {
      ok: { bereit: true, weg: 'ersatz', version: '0.3.0', hinweise: '{"de":"Kleine Verbesserungen.","en":"Small improvements."}' },
    });
  });

  test('installing downloads, checks and hands over the installer, with the progress in the page', async () => {
    await ereignisseAufzeichnen(s.driver);
    assert.deepEqual(await rufe(s.driver, 'update_installieren', { weg: 'ersatz' }), { ok: null });
    const setup = join(s.ordner, 'daten', 'zwischen', 'Tarnwick Launcher Update', 'Tarnwick-Launcher-Setup-0.3.0.exe');
    assert.equal(readFileSync(join(ordner, 'protokoll.txt'), 'utf8'), `${setup}\n/P /UPDATE /R\n`);
    assert.deepEqual(readFileSync(setup), readFileSync(join(BUILD, 'studio-setup')));
    const groesse = readFileSync(setup).length;
    // The events travel on their own way; the last one tells the whole size.
    let schritte = [];
    await s.driver.wait(async () => {
      schritte = await s.driver.executeScript('return window.__updateSchritte');
      return schritte.at(-1)?.geladen === groesse;
    }, 10000).catch(() => assert.fail(`update events: ${JSON.stringify(schritte)}`));
    assert.ok(schritte.every((x) => x.gesamt === groesse));
    // The test hook keeps the launcher running.
    assert.ok((await rufe(s.driver, 'start', {})).ok);
  });
});

describe('update, signed route of the build with the tests\' key', () => {
  let ordner;
  let studio;
  let s;
  before(async () => {
    ordner = tempOrdner();
    const setup = setupMitSignatur(ordner, join(BUILD, 'testschluessel', 'minisign.key'));
    studio = await studioServer(['--launcher', '0.3.0', setup, `${setup}.minisig`]);
    s = await sitzung({
      programm: join(BUILD, 'tarnwick-launcher-testschluessel'),
      umgebung: { LAUNCHER_SERVER: studio.adresse },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('the key is built in and the signed feed names the update', async () => {
    assert.equal((await rufe(s.driver, 'start', {})).ok.update_bereit, true);
    assert.deepEqual(await rufe(s.driver, 'update_pruefen', {}), {
      ok: { bereit: true, weg: 'signiert', version: '0.3.0', hinweise: '{"de":"Kleine Verbesserungen.","en":"Small improvements."}' },
    });
  });

  test('a feed that cannot be reached fails the check instead of falling back', async () => {
    await studio.abbrechen();
    const antwort = await rufe(s.driver, 'update_pruefen', {});
    assert.equal(antwort.abgelehnt?.code, 'update', JSON.stringify(antwort));
    assert.notEqual(antwort.abgelehnt.text, '');
  });
});
