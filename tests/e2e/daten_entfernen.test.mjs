// The data removal end to end: the real program signs in through its window against the
// stand-in studio and the page keeps a key in its local storage; then the uninstaller's run
// "--daten-entfernen" signs the device out once at the studio and leaves neither the keyring
// entry nor the data folder, the web view's folder or the temporary files.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { element, klicken, PROGRAMM, sitzung, studioServer, weg } from './hilfe.mjs';

const TRESOR = `Tarnwick e2e daten entfernen ${process.pid}`;

// What the keyring holds under the launcher's entry ('' for nothing).
function geheimnis() {
  const r = spawnSync('secret-tool', ['lookup', 'service', TRESOR, 'username', 'geraetetoken'], { encoding: 'utf8' });
  return r.stdout.trim();
}

// Every file below a folder, relative to it.
function dateien(ordner, vorne = '') {
  if (!existsSync(ordner)) return [];
  return readdirSync(ordner, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? dateien(join(ordner, e.name), `${vorne}${e.name}/`) : [`${vorne}${e.name}`]);
}

describe('data removal', () => {
  let studio;
  let s;
  before(async () => {
    studio = await studioServer();
    s = await sitzung({
      umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: TRESOR },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de' }) },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
  });

  test('signed in through the window, the page keeps a key in its local storage', async () => {
    await klicken(s.driver, '#kopf [data-tun="anmelden"]');
    await (await element(s.driver, '#fenster input[name="mail"]')).sendKeys('demo@tarnwick.de');
    await (await element(s.driver, '#fenster input[name="passwort"]')).sendKeys('tarnwick');
    await klicken(s.driver, '#fenster button[type="submit"]');
    await weg(s.driver, '#fenster .dialog');
    assert.match(geheimnis(), /^[0-9a-f]{64}$/);
    await s.driver.executeScript('localStorage.setItem("e2e_schluessel", "da")');
    assert.equal(await s.driver.executeScript('return localStorage.getItem("e2e_schluessel")'), 'da');
  });

  test('"--daten-entfernen" signs out once and removes everything of the launcher', async () => {
    const token = geheimnis();
    await s.beenden({ behalten: true });
    const daten = join(s.ordner, 'daten');
    const ansicht = join(s.ordner, 'ansicht');
    // The page's storage lies in the web view's folder.
    assert.ok(dateien(ansicht).some((d) => /localstorage/i.test(d)), dateien(ansicht).join('\n'));
    const zwischen = join(daten, 'zwischen', 'Tarnwick Launcher Dokumente');
    mkdirSync(zwischen, { recursive: true });
    writeFileSync(join(zwischen, 'Rechnung.pdf'), '%PDF');
    writeFileSync(join(s.ordner, 'daneben.txt'), 'bleibt');

    const vorher = (await studio.anfragen()).length;
    const lauf = spawnSync(PROGRAMM, ['--daten-entfernen'], { env: s.env, timeout: 30000 });
    assert.equal(lauf.status, 0);

    const abmeldungen = (await studio.anfragen()).slice(vorher).filter((a) => a.pfad === '/konto/api/abmelden');
    assert.deepEqual(abmeldungen, [{ methode: 'POST', pfad: '/konto/api/abmelden', token }]);
    assert.equal(geheimnis(), '');
    assert.ok(!existsSync(daten));
    assert.ok(!existsSync(ansicht));
    assert.ok(existsSync(join(s.ordner, 'daneben.txt')));
    // The studio forgot the sign-in.
    const konto = await fetch(`${studio.adresse}/konto/api/konto`, { headers: { 'X-Launcher-Token': token } });
    assert.equal(konto.status, 401);

    // A second run finds nothing to sign out and ends as well.
    const zweiter = spawnSync(PROGRAMM, ['--daten-entfernen'], { env: s.env, timeout: 30000 });
    assert.equal(zweiter.status, 0);
    assert.equal((await studio.anfragen()).filter((a) => a.pfad === '/konto/api/abmelden').length, 1);
    rmSync(s.ordner, { recursive: true, force: true });
  });
});
