// The staff web view end to end: the real child view "admin_web" laid over the main window's
// page, against the stand-in studio server's staff page, driven through WebDriver in the main
// page and in the view. Addresses that leave the staff pages go to the browser hook file.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, element, fensterbild, klicken, rufe, sitzung, studioServer, tempOrdner, text, warte } from './hilfe.mjs';

async function bis(driver, bedingung, was, ms = 10000) {
  await driver.wait(bedingung, ms, was);
}

describe('the staff web view', () => {
  let s;
  let studio;
  let haupt;
  let seite;
  const haken = join(tempOrdner(), 'browser.txt');
  const browser = () => (existsSync(haken) ? readFileSync(haken, 'utf8').split('\n').filter(Boolean) : []);
  const zustand = async () => {
    await s.driver.switchTo().window(haupt);
    return (await rufe(s.driver, 'test_webfenster', { label: 'admin_web' })).ok;
  };
  const zeigen = async (bereich) => {
    await s.driver.switchTo().window(haupt);
    return rufe(s.driver, 'admin_web', { sichtbar: true, bereich });
  };
  // Into the view once it shows `adresse`.
  const hinein = async (adresse = seite) => {
    let handle;
    await bis(s.driver, async () => {
      handle = (await s.driver.getAllWindowHandles()).find((h) => h !== haupt);
      return Boolean(handle);
    }, 'WebDriver does not see the view');
    await s.driver.switchTo().window(handle);
    await bis(s.driver, async () => (await s.driver.getCurrentUrl()) === adresse, `the view is not at ${adresse}`);
  };

  before(async () => {
    studio = await studioServer();
    seite = `${studio.adresse}/admin/discord`;
    s = await sitzung({
      umgebung: {
        LAUNCHER_SERVER: studio.adresse,
        LAUNCHER_TRESOR: `Tarnwick e2e adminweb ${process.pid}`,
        LAUNCHER_BROWSER_DATEI: haken,
      },
    });
    haupt = await s.driver.getWindowHandle();
    const a = await rufe(s.driver, 'anmelden', { mail: 'team@tarnwick.de', passwort: 'tarnwick' });
    assert.equal(a.ok?.discord, true, JSON.stringify(a));
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
  });

  test('the launcher\'s own web data keep the page\'s storage; the view starts without it', async () => {
    // The payment window shares the launcher's web data: the staff page opened there twice
    // finds what it stored the first time.
    for (const erwartet of ['leer', 'team']) {
      await s.driver.switchTo().window(haupt);
      assert.deepEqual(await rufe(s.driver, 'kasse_bezahlen', { adresse: seite }), { ok: null });
      await bis(s.driver, async () => (await rufe(s.driver, 'test_webfenster', { label: 'kasse' })).ok?.adresse === seite,
        'the payment window did not load the page');
      let handle;
      await bis(s.driver, async () => {
        handle = (await s.driver.getAllWindowHandles()).find((h) => h !== haupt);
        return Boolean(handle);
      }, 'no payment window');
      await s.driver.switchTo().window(handle);
      await text(s.driver, '#speicher', erwartet);
      await s.driver.switchTo().window(haupt);
      await rufe(s.driver, 'kasse_fenster', { aktion: 'zu' });
      await bis(s.driver, async () => (await s.driver.getAllWindowHandles()).length === 1, 'the payment window stays');
    }
    assert.deepEqual(await zeigen({ x: 240, y: 64, b: 800, h: 500 }), { ok: null });
    await hinein();
    await text(s.driver, '#speicher', 'leer');
  });

  test('lies over the given rectangle inside the main window and finds no channel', async () => {
    const f = await zustand();
    assert.deepEqual([f.ort, f.breite, f.hoehe, f.sichtbar, f.fenster, f.adresse],
      [[240, 64], 800, 500, true, 'main', seite]);
    await hinein();
    assert.deepEqual(await s.driver.executeScript(`return [typeof window.huelle, typeof (window.webkit &&
      window.webkit.messageHandlers && window.webkit.messageHandlers.huelle)]`), ['undefined', 'undefined']);
    await klicken(s.driver, '#zaehlen');
    await klicken(s.driver, '#zaehlen');
    await text(s.driver, '#zaehler', '2');
    await bildSpeichern(s.driver, 'adminweb-ansicht');
    await s.driver.switchTo().window(haupt);
    await fensterbild(s.driver, 'adminweb-fenster');
  });

  test('moves, resizes, hides and shows without reloading its page', async () => {
    assert.deepEqual(await zeigen([100.4, 80.6, 600, 400.5]), { ok: null });
    await bis(s.driver, async () => (await zustand()).breite === 600, 'the view did not take its new size');
    const f = await zustand();
    assert.deepEqual([f.ort, f.breite, f.hoehe], [[100, 81], 600, 401]);
    await s.driver.switchTo().window(haupt);
    assert.deepEqual(await rufe(s.driver, 'admin_web', { sichtbar: false }), { ok: null });
    await bis(s.driver, async () => (await zustand()).sichtbar === false, 'the view is still shown');
    assert.deepEqual(await zeigen({ x: 240, y: 64, b: 800, h: 500 }), { ok: null });
    await bis(s.driver, async () => (await zustand()).sichtbar === true, 'the view is not shown again');
    await hinein();
    await text(s.driver, '#zaehler', '2');
  });

  test('a link outside /admin goes to the browser once and the view stays; a mail link goes nowhere', async () => {
    await hinein();
    const ziel = await s.driver.executeScript('return document.getElementById("aussen").href');
    await klicken(s.driver, '#aussen');
    await bis(s.driver, async () => browser().length === 1, 'nothing went to the browser');
    assert.deepEqual(browser(), [ziel]);
    await klicken(s.driver, '#mail');
    await warte(500);
    assert.deepEqual(browser(), [ziel]);
    assert.equal((await zustand()).adresse, seite);
    await hinein();
    await text(s.driver, '#zaehler', '2');
  });

  test('a script window with an allowed address loads in place; no window opens', async () => {
    await hinein();
    await klicken(s.driver, '#fenster');
    await bis(s.driver, async () => (await zustand()).adresse === `${seite}/zweite`, 'the page did not load in place');
    assert.equal((await s.driver.getAllWindowHandles()).length, 2);
    await hinein(`${seite}/zweite`);
    await text(s.driver, '#titel', 'Zweite Seite');
    await klicken(s.driver, '#zurueck');
    await bis(s.driver, async () => (await zustand()).adresse === seite, 'the link inside /admin did not load');
    assert.equal(browser().length, 1);
  });

  test('closed and opened again, it loads afresh with storage of its own', async () => {
    await s.driver.switchTo().window(haupt);
    assert.deepEqual(await rufe(s.driver, 'admin_web_schliessen', {}), { ok: null });
    assert.equal(await zustand(), null);
    assert.deepEqual(await zeigen({ x: 240, y: 64, b: 800, h: 500 }), { ok: null });
    await hinein();
    await text(s.driver, '#zaehler', '0');
    await text(s.driver, '#speicher', 'leer');
  });

  test('signing out closes it', async () => {
    await s.driver.switchTo().window(haupt);
    assert.deepEqual(await rufe(s.driver, 'abmelden', {}), { ok: null });
    assert.equal(await zustand(), null);
    await bis(s.driver, async () => (await s.driver.getAllWindowHandles()).length === 1, 'WebDriver still sees the view');
    assert.equal((await rufe(s.driver, 'admin_web', { sichtbar: true, bereich: [0, 0, 10, 10] })).abgelehnt?.code,
      'kein_admin');
    assert.deepEqual(await rufe(s.driver, 'admin_web', { sichtbar: false }), { ok: null });
  });
});
