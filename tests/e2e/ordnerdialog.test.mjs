// The folder dialog of the real window: the command waits while the dialog is shown on the
// window's thread, and a user's answer (driven through a test command) comes back.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { sitzung, tempOrdner } from './hilfe.mjs';

// Calls ordner_waehlen and, while it waits, answers its dialog with `wahl` (null cancels).
function waehlen(driver, argumente, wahl) {
  return driver.executeAsyncScript(
    `const [argumente, wahl, fertig] = arguments;
     const befehl = window.huelle.befehl('ordner_waehlen', argumente);
     const dialog = window.huelle.befehl('test_ordnerdialog', { wahl });
     Promise.all([befehl, dialog]).then(([ergebnis, gesehen]) => fertig({ ergebnis, gesehen }),
                                        (e) => fertig({ fehler: e }));`,
    argumente, wahl);
}

describe('the folder dialog', () => {
  let s;
  let ordner;
  before(async () => {
    s = await sitzung();
    ordner = tempOrdner();
    mkdirSync(join(ordner, 'Spiele', 'OMSI 2'), { recursive: true });
    mkdirSync(join(ordner, 'Zwischen'));
    writeFileSync(join(ordner, 'datei.txt'), 'x');
  });
  after(async () => {
    await s?.beenden();
    if (ordner) rmSync(ordner, { recursive: true, force: true });
  });

  test('opens modal over the window in the start folder and answers the chosen folder', async () => {
    const r = await waehlen(s.driver, { beginn: join(ordner, 'Spiele') }, join(ordner, 'Zwischen'));
    assert.equal(r.fehler, undefined, JSON.stringify(r));
    assert.deepEqual(r.gesehen, { modal: true, elternfenster: true, titel: null, ordner: join(ordner, 'Spiele'),
                               mehrere: false, filter: [] });
    assert.equal(r.ergebnis, join(ordner, 'Zwischen'));
  });

  test('a file as start folder leaves the place to the system; cancelling gives null', async () => {
    const r = await waehlen(s.driver, { beginn: join(ordner, 'datei.txt') }, null);
    assert.equal(r.fehler, undefined, JSON.stringify(r));
    assert.notEqual(r.gesehen.ordner, join(ordner, 'datei.txt'));
    assert.equal(r.ergebnis, null);
  });

  test('two calls show two dialogs, each answered on its own (both wait at once)', async () => {
    const r = await s.driver.executeAsyncScript(
      `const [a, b, fertig] = arguments;
       const erster = window.huelle.befehl('ordner_waehlen', {});
       const zweiter = window.huelle.befehl('ordner_waehlen', {});
       (async () => {
         await window.huelle.befehl('test_ordnerdialog', { wahl: a });
         await window.huelle.befehl('test_ordnerdialog', { wahl: b });
         return [await erster, await zweiter];
       })().then(fertig, (e) => fertig({ fehler: e }));`,
      join(ordner, 'Spiele'), join(ordner, 'Zwischen'));
    assert.equal(r.fehler, undefined, JSON.stringify(r));
    assert.deepEqual([...r].sort(), [join(ordner, 'Spiele'), join(ordner, 'Zwischen')].sort());
  });
});
