// The game's start button end to end: the real window starts a helper game from the OMSI 2
// folder, shows it running, shows the message of an early end and is ready again after the
// game ended. Screenshots go to build/e2e.
import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, element, klicken, rufe, sitzung, studioServer, tempOrdner, text } from './hilfe.mjs';

// Ends at once with code 3 while "frueh" lies beside it, else runs while "laufen" does.
const SPIEL = '#!/bin/sh\nif [ -e frueh ]; then exit 3; fi\nwhile [ -e laufen ]; do sleep 0.1; done\n';

const KNOPF = '#leiste .startknoepfe [data-tun="spiel-omsi"]';

describe('the game start button', () => {
  let ordner;
  let spiel;
  let studio;
  let s;

  before(async () => {
    ordner = tempOrdner();
    spiel = join(ordner, 'OMSI 2');
    mkdirSync(join(spiel, 'maps'), { recursive: true });
    mkdirSync(join(spiel, 'Vehicles'));
    writeFileSync(join(spiel, 'Omsi.exe'), SPIEL);
    chmodSync(join(spiel, 'Omsi.exe'), 0o755);
    // Its downloads stall, so that a content job keeps running until it is cancelled.
    studio = await studioServer(['--pakete-haengen']);
    s = await sitzung({
      umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e spiel ${process.pid}` },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de', omsi_pfad: spiel }) },
    });
  });
  after(async () => {
    if (existsSync(join(spiel, 'laufen'))) rmSync(join(spiel, 'laufen'));
    await s?.beenden();
    studio?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  const zustand = (erwartet) => s.driver.wait(async () =>
    (await (await element(s.driver, KNOPF)).getAttribute('data-zustand')) === erwartet, 10000,
  `the button never showed ${erwartet}`);

  test('starts the helper game and shows it running, then ready again after it ended', async () => {
    await zustand('bereit');
    await text(s.driver, KNOPF, 'OMSI 2 starten');
    writeFileSync(join(spiel, 'laufen'), '');
    await klicken(s.driver, KNOPF);
    await zustand('laeuft');
    await text(s.driver, KNOPF, 'OMSI 2 läuft');
    await bildSpeichern(s.driver, 'spiel-laeuft');
    rmSync(join(spiel, 'laufen'));
    await zustand('bereit');
  });

  test('an early end shows its message', async () => {
    writeFileSync(join(spiel, 'frueh'), '');
    await klicken(s.driver, KNOPF);
    await text(s.driver, '#meldungen .meldung.fehler', 'OMSI 2 wurde gleich nach dem Start wieder beendet (Code 3).');
    await bildSpeichern(s.driver, 'spiel-frueh-beendet');
    rmSync(join(spiel, 'frueh'));
    await zustand('bereit');
    assert.equal(await (await element(s.driver, KNOPF)).getAttribute('aria-disabled'), null);
  });

  test('while a content job runs the button is grey with its tooltip, then ready again', async () => {
    assert.deepEqual(await rufe(s.driver, 'anmelden', { mail: 'demo@tarnwick.de', passwort: 'tarnwick' }).then((r) => 'ok' in r), true);
    // The job is made from the library as last loaded.
    assert.ok('ok' in await rufe(s.driver, 'bibliothek'));
    assert.deepEqual(await rufe(s.driver, 'installieren', { karte: 101 }), { ok: null });
    await zustand('grau');
    assert.equal(await (await element(s.driver, KNOPF)).getAttribute('title'), 'Eine Installation läuft');
    assert.equal(await (await element(s.driver, KNOPF)).getAttribute('aria-disabled'), 'true');
    await bildSpeichern(s.driver, 'spiel-grau-installation');
    await rufe(s.driver, 'abbrechen', { karte: 101 });
    await zustand('bereit');
  });
});
