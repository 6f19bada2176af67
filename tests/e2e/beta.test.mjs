// Beta reports end to end through the page interface: the real window against the stand-in
// studio with its demo tester, images in and out as raw bytes of the channel, the file dialog
// with the one filter "Screenshot", a report sent and its image read back, and the game's
// screenshots from a Steam folder of the test; in English.
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { rufe, sitzung, studioServer, tempOrdner } from './hilfe.mjs';

const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3, 4, 5, 6, 7, 8];

describe('beta reports', () => {
  let studio;
  let s;
  let ordner;
  before(async () => {
    ordner = tempOrdner();
    const shots = join(ordner, 'Steam', 'userdata', '42', '760', 'remote', '252530', 'screenshots');
    mkdirSync(join(shots, 'thumbnails'), { recursive: true });
    writeFileSync(join(shots, 'bus.png'), Buffer.from(PNG));
    writeFileSync(join(shots, 'thumbnails', 'bus.png'), Buffer.from([0xff, 0xd8, 0xff, 9]));
    writeFileSync(join(ordner, 'foto.jpg'), Buffer.from([0xff, 0xd8, 0xff, 0xe0, 1, 2]));
    studio = await studioServer();
    s = await sitzung({
      umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e beta ${process.pid}`,
                  LAUNCHER_STEAM_ORDNER: join(ordner, 'Steam') },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'en' }) },
    });
    const an = await rufe(s.driver, 'anmelden', { mail: 'demo@tarnwick.de', passwort: 'tarnwick' });
    assert.equal(an.abgelehnt, undefined, JSON.stringify(an));
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    if (ordner) rmSync(ordner, { recursive: true, force: true });
  });

  test('a pasted image goes in and comes back as bytes, and goes with its report', async () => {
    const abgelegt = await rufe(s.driver, 'beta_bild_ablegen', PNG, true);
    assert.deepEqual(Object.keys(abgelegt.ok ?? {}).sort(), ['groesse', 'kennung'], JSON.stringify(abgelegt));
    assert.equal(abgelegt.ok.groesse, PNG.length);
    const { kennung } = abgelegt.ok;
    assert.deepEqual((await rufe(s.driver, 'beta_bild_lesen', { kennung, klein: true })).ok, { bytes: PNG });

    const gesendet = await rufe(s.driver, 'beta_senden', { linie: 2, text: 'Tür klemmt', bild: kennung });
    assert.equal(typeof gesendet.ok?.id, 'number', JSON.stringify(gesendet));
    assert.deepEqual((await rufe(s.driver, 'beta_meldung_bild', { id: gesendet.ok.id, klein: false })).ok,
                     { bytes: PNG });
    assert.equal((await rufe(s.driver, 'beta_bild_lesen', { kennung, klein: false })).abgelehnt?.code, 'beta_bild_weg');
    const stand = await rufe(s.driver, 'beta_stand', {});
    assert.equal(stand.ok?.meldungen, 2, JSON.stringify(stand));
    const wege = (await studio.anfragen()).map((a) => `${a.methode} ${a.pfad}`);
    // In English, but the image has one address in every language.
    assert.ok(wege.includes('POST /en/konto/api/beta/meldungen'), wege.join('\n'));
    assert.ok(wege.includes(`GET /konto/api/beta/meldungen/${gesendet.ok.id}/bild`), wege.join('\n'));
  });

  test('a picked file through the dialog with the one filter "Screenshot"', async () => {
    const r = await s.driver.executeAsyncScript(
      `const [wahl, fertig] = arguments;
       const antwort = window.huelle.befehl('beta_bild_waehlen', {});
       const dialog = window.huelle.befehl('test_dateidialog', { wahl });
       Promise.all([antwort, dialog]).then(([ergebnis, gesehen]) => fertig({ ergebnis, gesehen }),
                                           (e) => fertig({ fehler: e }));`,
      [join(ordner, 'foto.jpg')]);
    assert.equal(r.fehler, undefined, JSON.stringify(r));
    assert.equal(r.gesehen.mehrere, false);
    assert.equal(r.gesehen.filter.length, 1);
    assert.equal(r.gesehen.filter[0].name, 'Screenshot');
    for (const muster of ['*.[pP][nN][gG]', '*.[jJ][pP][gG]', '*.[jJ][pP][eE][gG]', '*.[wW][eE][bB][pP]'])
      assert.ok(r.gesehen.filter[0].muster.includes(muster), r.gesehen.filter[0].muster);
    assert.equal(r.ergebnis.name, 'foto.jpg');
    assert.equal(r.ergebnis.groesse, 6);
    assert.deepEqual((await rufe(s.driver, 'beta_bild_lesen', { kennung: r.ergebnis.kennung, klein: false })).ok,
                     { bytes: [0xff, 0xd8, 0xff, 0xe0, 1, 2] });
  });

  test('the screenshots of a Steam user with their preview', async () => {
    const liste = await rufe(s.driver, 'beta_screenshots', {});
    assert.equal(liste.ok?.length, 1, JSON.stringify(liste));
    const [bild] = liste.ok;
    assert.deepEqual([bild.name, bild.quelle, bild.groesse], ['bus.png', 'steam', PNG.length]);
    assert.deepEqual((await rufe(s.driver, 'beta_bild_lesen', { kennung: bild.kennung, klein: true })).ok,
                     { bytes: [0xff, 0xd8, 0xff, 9] });
  });
});
