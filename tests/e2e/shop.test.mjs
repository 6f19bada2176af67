// The shop in the real window against the stand-in studio: the demo products with their
// prices, a product page, the cart drawer with two products and one removed again, the cart
// kept across a restart; screenshots of list, product page and drawer in both languages.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, element, klicken, sitzung, studioServer, text, weg } from './hilfe.mjs';

const TEXTE = {
  de: { preis: '24,99 €', summe: '9,99 €', demnaechst: 'Demnächst', vorbestellung: 'Vorbestellung', zweite: 'Nachtlinien' },
  en: { preis: '€24.99', summe: '€9.99', demnaechst: 'Coming soon', vorbestellung: 'Preorder', zweite: 'Night lines' },
};

const korb = (driver) => driver.executeScript('return window.localStorage.getItem("shop_korb")');

for (const sprache of ['de', 'en']) {
  const T = TEXTE[sprache];
  describe(`the shop (${sprache})`, () => {
    let studio;
    let s;
    let umgebung;
    before(async () => {
      studio = await studioServer();
      umgebung = { LAUNCHER_SERVER: studio.adresse };
      s = await sitzung({ umgebung, dateien: { 'einstellungen.json': JSON.stringify({ sprache }) } });
    });
    after(async () => {
      await s?.beenden();
      studio?.beenden();
    });

    test('the list shows the demo products in their areas with prices', async () => {
      await klicken(s.driver, '#leiste [data-schluessel="shop"]');
      await element(s.driver, '#haupt [data-schluessel="s:1"] .preis');
      await text(s.driver, '#haupt [data-schluessel="s:1"] .preis strong', T.preis);
      const reihen = await s.driver.executeScript(
        'return [...document.querySelectorAll("#haupt .reihe")].map((r) => [r.id, r.querySelectorAll(".shop-kachel").length])');
      assert.deepEqual(reihen, [['shop-karte', 3], ['shop-erweiterung', 2], ['shop-sonstiges', 1]]);
      await text(s.driver, '#haupt [data-schluessel="s:2"] .shop-marke', T.vorbestellung);
      await text(s.driver, '#haupt [data-schluessel="s:6"] .shop-marke', T.demnaechst);
      // Catalogue pictures load from the stand-in.
      await s.driver.wait(() => s.driver.executeScript(
        'return [...document.querySelectorAll("#haupt .shop-kachel img")].every((i) => i.complete && i.naturalWidth > 0)'), 10000);
      await bildSpeichern(s.driver, `shop-${sprache}-liste`);
    });

    test('a product page, two products into the cart, one out again', async () => {
      await klicken(s.driver, '#haupt [data-schluessel="s:1"] .kachel-auf');
      await element(s.driver, '#haupt [data-schluessel="shopdetail:1"] .kauf');
      await text(s.driver, '#haupt .kauf .preis-gross strong', T.preis);
      await bildSpeichern(s.driver, `shop-${sprache}-produkt`);
      await klicken(s.driver, '#haupt [data-tun="shop-in-korb"]');
      await element(s.driver, '#fenster .korb-zeile[data-schluessel="k:1"]');
      await klicken(s.driver, '#fenster .zu');
      await weg(s.driver, '#fenster .dialog');
      await element(s.driver, '#haupt .kauf .still');
      await klicken(s.driver, '#haupt [data-tun="shop-liste"]');
      await klicken(s.driver, '#haupt [data-schluessel="s:3"] .kachel-auf');
      await klicken(s.driver, '#haupt [data-tun="shop-in-korb"]');
      await element(s.driver, '#fenster .korb-zeile[data-schluessel="k:3"]');
      await bildSpeichern(s.driver, `shop-${sprache}-korb`);
      assert.deepEqual(JSON.parse(await korb(s.driver)), ['1', '3']);
      await klicken(s.driver, '#fenster [data-tun="korb-weg"][data-wert="1"]');
      await weg(s.driver, '#fenster .korb-zeile[data-schluessel="k:1"]');
      await text(s.driver, '#fenster .korb-summe .preis strong', T.summe);
      await text(s.driver, '#fenster .korb-zeile strong', T.zweite);
      assert.deepEqual(JSON.parse(await korb(s.driver)), ['3']);
    });

    test('a restart keeps the cart', async () => {
      const daten = s.env.LAUNCHER_DATEN;
      const ansicht = s.env.WEBVIEW2_USER_DATA_FOLDER;
      await s.beenden({ behalten: true });
      const erste = s;
      s = await sitzung({ umgebung: { ...umgebung, LAUNCHER_DATEN: daten, WEBVIEW2_USER_DATA_FOLDER: ansicht } });
      try {
        await klicken(s.driver, '#leiste [data-schluessel="shop"]');
        await text(s.driver, '#haupt .korb-knopf .korb-zahl', '1', 10000);
        await klicken(s.driver, '#haupt .korb-knopf');
        await text(s.driver, '#fenster .korb-zeile strong', T.zweite);
        await text(s.driver, '#fenster .korb-summe .preis strong', T.summe);
      } finally {
        rmSync(erste.ordner, { recursive: true, force: true });
      }
    });
  });
}
