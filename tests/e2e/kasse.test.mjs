// The payment window end to end: the real window "kasse" against the stand-in studio server
// and its stand-in of the provider's hosted page, driven through WebDriver in both windows.
// Addresses that leave the provider's pages go to the browser hook file.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, element, klicken, rufe, sitzung, studioServer, tempOrdner, text, warte } from './hilfe.mjs';

const EREIGNISSE = ['kasse_zurueck', 'kasse_extern', 'kasse_fenster', 'test_echo'];

// A signed-in session whose main page records the payment window's events.
async function kassensitzung(sprache, umgebung = {}) {
  const studio = await studioServer();
  const haken = join(tempOrdner(), 'browser.txt');
  const s = await sitzung({
    umgebung: {
      LAUNCHER_SERVER: studio.adresse,
      LAUNCHER_TRESOR: `Tarnwick e2e kasse ${sprache} ${process.pid}`,
      LAUNCHER_BROWSER_DATEI: haken,
      ...umgebung,
    },
    dateien: { 'einstellungen.json': JSON.stringify({ sprache }) },
  });
  const haupt = await s.driver.getWindowHandle();
  const angemeldet = await rufe(s.driver, 'anmelden', { mail: 'demo@tarnwick.de', passwort: 'tarnwick' });
  assert.ok(angemeldet.ok, JSON.stringify(angemeldet));
  await s.driver.executeScript(`
    window.__ereignisse = [];
    for (const name of arguments[0]) window.huelle.hoeren(name, (p) => window.__ereignisse.push([name, p]));`,
  EREIGNISSE);
  const k = {
    s, studio, haupt, haken,
    driver: s.driver,
    // The lines of the browser hook file.
    browser: () => (existsSync(haken) ? readFileSync(haken, 'utf8').split('\n').filter(Boolean) : []),
    // The events the main page received so far, and forgetting them.
    async ereignisse(name) {
      await s.driver.switchTo().window(haupt);
      const alle = await s.driver.executeScript('return window.__ereignisse');
      return name ? alle.filter(([n]) => n === name).map(([, p]) => p) : alle;
    },
    async vergessen() {
      await s.driver.switchTo().window(haupt);
      await s.driver.executeScript('window.__ereignisse = []');
    },
    // A fresh checkout session of the demo studio: {adresse, sitzung}.
    async zahlung() {
      await s.driver.switchTo().window(haupt);
      const u = await rufe(s.driver, 'kasse', { weg: '?p=1,3' });
      assert.ok(u.ok, JSON.stringify(u));
      const z = await rufe(s.driver, 'kasse', {
        felder: { p: u.ok.p, stand: u.ok.stand, einmal: u.ok.einmal, verzicht: '1' },
      });
      assert.ok(z.ok, JSON.stringify(z));
      return z.ok;
    },
    async bezahlen(adresse) {
      await s.driver.switchTo().window(haupt);
      assert.deepEqual(await rufe(s.driver, 'kasse_bezahlen', { adresse }), { ok: null });
    },
    async fenster() {
      await s.driver.switchTo().window(haupt);
      return (await rufe(s.driver, 'test_webfenster', { label: 'kasse' })).ok;
    },
    // Switches WebDriver into the payment window once its page has loaded.
    async hinein(adresse) {
      let handle;
      await s.driver.wait(async () => {
        handle = (await s.driver.getAllWindowHandles()).find((h) => h !== haupt);
        return Boolean(handle);
      }, 10000, 'no payment window');
      await s.driver.switchTo().window(handle);
      await s.driver.wait(async () => (await s.driver.getCurrentUrl()) === adresse, 10000, `not at ${adresse}`);
      await element(s.driver, '#rahmenstand');
    },
    async beenden() {
      await s.beenden();
      studio.beenden();
    },
  };
  return k;
}

async function bis(driver, bedingung, was, ms = 10000) {
  await driver.wait(bedingung, ms, was);
}

describe('the payment window (de)', () => {
  let k;
  before(async () => {
    k = await kassensitzung('de');
  });
  after(async () => {
    await k?.beenden();
  });

  test('opens as "kasse" above the main window with its title, size and smallest size', async () => {
    const z = await k.zahlung();
    await k.bezahlen(z.adresse);
    let f;
    await bis(k.driver, async () => {
      f = await k.fenster();
      return f && f.breite === 1040 && f.hoehe === 820;
    }, 'the window has not its size');
    assert.equal(f.titel, 'Zahlung bei Stripe, Tarnwick Launcher');
    assert.equal(f.besitzer, 'main');
    assert.equal(f.sichtbar, true);
    assert.equal(f.adresse, z.adresse);
    // Centred on the screen.
    const bildschirm = await k.driver.executeScript('return [screen.width, screen.height]');
    assert.deepEqual(f.ort, [(bildschirm[0] - 1040) / 2, (bildschirm[1] - 820) / 2]);
    // Its edge stops at the smallest size.
    await rufe(k.driver, 'test_webfenster_groesse', { label: 'kasse', breite: 200, hoehe: 200 });
    await bis(k.driver, async () => {
      f = await k.fenster();
      return f.breite !== 1040;
    }, 'the window did not take the new size');
    assert.deepEqual([f.breite, f.hoehe], [480, 560]);
    await rufe(k.driver, 'test_webfenster_groesse', { label: 'kasse', breite: 1040, hoehe: 820 });
    await k.hinein(z.adresse);
    await bildSpeichern(k.driver, 'kasse-de-fenster');
  });

  test('the payment page finds no channel and receives no event; its frame loads', async () => {
    await text(k.driver, '#rahmenstand', 'rahmen geladen');
    const seite = await k.driver.executeScript(`
      window.__gehoert = [];
      window.__huelleEreignis = (name) => window.__gehoert.push(name);
      return [typeof window.huelle, typeof (window.webkit && window.webkit.messageHandlers &&
        window.webkit.messageHandlers.huelle)];`);
    assert.deepEqual(seite, ['undefined', 'undefined']);
    await k.driver.switchTo().window(k.haupt);
    assert.deepEqual(await rufe(k.driver, 'test_echo', { n: 1 }), { ok: { n: 1 } });
    await bis(k.driver, async () => (await k.ereignisse('test_echo')).length === 1, 'the main page got no event');
    await k.hinein((await k.fenster()).adresse);
    assert.deepEqual(await k.driver.executeScript('return window.__gehoert'), []);
    // The frame's foreign address was never judged as the page's own.
    assert.deepEqual(k.browser(), []);
  });

  test('a foreign link goes to the browser once and the window stays on its page', async () => {
    await k.vergessen();
    const adresse = (await k.fenster()).adresse;
    await k.hinein(adresse);
    const ziel = await k.driver.executeScript('return document.getElementById("fremd").href');
    await klicken(k.driver, '#fremd');
    await bis(k.driver, async () => (await k.ereignisse('kasse_extern')).length === 1, 'no kasse_extern');
    assert.deepEqual(await k.ereignisse('kasse_extern'), [{}]);
    assert.deepEqual(k.browser(), [ziel]);
    await warte(300);
    const f = await k.fenster();
    assert.ok(f, 'the window closed');
    assert.equal(f.adresse, adresse);
    await k.hinein(adresse);
    await text(k.driver, '#rahmenstand', 'rahmen geladen');
  });

  test('a script window and a mail link are denied with the event; no window opens', async () => {
    await k.vergessen();
    const adresse = (await k.fenster()).adresse;
    await k.hinein(adresse);
    const hilfe = (await k.driver.executeScript('return document.getElementById("rahmen").src')).replace('/rahmen', '/hilfe');
    await klicken(k.driver, '#fenster');
    await bis(k.driver, async () => (await k.ereignisse('kasse_extern')).length === 1, 'no kasse_extern for the window');
    await k.hinein(adresse);
    await klicken(k.driver, '#mail');
    await bis(k.driver, async () => (await k.ereignisse('kasse_extern')).length === 2, 'no kasse_extern for the mail');
    assert.equal(k.browser().at(-1), hilfe);
    assert.equal(k.browser().length, 2, 'the mail address went nowhere');
    assert.equal((await k.driver.getAllWindowHandles()).length, 2);
    assert.equal((await k.fenster()).adresse, adresse);
  });

  test('kasse_fenster "vorn" brings it forward, "zu" closes it with one kasse_fenster', async () => {
    await k.vergessen();
    assert.deepEqual(await rufe(k.driver, 'kasse_fenster', { aktion: 'vorn' }), { ok: null });
    await bis(k.driver, async () => (await k.fenster()).aktiv, 'the window did not get the focus');
    assert.deepEqual(await rufe(k.driver, 'kasse_fenster', { aktion: 'zu' }), { ok: null });
    await bis(k.driver, async () => (await k.fenster()) === null, 'the window is still there');
    await warte(300);
    assert.deepEqual(await k.ereignisse(), [['kasse_fenster', { zu: true }]]);
    assert.deepEqual(await k.driver.getAllWindowHandles(), [k.haupt]);
    // Without a window both do nothing.
    assert.deepEqual(await rufe(k.driver, 'kasse_fenster', { aktion: 'vorn' }), { ok: null });
    assert.deepEqual(await rufe(k.driver, 'kasse_fenster', { aktion: 'zu' }), { ok: null });
    await warte(200);
    assert.equal((await k.ereignisse()).length, 1);
  });

  test('a second kasse_bezahlen replaces the first with one kasse_fenster', async () => {
    await k.vergessen();
    const erste = await k.zahlung();
    const zweite = await k.zahlung();
    await k.bezahlen(erste.adresse);
    await bis(k.driver, async () => (await k.fenster())?.adresse === erste.adresse, 'the first window did not load');
    await k.bezahlen(zweite.adresse);
    await bis(k.driver, async () => (await k.fenster())?.adresse === zweite.adresse, 'the second window did not load');
    await warte(300);
    assert.deepEqual(await k.ereignisse(), [['kasse_fenster', { zu: true }]]);
    assert.equal((await k.driver.getAllWindowHandles()).length, 2);
  });

  test('the cancel link gives kasse_zurueck with abbruch, then the window closes with one kasse_fenster', async () => {
    await k.vergessen();
    const adresse = (await k.fenster()).adresse;
    const sitzungId = adresse.split('/').at(-1);
    await k.hinein(adresse);
    await klicken(k.driver, '#abbrechen').catch(() => {
      // the window may be gone before WebDriver answers the click
    });
    await bis(k.driver, async () => (await k.fenster()) === null, 'the window did not close');
    await bis(k.driver, async () => (await k.ereignisse()).length === 2, 'not both events');
    assert.deepEqual(await k.ereignisse(), [
      ['kasse_zurueck', { sitzung: sitzungId, abbruch: true }],
      ['kasse_fenster', { zu: true }],
    ]);
    assert.deepEqual(k.browser().length, 2);
  });

  test('paying at the provider returns with the session; the server has it paid', async () => {
    await k.vergessen();
    const z = await k.zahlung();
    await k.bezahlen(z.adresse);
    await k.hinein(z.adresse);
    await klicken(k.driver, '#bezahlen').catch(() => {});
    await bis(k.driver, async () => (await k.fenster()) === null, 'the window did not close');
    await bis(k.driver, async () => (await k.ereignisse()).length === 2, 'not both events');
    assert.deepEqual(await k.ereignisse(), [
      ['kasse_zurueck', { sitzung: z.sitzung, abbruch: false }],
      ['kasse_fenster', { zu: true }],
    ]);
    const stand = await rufe(k.driver, 'kasse', { weg: `sitzung/${z.sitzung}` });
    assert.equal(stand.ok?.bezahlt, true, JSON.stringify(stand));
  });

  test('kasse_im_browser hands the page to the browser and closes the window', async () => {
    const z = await k.zahlung();
    await k.bezahlen(z.adresse);
    await bis(k.driver, async () => (await k.fenster())?.adresse === z.adresse, 'the window did not load');
    await k.vergessen();
    assert.deepEqual(await rufe(k.driver, 'kasse_im_browser', { adresse: z.adresse }), { ok: null });
    await bis(k.driver, async () => (await k.fenster()) === null, 'the window did not close');
    assert.equal(k.browser().at(-1), z.adresse);
    await bis(k.driver, async () => (await k.ereignisse()).length === 1, 'no kasse_fenster');
    assert.deepEqual(await k.ereignisse(), [['kasse_fenster', { zu: true }]]);
    // Addresses the window may not show are refused, also for the browser.
    for (const adresse of ['https://example.org/', 'https://checkout.stripe.com/ x']) {
      assert.deepEqual((await rufe(k.driver, 'kasse_bezahlen', { adresse })).abgelehnt?.code, 'adresse');
      assert.deepEqual((await rufe(k.driver, 'kasse_im_browser', { adresse })).abgelehnt?.code, 'adresse');
    }
  });
});

describe('the payment window (en, placed beside the main window)', () => {
  let k;
  before(async () => {
    k = await kassensitzung('en', { LAUNCHER_FENSTER_ORT: '100,80' });
  });
  after(async () => {
    await k?.beenden();
  });

  test('English title, 40 right of and below the main window', async () => {
    const z = await k.zahlung();
    await k.bezahlen(z.adresse);
    let f;
    await bis(k.driver, async () => {
      f = await k.fenster();
      return f && f.breite === 1040;
    }, 'no window');
    assert.equal(f.titel, 'Payment with Stripe, Tarnwick Launcher');
    assert.deepEqual(f.haupt_ort, [100, 80]);
    assert.deepEqual(f.ort, [140, 120]);
    await k.hinein(z.adresse);
    await bildSpeichern(k.driver, 'kasse-en-fenster');
  });
});
