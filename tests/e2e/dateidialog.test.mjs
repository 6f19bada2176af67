// The file dialog of the real window: a command waits while the dialog shows on the
// window's thread, and the files a user picks there (through a test command) come back.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { sitzung, tempOrdner } from './hilfe.mjs';

// Calls `befehl` and, while it waits, answers its dialog with `wahl` (null cancels).
function waehlen(driver, befehl, wahl) {
  return driver.executeAsyncScript(
    `const [befehl, wahl, fertig] = arguments;
     const antwort = window.huelle.befehl(befehl, {});
     const dialog = window.huelle.befehl('test_dateidialog', { wahl });
     Promise.all([antwort, dialog]).then(([ergebnis, gesehen]) => fertig({ ergebnis, gesehen }),
                                         (e) => fertig({ fehler: e }));`,
    befehl, wahl);
}

describe('the file dialog', () => {
  let s;
  let ordner;
  before(async () => {
    s = await sitzung();
    ordner = tempOrdner();
    mkdirSync(join(ordner, 'Wahl'));
    writeFileSync(join(ordner, 'Wahl', 'Bericht.PDF'), '%PDF-1.4');
    writeFileSync(join(ordner, 'Wahl', 'notiz.Txt'), 'zeile');
    writeFileSync(join(ordner, 'Wahl', 'programm.exe'), 'MZ');
  });
  after(async () => {
    await s?.beenden();
    if (ordner) rmSync(ordner, { recursive: true, force: true });
  });

  test('attachments: several files under the one filter "Anhang", modal over the window', async () => {
    const r = await waehlen(s.driver, 'support_dateien_waehlen',
                            [join(ordner, 'Wahl', 'Bericht.PDF'), join(ordner, 'Wahl', 'notiz.Txt')]);
    assert.equal(r.fehler, undefined, JSON.stringify(r));
    const { filter, ...dialog } = r.gesehen;
    assert.deepEqual({ ...dialog, ordner: undefined }, { modal: true, elternfenster: true, titel: null, mehrere: true,
                                                         ordner: undefined });
    assert.equal(filter.length, 1);
    assert.equal(filter[0].name, 'Anhang');
    for (const muster of ['*.[pP][dD][fF]', '*.[jJ][pP][eE][gG]', '*.[lL][oO][gG]'])
      assert.ok(filter[0].muster.includes(muster), filter[0].muster);
    assert.deepEqual(r.ergebnis.map((w) => [w.name, w.groesse, w.ok, w.fehler]).sort(),
                     [['Bericht.PDF', 8, true, null], ['notiz.Txt', 5, true, null]]);
    for (const w of r.ergebnis) assert.match(w.kennung, /^[0-9a-f]{24}$/);
  });

  test('cancelling gives the empty list', async () => {
    const r = await waehlen(s.driver, 'support_dateien_waehlen', null);
    assert.equal(r.fehler, undefined, JSON.stringify(r));
    assert.deepEqual(r.ergebnis, []);
  });
});
