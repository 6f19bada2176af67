// A purchase in the real window against the stand-in studio and its stand-in of the payment
// provider: signed out, the checkout asks for the sign in first; the overview, the payment in
// the payment window up to the thank-you page; a cancel at the provider; the window closed by
// hand; the payment in the browser (the hook file); the orders, a resent confirmation and a
// document at the opener. Screenshots of overview, payment dialog and order page in both
// languages.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, element, klicken, oeffnerErsatz, sitzung, studioServer, tempOrdner, text, weg } from './hilfe.mjs';

const TEXTE = {
  de: {
    hinweis: 'Zum Bestellen melde dich bitte an. Gekauft wird immer mit einem Konto.',
    fenster: 'Bezahle im Fenster von Stripe. Sobald die Zahlung eingegangen ist, siehst du hier deine Bestellung.',
    danke: 'Danke für deine Bestellung', abgebrochen: 'Du hast die Zahlung abgebrochen.',
    zu: 'Das Zahlungsfenster ist geschlossen. Bisher ist keine Zahlung eingegangen.',
    browser: 'Die Zahlung läuft in deinem Browser weiter. Sobald sie eingegangen ist, siehst du hier deine Bestellung.',
    erneut: 'Wir haben die Bestätigung noch einmal an demo@tarnwick.de gesendet.',
  },
  en: {
    hinweis: 'Please sign in to order. Purchases always need an account.',
    fenster: 'Pay in the Stripe window. As soon as the payment has been received, you will see your order here.',
    danke: 'Thank you for your order',
  },
};

const korb = async (driver) => JSON.parse(await driver.executeScript('return window.localStorage.getItem("shop_korb")'));
const meldungen = (driver) => driver.executeScript(
  'return [...document.querySelectorAll("#meldungen .meldung")].map((m) => m.textContent)');

// Puts products into the cart from their pages and goes to the checkout.
async function inDenKorb(driver, ids) {
  for (const id of ids) {
    await klicken(driver, '#leiste [data-schluessel="shop"]');
    await klicken(driver, `#haupt [data-schluessel="s:${id}"] .kachel-auf`);
    await klicken(driver, '#haupt [data-tun="shop-in-korb"]');
    await element(driver, `#fenster .korb-zeile[data-schluessel="k:${id}"]`);
    await klicken(driver, '#fenster .zu');
    await weg(driver, '#fenster .dialog');
  }
}

async function zurKasse(driver) {
  await klicken(driver, '#haupt [data-tun="korb-auf"]');
  await klicken(driver, '#fenster [data-tun="korb-kasse"]');
}

// Ticks the box and submits; gives the payment window's handle once its page has loaded.
async function bestellen(driver, haupt) {
  await klicken(driver, '#haupt form[data-form="kasse"] input[name="verzicht"]');
  await klicken(driver, '#haupt form[data-form="kasse"] button[type="submit"]');
  await element(driver, '#fenster .zahlung-stand');
  let handle;
  await driver.wait(async () => {
    handle = (await driver.getAllWindowHandles()).find((h) => h !== haupt);
    return Boolean(handle);
  }, 10000, 'no payment window');
  return handle;
}

// Presses a control of the provider's page in the payment window. The window closes as soon as
// it reaches the return address, perhaps before WebDriver would answer a click or a wait in
// it; so the press is left to the page itself, after the script has returned.
async function imFenster(driver, handle, css) {
  await driver.switchTo().window(handle);
  await element(driver, css);
  await driver.executeScript('const css = arguments[0]; setTimeout(() => document.querySelector(css).click(), 0);', css);
}

async function fensterWeg(driver, haupt) {
  await driver.switchTo().window(haupt);
  await driver.wait(async () => (await driver.getAllWindowHandles()).length === 1, 10000, 'the payment window stays');
}

for (const sprache of ['de', 'en']) {
  const T = TEXTE[sprache];
  describe(`buying (${sprache})`, () => {
    let studio;
    let s;
    let haupt;
    let ordner;
    let oeffner;
    let haken;
    before(async () => {
      ordner = tempOrdner();
      oeffner = oeffnerErsatz(ordner);
      haken = join(ordner, 'browser.txt');
      studio = await studioServer();
      s = await sitzung({
        umgebung: {
          LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e kaufen ${sprache} ${process.pid}`,
          LAUNCHER_BROWSER_DATEI: haken, PATH: `${oeffner.bin}:${process.env.PATH}`,
        },
        dateien: { 'einstellungen.json': JSON.stringify({ sprache }) },
      });
      haupt = await s.driver.getWindowHandle();
    });
    after(async () => {
      await s?.beenden();
      studio?.beenden();
      if (ordner) rmSync(ordner, { recursive: true, force: true });
    });

    test('signed out, the checkout asks for the sign in, then shows the overview', async () => {
      await inDenKorb(s.driver, ['1', '3', '4']);
      await zurKasse(s.driver);
      await text(s.driver, '#fenster .warnung', T.hinweis);
      await (await element(s.driver, '#fenster input[name="mail"]')).sendKeys('demo@tarnwick.de');
      await (await element(s.driver, '#fenster input[name="passwort"]')).sendKeys('tarnwick');
      await klicken(s.driver, '#fenster button[type="submit"]');
      await weg(s.driver, '#fenster .dialog');
      await element(s.driver, '#haupt > .ansicht[data-schluessel="shop:kasse"] form[data-form="kasse"]');
      const posten = await s.driver.executeScript(
        'return [...document.querySelectorAll("#haupt .kasse-posten")].map((p) => p.getAttribute("data-schluessel"))');
      assert.deepEqual(posten, ['p:1', 'p:3', 'p:4']);
      await s.driver.wait(() => s.driver.executeScript(
        'return [...document.querySelectorAll("#haupt .kasse img")].every((i) => i.complete && i.naturalWidth > 0)'), 10000);
      await bildSpeichern(s.driver, `kaufen-${sprache}-uebersicht`);
    });

    if (sprache === 'de') {
      test('a cancel at the provider: the message and a fresh overview', async () => {
        const vorher = await s.driver.executeScript('return document.querySelector("#haupt .kasse").getAttribute("data-schluessel")');
        const fenster = await bestellen(s.driver, haupt);
        await text(s.driver, '#fenster .zahlung-stand p', T.fenster);
        await bildSpeichern(s.driver, 'kaufen-de-zahlung');
        await imFenster(s.driver, fenster, '#abbrechen');
        await fensterWeg(s.driver, haupt);
        await weg(s.driver, '#fenster .dialog');
        await s.driver.wait(async () => (await meldungen(s.driver)).includes(T.abgebrochen), 10000, 'no message');
        await s.driver.wait(async () => {
          const jetzt = await s.driver.executeScript('const k = document.querySelector("#haupt .kasse"); return k && k.getAttribute("data-schluessel")');
          return jetzt && jetzt !== vorher;
        }, 10000, 'no fresh overview');
        assert.equal(await s.driver.executeScript('return document.querySelector("#haupt [name=verzicht]").checked'), false);
      });

      test('the payment window closed by hand: the closed state with its buttons', async () => {
        const fenster = await bestellen(s.driver, haupt);
        await s.driver.switchTo().window(fenster);
        await element(s.driver, '#bezahlen');
        await s.driver.close();
        await fensterWeg(s.driver, haupt);
        await text(s.driver, '#fenster .zahlung-stand p', T.zu, 10000);
        const knoepfe = await s.driver.executeScript(
          'return [...document.querySelectorAll("#fenster .zahlung-knoepfe button")].map((b) => b.getAttribute("data-tun"))');
        assert.deepEqual(knoepfe, ['kasse-neu', 'kasse-browser', 'kasse-pruefen', 'kasse-abbrechen']);
        await bildSpeichern(s.driver, 'kaufen-de-zahlung-zu');
      });

      test('paying in the browser: the address at the hook, the order after the payment', async () => {
        await klicken(s.driver, '#fenster [data-tun="kasse-browser"]');
        await text(s.driver, '#fenster .zahlung-stand p', T.browser);
        await s.driver.wait(() => existsSync(haken), 10000, 'nothing at the browser hook');
        const adresse = readFileSync(haken, 'utf8').split('\n').filter(Boolean).at(-1);
        assert.match(adresse, /\/stripe\/kasse\/cs_test_/);
        const bezahlt = await fetch(`${adresse}/bezahlen`, { method: 'POST', redirect: 'manual' });
        assert.equal(bezahlt.status, 303);
        await element(s.driver, '#haupt > .ansicht[data-schluessel="shop:danke"]', 15000);
        await weg(s.driver, '#fenster .dialog');
        assert.deepEqual(await korb(s.driver), []);
      });
    }

    if (sprache === 'en') {
      test('paying in the payment window leads to the thank-you page; the cart loses what was bought', async () => {
        const fenster = await bestellen(s.driver, haupt);
        await s.driver.switchTo().window(haupt);
        await text(s.driver, '#fenster .zahlung-stand p', T.fenster);
        await bildSpeichern(s.driver, `kaufen-${sprache}-zahlung`);
        await imFenster(s.driver, fenster, '#bezahlen');
        await fensterWeg(s.driver, haupt);
        await element(s.driver, '#haupt > .ansicht[data-schluessel="shop:danke"]', 10000);
        await text(s.driver, '#haupt .titelzeile', T.danke);
        assert.deepEqual(await korb(s.driver), []);
        assert.equal(await s.driver.executeScript('return document.querySelectorAll("#haupt .bestellung").length'), 3);
        await bildSpeichern(s.driver, `kaufen-${sprache}-danke`);
      });
    }

    test('the orders: the list, an order\'s page, its confirmation again and a document', async () => {
      await klicken(s.driver, '#haupt [data-tun="shop-bestellungen"]');
      await element(s.driver, '#haupt [data-schluessel="best-liste"] tbody tr');
      assert.equal(await s.driver.executeScript('return document.querySelectorAll("#haupt .best-tabelle tbody tr").length'), 3);
      await klicken(s.driver, '#haupt .best-tabelle tbody tr:last-child .best-nr');
      await element(s.driver, '#haupt > .ansicht[data-schluessel="shop:bestellung"] .bestellung');
      await bildSpeichern(s.driver, `kaufen-${sprache}-bestellung`);
      if (sprache !== 'de') return;
      await klicken(s.driver, '#haupt [data-tun="kasse-bestaetigung"]');
      await s.driver.wait(async () => (await meldungen(s.driver)).includes(T.erneut), 10000, 'no message');
      await weg(s.driver, '#haupt [data-tun="kasse-bestaetigung"]');
      await klicken(s.driver, '#haupt [data-tun="kasse-pdf"][data-wert="rechnung:1"]');
      await s.driver.wait(async () => oeffner.geoeffnet().length === 1, 10000, 'nothing opened');
      const datei = oeffner.geoeffnet()[0];
      assert.match(datei, /\.pdf$/);
      assert.equal(readFileSync(datei, 'latin1').slice(0, 5), '%PDF-');
    });
  });
}
