// The account end to end: the real window against the stand-in studio server with its demo
// account, signed out at start, a refused and a good sign in with mail and password, the
// account menu and the sign out, and the sign in through a stand-in browser. Screenshots of
// each state go to build/e2e.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import webdriver from 'selenium-webdriver';
import { bildSpeichern, element, klicken, sitzung, studioServer, tempOrdner, text, weg } from './hilfe.mjs';

const MAIL = 'demo@tarnwick.de';

for (const sprache of ['de', 'en']) {
  describe(`account (${sprache})`, () => {
    let studio;
    let s;
    before(async () => {
      studio = await studioServer();
      s = await sitzung({
        umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e konto ${sprache} ${process.pid}` },
        dateien: { 'einstellungen.json': JSON.stringify({ sprache }) },
      });
    });
    after(async () => {
      await s?.beenden();
      studio?.beenden();
    });

    const texte = sprache === 'de'
      ? { willkommen: 'Willkommen beim Tarnwick Launcher', falsch: 'Mail oder Passwort stimmen nicht.', konto: 'Mein Konto' }
      : { willkommen: 'Welcome to the Tarnwick Launcher', falsch: 'Mail address or password is wrong.', konto: 'My account' };
    const daten = (name) => join(s.ordner, 'daten', name);

    test('starts signed out with the welcome in the library', async () => {
      await text(s.driver, '#haupt .leerstand h2', texte.willkommen);
      assert.equal(await s.driver.executeScript('return document.documentElement.lang'), sprache);
      await element(s.driver, '#kopf [data-tun="anmelden"]');
      // The catalogue and the server status arrive from the studio server.
      await s.driver.wait(async () => existsSync(daten('katalog.json')), 10000);
      await bildSpeichern(s.driver, `konto-${sprache}-abgemeldet`);
    });

    test('the open sign in dialog keeps Tab inside and gives the focus back when it closes', async () => {
      const knopf = await klicken(s.driver, '#kopf [data-tun="anmelden"]');
      await element(s.driver, '#fenster input[name="mail"]');
      const drinnen = () => s.driver.executeScript('return Boolean(document.activeElement.closest("#fenster .dialog"))');
      assert.ok(await drinnen());
      for (let i = 0; i < 14; i++) {
        await s.driver.actions().sendKeys(webdriver.Key.TAB).perform();
        assert.ok(await drinnen(), `Tab ${i + 1} left the dialog`);
      }
      await s.driver.actions().keyDown(webdriver.Key.SHIFT).sendKeys(webdriver.Key.TAB).keyUp(webdriver.Key.SHIFT).perform();
      assert.ok(await drinnen());
      await s.driver.actions().sendKeys(webdriver.Key.ESCAPE).perform();
      await weg(s.driver, '#fenster .dialog');
      assert.equal(await s.driver.executeScript('return document.documentElement.hasAttribute("data-rahmen")'), false,
        'nothing behind the dialog took a key');
      assert.ok(await s.driver.executeScript('return document.activeElement === arguments[0]', knopf),
        'the focus is back on the sign in button');
    });

    test('a refused sign in keeps the mail and empties the password', async () => {
      await klicken(s.driver, '#kopf [data-tun="anmelden"]');
      const mail = await element(s.driver, '#fenster input[name="mail"]');
      await bildSpeichern(s.driver, `konto-${sprache}-anmelden`);
      await mail.sendKeys(MAIL);
      await (await element(s.driver, '#fenster input[name="passwort"]')).sendKeys('falsch');
      await klicken(s.driver, '#fenster button[type="submit"]');
      await text(s.driver, '#fenster .fehler', texte.falsch);
      assert.equal(await (await element(s.driver, '#fenster input[name="mail"]')).getAttribute('value'), MAIL);
      assert.equal(await s.driver.executeScript('return document.querySelector("#fenster [name=passwort]").value'), '');
      assert.equal(await s.driver.executeScript('return document.activeElement.name'), 'passwort');
      await bildSpeichern(s.driver, `konto-${sprache}-anmelden-fehler`);
    });

    test('signing in shows the account menu with the demo account', async () => {
      await (await element(s.driver, '#fenster input[name="passwort"]')).sendKeys('tarnwick');
      await klicken(s.driver, '#fenster button[type="submit"]');
      await weg(s.driver, '#fenster .dialog');
      await text(s.driver, '#kopf .konto > button[data-tun="klappe"]', texte.konto);
      assert.ok(existsSync(daten('konto.json')));
      assert.equal(JSON.parse(readFileSync(daten('konto.json'), 'utf8')).mail, MAIL);

      await klicken(s.driver, '#kopf .konto > button[data-tun="klappe"]');
      await text(s.driver, '#kopf .klappe .klappe-kopf strong', 'Demo');
      await text(s.driver, '#kopf .klappe .klappe-kopf span', MAIL);
      await bildSpeichern(s.driver, `konto-${sprache}-menue`);
    });

    test('signing out returns to the welcome and forgets the account on disk', async () => {
      await klicken(s.driver, '#kopf .klappe [data-tun="abmelden"]');
      await element(s.driver, '#kopf > [data-tun="anmelden"]');
      await element(s.driver, '#haupt .leerstand');
      await weg(s.driver, '#kopf .konto');
      await s.driver.wait(async () => !existsSync(daten('konto.json')), 10000);
    });
  });
}

describe('browser sign in', () => {
  let studio;
  let s;
  let browser;
  before(async () => {
    studio = await studioServer();
    browser = tempOrdner();
    s = await sitzung({
      umgebung: {
        LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e browser ${process.pid}`,
        // The stand-in browser comes first on the path.
        PATH: `${join(import.meta.dirname, 'ersatz')}:${process.env.PATH}`, TARNWICK_BROWSER: browser,
      },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de' }) },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    if (browser) rmSync(browser, { recursive: true, force: true });
  });
  const adressen = () => {
    try {
      return readFileSync(join(browser, 'adressen'), 'utf8').split('\n').filter(Boolean);
    } catch {
      return [];
    }
  };

  test('waits for the browser and returns to the form when cancelled', async () => {
    await klicken(s.driver, '#kopf [data-tun="anmelden"]');
    await klicken(s.driver, '#fenster .anbieter-google');
    await element(s.driver, '#fenster .warten + .knoepfe [data-tun="browser-abbrechen"]');
    await s.driver.wait(async () => adressen().length === 1, 10000);
    assert.match(adressen()[0], new RegExp(`^${studio.adresse}/konto/api/browser/start\\?weg=google&pruefwert=`));
    await bildSpeichern(s.driver, 'konto-de-browser');
    await klicken(s.driver, '#fenster [data-tun="browser-abbrechen"]');
    await element(s.driver, '#fenster form[data-form="anmelden"]');
    assert.equal((await s.driver.findElements({ css: '#fenster .fehler' })).length, 0);
  });

  test('a sign in finished in the browser signs the window in', async () => {
    writeFileSync(join(browser, 'modus'), 'folgen');
    await klicken(s.driver, '#fenster .anbieter-steam');
    await weg(s.driver, '#fenster .dialog');
    await element(s.driver, '#kopf .konto > button[data-tun="klappe"]');
    assert.match(adressen()[1], /weg=steam&/);
    assert.ok(existsSync(join(s.ordner, 'daten', 'konto.json')));
  });
});
