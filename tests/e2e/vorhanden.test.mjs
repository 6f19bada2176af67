// The search for hand-installed content end to end: the demo map copied into the game folder
// by hand is found through the stand-in studio's recognition lists and adopted as installed;
// the night lines, copied in part, are adopted as a job that fetches the rest. Screenshots go
// to build/e2e.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, demoAnmelden, element, klicken, rufe, sitzung, studioServer, tempOrdner, text, weg } from './hilfe.mjs';

// Copies the files of one demo version into the game folder, as a customer would by hand.
async function vonHand(studio, spiel, karte, nur = () => true) {
  const dateien = await (await fetch(`${studio.adresse}/studio/dateien/${karte}`)).json();
  const gelegt = [];
  for (const { pfad, daten } of dateien.filter((d) => nur(d.pfad))) {
    mkdirSync(dirname(join(spiel, pfad)), { recursive: true });
    writeFileSync(join(spiel, pfad), Buffer.from(daten, 'base64'));
    gelegt.push(pfad);
  }
  return gelegt;
}

describe('existing installations', () => {
  let ordner;
  let spiel;
  let studio;
  let s;

  before(async () => {
    ordner = tempOrdner();
    spiel = join(ordner, 'OMSI 2');
    mkdirSync(join(spiel, 'maps'), { recursive: true });
    mkdirSync(join(spiel, 'Vehicles'));
    studio = await studioServer();
    s = await sitzung({
      umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e vorhanden ${process.pid}` },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de', omsi_pfad: spiel }) },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    rmSync(ordner, { recursive: true, force: true });
  });

  test('a map copied by hand is found and adopted; a partial copy becomes a job', async () => {
    await demoAnmelden(s.driver);
    // Ostwalde 1.1 whole; of the night lines only their small files, not the textures.
    const ostwalde = await vonHand(studio, spiel, 102);
    await vonHand(studio, spiel, 301, (pfad) => !pfad.includes('/texture/kachel_1') && !pfad.includes('/texture/kachel_2'));

    await klicken(s.driver, '#leiste [data-wert="einstellungen"]');
    await klicken(s.driver, '#haupt [data-schluessel="vorhanden"] [data-tun="suchen"]');
    await element(s.driver, '#fenster .dialog.breit .funde', 20000);
    const zeilen = await s.driver.findElements({ css: '#fenster .funde .fund' });
    assert.equal(zeilen.length, 2);
    await text(s.driver, '#fenster [data-schluessel="fund-102"] strong', 'Ostwalde 1.1');
    await text(s.driver, '#fenster [data-schluessel="fund-102"] .status', `Vollständig vorhanden (${ostwalde.length} Dateien)`);
    await text(s.driver, '#fenster [data-schluessel="fund-301"] .status', 'Teilweise vorhanden: 3 von 5 Dateien passen');
    await bildSpeichern(s.driver, 'vorhanden-ergebnis');
    // Only the salt went to the server; no name of the game folder's files.
    const anfragen = (await studio.anfragen()).filter((a) => a.pfad.includes('/erkennung/'));
    assert.deepEqual(anfragen.map((a) => a.pfad), ['/konto/api/erkennung/101', '/konto/api/erkennung/102', '/konto/api/erkennung/301']);

    // Declining the question returns to the result; confirming adopts.
    await klicken(s.driver, '#fenster [data-tun="uebernehmen-fragen"][data-karte="102"]');
    await text(s.driver, '#fenster h2', 'Ostwalde 1.1 übernehmen?');
    await bildSpeichern(s.driver, 'vorhanden-frage');
    await klicken(s.driver, '#fenster .knoepfe [data-tun="zu"]');
    await element(s.driver, '#fenster .funde');
    await klicken(s.driver, '#fenster [data-tun="uebernehmen-fragen"][data-karte="102"]');
    await klicken(s.driver, '#fenster [data-tun="frage-ja"]');
    await text(s.driver, '#meldungen .meldung.gut', `Ostwalde 1.1 ist übernommen (${ostwalde.length} Dateien).`);
    await weg(s.driver, '#fenster .dialog');
    assert.ok(existsSync(join(s.ordner, 'daten', 'installiert', '102.dat')));
    const bibliothek = (await rufe(s.driver, 'bibliothek')).ok.inhalte;
    assert.equal(bibliothek.find((e) => e.karte === 102).lokal.installiert, true);

    // The night lines: a job that fetches only what is missing.
    const vorher = readFileSync(join(spiel, 'maps/Ostwalde/Nachtlinien/global.cfg'));
    await klicken(s.driver, '#haupt [data-schluessel="vorhanden"] [data-tun="suchen"]');
    await element(s.driver, '#fenster .funde', 20000);
    assert.equal((await s.driver.findElements({ css: '#fenster .funde .fund' })).length, 1);
    await klicken(s.driver, '#fenster [data-tun="uebernehmen-fragen"][data-karte="301"]');
    await klicken(s.driver, '#fenster [data-tun="frage-ja"]');
    await text(s.driver, '#meldungen .meldung:not(.fehler):not(.gut)', 'Nachtlinien wird ergänzt.');
    await s.driver.wait(() => existsSync(join(s.ordner, 'daten', 'installiert', '301.dat')), 60000,
      'the job never installed the night lines');
    assert.ok(existsSync(join(spiel, 'maps/Ostwalde/Nachtlinien/texture/kachel_2.dds')));
    assert.deepEqual(readFileSync(join(spiel, 'maps/Ostwalde/Nachtlinien/global.cfg')), vorher);
  });
});
