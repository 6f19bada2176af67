// The page frame: start-up, header, side bar, footer, the centre's views and the window buttons,
// driven through the real page with a stand-in for the shell.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { einstellungen, rein, ruhe, seiteLaden, startAntwort } from './hilfe.mjs';

// Answers the settings save as the core does: it stores what it was given.
function speichertAlles(werte) {
  return { einstellungen: werte.neu, omsi: { gueltig: false, pfad: null }, zwischen_ordner: '/d' };
}

async function mitSeite(optionen, pruefen) {
  const seite = await seiteLaden(optionen);
  try {
    assert.deepEqual(seite.skriptFehler, []);
    await pruefen(seite);
  } finally {
    seite.schliessen();
  }
}

function eintraege(seite) {
  return seite.$$('#leiste > button[data-tun="ansicht"]').map((knopf) => knopf.dataset.wert);
}

function aktuelle(seite) {
  return seite.$$('#leiste > button[aria-current="page"]').map((knopf) => knopf.dataset.wert);
}

describe('start-up', () => {
  test('the start reply fills the state and the first draw follows it', () =>
    mitSeite({
      antworten: {
        start: startAntwort({ angemeldet: true },
          { sprache: 'en', dunkel: true, leiste_eingeklappt: true, zwischen_ordner: '' }),
      },
    }, (seite) => {
      const { S } = seite;
      assert.equal(seite.aufrufe[0].befehl, 'start');
      assert.deepEqual(rein(seite.aufrufe[0].werte), {});
      assert.equal(S.sprache, 'en');
      assert.equal(S.dunkel, true);
      assert.equal(S.eingeklappt, true);
      assert.equal(S.angemeldet, true);
      assert.equal(S.server_wurzel, 'http://127.0.0.1:4711/');
      assert.equal(S.start.zwischen_standard, '/daten/downloads');
      assert.equal(seite.document.documentElement.lang, 'en');
      assert.equal(seite.document.documentElement.getAttribute('data-rahmen'), 'dunkel');
      assert.ok(seite.$('#app').classList.contains('eingeklappt'));
      assert.match(seite.$('#kopf').textContent, /My account/);
    }));

  test('settings without a language give a German page; a set intermediate folder is no default', () =>
    mitSeite({
      antworten: { start: startAntwort({}, { sprache: undefined, zwischen_ordner: '/eigen' }) },
    }, (seite) => {
      assert.equal(seite.S.sprache, 'de');
      assert.equal(seite.document.documentElement.lang, 'de');
      assert.equal(seite.S.start.zwischen_standard, null);
      assert.equal(seite.document.documentElement.hasAttribute('data-rahmen'), false);
    }));

  test('a failed start shows the error record at the bottom and draws nothing', () =>
    mitSeite({
      antworten: { start: () => { throw { code: 'daten', text: '<kaputt> & "weg"', wert: 3 }; } },
    }, (seite) => {
      const bloecke = seite.$$('body > pre');
      assert.equal(bloecke.length, 1);
      assert.deepEqual(JSON.parse(bloecke[0].textContent), { code: 'daten', text: '<kaputt> & "weg"', wert: 3 });
      assert.equal(bloecke[0].childElementCount, 0);
      assert.equal(bloecke[0].style.position, 'fixed');
      assert.equal(seite.$('#leiste').childElementCount, 0);
      assert.equal(seite.$('#kopf').childElementCount, 0);
      assert.deepEqual(seite.aufrufe.map((a) => a.befehl), ['start']);
      assert.deepEqual(seite.fensterAufrufe, []);
    }));

  test('without the shell the page shows why it cannot start', () =>
    mitSeite({ ohneHuelle: true }, (seite) => {
      const block = seite.$('body > pre');
      assert.equal(JSON.parse(block.textContent).code, 'intern');
    }));
});

describe('side bar', () => {
  test('signed out it offers library, shop and settings', () =>
    mitSeite({}, (seite) => {
      assert.deepEqual(eintraege(seite), ['bibliothek', 'shop', 'einstellungen']);
      const bibliothek = seite.$('#leiste [data-wert="bibliothek"]');
      assert.equal(bibliothek.getAttribute('title'), 'Bibliothek');
      assert.equal(bibliothek.querySelector('span').textContent, 'Bibliothek');
      assert.deepEqual(aktuelle(seite), ['bibliothek']);
    }));

  test('the entries follow the account flags at every draw', () =>
    mitSeite({ antworten: { start: startAntwort({ angemeldet: true }) } }, (seite) => {
      const { S } = seite;
      assert.deepEqual(eintraege(seite), ['bibliothek', 'support', 'shop', 'einstellungen']);

      S.konto = { name: 'Ada', admin: true, discord: true, beta: true };
      seite.zeichne();
      assert.deepEqual(eintraege(seite),
        ['bibliothek', 'support', 'admin', 'discord', 'beta', 'shop', 'einstellungen']);
      assert.equal(seite.$('#leiste [data-wert="discord"] span').textContent, 'Discord');
      assert.equal(seite.$('#leiste [data-wert="beta"] span').textContent, 'Beta');

      S.konto = { name: 'Ada', admin: false, discord: true, beta: false };
      seite.zeichne();
      assert.deepEqual(eintraege(seite), ['bibliothek', 'support', 'discord', 'shop', 'einstellungen']);

      // Flags of a cached account count only while signed in.
      S.konto = { admin: true, discord: true, beta: true };
      S.angemeldet = false;
      seite.zeichne();
      assert.deepEqual(eintraege(seite), ['bibliothek', 'shop', 'einstellungen']);
    }));

  test('the support entry counts unread replies and shows no badge for none', () =>
    mitSeite({ antworten: { start: startAntwort({ angemeldet: true }) } }, (seite) => {
      const { S } = seite;
      S.support.liste = [
        { id: 1, letzte_antwort: 200 }, { id: 2, letzte_antwort: 300 }, { id: 3, letzte_antwort: 0 },
      ];
      S.support.gelesen = null; // the memory of read replies is not loaded yet
      seite.zeichne();
      assert.equal(seite.$('#leiste [data-wert="support"] .neu-zahl'), null);

      S.support.gelesen = { 1: 200, 2: 250 };
      seite.zeichne();
      const marke = seite.$('#leiste [data-wert="support"] .neu-zahl');
      assert.equal(marke.tagName, 'I');
      assert.equal(marke.textContent, '1');
      assert.equal(marke.getAttribute('aria-label'), 'Neue Antwort');

      S.support.gelesen = { 1: 200, 2: 300 };
      seite.zeichne();
      assert.equal(seite.$('#leiste .neu-zahl'), null);
    }));

  test('the library stays marked on the detail page, and an unknown view draws the library', () =>
    mitSeite({}, (seite) => {
      const { S } = seite;
      S.ansicht = 'detail';
      S.detail = 'karte-a';
      seite.zeichne();
      assert.deepEqual(aktuelle(seite), ['bibliothek']);

      S.ansicht = 'gibt-es-nicht';
      seite.zeichne();
      const behaelter = seite.$$('#haupt > .ansicht');
      assert.equal(behaelter.length, 1);
      assert.equal(behaelter[0].dataset.schluessel, 'bibliothek');
      assert.deepEqual(aktuelle(seite), ['bibliothek']);

      S.ansicht = 'toString';
      seite.zeichne();
      assert.equal(seite.$('#haupt > .ansicht').dataset.schluessel, 'bibliothek');
    }));

  test('choosing a view marks its entry and leaves the detail page', () =>
    mitSeite({}, (seite) => {
      seite.S.ansicht = 'detail';
      seite.S.detail = 'karte-a';
      seite.klicke('#leiste [data-wert="einstellungen"] svg');
      assert.equal(seite.S.ansicht, 'einstellungen');
      assert.equal(seite.S.detail, 'karte-a');
      assert.deepEqual(aktuelle(seite), ['einstellungen']);
      seite.klicke('#leiste [data-wert="bibliothek"]');
      assert.equal(seite.S.ansicht, 'bibliothek');
      assert.equal(seite.S.detail, null);
    }));

  test('the footer shows the offline note only while offline', () =>
    mitSeite({}, (seite) => {
      assert.equal(seite.$('#fuss').childElementCount, 0);
      seite.S.offline = true;
      seite.zeichne();
      assert.equal(seite.$('#fuss .fuss-text span').textContent, seite.innen('t')('offline'));
      assert.ok(seite.$('#fuss .fuss-text svg.sym'));
    }));

  test('collapsing saves the setting and the bar follows the answer of the core', () =>
    mitSeite({ antworten: { einstellungen_setzen: speichertAlles } }, async (seite) => {
      const umschalter = () => seite.$('#leiste > button[data-tun="leiste"]');
      assert.equal(umschalter().getAttribute('aria-label'), 'Leiste einklappen');
      seite.klicke('#leiste > button[data-tun="leiste"]');
      await ruhe();
      const gespeichert = seite.aufrufe.find((a) => a.befehl === 'einstellungen_setzen');
      assert.deepEqual(rein(gespeichert.werte), { neu: einstellungen({ leiste_eingeklappt: true }) });
      assert.ok(seite.$('#app').classList.contains('eingeklappt'));
      assert.equal(umschalter().getAttribute('aria-label'), 'Leiste ausklappen');
      assert.equal(umschalter().getAttribute('title'), 'Leiste ausklappen');
    }));
});

describe('header', () => {
  test('the language switch saves, and the page shows what the core stored', () =>
    mitSeite({ antworten: { einstellungen_setzen: speichertAlles } }, async (seite) => {
      const gedrueckt = () => seite.$$('.sprachwahl button').map((b) => b.getAttribute('aria-pressed'));
      assert.deepEqual(gedrueckt(), ['true', 'false']);
      assert.equal(seite.$('.sprachwahl').getAttribute('aria-label'), 'Sprache');
      seite.klicke('.sprachwahl [data-wert="en"]');
      await ruhe();
      assert.equal(seite.S.sprache, 'en');
      assert.equal(seite.document.documentElement.lang, 'en');
      assert.deepEqual(gedrueckt(), ['false', 'true']);
      assert.equal(seite.$('#leiste [data-wert="bibliothek"] span').textContent, 'Library');
      assert.equal(seite.$('.sprachwahl [data-wert="de"]').getAttribute('title'), 'German');
    }));

  test('a language the core does not take keeps the old one', () =>
    mitSeite({
      antworten: { einstellungen_setzen: (werte) => speichertAlles({ neu: { ...werte.neu, sprache: 'de' } }) },
    }, async (seite) => {
      seite.klicke('.sprachwahl [data-wert="en"]');
      await ruhe();
      assert.equal(seite.S.sprache, 'de');
      assert.equal(seite.document.documentElement.lang, 'de');
    }));

  test('a failed save changes nothing but shows an error message', () =>
    mitSeite({
      antworten: { einstellungen_setzen: () => { throw { code: 'datei', text: 'disk', wert: null }; } },
    }, async (seite) => {
      seite.klicke('.kopf [data-tun="design"]');
      await ruhe();
      assert.equal(seite.S.dunkel, false);
      assert.equal(seite.document.documentElement.hasAttribute('data-rahmen'), false);
      const meldung = seite.$('#meldungen .meldung');
      assert.ok(meldung.classList.contains('fehler'));
      assert.equal(meldung.textContent, 'Eine Datei ließ sich nicht lesen oder schreiben.');
    }));

  test('the theme button switches the frame between light and dark', () =>
    mitSeite({ antworten: { einstellungen_setzen: speichertAlles } }, async (seite) => {
      const knopf = () => seite.$('.kopf [data-tun="design"]');
      assert.equal(knopf().getAttribute('aria-label'), 'Dunkles Design');
      seite.klicke('.kopf [data-tun="design"]');
      await ruhe();
      assert.equal(seite.document.documentElement.getAttribute('data-rahmen'), 'dunkel');
      assert.equal(knopf().getAttribute('aria-label'), 'Helles Design');
      seite.klicke('.kopf [data-tun="design"]');
      await ruhe();
      assert.equal(seite.document.documentElement.hasAttribute('data-rahmen'), false);
    }));

  test('the account menu opens, shows the account escaped and closes on a click beside it', () =>
    mitSeite({ antworten: { start: startAntwort({ angemeldet: true }) } }, (seite) => {
      seite.S.konto = { name: '', vorname: '<Ada> & "Bo"', mail: 'ada@example.org' };
      seite.zeichne();
      assert.equal(seite.$('.klappe'), null);
      seite.klicke('.konto > button[data-tun="klappe"]');
      assert.equal(seite.$('.konto > button').getAttribute('aria-expanded'), 'true');
      assert.equal(seite.$('.klappe-kopf strong').textContent, '<Ada> & "Bo"');
      assert.equal(seite.$('.klappe-kopf span').textContent, 'ada@example.org');
      seite.klicke('.klappe-kopf');
      assert.ok(seite.$('.klappe'), 'a click inside the menu keeps it open');
      seite.klicke('#haupt');
      assert.equal(seite.$('.klappe'), null);
    }));
});

describe('window buttons', () => {
  const maxKnopf = (seite) => seite.$('.fenster-knoepfe [data-tun="fenster-max"]');

  test('follow the maximised state: at start, after the button and after a resize', () =>
    mitSeite({ maximiert: true }, async (seite) => {
      assert.equal(seite.S.maximiert, true);
      assert.equal(maxKnopf(seite).getAttribute('aria-label'), 'Wiederherstellen');
      assert.equal(maxKnopf(seite).querySelector('path').getAttribute('d'),
        'M.5 2.5h7v7h-7z M2.5 2.5v-2h7v7h-2');

      seite.klicke('.fenster-knoepfe [data-tun="fenster-max"]');
      await ruhe();
      assert.ok(seite.fensterAufrufe.includes('maximierenUmschalten'));
      assert.equal(maxKnopf(seite).getAttribute('aria-label'), 'Maximieren');
      assert.equal(maxKnopf(seite).getAttribute('title'), 'Maximieren');
      assert.equal(maxKnopf(seite).querySelector('path').getAttribute('d'), 'M.5 .5h9v9h-9z');

      // A double click on the header or the system menu maximises without the button.
      seite.zustand.maximiert = true;
      seite.window.dispatchEvent(new seite.window.Event('resize'));
      await ruhe();
      assert.equal(maxKnopf(seite).getAttribute('aria-label'), 'Wiederherstellen');

      seite.zustand.anfrageFehlt = true;
      seite.zustand.maximiert = false;
      seite.window.dispatchEvent(new seite.window.Event('resize'));
      await ruhe();
      assert.equal(seite.S.maximiert, true, 'a failed query changes nothing');
    }));

  test('minimise and close reach the window', () =>
    mitSeite({}, async (seite) => {
      const knoepfe = seite.$$('.fenster-knoepfe button');
      assert.deepEqual(knoepfe.map((k) => k.dataset.tun), ['fenster-min', 'fenster-max', 'fenster-zu']);
      assert.deepEqual(knoepfe.map((k) => k.getAttribute('aria-label')), ['Minimieren', 'Maximieren', 'Schließen']);
      assert.ok(knoepfe[2].classList.contains('schliessen'));
      assert.equal(knoepfe[0].querySelector('svg').getAttribute('viewBox'), '0 0 10 10');
      assert.equal(knoepfe[0].querySelector('svg').getAttribute('aria-hidden'), 'true');
      seite.klicke('[data-tun="fenster-min"]');
      seite.klicke('[data-tun="fenster-zu"]');
      await ruhe();
      assert.deepEqual(seite.fensterAufrufe.filter((n) => n !== 'istMaximiert'), ['minimieren', 'schliessen']);
    }));

  test('without a window handle the buttons do nothing and the page keeps working', () =>
    mitSeite({ fenster: false }, async (seite) => {
      assert.equal(seite.S.maximiert, undefined);
      seite.klicke('[data-tun="fenster-max"]');
      seite.klicke('[data-tun="fenster-min"]');
      await ruhe();
      assert.deepEqual(seite.skriptFehler, []);
      assert.equal(maxKnopf(seite).getAttribute('aria-label'), 'Maximieren');
    }));
});

describe('system menu and context menu', () => {
  function rechtsklick(seite, element) {
    const ereignis = new seite.window.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    element.dispatchEvent(ereignis);
    return ereignis.defaultPrevented;
  }

  test('a right click on a drag region opens the system menu at the pointer', () =>
    mitSeite({}, async (seite) => {
      assert.equal(rechtsklick(seite, seite.$('#kopf')), true);
      assert.equal(rechtsklick(seite, seite.$('.ecke-logo')), true);
      assert.equal(rechtsklick(seite, seite.$('#kopf .sprachwahl button')), true);
      await ruhe();
      const menues = seite.aufrufe.filter((a) => a.befehl === 'fenster_menue');
      assert.deepEqual(rein(menues.map((a) => a.werte)), [{ anMaus: true }, { anMaus: true }]);
      assert.deepEqual(seite.skriptFehler, [], 'the refused command stays silent');
    }));

  test('fields and selectable texts keep their own context menu', () =>
    mitSeite({}, (seite) => {
      seite.$('#haupt').insertAdjacentHTML('beforeend',
        '<input id="feld"><p class="waehlbar"><code id="pfad">C:\\OMSI</code></p>');
      assert.equal(rechtsklick(seite, seite.$('#feld')), false);
      assert.equal(rechtsklick(seite, seite.$('#pfad')), false);
      assert.equal(rechtsklick(seite, seite.$('#haupt')), true);
    }));

  test('Alt with Space opens the system menu at the window', () =>
    mitSeite({ antworten: { fenster_menue: null } }, async (seite) => {
      const ereignis = new seite.window.KeyboardEvent('keydown',
        { key: ' ', code: 'Space', altKey: true, bubbles: true, cancelable: true });
      seite.document.body.dispatchEvent(ereignis);
      await ruhe();
      assert.equal(ereignis.defaultPrevented, true);
      assert.deepEqual(rein(seite.aufrufe.at(-1)), { befehl: 'fenster_menue', werte: { anMaus: false } });
    }));
});

describe('messages', () => {
  test('a failed command shows its text, a cancelled one nothing', () =>
    mitSeite({}, (seite) => {
      const fehler = seite.innen('fehler');
      fehler({ code: 'abgebrochen', text: '', wert: null });
      assert.equal(seite.$$('#meldungen .meldung').length, 0);
      fehler({ code: 'netz', text: '<b>curl</b>', wert: null });
      seite.innen('melde')('<Gespeichert> & gut', 'gut');
      const meldungen = seite.$$('#meldungen .meldung');
      assert.deepEqual(meldungen.map((m) => m.className), ['meldung fehler', 'meldung gut']);
      assert.equal(meldungen[0].textContent, seite.innen('t')('f_netz'));
      assert.equal(meldungen[1].querySelector('span').textContent, '<Gespeichert> & gut');
      assert.equal(meldungen[1].querySelectorAll('span *').length, 0);
    }));
});
