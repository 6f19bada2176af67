// The beta view in the real window against the stand-in studio: the game's screenshots in the
// strip, a BMP screenshot converted to JPEG on the real canvas and sent, a pasted and a dropped
// image, a file picked through LAUNCHER_BETA_DATEI, the list, a report with its full image, an
// edit and a delete through the question dialog; screenshots of both tabs in both languages.
import assert from 'node:assert/strict';
import { rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { png, spielScreenshots } from '../../werkzeuge/demo-bilder.mjs';
import { anzahl, bildSpeichern, demoAnmelden, element, klicken, rufe, sitzung, studioServer, tempOrdner, text, weg } from './hilfe.mjs';


// A synthetic paste or drop carrying one image file, as the system's would.
function bildEreignis(driver, typ, name, bytes) {
  return driver.executeScript(`
    const [typ, name, bytes] = arguments;
    const datei = new File([new Uint8Array(bytes)], name, { type: 'image/png' });
    const uebergabe = { files: [datei], types: ['Files'], items: [] };
    const ereignis = new Event(typ, { bubbles: true, cancelable: true });
    Object.defineProperty(ereignis, typ === 'paste' ? 'clipboardData' : 'dataTransfer', { value: uebergabe });
    document.querySelector('form[data-form="beta"] textarea').dispatchEvent(ereignis);
    return ereignis.defaultPrevented;`, typ, name, [...bytes]);
}

async function linieUndText(driver, linie, inhalt) {
  await driver.executeScript(`const w = document.querySelector('form[data-form="beta"] select[name="linie"]');
    w.value = arguments[0]; w.dispatchEvent(new Event('input', { bubbles: true }));`, String(linie));
  const feld = await element(driver, 'form[data-form="beta"] textarea[name="text"]');
  await feld.clear();
  await feld.sendKeys(inhalt);
}

function sitzungMitSpiel(ordner, studio, sprache) {
  const spiel = join(ordner, `omsi-${sprache}`);
  spielScreenshots(join(spiel, 'Screenshots'));
  writeFileSync(join(ordner, 'foto.txt'), png(64, 36, [20, 160, 90]));
  return sitzung({
    umgebung: {
      LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e beta view ${sprache} ${process.pid}`,
      LAUNCHER_BETA_DATEI: join(ordner, 'foto.txt'),
    },
    dateien: { 'einstellungen.json': JSON.stringify({ sprache, omsi_pfad: spiel }) },
  });
}

describe('the beta view (de)', () => {
  let studio;
  let s;
  let ordner;
  let neu;
  before(async () => {
    ordner = tempOrdner();
    studio = await studioServer();
    s = await sitzungMitSpiel(ordner, studio, 'de');
    await demoAnmelden(s.driver);
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    if (ordner) rmSync(ordner, { recursive: true, force: true });
  });

  test('the strip shows the game\'s screenshots; a BMP goes out as a JPEG "screenshot.jpg"', async () => {
    await klicken(s.driver, '#leiste [data-schluessel="beta"]');
    await s.driver.wait(async () => (await anzahl(s.driver, '.beta-shot img')) === 2, 10000,
      'the strip has not both previews');
    await text(s.driver, '.beta-shot[title="haltestelle.bmp"] .beta-shot-fuss span', 'OMSI 2');
    await bildSpeichern(s.driver, 'beta-de-neu');
    await klicken(s.driver, '.beta-shot[title="haltestelle.bmp"]');
    await element(s.driver, '.beta-shot[title="haltestelle.bmp"][aria-pressed="true"]');
    await text(s.driver, '.beta-gewaehlt strong', 'haltestelle.bmp');
    await linieUndText(s.driver, 1, 'Die Ansage am Markt fehlt.');
    await bildSpeichern(s.driver, 'beta-de-gewaehlt');
    await klicken(s.driver, 'form[data-form="beta"] button[type="submit"]');
    await element(s.driver, '.beta-gesendet');
    const gesendet = (await studio.anfragen()).filter((a) => a.methode === 'POST' && a.pfad === '/konto/api/beta/meldungen');
    assert.equal(gesendet.length, 1);
    const teil = gesendet[0].teile.find((t) => t.name === 'bild');
    assert.equal(teil.dateiname, 'screenshot.jpg');
    neu = Number((await (await element(s.driver, '.beta-gesendet [data-tun="beta-meldung"]')).getAttribute('data-wert')));
    const bild = await rufe(s.driver, 'beta_meldung_bild', { id: neu, klein: false });
    assert.deepEqual(bild.ok.bytes.slice(0, 3), [0xff, 0xd8, 0xff]);
  });

  test('a pasted, a dropped and a picked image become the chosen image', async () => {
    assert.equal(await bildEreignis(s.driver, 'paste', 'image.png', png(40, 30, [200, 30, 30])), true);
    await text(s.driver, '.beta-gewaehlt strong', 'Eingefügter Screenshot');
    assert.equal(await bildEreignis(s.driver, 'drop', 'gezogen.png', png(40, 30, [30, 200, 30])), true);
    await text(s.driver, '.beta-gewaehlt strong', 'gezogen.png');
    await klicken(s.driver, '[data-tun="beta-bild-weg"]');
    await klicken(s.driver, '[data-tun="beta-datei"]');
    await text(s.driver, '.beta-gewaehlt strong', 'foto.txt');
    await klicken(s.driver, '[data-tun="beta-bild-weg"]');
    await element(s.driver, '.beta-ablage');
  });

  test('the list, a report with its full image, an edit and a delete', async () => {
    await klicken(s.driver, '[data-tun="beta-reiter"][data-wert="liste"]');
    await s.driver.wait(async () => (await anzahl(s.driver, '.beta-reihe .beta-klein img')) === 2,
      10000, 'not both rows with their image');
    await bildSpeichern(s.driver, 'beta-de-liste');
    await klicken(s.driver, `.beta-reihe[data-wert="${neu}"]`);
    await element(s.driver, '.beta-gross img');
    await bildSpeichern(s.driver, 'beta-de-meldung');
    await klicken(s.driver, '.beta-gross');
    await element(s.driver, '#fenster .dialog.bild img');
    await bildSpeichern(s.driver, 'beta-de-bild');
    await klicken(s.driver, '#fenster .zu');
    await weg(s.driver, '#fenster .dialog');

    await linieUndText(s.driver, 2, 'Die Ansage am Markt fehlt, auch nachts.');
    await klicken(s.driver, 'form[data-form="beta"] button[type="submit"]');
    await s.driver.wait(async () => (await s.driver.executeScript(
      'return [...document.querySelectorAll("#meldungen .meldung")].map((m) => m.textContent)')).includes('Gespeichert.'), 10000);
    await s.driver.wait(async () => /geändert am/.test(await (await element(s.driver, '.beta-blatt .hinweis')).getText()), 10000);

    await klicken(s.driver, '[data-tun="beta-loeschen"]');
    await text(s.driver, '#fenster h2', `Meldung Nr. ${neu} wirklich löschen?`);
    await klicken(s.driver, '#fenster [data-tun="frage-ja"]');
    await s.driver.wait(async () => (await anzahl(s.driver, '.beta-reihe')) === 1, 10000,
      'the list does not show one report');
    assert.equal((await studio.anfragen()).filter((a) => a.pfad === `/konto/api/beta/meldungen/${neu}/loeschen`).length, 1);
  });
});

describe('the beta view (en)', () => {
  let studio;
  let s;
  let ordner;
  before(async () => {
    ordner = tempOrdner();
    studio = await studioServer();
    s = await sitzungMitSpiel(ordner, studio, 'en');
    await demoAnmelden(s.driver);
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    if (ordner) rmSync(ordner, { recursive: true, force: true });
  });

  test('both tabs in English', async () => {
    await klicken(s.driver, '#leiste [data-schluessel="beta"]');
    await s.driver.wait(async () => (await anzahl(s.driver, '.beta-shot img')) === 2, 10000);
    await text(s.driver, '.beta-letzte .beta-label', 'Recent screenshots');
    await bildSpeichern(s.driver, 'beta-en-neu');
    await klicken(s.driver, '[data-tun="beta-reiter"][data-wert="liste"]');
    await element(s.driver, '.beta-reihe .beta-klein img');
    await bildSpeichern(s.driver, 'beta-en-liste');
  });
});
