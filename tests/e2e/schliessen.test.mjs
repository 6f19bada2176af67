// Closing the window while a task runs: the work stops, the process ends within its bound, and
// the file the task kept rewriting is whole.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { rufe, sitzung, warte } from './hilfe.mjs';

test('closing the window stops a writing task and ends the process with the file whole', async () => {
  const s = await sitzung();
  try {
    const datei = join(s.ordner, 'daten', 'schreiber.json');
    const { ok } = await rufe(s.driver, 'test_schreiben', { datei });
    const pid = ok.pid;
    for (let i = 0; i < 200 && !existsSync(datei); i++) await warte(25);
    assert.ok(existsSync(datei), 'the task wrote its file');
    await warte(300);  // several rounds, so that the close falls inside one

    const geschlossen = Date.now();
    // The page's own close; its promise may not settle once the window is gone.
    s.driver.executeScript('window.huelle.fenster().schliessen(); return 1;').catch(() => {});
    for (let i = 0; i < 400 && existsSync(`/proc/${pid}`) && !beendet(pid); i++) await warte(25);
    const dauer = Date.now() - geschlossen;
    assert.ok(!existsSync(`/proc/${pid}`) || beendet(pid), 'the process has ended');
    // The shell gives the work 2 s; the rest is the window's and the driver's own teardown.
    assert.ok(dauer < 6000, `ended after ${dauer} ms`);

    const wert = JSON.parse(readFileSync(datei, 'utf8'));
    assert.equal(wert.runde, wert.ende);
    assert.equal(wert.fuellung.length, 4 << 20);
    assert.deepEqual(readdirSync(join(s.ordner, 'daten')).filter((n) => n.startsWith('schreiber') && n !== 'schreiber.json'), []);
  } finally {
    await s.beenden().catch(() => {});
  }
});

// A process that has ended but is not yet reaped by its parent (the driver) counts as ended.
function beendet(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1]?.startsWith('Z') ?? true;
  } catch {
    return true;
  }
}
