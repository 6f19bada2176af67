// The beta view in the page: the test line rule, the pages and their excerpts, the image cache
// with its keys, its one chain and no second try, answers for an account that went, the reload
// of the screenshots on focus, and sending once.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite, rein, startAntwort } from './hilfe.mjs';

const KONTO = { name: 'Tester', mail: 'demo@tarnwick.de', beta: true, links: {} };
const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3];

function stand(weiter = {}) {
  return {
    ok: true, karte: { name: 'Ostwalde' }, linien: [{ id: 1, text: 'Linie 1' }, { id: 2, text: 'Linie 2' }],
    linie: 2, meldungen: 4, grenzen: { bild: 10485760, text: 2000 }, ...weiter,
  };
}

function meldung(id, weiter = {}) {
  return { id, kennung: `B-${id}`, karte: 'Ostwalde', erstellt: 1718280000, geaendert: 0, text: 'Kurz', erledigt: false, v: 1, ...weiter };
}

// A signed-in tester; `antworten` adds to or replaces the beta answers. The page's own bytes
// and "blob:" addresses stand in for the web view's.
function tester(antworten = {}) {
  const seiteFenster = {};
  const adressen = { gemacht: 0, frei: [] };
  return {
    adressen,
    bytes: (werte) => new seiteFenster.w.Uint8Array(werte),
    optionen: {
      antworten: {
        start: startAntwort({ angemeldet: true }),
        konto: { angemeldet: true, konto: KONTO },
        support: { ok: true, tickets: [] },
        beta_stand: stand(),
        beta_screenshots: [],
        beta_meldungen: { ok: true, meldungen: [], seite: 1, seiten: 1, gesamt: 0 },
        ...antworten,
      },
      vorher(window) {
        seiteFenster.w = window;
        window.URL.createObjectURL = () => `blob:test/${++adressen.gemacht}`;
        window.URL.revokeObjectURL = (a) => adressen.frei.push(a);
      },
    },
  };
}

const befehle = (seite, name) => seite.aufrufe.filter((a) => a.befehl === name);

async function betaOeffnen(seite) {
  seite.klicke('#leiste [data-schluessel="beta"]');
  await leeren();
}

function absenden(seite) {
  seite.$('form[data-form="beta"]').dispatchEvent(new seite.window.Event('submit', { bubbles: true, cancelable: true }));
}

describe('the beta view', () => {
  test('the test line rule', async () => {
    let antwort = stand();
    const t = tester({ beta_stand: () => antwort });
    await mitSeite(t.optionen, async (seite) => {
      await betaOeffnen(seite);
      assert.equal(seite.$('select[name="linie"]').value, '2');
      const laden = async () => {
        seite.A.betaOeffnen();
        await leeren();
      };
      const formNeu = (id, linie, text) => ({ id, linie, text, bild: null, fehler: null, sendet: false });
      const faelle = [
        // [form id, form line, text, image, answer line, lines, line afterwards]
        [null, 0, '', false, 2, [1, 2], 2],
        [null, 1, 'schon getippt', false, 2, [1, 2], 1],
        [null, 1, '', true, 2, [1, 2], 1],
        [null, 1, '', false, 2, [1, 2], 2],
        [null, 3, 'getippt', false, 2, [1, 2], 2],
        [null, 3, 'getippt', false, 0, [1, 2], 0],
        [null, 1, 'getippt', false, 0, [1, 2], 1],
        [7, 3, 'alt', false, 2, [1, 2], 3],
      ];
      for (const [id, linie, text, bild, antwortLinie, linien, danach] of faelle) {
        seite.S.beta.form = Object.assign(formNeu(id, linie, text), bild ? { bild: { kennung: 'k', url: 'blob:x' } } : {});
        antwort = stand({ linie: antwortLinie, linien: linien.map((l) => ({ id: l, text: `L${l}` })) });
        await laden();
        assert.equal(seite.S.beta.form.linie, danach, JSON.stringify({ id, linie, text, bild, antwortLinie }));
      }
    });
  });

  test('pages, the count on the tab and the excerpt of 220 characters', async () => {
    const lang = `Die   Anzeige\n\nspringt ${'x'.repeat(300)}`;
    const seiten = {
      1: { ok: true, meldungen: [meldung(9, { text: lang, geaendert: 1718290000, erledigt: true }), meldung(8)], seite: 1, seiten: 3, gesamt: 45 },
      3: { ok: true, meldungen: [meldung(1)], seite: 3, seiten: 3, gesamt: 45 },
    };
    const t = tester({
      beta_meldungen: (w) => seiten[w.seite],
      beta_meldung_bild: () => { throw { code: 'server', text: '', wert: null }; },
    });
    await mitSeite(t.optionen, async (seite) => {
      await betaOeffnen(seite);
      assert.equal(seite.$('[data-tun="beta-reiter"][data-wert="liste"] .beta-zahl').textContent, '4');
      seite.klicke('[data-tun="beta-reiter"][data-wert="liste"]');
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'beta_meldungen').map((a) => a.werte)), [{ seite: 1 }]);
      assert.equal(seite.$('[data-tun="beta-reiter"][data-wert="liste"] .beta-zahl').textContent, '45');
      const auszug = seite.$('.beta-reihe .beta-auszug').textContent;
      assert.equal(auszug, `${`Die Anzeige springt ${'x'.repeat(300)}`.slice(0, 220)} …`);
      assert.ok(seite.$('.beta-reihe .pille.gruen'));
      assert.match(seite.$('.beta-reihe .beta-reihe-daten').textContent, / · geändert$/);
      const [neuere, aeltere] = seite.$$('.beta-seiten button');
      assert.deepEqual([neuere.disabled, aeltere.disabled], [true, false]);
      assert.equal(seite.$('.beta-seiten span').textContent, 'Seite 1 von 3');
      seiten[2] = { ...seiten[3], seite: 2 };
      seite.klicke('.beta-seiten [data-wert="2"]');
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'beta_meldungen').at(-1).werte), { seite: 2 });
      assert.deepEqual(seite.$$('.beta-seiten button').map((b) => b.disabled), [false, false]);
      seite.klicke('.beta-seiten [data-wert="3"]');
      await leeren();
      assert.deepEqual(seite.$$('.beta-seiten button').map((b) => b.disabled), [false, true]);
      assert.equal(seite.$('.beta-seiten span').textContent, 'Seite 3 von 3');
      seiten[2] = { ok: true, meldungen: [meldung(8)], seite: 1, seiten: 1, gesamt: 1 };
      seite.klicke('.beta-seiten [data-wert="2"]');
      await leeren();
      assert.equal(seite.$('.beta-seiten'), null);
    });
  });

  test('the image cache: keys by report and version, one load after the other, no second try', async () => {
    const erste = aufgeschoben();
    let liste = [meldung(3, { v: 7 }), meldung(4, { v: 2 })];
    const t = tester({
      beta_meldungen: () => ({ ok: true, meldungen: liste, seite: 1, seiten: 1, gesamt: 2 }),
      beta_meldung_bild: (w) => (w.id === 3 && erste ? erste.versprechen : t.bytes(PNG)),
    });
    await mitSeite(t.optionen, async (seite) => {
      const bilder = () => rein(befehle(seite, 'beta_meldung_bild').map((a) => a.werte));
      await betaOeffnen(seite);
      seite.klicke('[data-tun="beta-reiter"][data-wert="liste"]');
      await leeren();
      // The second waits for the first.
      assert.deepEqual(bilder(), [{ id: 3, klein: true }]);
      erste.ablehnen({ code: 'server', text: '', wert: null });
      await leeren();
      assert.deepEqual(bilder(), [{ id: 3, klein: true }, { id: 4, klein: true }]);
      assert.ok(seite.$('.beta-reihe[data-wert="3"] .beta-klein.platzhalter'));
      assert.equal(seite.$('.beta-reihe[data-wert="4"] .beta-klein img').getAttribute('src'), 'blob:test/1');
      // Drawn again and loaded again: the failed one is not tried again, the loaded one kept.
      seite.klicke('[data-tun="beta-reiter"][data-wert="liste"]');
      await leeren();
      assert.equal(bilder().length, 2);
      // A new image version is a new key.
      liste = [meldung(3, { v: 7 }), meldung(4, { v: 3 })];
      seite.klicke('[data-tun="beta-reiter"][data-wert="liste"]');
      await leeren();
      assert.deepEqual(bilder().slice(2), [{ id: 4, klein: true }]);
      // Another account: every address goes.
      seite.A.supportLeeren();
      assert.deepEqual(t.adressen.frei.sort(), ['blob:test/1', 'blob:test/2']);
    });
  });

  test('answers that arrive after the account changed are dropped', async () => {
    const spaet = { stand: aufgeschoben(), shots: aufgeschoben() };
    const t = tester({ beta_stand: () => spaet.stand.versprechen, beta_screenshots: () => spaet.shots.versprechen });
    await mitSeite(t.optionen, async (seite) => {
      await betaOeffnen(seite);
      const vorher = seite.S.beta;
      seite.A.supportLeeren();
      assert.notEqual(seite.S.beta, vorher);
      spaet.stand.erfuellen(stand());
      spaet.shots.erfuellen([{ kennung: 'a'.repeat(24), name: 's.png', zeit: 1, quelle: 'omsi', groesse: 9 }]);
      await leeren();
      assert.deepEqual([seite.S.beta.stand, seite.S.beta.shots, seite.S.beta.geladen], [null, null, false]);
    });
  });

  test('the focus reloads the screenshots except on the list without a report', async () => {
    const t = tester();
    await mitSeite(t.optionen, async (seite) => {
      const fokus = () => seite.window.dispatchEvent(new seite.window.Event('focus'));
      fokus();
      await leeren();
      assert.equal(befehle(seite, 'beta_screenshots').length, 0, 'not while another view shows');
      await betaOeffnen(seite);
      assert.equal(befehle(seite, 'beta_screenshots').length, 1);
      fokus();
      await leeren();
      assert.equal(befehle(seite, 'beta_screenshots').length, 2);
      seite.klicke('[data-tun="beta-reiter"][data-wert="liste"]');
      await leeren();
      fokus();
      await leeren();
      assert.equal(befehle(seite, 'beta_screenshots').length, 2);
    });
  });

  test('a new report needs an image; two quick sends send once', async () => {
    const antwort = aufgeschoben();
    const t = tester({
      beta_senden: () => antwort.versprechen,
      beta_bild_waehlen: { kennung: 'c'.repeat(24), name: 'shot.png', groesse: 11 },
      beta_bild_lesen: () => t.bytes(PNG),
    });
    await mitSeite(t.optionen, async (seite) => {
      await betaOeffnen(seite);
      seite.$('textarea[name="text"]').value = 'Ansage fehlt';
      absenden(seite);
      await leeren();
      assert.equal(seite.$('form[data-form="beta"] [role="alert"]').textContent, 'Bitte füge einen Screenshot hinzu.');
      assert.equal(befehle(seite, 'beta_senden').length, 0);
      assert.equal(seite.$('textarea[name="text"]').value, 'Ansage fehlt');

      seite.klicke('[data-tun="beta-datei"]');
      await leeren();
      assert.equal(seite.$('.beta-gewaehlt strong').textContent, 'shot.png');
      assert.deepEqual(rein(befehle(seite, 'beta_bild_lesen')[0].werte), { kennung: 'c'.repeat(24), klein: false });
      absenden(seite);
      absenden(seite);
      await leeren();
      assert.deepEqual(rein(befehle(seite, 'beta_senden').map((a) => a.werte)),
        [{ id: null, linie: 2, text: 'Ansage fehlt', bild: 'c'.repeat(24) }]);
      assert.equal(seite.$('form[data-form="beta"] button[type="submit"]').disabled, true);
      antwort.erfuellen({ ok: true, id: 31 });
      await leeren();
      assert.equal(seite.$('.beta-gesendet > span').textContent, 'Meldung Nr. 31 erfolgreich gesendet.');
      assert.equal(seite.S.beta.stand.meldungen, 5);
      assert.equal(seite.$('textarea[name="text"]').value, '');
      assert.equal(seite.$('select[name="linie"]').value, '2');
      assert.ok(t.adressen.frei.includes('blob:test/1'));
    });
  });
});
