// The start buttons of the side bar: hidden until the core's first answer, the game's button in
// each state with its tooltip, its start and its errors, and the message of an early end.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { aufgeschoben, leeren, mitSeite } from './hilfe.mjs';

function stand(zustand, grund = null, weg = { art: 'exe', exe: '/spiele/OMSI 2/Omsi.exe', ordner: '/spiele/OMSI 2' }) {
  return {
    omsi: { knopf: { zustand, grund }, weg },
    openomsi: { knopf: { zustand: 'grau', grund: 'oo_fehlt' }, version: null },
  };
}

const knopf = (seite) => seite.$('#leiste .startknoepfe [data-tun="spiel-omsi"]');
const meldungen = (seite) => seite.$$('#meldungen .meldung').map((m) => m.textContent);

describe('the start buttons', () => {
  test('stay hidden until the first answer, then stand last in the side bar', async () => {
    const antwort = aufgeschoben();
    await mitSeite({ antworten: { spiel_stand: () => antwort.versprechen } }, async (seite) => {
      const block = seite.$('#leiste > :last-child');
      assert.ok(block.classList.contains('startknoepfe'));
      assert.ok(block.classList.contains('wartet'));
      antwort.erfuellen(stand('bereit'));
      await leeren();
      assert.ok(!seite.$('#leiste > :last-child').classList.contains('wartet'));
      assert.equal(knopf(seite).textContent, 'OMSI 2 starten');
      assert.equal(knopf(seite).getAttribute('aria-disabled'), null);
    });
  });

  test('show each state, Steam and every reason as a tooltip', async () => {
    await mitSeite({ antworten: { spiel_stand: stand('bereit') } }, async (seite) => {
      const faelle = [
        [stand('bereit', null, { art: 'steam', adresse: 'steam://rungameid/252530' }), 'OMSI 2 über Steam starten', null],
        [stand('startet'), 'OMSI 2 startet', 'true'],
        [stand('laeuft'), 'OMSI 2 läuft', 'true'],
        [stand('grau', 'installation'), 'OMSI 2 starten', 'true'],
      ];
      for (const [s, text, grau] of faelle) {
        seite.S.spiel = s;
        seite.zeichne();
        assert.equal(knopf(seite).textContent, text);
        assert.equal(knopf(seite).getAttribute('aria-disabled'), grau);
      }
      assert.equal(knopf(seite).title, 'Eine Installation läuft');
      const spielGrund = seite.innen('spielGrund');
      for (const grund of ['omsi_fehlt', 'omsi_exe', 'oo_laeuft', 'installation', 'omsi_laeuft', 'oo_installieren',
        'oo_aktualisieren', 'oo_fehlt', 'oo_gesperrt', 'oo_aus']) {
        assert.notEqual(spielGrund({ zustand: 'grau', grund }), '', grund);
      }
      assert.equal(spielGrund({ zustand: 'bereit', grund: null }), '');
    });
  });

  test('a press starts the game once and asks the state again; a grey button does nothing', async () => {
    let zustand = 'bereit';
    const start = aufgeschoben();
    await mitSeite({
      antworten: { spiel_stand: () => stand(zustand), omsi_starten: () => start.versprechen },
    }, async (seite) => {
      knopf(seite).click();
      knopf(seite).click();
      zustand = 'startet';
      start.erfuellen({ weg: stand('bereit').omsi.weg, pid: 7 });
      await leeren();
      assert.equal(seite.aufrufe.filter((a) => a.befehl === 'omsi_starten').length, 1);
      assert.equal(knopf(seite).textContent, 'OMSI 2 startet');
      knopf(seite).click();
      await leeren();
      assert.equal(seite.aufrufe.filter((a) => a.befehl === 'omsi_starten').length, 1);
    });
  });

  test('errors: a wrong folder leads to the settings page, others show their text', async () => {
    let fehler = { code: 'omsi_pfad', text: '', wert: null };
    await mitSeite({
      antworten: {
        spiel_stand: stand('bereit'),
        omsi_starten: () => { throw fehler; },
      },
    }, async (seite) => {
      knopf(seite).click();
      await leeren();
      assert.equal(seite.S.ansicht, 'einstellungen');
      assert.deepEqual(meldungen(seite),
        ['Der OMSI 2 Ordner fehlt oder stimmt nicht. Bitte trage ihn in den Einstellungen ein.']);
      fehler = { code: 'oo_laeuft_schon', text: '', wert: null };
      knopf(seite).click();
      await leeren();
      assert.equal(meldungen(seite)[1], 'openOMSI läuft schon. Beende es zuerst.');
    });
  });

  test('an early end shows its code and asks the state again; a late answer never wins', async () => {
    const antworten = [];
    await mitSeite({
      antworten: {
        spiel_stand: () => {
          const a = aufgeschoben();
          antworten.push(a);
          return a.versprechen;
        },
      },
    }, async (seite) => {
      antworten[0].erfuellen(stand('startet'));
      await leeren();
      const vorher = antworten.length;
      seite.ereignis('omsi_ende', { code: 3 });
      await leeren();
      assert.deepEqual(meldungen(seite), ['OMSI 2 wurde gleich nach dem Start wieder beendet (Code 3).']);
      assert.equal(antworten.length, vorher + 1);
      // Two asks: the newer answers first, the older one after it is dropped.
      seite.innen('spielStandLaden')();
      await leeren();
      antworten.at(-1).erfuellen(stand('bereit'));
      await leeren();
      antworten.at(-2).erfuellen(stand('laeuft'));
      await leeren();
      assert.equal(knopf(seite).textContent, 'OMSI 2 starten');
      seite.ereignis('omsi_ende', {});
      await leeren();
      assert.equal(meldungen(seite)[1], 'OMSI 2 wurde gleich nach dem Start wieder beendet (Code ).');
    });
  });
});
