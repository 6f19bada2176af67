// The shop: the price and date rules, the cart in local storage (load, save, hidden ids,
// moving to the end, a refusing store), the list with and without its search field, the
// product page and the drawer, and what the shop says when it has nothing to show.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

globalThis.TEXTE ??= { de: {}, en: {} };
globalThis.SYMBOLE ??= {};
const { S } = await import('../../oberflaeche/zustand.js');
const { betragText, kaufbar, preisVon, terminText, vorbestellung } = await import('../../oberflaeche/ansichten/shop.js');

function produkt(id, weiter = {}) {
  return {
    id, art: 'karte', status: 'erhaeltlich', titel: { de: `Karte ${id}`, en: `Map ${id}` },
    rubrik: { de: 'Karte', en: 'Map' }, cover: `assets/katalog/${id}.svg`, ...weiter,
  };
}

describe('prices and preorders', () => {
  test('only a positive whole amount in euros is a price', () => {
    const faelle = [
      [{ cent: 1234, waehrung: 'EUR' }, 1234],
      [{ cent: 0, waehrung: 'EUR' }, null],
      [{ cent: -500, waehrung: 'EUR' }, null],
      [{ cent: '1234', waehrung: 'EUR' }, null],
      [{ cent: Number.NaN, waehrung: 'EUR' }, null],
      [{ cent: 12.5, waehrung: 'EUR' }, null],
      [{ cent: 1234, waehrung: 'USD' }, null],
      [{ cent: 1234 }, null],
    ];
    for (const [eintrag, erwartet] of faelle) {
      S.shop.preise = { 7: eintrag };
      assert.equal(preisVon('7'), erwartet, JSON.stringify(eintrag));
    }
    S.shop.preise = null;
    assert.equal(preisVon('7'), null);
  });

  test('amounts in both languages', () => {
    for (const [sprache, cent, text] of [['de', 1234, '12,34 €'], ['en', 1234, '€12.34'], ['de', 5, '0,05 €'],
      ['en', 100000, '€1000.00']]) {
      S.sprache = sprache;
      assert.equal(betragText(cent), text);
    }
    S.sprache = 'de';
  });

  test('the price record decides over the catalogue', () => {
    const angekuendigt = produkt(2, { status: 'vorbestellung', erscheint: '2026-03-01' });
    const faelle = [
      // [price record, preorder date, buyable]
      [undefined, '2026-03-01', true],
      [{ cent: 2999, waehrung: 'EUR', kaufbar: true, vorbestellung: '2026-05-02' }, '2026-05-02', true],
      [{ cent: 2999, waehrung: 'EUR', kaufbar: false, vorbestellung: '2026-05-02' }, null, false],
      [{ cent: 2999, waehrung: 'EUR', kaufbar: 'true', vorbestellung: '2026-05-02' }, null, false],
      [{ cent: 2999, waehrung: 'EUR', kaufbar: true }, null, false],
      [{ cent: 2999, waehrung: 'EUR', kaufbar: true, vorbestellung: false }, null, false],
    ];
    for (const [eintrag, datum, frei] of faelle) {
      S.shop.preise = eintrag ? { 2: eintrag } : {};
      assert.equal(vorbestellung(angekuendigt), datum, JSON.stringify(eintrag));
      assert.equal(kaufbar(angekuendigt), frei, JSON.stringify(eintrag));
    }
    // On sale is on sale, whatever its record says; without a date nothing is to preorder.
    S.shop.preise = { 1: { cent: 0, waehrung: 'EUR', kaufbar: false } };
    assert.equal(kaufbar(produkt(1)), true);
    assert.equal(vorbestellung(produkt(1)), null);
    S.shop.preise = {};
    assert.equal(kaufbar(produkt(3, { status: 'vorbestellung' })), false);
    assert.equal(kaufbar(produkt(3, { status: 'eingestellt', erscheint: '2026-01-01' })), false);
    S.shop.preise = null;
  });

  test('release dates', () => {
    const faelle = [
      ['de', false, '2026-03-05', '5. März 2026'],
      ['de', true, '2026-03-05', '05.03.2026'],
      ['en', false, '2026-03-05', '5 March 2026'],
      ['en', true, '2026-12-24', '24 December 2026'],
      ['de', false, 'Frühjahr 2026', 'Frühjahr 2026'],
      ['de', true, '2026-3-5', '2026-3-5'],
      ['en', false, '2026-03-05T10:00', '2026-03-05T10:00'],
      ['de', false, '2026-13-01', '2026-13-01'],
    ];
    for (const [sprache, kurz, iso, text] of faelle) {
      S.sprache = sprache;
      assert.equal(terminText(iso, kurz), text, `${sprache} ${kurz} ${iso}`);
    }
    S.sprache = 'de';
  });
});

// A page with this catalogue, these prices and this stored cart (`korb` is the stored text).
function shopSeite({ produkte = [produkt(1), produkt(2), produkt(3, { art: 'erweiterung' })], preise, korb,
  angemeldet = false, inhalte = [], sprache = 'de', speicher, antworten = {} } = {}) {
  return {
    antworten: {
      start: startAntwort({ angemeldet }, { sprache }),
      katalog: { katalog: { produkte, wurzel: 'http://127.0.0.1:9/' } },
      shop_preise: { preise: preise ?? Object.fromEntries(produkte.map((p) => [String(p.id), { cent: 1000 * p.id + 99, waehrung: 'EUR', kaufbar: true }])) },
      server_stand: {},
      konto: { angemeldet, konto: angemeldet ? { name: 'Ada' } : null },
      bibliothek: { inhalte, offline: false },
      ...antworten,
    },
    vorher(window) {
      if (korb !== undefined) window.localStorage.setItem('shop_korb', korb);
      if (speicher) speicher(window);
    },
  };
}

async function shopOeffnen(seite) {
  seite.klicke('#leiste [data-schluessel="shop"]');
  await leeren();
}

const gespeichert = (seite) => JSON.parse(seite.window.localStorage.getItem('shop_korb'));
const kacheln = (seite) => seite.$$('#haupt .shop-kachel').map((k) => k.getAttribute('data-schluessel'));
const korbZeilen = (seite) => seite.$$('#fenster .korb-zeile').map((k) => k.getAttribute('data-schluessel'));

describe('the cart', () => {
  test('what a stored cart can hold', async () => {
    const faelle = [
      [undefined, []],
      ['["1","3"]', ['1', '3']],
      ['{"1":true}', []],
      ['"1"', []],
      ['kein json', []],
      ['["1",2,null,{"id":"3"},"3",["2"]]', ['1', '3']],
    ];
    for (const [text, erwartet] of faelle) {
      await mitSeite(shopSeite({ korb: text }), async (seite) => {
        assert.deepEqual(rein(seite.S.shop.korb), erwartet, String(text));
      });
    }
  });

  test('adding, moving to the end, removing, and an id the catalogue no longer lists', async () => {
    await mitSeite(shopSeite({ korb: '["9","3"]' }), async (seite) => {
      await shopOeffnen(seite);
      // "9" is not in the catalogue: neither shown nor counted, but kept.
      assert.equal(seite.$('#haupt .korb-knopf').getAttribute('aria-label'), 'Warenkorb, ein Produkt');
      assert.equal(seite.$('#haupt .korb-zahl').textContent, '1');
      seite.klicke('#haupt [data-schluessel="s:1"] .kachel-auf');
      await leeren();
      seite.klicke('#haupt [data-tun="shop-in-korb"]');
      await leeren();
      assert.deepEqual(gespeichert(seite), ['9', '3', '1']);
      assert.deepEqual(korbZeilen(seite), ['k:3', 'k:1']);
      // The checkout button takes the focus.
      assert.equal(seite.document.activeElement.getAttribute('data-tun'), 'korb-kasse');
      // The sum of the visible ones: 30,99 € and 10,99 €.
      assert.equal(seite.$('#fenster .korb-summe').textContent, 'Summe41,98 € inkl. MwSt.');
      seite.klicke('#fenster .zu');
      await leeren();
      // A re-add moves to the end.
      seite.klicke('#haupt [data-tun="shop-liste"]');
      seite.klicke('#haupt [data-schluessel="s:3"] .kachel-auf');
      await leeren();
      assert.ok(seite.$('#haupt .knopf.still'), 'already in the cart');
      seite.S.shop.korb = ['9', '3', '1'];
      seite.innen('tun')['shop-in-korb']('3');
      await leeren();
      assert.deepEqual(gespeichert(seite), ['9', '1', '3']);
      seite.klicke('#fenster [data-tun="korb-weg"][data-wert="1"]');
      await leeren();
      assert.deepEqual(gespeichert(seite), ['9', '3']);
      assert.deepEqual(korbZeilen(seite), ['k:3']);
      seite.klicke('#fenster [data-tun="korb-weg"][data-wert="3"]');
      await leeren();
      assert.deepEqual(gespeichert(seite), ['9']);
      assert.equal(seite.$('#fenster .korb-leer p').textContent, 'Dein Warenkorb ist noch leer.');
      // Opened empty, the close button takes the focus.
      seite.klicke('#fenster .zu');
      seite.innen('tun')['korb-auf']();
      await leeren();
      assert.equal(seite.document.activeElement.className, 'zu');
      seite.klicke('#fenster [data-tun="korb-zum-shop"]');
      await leeren();
      assert.equal(seite.S.fenster, null);
      assert.equal(seite.S.shop.seite, 'liste');
    });
  });

  test('a product no longer buyable stays stored, and a sum with an unknown price says so', async () => {
    const preise = { 1: { cent: 1999, waehrung: 'EUR', kaufbar: true }, 2: { cent: 0, waehrung: 'EUR', kaufbar: true } };
    const produkte = [produkt(1), produkt(2), produkt(3, { status: 'vorbestellung' })];
    await mitSeite(shopSeite({ produkte, preise, korb: '["1","3"]' }), async (seite) => {
      await shopOeffnen(seite);
      seite.klicke('#haupt .korb-knopf');
      await leeren();
      assert.deepEqual(korbZeilen(seite), ['k:1']);
      assert.match(seite.$('#fenster .korb-summe').textContent, /19,99 €/);
      // Price 0 shows "to follow" and can still be put in the cart.
      seite.innen('tun')['shop-in-korb']('2');
      await leeren();
      assert.deepEqual(gespeichert(seite), ['1', '3', '2']);
      assert.deepEqual(korbZeilen(seite), ['k:1', 'k:2']);
      assert.match(seite.$('#fenster .korb-summe').textContent, /Preis folgt/);
      assert.equal(seite.$('#fenster [data-schluessel="k:2"] .korb-preis').textContent, 'Preis folgt');
    });
  });

  test('a store that refuses to write keeps the cart for the run', async () => {
    const speicher = (window) => {
      window.Storage.prototype.setItem = () => { throw new window.DOMException('voll', 'QuotaExceededError'); };
    };
    await mitSeite(shopSeite({ korb: '["1"]', speicher }), async (seite) => {
      await shopOeffnen(seite);
      seite.innen('tun')['shop-in-korb']('2');
      await leeren();
      assert.deepEqual(rein(seite.S.shop.korb), ['1', '2']);
      assert.deepEqual(korbZeilen(seite), ['k:1', 'k:2']);
    });
    const lesen = (window) => {
      window.Storage.prototype.getItem = () => { throw new window.DOMException('nein', 'SecurityError'); };
    };
    await mitSeite(shopSeite({ speicher: lesen }), async (seite) => {
      assert.deepEqual(rein(seite.S.shop.korb), []);
      await shopOeffnen(seite);
      assert.ok(seite.$('#haupt .shop-kachel'));
    });
  });

  test('signing in and out leaves the cart alone', async () => {
    await mitSeite(shopSeite({ korb: '["1"]', angemeldet: true, antworten: { abmelden: null, kasse_fenster: null } }), async (seite) => {
      await shopOeffnen(seite);
      seite.S.klappe = true;
      seite.zeichne();
      seite.klicke('[data-tun="abmelden"]');
      await leeren();
      assert.equal(seite.S.angemeldet, false);
      assert.deepEqual(rein(seite.S.shop.korb), ['1']);
      assert.deepEqual(gespeichert(seite), ['1']);
    });
  });
});

describe('the list', () => {
  const viele = (n) => Array.from({ length: n }, (_, i) => produkt(i + 1, { art: ['karte', 'erweiterung', 'bus'][i % 3] }));

  test('rows per area, the search field from eight products on', async () => {
    await mitSeite(shopSeite({ produkte: viele(7) }), async (seite) => {
      await shopOeffnen(seite);
      assert.equal(seite.$('#haupt [data-suche="shop"]'), null);
      assert.deepEqual(seite.$$('#haupt .reihe').map((r) => r.id), ['shop-karte', 'shop-erweiterung', 'shop-sonstiges']);
      assert.equal(kacheln(seite).length, 7);
    });
    await mitSeite(shopSeite({ produkte: viele(8) }), async (seite) => {
      await shopOeffnen(seite);
      const feld = seite.$('#haupt [data-suche="shop"]');
      assert.ok(feld);
      feld.value = 'map 8';
      feld.dispatchEvent(new seite.window.Event('input', { bubbles: true }));
      await leeren();
      assert.equal(seite.S.suche.shop, 'map 8');
      assert.deepEqual(kacheln(seite), ['s:8']);
      seite.innen('tun')['shop-filter']('');
      assert.equal(kacheln(seite).length, 8);
    });
  });

  test('tiles: price, marks, owned, in the cart', async () => {
    const produkte = [
      produkt(1), produkt(2, { status: 'vorbestellung', erscheint: '2026-03-01' }),
      produkt(3, { status: 'vorbestellung' }), produkt(4, { cover: undefined, bilder: [{ klein: 'b/4k.png', gross: 'b/4.png' }] }),
      produkt(5, { cover: undefined, titel: 'Nur Text' }),
    ];
    const preise = { 1: { cent: 2499, waehrung: 'EUR', kaufbar: true }, 4: { cent: 500, waehrung: 'USD', kaufbar: true } };
    await mitSeite(shopSeite({ produkte, preise, korb: '["4"]', angemeldet: true, inhalte: [{ karte: 11, produkt: '1', titel: 'Karte 1' }] }), async (seite) => {
      await shopOeffnen(seite);
      const kachel = (id) => seite.$(`#haupt [data-schluessel="s:${id}"]`);
      assert.equal(kachel(1).querySelector('.shop-zeile').textContent, 'In deiner Bibliothek');
      assert.equal(kachel(2).querySelector('.shop-marke').textContent, 'Vorbestellung');
      assert.equal(kachel(3).querySelector('.shop-marke').textContent, 'Demnächst');
      assert.equal(kachel(1).querySelector('.shop-marke'), null);
      assert.equal(kachel(4).querySelector('.preis-folgt').textContent, 'Preis folgt');
      assert.equal(kachel(4).querySelector('.im-korb').getAttribute('aria-label'), 'Liegt im Warenkorb');
      assert.equal(kachel(4).querySelectorAll('.kachel-bild img').length, 2);
      assert.equal(kachel(4).querySelector('.kachel-bild img').getAttribute('src'), 'http://127.0.0.1:4711/b/4k.png');
      assert.equal(kachel(5).querySelector('.bild-text').textContent, 'Nur Text');
      assert.ok(seite.$('#haupt [data-tun="shop-bestellungen"]'), 'signed in: my orders');
    });
  });

  test('an empty catalogue: nothing to buy, or offline', async () => {
    await mitSeite(shopSeite({ produkte: [] }), async (seite) => {
      await shopOeffnen(seite);
      assert.equal(seite.$('#haupt .leerstand p').textContent, 'Gerade gibt es hier nichts zu kaufen.');
    });
    // The catalogue answers its empty fallback; the prices show that the server is out of reach.
    const netz = () => { throw { code: 'netz', text: 'Could not connect', wert: null }; };
    await mitSeite(shopSeite({ produkte: [], antworten: { shop_preise: netz } }), async (seite) => {
      await shopOeffnen(seite);
      assert.equal(seite.$('#haupt .leerstand p').textContent, 'Der Shop braucht eine Verbindung zum Internet.');
      assert.ok(seite.$('#haupt .leerstand [data-tun="shop-neu"]'));
    });
    // Prices that fail for another reason are silent; the products show "to follow".
    const kaputt = () => { throw { code: 'server', text: 'Status 500', wert: null }; };
    await mitSeite(shopSeite({ antworten: { shop_preise: kaputt } }), async (seite) => {
      await shopOeffnen(seite);
      assert.equal(seite.$$('#haupt .preis-folgt').length, 3);
      assert.equal(seite.$$('#meldungen .meldung').length, 0);
    });
  });

  test('the reload button turns while catalogue and prices load, both at once', async () => {
    let preise;
    await mitSeite(shopSeite({ antworten: { shop_preise: () => new Promise((r) => { preise = r; }) } }), async (seite) => {
      await shopOeffnen(seite);
      preise({ preise: {} });
      await leeren();
      const vorher = seite.aufrufe.filter((a) => a.befehl === 'katalog').length;
      seite.klicke('#haupt .neu-laden');
      assert.ok(seite.$('#haupt .neu-laden').classList.contains('dreht'));
      assert.equal(seite.aufrufe.filter((a) => a.befehl === 'katalog').length, vorher + 1);
      preise({ preise: { 1: { cent: 100, waehrung: 'EUR' } } });
      await leeren();
      assert.equal(seite.$('#haupt .neu-laden').classList.contains('dreht'), false);
      assert.match(seite.$('#haupt [data-schluessel="s:1"]').textContent, /1,00 €/);
    });
  });
});

describe('the product page', () => {
  const voll = produkt(1, {
    titel: { de: 'Ost<b>walde</b>', en: 'East' },
    einstieg: { de: 'Eine **große** Karte <img src=x onerror=alert(1)>.', en: 'A **big** map.' },
    teile: [{ titel: 'Linien', text: 'Drei **Linien**.' }],
    features: ['Tag <i>und</i> Nacht'], aufEinenBlick: ['**Schnell**'], installation: 'Starte <script>x</script>OMSI 2.',
    seite: 'https://tarnwick.example/ostwalde',
    bilder: [{ klein: 'b/1k.png', gross: 'b/1.png' }, { klein: 'b/2k.png', gross: 'b/2.png' }],
    daten: [{ name: 'Größe', wert: '1 GB' }],
  });

  test('the server\'s texts are text, with **runs** in bold', async () => {
    await mitSeite(shopSeite({ produkte: [voll] }), async (seite) => {
      await shopOeffnen(seite);
      seite.klicke('#haupt [data-schluessel="s:1"] .kachel-auf');
      await leeren();
      const blatt = seite.$('#haupt .shop-detail');
      assert.equal(seite.$('#haupt > .ansicht').getAttribute('data-schluessel'), 'shopdetail:1');
      assert.equal(blatt.querySelector('h1').textContent, 'Ost<b>walde</b>');
      assert.equal(blatt.querySelectorAll('img[src="x"], script, i, b').length, 0);
      assert.deepEqual([...blatt.querySelectorAll('strong')].map((s) => s.textContent).filter((x) => !/€/.test(x)),
        ['große', 'Linien', 'Schnell']);
      assert.match(blatt.textContent, /Tag <i>und<\/i> Nacht/);
      assert.match(blatt.textContent, /10,99 € inkl\. MwSt\./);
      assert.equal(blatt.querySelector('[data-tun="adresse"]').getAttribute('data-wert'), 'https://tarnwick.example/ostwalde');
      assert.ok(blatt.querySelector('.galerie'), 'the gallery');
      assert.ok(blatt.querySelector('.fakten'), 'the facts');
      // The picture viewer takes the shop's product.
      seite.klicke('#haupt .galerie [data-wert="1"]');
      await leeren();
      assert.equal(seite.$('#fenster .bild-kasten img').getAttribute('src'), 'http://127.0.0.1:4711/b/2.png');
    });
  });

  test('the action bar: coming soon, preorder, in the cart, owned', async () => {
    const produkte = [produkt(1), produkt(2, { status: 'vorbestellung', erscheint: '2026-03-05' }), produkt(3, { status: 'vorbestellung' })];
    const preise = { 1: { cent: 100, waehrung: 'EUR', kaufbar: true }, 2: { cent: 200, waehrung: 'EUR', kaufbar: true, vorbestellung: '2026-03-05' } };
    await mitSeite(shopSeite({ produkte, preise, angemeldet: true, inhalte: [{ karte: 11, produkt: '1', schluessel: 'k1', titel: 'Karte 1' }] }), async (seite) => {
      await shopOeffnen(seite);
      const zeige = async (id) => {
        seite.innen('tun')['shop-detail'](String(id));
        await leeren();
        return seite.$('#haupt .kauf');
      };
      const drei = await zeige(3);
      assert.ok(drei.querySelector('button[disabled]'));
      assert.equal(drei.querySelector('button[disabled]').textContent, 'Demnächst');
      const zwei = await zeige(2);
      assert.equal(zwei.querySelector('[data-tun="shop-in-korb"]').textContent, 'Vorbestellen');
      assert.ok(zwei.querySelector('[data-tun="shop-in-korb"]').classList.contains('knopf-orange'));
      assert.equal(zwei.querySelector('.erscheint').textContent, 'Erscheint spätestens am 5. März 2026');
      const eins = await zeige(1);
      assert.equal(eins.querySelector('[data-tun="shop-in-korb"]').textContent, 'In den Warenkorb');
      assert.equal(eins.querySelector('[data-tun="shop-in-korb"]').classList.contains('knopf-orange'), false);
      assert.match(eins.textContent, /In deiner Bibliothek/);
      seite.klicke('#haupt [data-tun="shop-in-korb"]');
      await leeren();
      seite.klicke('#fenster .zu');
      await leeren();
      assert.equal(seite.$('#haupt .kauf .still').textContent, 'Liegt im Warenkorb');
      assert.ok(seite.$('#haupt .kauf [data-tun="korb-auf"]'));
      seite.klicke('#haupt [data-tun="shop-zur-bibliothek"]');
      await leeren();
      assert.equal(seite.S.ansicht, 'detail');
      assert.equal(seite.S.detail, 'k1');
      // Without a library entry the library itself.
      seite.innen('tun')['shop-zur-bibliothek']('2');
      assert.equal(seite.S.ansicht, 'bibliothek');
    });
  });

  test('an unknown product falls back to the list, and the side bar always opens the list', async () => {
    await mitSeite(shopSeite(), async (seite) => {
      await shopOeffnen(seite);
      seite.innen('tun')['shop-detail']('42');
      await leeren();
      assert.equal(seite.S.shop.seite, 'liste');
      assert.equal(seite.$('#haupt > .ansicht').getAttribute('data-schluessel'), 'shop');
      seite.innen('tun')['shop-detail']('2');
      seite.S.shop.kfehler = 'alt';
      await shopOeffnen(seite);
      assert.equal(seite.S.shop.seite, 'liste');
      assert.equal(seite.S.shop.kfehler, null);
      // The prices load once per run.
      assert.equal(seite.aufrufe.filter((a) => a.befehl === 'shop_preise').length, 1);
    });
  });

  test('English', async () => {
    await mitSeite(shopSeite({ sprache: 'en', korb: '["1","2"]' }), async (seite) => {
      await shopOeffnen(seite);
      assert.equal(seite.$('#haupt .korb-knopf').getAttribute('aria-label'), 'Cart, 2 products');
      assert.match(seite.$('#haupt [data-schluessel="s:1"]').textContent, /€10\.99 incl\. VAT/);
      seite.klicke('#haupt .korb-knopf');
      await leeren();
      assert.match(seite.$('#fenster .korb-summe').textContent, /Total€31\.98 incl\. VAT/);
      assert.equal(seite.$('#fenster [data-tun="korb-kasse"]').textContent, 'Proceed to checkout');
    });
  });

  test('checkout while signed out asks for the sign in first', async () => {
    await mitSeite(shopSeite({ korb: '["1"]' }), async (seite) => {
      await shopOeffnen(seite);
      seite.klicke('#haupt .korb-knopf');
      await leeren();
      seite.klicke('#fenster [data-tun="korb-kasse"]');
      await leeren();
      assert.equal(seite.S.fenster.art, 'anmelden');
      assert.equal(seite.S.shop.nachAnmeldung, true);
      assert.match(seite.$('#fenster .warnung').textContent, /Zum Bestellen melde dich bitte an/);
    });
  });
});
